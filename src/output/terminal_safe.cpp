/*
 * Walks the text once. Printable ASCII and valid multi-byte UTF-8 are copied unchanged, and
 * everything else is rewritten into visible characters. isTerminalSafe checks ASCII bytes directly
 * and runs the full rewrite only once it meets a non-ASCII byte.
 */
#include "output/terminal_safe.h"

#include "util/strings.h"

namespace cvn::output {

namespace {

bool isBidiControl(int cp) {
  return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

void appendHex4(std::string& out, int cp) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
}

}  // namespace

std::string terminalSafe(std::string_view text, Newlines newlines) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      ++pos;
      if (byte == '\t' || (byte == '\n' && newlines == Newlines::Keep)) {
        out += static_cast<char>(byte);
      } else if (byte < 0x20) {
        out += '^';
        // Caret form adds 0x40, so ESC (0x1B) becomes ^[ and NUL becomes ^@.
        out += static_cast<char>(byte + 0x40);
      } else if (byte == 0x7F) {
        out += "^?";
      } else {
        out += static_cast<char>(byte);
      }
      continue;
    }
    size_t start = pos;
    // decodeUtf8 moves pos past the sequence, so the bytes from start to pos are the sequence as
    // written, and they are copied unchanged when allowed.
    int cp = util::decodeUtf8(text, pos);
    if (cp < 0) {
      util::appendUtf8(out, 0xFFFD);
    } else if ((cp >= 0x80 && cp <= 0x9F) || isBidiControl(cp)) {
      appendHex4(out, cp);
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

bool isTerminalSafe(std::string_view text, Newlines newlines) {
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    // A multi-byte sequence can't be judged byte by byte, so the answer comes from comparing
    // against the full rewrite; the result is true exactly when terminalSafe leaves the text
    // unchanged.
    if (byte >= 0x80) return terminalSafe(text, newlines) == text;
    if ((byte < 0x20 && byte != '\t' && !(byte == '\n' && newlines == Newlines::Keep)) ||
        byte == 0x7F)
      return false;
  }
  return true;
}

}  // namespace cvn::output
