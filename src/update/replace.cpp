#include "update/replace.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cvn::update {

namespace {

std::string systemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Writes the image to a new file beside `target`; gives its path, or an error with nothing
// left behind.
Result<std::string> writeBeside(const std::string& target, std::string_view image, mode_t mode) {
  // A fresh name (mkstemp opens it exclusively) rather than a fixed one: a file or link left
  // at a fixed name by someone else is never written through.
  std::string path = directoryOf(target) + "/." + baseOf(target) + ".new.XXXXXX";
  int fd = ::mkstemp(path.data());
  if (fd < 0) return Error::Plain(systemError("create", path));
  bool written = writeAll(fd, image) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  std::string failure = written ? "" : systemError("write", path);
  if (::close(fd) != 0 && written) {
    written = false;
    failure = systemError("close", path);
  }
  if (!written) {
    ::unlink(path.c_str());
    return Error::Plain(failure);
  }
  return path;
}

}  // namespace

ReplaceOutcome replaceExecutable(const std::string& target, std::string_view image) {
  struct stat old {};
  if (::stat(target.c_str(), &old) != 0) return {Error::Plain(systemError("stat", target)), {}};
  if (!S_ISREG(old.st_mode)) return {Error::Plain("not a regular file: " + target), {}};

  auto written = writeBeside(target, image, old.st_mode & 07777);
  if (!written) return {written.error(), {}};
  if (::rename(written->c_str(), target.c_str()) != 0) {
    ReplaceOutcome out;
    out.status = Error::Plain("rename " + *written + " " + target + ": " + std::strerror(errno));
    // The old file was never moved: undoing means taking the new image away again.
    if (::unlink(written->c_str()) != 0) {
      out.rollback = Error::Plain(systemError("remove", *written));
    }
    return out;
  }
  // Make the rename itself durable; failing that changes nothing for the running program.
  int dir = ::open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::string sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) return "";
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0xF];
  }
  return out;
}

}  // namespace cvn::update
