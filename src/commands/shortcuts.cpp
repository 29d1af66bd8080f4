#include "commands/shortcuts.h"

#include "output/colours.h"
#include "shell/handler.h"
#include "util/strings.h"

namespace cvn::commands {

namespace colours = output::colours;

namespace {

struct Shortcut {
  const char* keys;  // padded to twelve characters so the descriptions line up
  const char* description;
};

// Groups of related bindings, printed with an empty line between groups.
const std::vector<std::vector<Shortcut>> kShortcutGroups = {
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
};

void showShortcuts(shell::Params&, shell::Handler& handler) {
  std::string list =
      "All basic bash shortcuts are supported, some of the notable ones are as follows:\n\n";
  for (size_t i = 0; i < kShortcutGroups.size(); ++i) {
    if (i > 0) list += "\n";
    for (const Shortcut& s : kShortcutGroups[i]) list += renderShortcut(s.keys, s.description);
  }
  handler.out().write(colours::Yellow + "Interactive mode Shortcuts\n\n" + colours::Reset + "\n");
  handler.out().write(list + "\n");
  handler.out().write("\n");
}

}  // namespace

ShortcutsHandler::ShortcutsHandler()
    : Helper({.word = "shortcuts",
              .routes = {{"shortcuts <...>", showShortcuts}},
              .help =
                  shell::singleHelp("shortcuts", "shortcuts", "Interactive mode shortcut keys")}) {}

std::string renderShortcut(const std::string& keys, const std::string& description) {
  const std::string brown = colours::Brown;
  std::string coloured = util::replaceAll(keys, "+", colours::White + "+" + brown);
  coloured = util::replaceAll(coloured, "/", colours::White + "/" + brown);
  return "    " + brown + coloured + "\t" + colours::Reset + " " + description + "\n";
}

}  // namespace cvn::commands
