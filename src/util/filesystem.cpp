#include "util/filesystem.h"

#include <sys/stat.h>

#include <filesystem>

namespace cvn::util {

int64_t directorySize(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  if (ec) return 0;
  int64_t total = 0;
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // The entry itself, not what a link points to.
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    total += st.st_size;
  }
  return total;
}

}  // namespace cvn::util
