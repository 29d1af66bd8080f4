#pragma once
// printf-style formatting ("%-45s", "%5s", "%0.2f", "%d") for format strings written in this
// code base. Never pass text from the operator, the API or the environment as the format:
// give it as an argument to "%s".
#include <fmt/printf.h>

#include <string>

namespace cvn::util {

template <typename... Args>
std::string sprintf(const std::string& format, const Args&... args) {
  return fmt::sprintf(format, args...);
}

}  // namespace cvn::util
