#pragma once
// The `dig` command: the bulk DNS lookup of one or several record types of a domain on one
// or several nameservers, given as a resolver group or a list.
#include "config/settings.h"
#include "shell/command.h"

namespace cvn::commands {

class DigHandler final : public shell::Helper {
 public:
  // The help text quotes the built-in resolver groups and the provider's domain.
  explicit DigHandler(const config::Settings& settings);
};

// The help text of `dig`: 29 lines, each ending in a newline.
std::string digLongDescription(const config::Settings& settings);

}  // namespace cvn::commands
