#pragma once
// The `changelog` command: the release history compiled into the program.
#include <cstdint>
#include <string>
#include <string_view>

#include "output/sink.h"
#include "shell/command.h"

namespace cvn::commands {

// Prints the release history limited to the newest `count` releases (all of it for 0),
// followed by a hint about `changelog full` when limited. `document` defaults to the
// compiled-in CHANGELOG.md.
void Changelog(output::Sink& out, std::int64_t count);
void Changelog(output::Sink& out, std::int64_t count, std::string_view document);

class ChangelogHandler final : public shell::Helper {
 public:
  ChangelogHandler();
};

}  // namespace cvn::commands
