#pragma once
// Putting a new image of the executable in place of the old one: written beside it in the same
// directory with the old file's permissions, then renamed over it in one step, so the path
// names either the whole old file or the whole new one at every moment.
#include <string>
#include <string_view>

#include "util/result.h"

namespace cvn::update {

struct ReplaceOutcome {
  // Why the new image is not in place; ok when it is.
  Status status;
  // Set when the failed attempt could not be undone (its temporary file is left behind).
  Status rollback;
};

ReplaceOutcome replaceExecutable(const std::string& target, std::string_view image);

// The lower-case hexadecimal SHA-256 digest of `data`.
std::string sha256Hex(std::string_view data);

}  // namespace cvn::update
