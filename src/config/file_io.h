#pragma once
// File operations behind the configuration file: path cleaning, whole-file reads, the
// crash-safe replacement of a file and the owner-only configuration directory. Errors carry
// the operation and path first ("open /x/config.yml: permission denied").
#include <string>
#include <string_view>
#include <utility>

#include "util/result.h"

namespace cvn::config {

// Lexical cleaning: repeated slashes, "." and resolvable ".." removed, no trailing slash;
// an empty result is ".".
std::string cleanPath(std::string_view path);
// Joins the non-empty parts with "/" and cleans the result; all parts empty gives "".
std::string joinPath(std::string_view a, std::string_view b);

// The text of an errno value in lower case ("no such file or directory").
std::string errnoText(int err);

Result<std::string> readFile(const std::string& path);

// The configuration file is read at most this far: it is a few lines of YAML.
inline constexpr size_t kConfigSizeLimit = 1 << 20;

// Reads the configuration file, which holds API keys, only when it is safe to: it must be a
// regular file (a link to one is fine) of at most `limit` bytes, owned by the user (or root)
// and writable by nobody else. The refusals of the last two say how to put the file right.
Result<std::string> readConfigFile(const std::string& path, size_t limit = kConfigSizeLimit);

// Writes `data` to `path` (truncating) with the permission bits `mode`, also when the file
// already exists.
Status writeFileMode(const std::string& path, std::string_view data, unsigned mode);

// Replaces the file at `path` by `data` without ever leaving it half written: the data go to
// a new file in the same directory, created for the owner only, flushed to disk and renamed
// over the old one. An existing file keeps its permission bits (and its owner where allowed);
// a new one gets `newMode`. Write permission for group and others is never kept, so that the
// file stays one readConfigFile accepts. A symbolic link at `path` is kept and its target replaced.
// With ExistingMode::OwnerOnly an existing file that grants group or others any permission
// gets `newMode` instead of its own bits.
enum class ExistingMode { Keep, OwnerOnly };
Status replaceFile(const std::string& path, std::string_view data, unsigned newMode,
                   ExistingMode existing = ExistingMode::Keep);

// Writes `data` to a new file at `path` with the permission bits `mode`; false, writing
// nothing, when a file of that name exists already.
Result<bool> writeNewFile(const std::string& path, std::string_view data, unsigned mode);

// An exclusive advisory lock on a lock file (created for the owner only), held until the
// object goes; other processes asking for it wait.
class FileLock {
 public:
  static Result<FileLock> Exclusive(const std::string& path);
  FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Creates `dir` and any missing parents with mode 700; an existing directory is fine.
Status makePrivateDir(const std::string& dir);

}  // namespace cvn::config
