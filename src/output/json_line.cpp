/*
 * Turns an nlohmann ordered_json value into one compact line of text by walking the tree by hand.
 * append switches on the value's type and recurses into arrays and objects in iteration order.
 * Strings (values and keys) go through appendString, doubles through appendFloat and binary
 * through appendBase64. writeJsonLine adds the newline and hands the sink the whole line in a
 * single write call.
 */
#include "output/json_line.h"

#include <charconv>
#include <cmath>

#include "util/strings.h"

namespace cvn::output {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendString(std::string& out, const std::string& s) {
  out += '"';
  size_t pos = 0;
  while (pos < s.size()) {
    auto b = static_cast<unsigned char>(s[pos]);
    // ASCII bytes are handled one at a time. Any byte of 0x80 or more starts a multibyte sequence,
    // which util::decodeUtf8 reads.
    if (b < 0x80) {
      ++pos;
      switch (b) {
        case '"':
          out += "\\\"";
          continue;
        case '\\':
          out += "\\\\";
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
        default:
          break;
      }
      if (b < 0x20 || b == '<' || b == '>' || b == '&') {
        out += "\\u00";
        out += kHex[b >> 4];
        out += kHex[b & 15];
      } else {
        out += static_cast<char>(b);
      }
      continue;
    }
    size_t start = pos;
    int cp = util::decodeUtf8(s, pos);
    if (cp < 0) {
      out += "\\ufffd";
    } else if (cp == 0x2028) {
      out += "\\u2028";
    } else if (cp == 0x2029) {
      out += "\\u2029";
    } else {
      out.append(s, start, pos - start);
    }
  }
  out += '"';
}

// Shortest text that reads back as the same double: plain decimals between 1e-6 and 1e21,
// exponent form outside, with "e-07" shortened to "e-7".
void appendFloat(std::string& out, double f) {
  if (!std::isfinite(f)) {
    // JSON has no form for these; null keeps the line valid.
    out += "null";
    return;
  }
  char buffer[64];
  double magnitude = std::fabs(f);
  // Zero never takes the exponent form, so 0.0 prints "0" and -0.0 prints "-0". As a worked case,
  // 1e20 prints in fixed form as 21 digits, while 1e21 prints as "1e+21".
  bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, f,
                    exponent ? std::chars_format::scientific : std::chars_format::fixed);
  // If to_chars fails, end is replaced by buffer, so the text is empty.
  std::string text(buffer, ec == std::errc() ? end : buffer);
  size_t n = text.size();
  // to_chars writes at least two exponent digits, so 1e-7 comes out as "1e-07". When the last four
  // characters are "e-0" and a digit, the zero is dropped to give "1e-7". "e-10" and "e+21" are
  // left as they are.
  if (exponent && n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' && text[n - 2] == '0') {
    text.erase(n - 2, 1);
  }
  out += text;
}

void appendBase64(std::string& out, const std::vector<std::uint8_t>& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  out += '"';
  size_t i = 0;
  // Each full group of three bytes becomes four characters: 24 bits split into four 6-bit indexes.
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One leftover byte gives two characters and "==", and two give three characters and "=". For
  // "abcd", "abc" gives "YWJj" and 'd' gives "ZA==".
  if (i + 1 == bytes.size()) {
    unsigned v = bytes[i] << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  out += '"';
}

void append(std::string& out, const nlohmann::ordered_json& v) {
  using Type = nlohmann::ordered_json::value_t;
  switch (v.type()) {
    case Type::null:
    case Type::discarded:
      out += "null";
      return;
    case Type::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case Type::number_integer:
      // to_string prints the integer exactly, including the int64 minimum.
      out += std::to_string(v.get<std::int64_t>());
      return;
    case Type::number_unsigned:
      out += std::to_string(v.get<std::uint64_t>());
      return;
    case Type::number_float:
      appendFloat(out, v.get<double>());
      return;
    case Type::string:
      appendString(out, v.get_ref<const std::string&>());
      return;
    case Type::binary:
      appendBase64(out, v.get_binary());
      return;
    case Type::array: {
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        append(out, item);
      }
      out += ']';
      return;
    }
    case Type::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : v.items()) {
        if (!first) out += ',';
        first = false;
        appendString(out, key);
        out += ':';
        append(out, item);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

std::string jsonLine(const nlohmann::ordered_json& value) {
  std::string out;
  append(out, value);
  return out;
}

// The line and its newline reach the sink in one call rather than two.
void writeJsonLine(Sink& out, const nlohmann::ordered_json& value) {
  std::string line = jsonLine(value);
  line += '\n';
  out.write(line);
}

}  // namespace cvn::output
