/*
 * Defines the shortcuts command, which prints a fixed list of line-editor key bindings through
 * views::renderShortcuts. kShortcuts holds the bindings in seven groups, and the renderer puts an
 * empty line between groups. The handler has a single route, "shortcuts <...>", which accepts any
 * further words and always runs showShortcuts. Its help record gives the one command with its
 * description.
 */
#include "commands/shortcuts.h"

#include "shell/handler.h"
#include "views/shortcuts.h"

namespace cvn::commands {

namespace {

// Groups of related bindings, printed with an empty line between groups.
const views::ShortcutList kShortcuts{.groups = {
                                         {
                                             {"Ctrl + A    ", "Beginning of line"},
                                             {"Ctrl + E    ", "End of line"},
                                         },
                                         {
                                             {"Ctrl + F / →", "Forward one character"},
                                             {"Meta + F    ", "Forward one word"},
                                             {"Ctrl + B / ←", "Backward one character"},
                                             {"Meta + B    ", "Backward one word"},
                                         },
                                         {
                                             {"Ctrl + D    ", "Delete one character"},
                                             {"Meta + D    ", "Delete one word"},
                                             {"Ctrl + H    ", "Delete previous character"},
                                         },
                                         {
                                             {"Ctrl + K    ", "Cut text to the end of line"},
                                             {"Ctrl + U    ", "Cut text to the beginning of line"},
                                             {"Ctrl + W    ", "Cut previous word"},
                                         },
                                         {
                                             {"Ctrl + N / ↓", "Next line (in history)"},
                                             {"Ctrl + P / ↑", "Prev line (in history)"},
                                             {"Ctrl + R    ", "Search backwards in history"},
                                             {"Ctrl + S    ", "Search forwards in history"},
                                         },
                                         {
                                             {"Ctrl + T    ", "Transpose characters"},
                                         },
                                         {
                                             {"Ctrl + L    ", "Clear screen"},
                                         },
                                     }};

// The parameters are ignored, so extra words on the line change nothing, and the outcome is always
// Done.
Outcome showShortcuts(shell::Params&, shell::Handler& handler) {
  // Each key label in kShortcuts is padded with spaces to the width of the longest ones, such as
  // "Ctrl + F / →", so the descriptions line up.
  views::renderShortcuts(handler.streams(), kShortcuts);
  return Outcome::Done();
}

}  // namespace

// The trailing <...> in the route lets the command match with any number of further words after
// it. Command, FullCommand and CommandParams are all "shortcuts", and that is what HelpAll
// returns.
ShortcutsHandler::ShortcutsHandler()
    : Helper(
          {.word = "shortcuts",
           .routes = {{"shortcuts <...>", showShortcuts}},
           .help = shell::Help{.Commands = {{.Command = "shortcuts",
                                             .FullCommand = "shortcuts",
                                             .CommandParams = "shortcuts",
                                             .Description = "Interactive mode shortcut keys"}}}}) {}

}  // namespace cvn::commands
