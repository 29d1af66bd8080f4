#pragma once
// The console's palette. Every coloured piece ends with Reset.
#include <string_view>

namespace cvn::output::colours {

inline constexpr std::string_view Reset = "\033[0m";

// The product colour (256-colour 202): banner, prompt, section and list titles.
inline constexpr std::string_view Orange = "\033[38;5;202m";
// Secondary titles and keys (256-colour 130).
inline constexpr std::string_view Brown = "\033[38;5;130m";
// Bright white: colons of labelled lines, usages, prompt brackets, plain emphasis.
inline constexpr std::string_view White = "\033[97m";
// Secondary detail: ids, hints, notes behind values.
inline constexpr std::string_view Grey = "\033[90m";
inline constexpr std::string_view Yellow = "\033[33m";
inline constexpr std::string_view Green = "\033[32m";
// 256-colour 34 (xterm's "Green3"): a job that is running.
inline constexpr std::string_view Green3 = "\033[38;5;34m";
inline constexpr std::string_view Cyan = "\033[36m";
inline constexpr std::string_view Red = "\033[31m";
inline constexpr std::string_view BrightRed = "\033[91m";
inline constexpr std::string_view Magenta = "\033[35m";
inline constexpr std::string_view Blue = "\033[34m";
inline constexpr std::string_view BrightBlue = "\033[94m";

}  // namespace cvn::output::colours
