#pragma once
// The cache lock: an in-process mutex plus an exclusive advisory lock (flock) on a lock
// file, so that the tasks of one console and several consoles sharing one configuration
// directory take turns with the cache database.
#include <memory>
#include <mutex>
#include <string>

#include "util/result.h"

namespace cvn::cache {

class Lock {
 public:
  // Opens (creating when missing, mode 0666 less the umask) the lock file. The file is never
  // written, truncated or removed.
  static Result<std::unique_ptr<Lock>> NewLock(const std::string& path);
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  // Takes the mutex, then waits for the file lock. On failure the mutex is released again.
  Status lock();
  // Releases the file lock first, then the mutex, so no task of this process can get in
  // while the file lock it relies on is still being let go.
  void unlock();

 private:
  explicit Lock(int fd) : fd_(fd) {}
  int fd_;
  std::mutex mutex_;
};

}  // namespace cvn::cache
