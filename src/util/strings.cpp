/*
 * String helpers with a small UTF-8 layer. decodeUtf8 and appendUtf8 convert between bytes and
 * code points, and the classifiers and capital tables work on code points. fields, trimSpace,
 * quote and the title-case functions read text one code point at a time. A byte the decoder
 * rejects is treated as one opaque byte: copied or escaped, never taken as space.
 */
#include "util/strings.h"

#include <algorithm>
#include <cctype>

namespace cvn::util {

// Each separator ends one piece, so n separators always give n + 1 pieces: "a," gives {"a", ""}.
std::vector<std::string> split(std::string_view text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t pos = text.find(sep, start);
    if (pos == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, pos - start));
    start = pos + 1;
  }
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// pos must be below s.size(). The lead byte gives the length and its payload bits, and each
// continuation byte adds six more. For é as C3 A9: len 2, cp 0x03, then (0x03 << 6) | 0x29 = 0xE9,
// and pos moves on by 2.
int decodeUtf8(std::string_view s, size_t& pos) {
  auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int len = 0;
  int cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    ++pos;
    return -1;
  }
  // A sequence cut off by the end of the text is rejected one byte at a time; the next call starts
  // again at the following byte.
  if (pos + len > s.size()) {
    ++pos;
    return -1;
  }
  for (int i = 1; i < len; ++i) {
    auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return -1;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80), values above
  // U+10FFFF and UTF-16 surrogates; every rejection uses up only the lead byte.
  static constexpr int kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return -1;
  }
  pos += len;
  return cp;
}

void appendUtf8(std::string& out, int cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

// True for tab through carriage return, space, the other code points listed and the run U+2000 to
// U+200A; fields, trimSpace and separatesWords all depend on this one set.
bool isUnicodeSpace(int cp) {
  switch (cp) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// Characters shown escaped in quoted text: controls, spaces other than U+0020, format
// characters, private use, surrogates and non-characters.
bool isPrintable(int cp) {
  if (cp < 0x20 || cp == 0x7F) return false;
  if (cp < 0x7F) return true;
  if (cp >= 0x80 && cp <= 0xA0) return false;
  if (cp == 0xAD) return false;
  if (isUnicodeSpace(cp)) return false;
  if ((cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
      (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB))
    return false;
  if (cp >= 0xE000 && cp <= 0xF8FF) return false;
  // Masking off the low bit catches the last two code points of each plane, from U+FFFE and U+FFFF
  // up to U+10FFFE and U+10FFFF.
  if ((cp & 0xFFFE) == 0xFFFE) return false;
  if (cp >= 0xFDD0 && cp <= 0xFDEF) return false;
  if (cp >= 0xF0000) return false;
  if (cp == 0x061C || cp == 0x180E) return false;
  return true;
}

}  // namespace

// Bytes between spaces, valid or not, go unchanged into the current word. A run of spaces closes
// the word only once, so "a  b" gives {"a", "b"} where split would add an empty piece.
std::vector<std::string> fields(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    int cp = decodeUtf8(text, pos);
    if (cp >= 0 && isUnicodeSpace(cp)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.append(text.substr(start, pos - start));
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// Leading space is cut by decoding forward. Trailing space is cut by stepping back over
// continuation bytes (10xxxxxx) to a lead byte and decoding from there.
std::string trimSpace(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t p = start;
    int cp = decodeUtf8(text, p);
    if (cp < 0 || !isUnicodeSpace(cp)) break;
    start = p;
  }
  size_t end = text.size();
  while (end > start) {
    // Walk back to the start of the last code point.
    size_t b = end - 1;
    while (b > start && (static_cast<unsigned char>(text[b]) & 0xC0) == 0x80) --b;
    size_t p = b;
    int cp = decodeUtf8(text, p);
    // p != end means the decoded sequence did not stop exactly at the end, as with a stray
    // continuation byte; such bytes end the trimming and are kept.
    if (cp < 0 || p != end || !isUnicodeSpace(cp)) break;
    end = b;
  }
  return std::string(text.substr(start, end - start));
}

std::string toLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty `from` would match at every position, so the text comes back unchanged.
  if (from.empty()) return std::string(text);
  std::string out;
  size_t start = 0;
  while (true) {
    size_t pos = text.find(from, start);
    if (pos == std::string_view::npos) break;
    out.append(text.substr(start, pos - start));
    out.append(to);
    // The search resumes after the match, so inserted text is never searched again: replacing "a"
    // by "aa" in "aa" gives "aaaa".
    start = pos + from.size();
  }
  out.append(text.substr(start));
  return out;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Works on bytes, and only ASCII 0x20 counts as a space; each replacement adds one byte, since
// U+00A0 takes two. With limit 1, "a b c" keeps the space before c.
std::string spacesToNbsp(std::string_view text, int limit) {
  std::string out;
  int replaced = 0;
  for (char c : text) {
    if (c == ' ' && replaced < limit) {
      out += kNbsp;
      ++replaced;
    } else {
      out += c;
    }
  }
  return out;
}

std::string nbspToSpaces(std::string_view text) {
  return replaceAll(text, kNbsp, " ");
}

std::string quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    int cp = decodeUtf8(text, pos);
    if (cp < 0) {
      auto b = static_cast<unsigned char>(text[start]);
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
      continue;
    }
    switch (cp) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\a':
        out += "\\a";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\v':
        out += "\\v";
        continue;
      default:
        break;
    }
    if (isPrintable(cp)) {
      out.append(text.substr(start, pos - start));
    } else if (cp < 0x20 || cp == 0x7F) {
      out += "\\x";
      out += kHex[cp >> 4];
      out += kHex[cp & 15];
    } else if (cp < 0x10000) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 15];
    } else {
      out += "\\U";
      for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 15];
    }
  }
  out += "\"";
  return out;
}

bool FindInSlice(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// Works on unsigned bytes, so each byte of a multi-byte character is encoded on its own: é gives
// %C3%A9, and a space gives %20.
std::string percentEncode(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// --- Capitals ------------------------------------------------------------------------------

namespace {

// Pairs laid out capital, small, capital, small, ...: `capitalParity` is the parity of the
// capitals' code points.
int fromPair(int cp, int first, int last, int capitalParity) {
  // When cp & 1 equals capitalParity, cp is already a capital and stays; otherwise it is the small
  // letter right after its capital. In {0x0100, 0x012F, 0}, 0x0101 gives 0x0100 and 0x0100 stays.
  if (cp < first || cp > last || (cp & 1) == capitalParity) return cp;
  return cp - 1;
}

// The capital of a small letter by the simple one-to-one mappings of Unicode for Latin,
// Greek, Cyrillic, Armenian and the fullwidth Latin letters; anything else is its own
// capital. (A letter whose capital is more than one letter, such as ß, has none here.)
int upperOf(int cp) {
  if (cp < 0x80) return cp >= 'a' && cp <= 'z' ? cp - 0x20 : cp;
  static const std::pair<int, int> kSingles[] = {
      {0x00B5, 0x039C}, {0x00FF, 0x0178}, {0x0131, 0x0049}, {0x017F, 0x0053}, {0x0180, 0x0243},
      {0x01DD, 0x018E}, {0x01F5, 0x01F4}, {0x0253, 0x0181}, {0x0254, 0x0186}, {0x0259, 0x018F},
      {0x025B, 0x0190}, {0x0263, 0x0194}, {0x0268, 0x0197}, {0x0269, 0x0196}, {0x0272, 0x019D},
      {0x0275, 0x019F}, {0x0283, 0x01A9}, {0x0288, 0x01AE}, {0x028A, 0x01B1}, {0x028B, 0x01B2},
      {0x0292, 0x01B7}, {0x03AC, 0x0386}, {0x03C2, 0x03A3}, {0x03CC, 0x038C}, {0x04CF, 0x04C0},
      {0x1E9B, 0x1E60},
  };
  // Singles come before the ranges because some lie inside them: 0x03C2 falls in 0x03B1 to 0x03CB,
  // where subtracting 0x20 would give 0x03A2, not the listed 0x03A3.
  for (const auto& [small, capital] : kSingles) {
    if (cp == small) return capital;
  }
  if ((cp >= 0x00E0 && cp <= 0x00FE && cp != 0x00F7) || (cp >= 0x03B1 && cp <= 0x03CB) ||
      (cp >= 0x0430 && cp <= 0x044F) || (cp >= 0xFF41 && cp <= 0xFF5A)) {
    return cp - 0x20;
  }
  if (cp >= 0x03AD && cp <= 0x03AF) return cp - 0x25;
  if (cp >= 0x03CD && cp <= 0x03CE) return cp - 0x3F;
  if (cp >= 0x0450 && cp <= 0x045F) return cp - 0x50;
  if (cp >= 0x0561 && cp <= 0x0586) return cp - 0x30;
  // The digraphs: small (and title-case) forms to the capital one.
  if (cp == 0x01C5 || cp == 0x01C6) return 0x01C4;
  if (cp == 0x01C8 || cp == 0x01C9) return 0x01C7;
  if (cp == 0x01CB || cp == 0x01CC) return 0x01CA;
  if (cp == 0x01F2 || cp == 0x01F3) return 0x01F1;
  // Runs of capital-small pairs.
  static const struct {
    int first, last, capitalParity;
  } kPairs[] = {
      {0x0100, 0x012F, 0}, {0x0132, 0x0137, 0}, {0x0139, 0x0148, 1}, {0x014A, 0x0177, 0},
      {0x0179, 0x017E, 1}, {0x01CD, 0x01DC, 1}, {0x01DE, 0x01EF, 0}, {0x01F8, 0x021F, 0},
      {0x0222, 0x0233, 0}, {0x03D8, 0x03EF, 0}, {0x0460, 0x0481, 0}, {0x048A, 0x04BF, 0},
      {0x04C1, 0x04CE, 1}, {0x04D0, 0x052F, 0}, {0x1E00, 0x1E95, 0}, {0x1EA0, 0x1EFF, 0},
  };
  for (const auto& run : kPairs) {
    int mapped = fromPair(cp, run.first, run.last, run.capitalParity);
    if (mapped != cp) return mapped;
  }
  return cp;
}

// The form a letter takes at the start of a word: its capital, except for the digraphs, whose
// title case capitalises only their first half (dž gives Dž).
int titleOf(int cp) {
  // Every form of a digraph, capital included, maps to its title form, so titleCase also lowers
  // the second half of an all-capital digraph.
  switch (cp) {
    case 0x01C4:
    case 0x01C5:
    case 0x01C6:
      return 0x01C5;
    case 0x01C7:
    case 0x01C8:
    case 0x01C9:
      return 0x01C8;
    case 0x01CA:
    case 0x01CB:
    case 0x01CC:
      return 0x01CB;
    case 0x01F1:
    case 0x01F2:
    case 0x01F3:
      return 0x01F2;
    default:
      return upperOf(cp);
  }
}

// What ends a word: ASCII other than letters, digits and "_", and white space.
bool separatesWords(int cp) {
  // An invalid byte (-1) does not separate, so the character after it does not start a word.
  if (cp < 0) return false;
  if (cp < 0x80) return !std::isalnum(cp) && cp != '_';
  return isUnicodeSpace(cp);
}

// The character at `pos` (advanced past it) in its title-case form appended to `out`; bytes
// that are no UTF-8 are copied as they are. Gives the code point read (-1: invalid byte).
int appendTitled(std::string& out, std::string_view text, size_t& pos, bool title) {
  size_t start = pos;
  int cp = decodeUtf8(text, pos);
  int mapped = title && cp >= 0 ? titleOf(cp) : cp;
  // When nothing changes, the original bytes are copied, which keeps invalid bytes intact; only a
  // changed character is re-encoded, and its byte length may differ.
  if (mapped == cp) {
    out.append(text.substr(start, pos - start));
  } else {
    appendUtf8(out, mapped);
  }
  return cp;
}

}  // namespace

// Only the first code point is mapped, even when it is not a letter: "élan" gives "Élan", and "1a"
// stays "1a".
std::string upperFirst(std::string_view text) {
  if (text.empty()) return {};
  std::string out;
  out.reserve(text.size() + 1);
  size_t pos = 0;
  appendTitled(out, text, pos, true);
  out.append(text.substr(pos));
  return out;
}

std::string titleCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool atWordStart = true;
  for (size_t pos = 0; pos < text.size();) {
    int cp = appendTitled(out, text, pos, atWordStart);
    // Whether the next character starts a word depends on this one, so "jean-luc o'neil" gives
    // "Jean-Luc O'Neil".
    atWordStart = separatesWords(cp);
  }
  return out;
}

}  // namespace cvn::util
