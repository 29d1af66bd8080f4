#pragma once
// For view tests: text from outside (an API answer, a nameserver) that would take over a
// terminal if printed as it is, and the check that a view's output carries none of it.
#include <cctype>
#include <string>
#include <string_view>

namespace cvn::views::testing {

// One piece of each kind: OSC 0 (window title), OSC 8 (hyperlink), OSC 52 (clipboard), CSI 2J
// (clear the screen), a carriage return that overwrites, a bidi override, NUL and invalid
// UTF-8.
inline const std::string kHostile = std::string("\033]0;owned\007") +
                                    "\033]8;;http://evil.example/\033\\link\033]8;;\033\\" +
                                    "\033]52;c;ZXZpbA==\007" + "\033[2J" + "safe\rEVIL" +
                                    "\xe2\x80\xae"
                                    "bidi" +
                                    std::string("nul\0byte", 8) + "bad\xff\xfe";

// Whether every escape sequence in `text` is a colour of the palette (ESC [ digits and
// semicolons m), and no other control character (newline and tab aside), no C1 control and
// no bidi control is there. (Invalid UTF-8 is checked apart: validUtf8.)
inline bool onlyPaletteControls(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\033') {
      size_t j = i + 1;
      if (j >= text.size() || text[j] != '[') return false;
      for (++j;
           j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == ';');
           ++j) {
      }
      if (j >= text.size() || text[j] != 'm') return false;
      i = j;
      continue;
    }
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) return false;
    if (c == 0xc2 && i + 1 < text.size()) {
      unsigned char next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return false;
    }
    if (c == 0xe2 && i + 2 < text.size()) {
      unsigned char b1 = static_cast<unsigned char>(text[i + 1]);
      unsigned char b2 = static_cast<unsigned char>(text[i + 2]);
      if (b1 == 0x80 && b2 >= 0xaa && b2 <= 0xae) return false;
      if (b1 == 0x81 && b2 >= 0xa6 && b2 <= 0xa9) return false;
    }
  }
  return true;
}

// Whether `text` is well-formed UTF-8 (no stray, truncated or overlong sequence).
inline bool validUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (n == 0 || i + n > text.size() || (n == 2 && c < 0xc2)) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

}  // namespace cvn::views::testing
