/*
 * Path and size helpers built on POSIX calls. directorySize walks a tree with std::filesystem and
 * sizes each entry with lstat. The path splitters cut at the last "/". writeAll keeps calling
 * write until the buffer is used up.
 */
#include "util/filesystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>

namespace cvn::util {

int64_t directorySize(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  if (ec) return 0;
  int64_t total = 0;
  // increment(ec) replaces ++ so that a failing step sets ec instead of throwing; the loop then
  // stops with the total counted so far.
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // The entry itself, not what a link points to.
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    total += st.st_size;
  }
  return total;
}

std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // A trailing slash is dropped and nothing more: "a/b/" gives "a/b" here and "" from baseName.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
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
    // write may take fewer bytes than asked; dropping what it took sends the rest on the next
    // pass.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace cvn::util
