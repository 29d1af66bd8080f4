#pragma once
// Small file-system helpers.
#include <cstdint>
#include <string>
#include <string_view>

namespace cvn::util {

// The bytes of everything in the tree under `dir` that is not a directory; entries that
// cannot be examined are skipped, and a tree that cannot be walked counts 0.
int64_t directorySize(const std::string& dir);

// The directory part of `path` ("." when it has none, "/" for a file in the root) and the
// name after the last "/".
std::string directoryOf(const std::string& path);
std::string baseName(const std::string& path);

// Writes all of `data` to `fd`, going on after interrupted or short writes; false (errno
// telling why) when a write fails.
bool writeAll(int fd, std::string_view data);

}  // namespace cvn::util
