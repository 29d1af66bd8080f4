/*
 * Opens a lock file once and serialises cache access by pairing a process mutex with flock on that
 * descriptor; lock and unlock go in pairs on one thread.
 */
#include "cache/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cvn::cache {

Result<std::unique_ptr<Lock>> Lock::NewLock(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return Error("open " + path + ": " + std::strerror(errno));
  return std::unique_ptr<Lock>(new Lock(fd));
}

Lock::~Lock() {
  ::close(fd_);
}

Status Lock::lock() {
  mutex_.lock();
  while (::flock(fd_, LOCK_EX) != 0) {
    // A wait cut short by a signal is retried, not reported.
    if (errno == EINTR) continue;
    Error error(std::string("lock: ") + std::strerror(errno));
    mutex_.unlock();
    return error;
  }
  return Status::Ok();
}

void Lock::unlock() {
  ::flock(fd_, LOCK_UN);
  mutex_.unlock();
}

}  // namespace cvn::cache
