#pragma once
// Splitting text into words at white space.
#include <string>
#include <string_view>
#include <vector>

namespace cvn::util {

// The words of `text`: the runs between white space as Unicode defines it (the same set
// trimSpace removes); none for blank text. Defined beside trimSpace in strings.cpp.
std::vector<std::string> fields(std::string_view text);

}  // namespace cvn::util
