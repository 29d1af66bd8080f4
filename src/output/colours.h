#pragma once
// The console's palette: every colour sequence the console prints is named here once. Every
// coloured piece ends with Reset.
#include <string>

namespace cvn::output::colours {

// The byte that starts every sequence below.
inline constexpr char Escape = '\033';

inline const std::string Reset = "\033[0m";

// The product colour (256-colour 202): banner, prompt, section and list titles.
inline const std::string Orange = "\033[38;5;202m";
// Secondary titles and keys (256-colour 130).
inline const std::string Brown = "\033[38;5;130m";
// The installed version's label, the client key of an allocation (256-colour 107).
inline const std::string Olive = "\033[38;5;107m";
// Something switched off or refused (256-colour 124).
inline const std::string DarkRed = "\033[38;5;124m";
// Keys of a network's figures (256-colour 108).
inline const std::string Sage = "\033[38;5;108m";
// A job that is running (256-colour 34).
inline const std::string DeepGreen = "\033[38;5;34m";
// Bright white: colons of labelled lines, usages, prompt brackets, plain emphasis.
inline const std::string White = "\033[97m";
// Secondary detail: ids, hints, notes behind values.
inline const std::string Grey = "\033[90m";
inline const std::string Yellow = "\033[33m";
inline const std::string BrightYellow = "\033[93m";
inline const std::string Green = "\033[32m";
inline const std::string BrightGreen = "\033[92m";
inline const std::string Cyan = "\033[36m";
inline const std::string BrightCyan = "\033[96m";
inline const std::string Red = "\033[31m";
inline const std::string BrightRed = "\033[91m";
inline const std::string Magenta = "\033[35m";
inline const std::string Blue = "\033[34m";
inline const std::string BrightBlue = "\033[94m";

// The terminal window's title: TitleStart + title + TitleEnd.
inline const std::string TitleStart = "\033]0;";
inline const std::string TitleEnd = "\a";

}  // namespace cvn::output::colours
