#include "commands/changelog.h"

#include <cstdint>

#include "changelog_text.h"
#include "shell/handler.h"
#include "views/changelog.h"

namespace cvn::commands {

namespace {

// The compiled-in history, limited to the newest `releases` (all of it for 0). It is the
// program's own text and is printed in script mode too.
shell::Action show(std::int64_t releases) {
  return [releases](shell::Params&, shell::Handler& handler) {
    views::renderChangelog(handler.streams(),
                           {.document = generated::kChangelog, .releases = releases});
    return Outcome::Done();
  };
}

}  // namespace

ChangelogHandler::ChangelogHandler()
    : Helper({.word = "changelog",
              .routes = {{"changelog", show(2)},
                         {"changelog full", show(0)},
                         {"changelog recent", show(4)}},
              .help = shell::Help{
                  .Commands = {{.Command = "changelog",
                                .FullCommand = "changelog",
                                .CommandParams = "changelog [full|recent]",
                                .Description = "Print out the most recent/all entries from the "
                                               "changelog"}}}}) {}

}  // namespace cvn::commands
