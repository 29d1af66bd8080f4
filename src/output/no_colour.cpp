#include "output/no_colour.h"

#include "output/colours.h"

namespace cvn::output {

bool noColourWanted(const util::Environment& env) {
  return !env.get("NO_COLOR").empty();
}

namespace {

// The length of the SGR sequence at `at` (which holds ESC), or 0 when there is none.
size_t sgrLength(std::string_view text, size_t at) {
  size_t i = at + 1;
  if (i >= text.size() || text[i] != '[') return 0;
  ++i;
  while (i < text.size() && text[i] >= 0x30 && text[i] <= 0x3F) ++i;  // parameters
  while (i < text.size() && text[i] >= 0x20 && text[i] <= 0x2F) ++i;  // intermediates
  if (i < text.size() && text[i] == 'm') return i + 1 - at;
  return 0;
}

}  // namespace

std::string withoutColour(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == colours::Escape) {
      if (size_t n = sgrLength(text, i); n > 0) {
        i += n;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace cvn::output
