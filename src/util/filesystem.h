#pragma once
// Small file-system helpers.
#include <cstdint>
#include <string>

namespace cvn::util {

// The bytes of everything in the tree under `dir` that is not a directory; entries that
// cannot be examined are skipped, and a tree that cannot be walked counts 0.
int64_t directorySize(const std::string& dir);

}  // namespace cvn::util
