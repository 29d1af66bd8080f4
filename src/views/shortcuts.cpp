/*
 * Formats the interactive mode's key bindings as coloured text, where each binding is one line of
 * brown keys with white separators, a tab and its description, and the groups are joined by empty
 * lines under a yellow title.
 */
#include "views/shortcuts.h"

#include "output/colours.h"
#include "util/strings.h"

namespace cvn::views {

namespace colours = output::colours;

std::string renderShortcut(const std::string& keys, const std::string& description) {
  const std::string brown = colours::Brown;
  std::string coloured = util::replaceAll(keys, "+", colours::White + "+" + brown);
  coloured = util::replaceAll(coloured, "/", colours::White + "/" + brown);
  // The tab comes before the reset, so the padded keys stay brown right up to the tab stop.
  return "    " + brown + coloured + "\t" + colours::Reset + " " + description + "\n";
}

void renderShortcuts(const output::Streams& streams, const ShortcutList& list) {
  std::string text =
      "All basic bash shortcuts are supported, some of the notable ones are as follows:\n\n";
  for (size_t i = 0; i < list.groups.size(); ++i) {
    if (i > 0) text += "\n";
    for (const Shortcut& s : list.groups[i]) text += renderShortcut(s.keys, s.description);
  }
  streams.out->write(colours::Yellow + "Interactive mode Shortcuts\n\n" + colours::Reset + "\n");
  streams.out->write(text + "\n");
  streams.out->write("\n");
}

}  // namespace cvn::views
