#pragma once
// The path of the running executable, which a self-update replaces.
#include <string>

#include "util/result.h"

namespace cvn::update {

// Reads the link /proc/self/exe and makes a path of it (see executablePath).
Result<std::string> Executable();

// The target of /proc/self/exe as a path: the kernel marks a replaced or removed file with
// " (deleted)"; one such mark at the end and one at the start are removed, then the path is
// cleaned.
std::string executablePath(std::string linkTarget);

// The shortest path naming the same file by lexical processing alone: repeated separators,
// "." parts and ".." parts after a named part are removed, as is a trailing separator; ".."
// directly under the root stays at the root. An empty path is ".".
std::string cleanPath(const std::string& path);

}  // namespace cvn::update
