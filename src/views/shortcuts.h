#pragma once
// The list of the line editor's notable key bindings.
#include <string>
#include <vector>

#include "output/streams.h"

namespace cvn::views {

struct Shortcut {
  std::string keys;  // padded to twelve characters so the descriptions line up
  std::string description;
};

// Groups of related bindings, drawn with an empty line between groups.
struct ShortcutList {
  std::vector<std::vector<Shortcut>> groups;
};

// One line of the list: brown keys with white separators, a tab, then the description.
std::string renderShortcut(const std::string& keys, const std::string& description);
// The title and the grouped list, on standard output.
void renderShortcuts(const output::Streams& streams, const ShortcutList& list);

}  // namespace cvn::views
