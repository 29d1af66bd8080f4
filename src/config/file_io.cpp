#include "config/file_io.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "util/filesystem.h"

namespace cvn::config {

namespace {

Error pathError(const std::string& op, const std::string& path, int err) {
  return Error(op + " " + path + ": " + errnoText(err));
}

Status writeAll(int fd, const std::string& path, std::string_view data) {
  if (!util::writeAll(fd, data)) return pathError("write", path, errno);
  return Status::Ok();
}

std::string userName(uid_t uid) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buf[4096];
  if (::getpwuid_r(uid, &entry, buf, sizeof buf, &found) == 0 && found) return entry.pw_name;
  return std::to_string(uid);
}

std::string sizeText(size_t bytes) {
  constexpr size_t kMiB = 1 << 20;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// Why the file with status `st` is not read as the configuration; Ok when it may be. Only a
// regular file is read (a FIFO would wait for a writer for ever, a device never end), and,
// as ssh does with its keys, only one that nobody but the user (or root) could have changed.
Status checkConfigStatus(const std::string& path, const struct stat& st, size_t limit) {
  if (S_ISDIR(st.st_mode)) return pathError("read", path, EISDIR);
  if (!S_ISREG(st.st_mode)) return Error("read " + path + ": not a regular file");
  if (static_cast<unsigned long long>(st.st_size) > limit) {
    return Error("read " + path + ": file too large (more than " + sizeText(limit) + ")");
  }
  uid_t me = ::geteuid();
  if (st.st_uid != me && st.st_uid != 0) {
    return Error(path + " is owned by another user (" + userName(st.st_uid) +
                 "); fix with: chown " + userName(me) + " " + path);
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    return Error(path + " is writable by group or others; fix with: chmod 600 " + path);
  }
  return Status::Ok();
}

// A rename is durable only once the directory entry itself is on disk.
void syncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  if (out.empty()) return ".";
  return out;
}

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return "";
  if (a.empty()) return cleanPath(b);
  if (b.empty()) return cleanPath(a);
  std::string joined(a);
  joined += '/';
  joined += b;
  return cleanPath(joined);
}

std::string errnoText(int err) {
  char buf[256];
  std::string text = ::strerror_r(err, buf, sizeof buf);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

namespace {

// Reads `fd` to its end, or until more than `limit` bytes have come (one byte past the limit
// tells a file larger than it), and closes it.
Result<std::string> readToEnd(int fd, const std::string& path, size_t limit) {
  std::string data;
  char buf[65536];
  while (data.size() <= limit) {
    size_t room = limit - data.size();
    size_t want = room >= sizeof buf ? sizeof buf : room + 1;
    ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return pathError("read", path, err);
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

}  // namespace

Result<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return pathError("open", path, errno);
  return readToEnd(fd, path, std::numeric_limits<size_t>::max() - 1);
}

Result<std::string> readConfigFile(const std::string& path, size_t limit) {
  // Looked at before it is opened, so that nothing but a regular file is ever opened.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return pathError("stat", path, errno);
  if (Status s = checkConfigStatus(path, st, limit); !s.ok()) return s.error();
  // Without waiting: should a FIFO have taken the file's place meanwhile, opening it must not
  // wait for a writer. What is read is checked again through the open descriptor.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return pathError("open", path, errno);
  Status checked = ::fstat(fd, &st) == 0 ? checkConfigStatus(path, st, limit)
                                         : Status(pathError("stat", path, errno));
  if (!checked.ok()) {
    ::close(fd);
    return checked.error();
  }
  // A file that grew meanwhile reads past the limit.
  auto data = readToEnd(fd, path, limit);
  if (data && data->size() > limit) {
    return Error("read " + path + ": file too large (more than " + sizeText(limit) + ")");
  }
  return data;
}

Status writeFileMode(const std::string& path, std::string_view data, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return pathError("open", path, errno);
  // A file left from before keeps its old bits through open(): set them explicitly.
  if (::fchmod(fd, mode) != 0) {
    int err = errno;
    ::close(fd);
    return pathError("chmod", path, err);
  }
  Status written = writeAll(fd, path, data);
  if (::close(fd) != 0 && written.ok()) return pathError("close", path, errno);
  return written;
}

Result<bool> writeNewFile(const std::string& path, std::string_view data, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    return pathError("open", path, errno);
  }
  if (::fchmod(fd, mode) != 0) {
    int err = errno;
    ::close(fd);
    return pathError("chmod", path, err);
  }
  Status written = writeAll(fd, path, data);
  if (::close(fd) != 0 && written.ok()) return pathError("close", path, errno);
  if (!written.ok()) return written.error();
  return true;
}

Result<FileLock> FileLock::Exclusive(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return pathError("open", path, errno);
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    ::close(fd);
    return pathError("lock", path, err);
  }
  return FileLock(fd);
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

Status replaceFile(const std::string& path, std::string_view data, unsigned newMode,
                   ExistingMode existing) {
  std::string target = path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return pathError("open", path, errno);
    target = resolved;
  }
  bool exists = ::stat(target.c_str(), &st) == 0;
  // Write permission for others would have the console refuse its own file.
  unsigned mode = exists ? (st.st_mode & 07777 & ~(S_IWGRP | S_IWOTH)) : newMode;
  if (exists && existing == ExistingMode::OwnerOnly && (st.st_mode & 077)) mode = newMode;

  std::string tmp = util::directoryOf(target) + "/." + util::baseName(target) + ".tmp-XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);  // created 0600
  // Failures name the file being replaced: the temporary name means nothing to the operator.
  if (fd < 0) return pathError("open", path, errno);
  tmp = name.data();

  auto fail = [&](Error error) -> Status {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    return error;
  };
  if (Status s = writeAll(fd, path, data); !s.ok()) return fail(s.error());
  if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
    // Only root may hand a file to another owner; otherwise the writer owns the new file.
    (void)!::fchown(fd, st.st_uid, st.st_gid);
  }
  if (::fchmod(fd, mode) != 0) return fail(pathError("chmod", path, errno));
  if (::fsync(fd) != 0) return fail(pathError("sync", path, errno));
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail(pathError("close", path, errno));
  if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(pathError("replace", path, errno));
  syncDir(util::directoryOf(target));
  return Status::Ok();
}

Status makePrivateDir(const std::string& dir) {
  std::string path = cleanPath(dir);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Status::Ok();
    return Error("mkdir " + path + ": " + errnoText(ENOTDIR));
  }
  std::string parent = util::directoryOf(path);
  if (parent != path && parent != "." && parent != "/") {
    if (Status s = makePrivateDir(parent); !s.ok()) return s;
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return Error("mkdir " + path + ": " + errnoText(errno));
  }
  return Status::Ok();
}

}  // namespace cvn::config
