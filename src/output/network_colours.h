#pragma once
// The palette's colours that only the address, VLAN and network views use, named once like
// those of colours.h. Every coloured piece ends with colours::Reset.
#include <string>

namespace cvn::output::colours {

// Something switched off or refused (256-colour 124).
inline const std::string DarkRed = "\033[38;5;124m";
// Keys of a network's figures (256-colour 108).
inline const std::string Sage = "\033[38;5;108m";
// The client key of an allocation (256-colour 107).
inline const std::string Olive = "\033[38;5;107m";
// An allocated block without a server.
inline const std::string BrightYellow = "\033[93m";

}  // namespace cvn::output::colours
