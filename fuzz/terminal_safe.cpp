// The terminal-safe text filter. For any bytes, in both newline modes, the output holds no
// C0 control but tab (and newline when kept), no DEL, no C1 control, no bidi control, and is
// valid UTF-8; the filter leaves its own output alone and isTerminalSafe agrees with it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "output/terminal_safe.h"
#include "util/strings.h"

namespace {

using namespace cvn;
using output::Newlines;

[[noreturn]] void fault(const char* what, std::string_view in, const std::string& out) {
  std::fprintf(stderr, "%s\n in:  ", what);
  for (unsigned char c : in) std::fprintf(stderr, "%02x", c);
  std::fprintf(stderr, "\n out: ");
  for (unsigned char c : out) std::fprintf(stderr, "%02x", c);
  std::fprintf(stderr, "\n");
  std::abort();
}

void check(std::string_view in, Newlines newlines) {
  std::string out = output::terminalSafe(in, newlines);
  size_t pos = 0;
  while (pos < out.size()) {
    auto byte = static_cast<unsigned char>(out[pos]);
    if (byte < 0x20 && byte != '\t' && !(byte == '\n' && newlines == Newlines::Keep)) {
      fault("control byte left", in, out);
    }
    if (byte == 0x7F) fault("DEL left", in, out);
    int cp = util::decodeUtf8(out, pos);
    if (cp < 0) fault("invalid UTF-8 left", in, out);
    if ((cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) ||
        (cp >= 0x2066 && cp <= 0x2069)) {
      fault("C1 or bidi control left", in, out);
    }
  }
  if (!output::isTerminalSafe(out, newlines)) fault("output not terminal-safe", in, out);
  if (output::terminalSafe(out, newlines) != out) fault("filter changes its own output", in, out);
  if (output::isTerminalSafe(in, newlines) != (out == in)) {
    fault("isTerminalSafe disagrees with the filter", in, out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  check(in, Newlines::Show);
  check(in, Newlines::Keep);
  return 0;
}
