#pragma once
// The manual page cvn-console(1), written in roff from the same help records `help` prints,
// so that the page and the console cannot disagree about a command.
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "shell/handler.h"
#include "shell/help.h"

namespace cvn::commands {

struct ManPageSource {
  std::string version;  // as `version` prints it
  std::string date;     // of the release, e.g. "2026-12-01"
  // Each command's help tree, in the order `help list` prints them.
  std::vector<shell::Help> commands;
  config::Settings settings;  // the built-in defaults the page names
};

// `text` made safe as roff input text: backslashes, hyphens and quotes escaped, a "." or "'"
// that would open a line made plain, terminal escape sequences and other control characters
// dropped, characters outside ASCII written as their code points.
std::string roffText(std::string_view text);

// The help trees of every command registered with `handler`, in its order.
std::vector<shell::Help> helpTrees(shell::Handler& handler);

// The whole page.
std::string manPage(const ManPageSource& source);

}  // namespace cvn::commands
