#pragma once
// The `changelog` command: the release history compiled into the program.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/handler.h"

namespace cvn::commands {

// Prints the release history limited to the newest `count` releases (all of it for 0),
// followed by a hint about `changelog full` when limited. `document` defaults to the
// compiled-in CHANGELOG.md.
void Changelog(output::Sink& out, std::int64_t count);
void Changelog(output::Sink& out, std::int64_t count, std::string_view document);

class ChangelogHandler : public shell::Helper {
 public:
  shell::CompletionItem Completer(shell::Handler& handler) override;
  shell::Help HelpAll() override;
  void Run(const std::vector<std::string>& words, shell::Handler& handler) override;
};

}  // namespace cvn::commands
