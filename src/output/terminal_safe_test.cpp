/*
 * Table tests feed terminal escape sequences, C0 and C1 controls, bidi controls and malformed
 * UTF-8 through terminalSafe. Each case checks the shown form, checks that isTerminalSafe agrees
 * with whether anything changed, and checks that the shown output itself passes isTerminalSafe.
 */
#include "output/terminal_safe.h"

#include <gtest/gtest.h>

namespace cvn::output {
namespace {

TEST(TerminalSafe, ControlsAreShownAndTextIsKept) {
  struct {
    const char* name;
    std::string in;
    std::string shown;
  } cases[] = {
      {"plain", "web1 (Acme Ltd) ünï 日本", "web1 (Acme Ltd) ünï 日本"},
      {"tab stays", "a\tb", "a\tb"},
      {"OSC 0 title", "\033]0;pwned\007x", "^[]0;pwned^Gx"},
      {"OSC 52 clipboard", "\033]52;c;cm0gLXJmIC8=\033\\", "^[]52;c;cm0gLXJmIC8=^[\\"},
      {"OSC 8 link", "\033]8;;http://evil\033\\x\033]8;;\033\\",
       "^[]8;;http://evil^[\\x^[]8;;^[\\"},
      {"CSI clear", "\033[2J\033[H", "^[[2J^[[H"},
      {"CR overwrite", "ok\rEVIL", "ok^MEVIL"},
      {"backspace", "abc\b\b\bxyz", "abc^H^H^Hxyz"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), "a^@b^?"},
      {"newline shown", "one\ntwo", "one^Jtwo"},
      {"C1 CSI",
       "\xc2\x9b"
       "2J",
       "\\u009b2J"},
      {"bidi override",
       "abc\xe2\x80\xae"
       "evil",
       "abc\\u202eevil"},
      {"bidi isolate", "\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"},
      {"invalid UTF-8",
       "a\xff\xfe"
       "b",
       "a\xef\xbf\xbd\xef\xbf\xbd"
       "b"},
      {"truncated sequence", "x\xe6\x97", "x\xef\xbf\xbd\xef\xbf\xbd"},
      {"overlong ESC", "\xc0\x9b", "\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terminalSafe(c.in), c.shown) << c.name;
    // Unchanged input must be reported safe and changed input unsafe, which keeps the checker and
    // the rewrite in step for every case in the table.
    EXPECT_EQ(isTerminalSafe(c.in), c.in == c.shown) << c.name;
    // What it shows is itself safe.
    EXPECT_TRUE(isTerminalSafe(terminalSafe(c.in))) << c.name;
  }
}

TEST(TerminalSafe, NewlinesStayInTextMeantToSpanLines) {
  // With Keep the LF stays, but the CR before it is still shown as ^M, so CRLF text cannot move
  // the cursor back over a line.
  EXPECT_EQ(terminalSafe("line one\nline two\r\n", Newlines::Keep), "line one\nline two^M\n");
  EXPECT_TRUE(isTerminalSafe("a\nb", Newlines::Keep));
  // The default is Show, so the same text counts as unsafe without Keep.
  EXPECT_FALSE(isTerminalSafe("a\nb"));
}

}  // namespace
}  // namespace cvn::output
