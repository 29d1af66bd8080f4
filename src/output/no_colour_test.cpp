/*
 * Tests three things. withoutColour removes only SGR sequences (ESC "[" … "m") and keeps every
 * other byte. noColourWanted treats NO_COLOR as on only when it is set and not empty. NoColourSink
 * strips each write on its own before passing it on.
 */
#include "output/no_colour.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "output/colours.h"

namespace cvn::output {
namespace {

namespace c = colours;

// Removed: every palette colour, a bare "\033[m", several parameters, and colon-separated
// parameters. Kept: the OSC window title, CSI sequences with a final byte other than "m" (such as
// "2J" and "?2004h"), a lone ESC, an unfinished sequence, "ESC (" and the printable caret form.
TEST(NoColour, StylesGoAndEverythingElseStays) {
  struct {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"plain text", "web1.acme.co.nz ünï\n", "web1.acme.co.nz ünï\n"},
      {"empty", "", ""},
      {"256-colour and reset", c::Orange + "✖ Corvane" + c::Reset, "✖ Corvane"},
      {"every palette colour",
       c::Brown + c::Olive + c::DarkRed + c::Sage + c::DeepGreen + c::White + c::Grey + c::Yellow +
           c::BrightYellow + c::Green + c::BrightGreen + c::Cyan + c::BrightCyan + c::Red +
           c::BrightRed + c::Magenta + c::Blue + c::BrightBlue + "x" + c::Reset,
       "x"},
      {"prompt", c::White + "(" + c::Red + "production" + c::White + ")" + c::Reset,
       "(production)"},
      {"bare reset", "a\033[mb", "ab"},
      {"bold and underline", "\033[1;4mx\033[22;24m", "x"},
      {"colon parameters", "\033[38:5:202mx", "x"},
      {"window title kept", c::TitleStart + "cvn-console (v2.9)" + c::TitleEnd,
       "\033]0;cvn-console (v2.9)\a"},
      {"other CSI kept", "\033[2J\033[?2004h", "\033[2J\033[?2004h"},
      {"lone ESC at the end kept", "x\033", "x\033"},
      {"unfinished sequence kept", "x\033[38;5", "x\033[38;5"},
      {"ESC not opening CSI kept", "\033(B", "\033(B"},
      {"visible caret form untouched", "^[[31mred", "^[[31mred"},
      {"sequence between words", "ERROR[" + c::Red + "x" + c::Reset + "]: y", "ERROR[x]: y"},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(withoutColour(tc.in), tc.out) << tc.name;
  }
}

// Only emptiness matters, so "0" still switches colour off. The "NO_COLOUR" spelling is not read.
TEST(NoColour, WantedOnlyWhenSetAndNotEmpty) {
  struct {
    const char* name;
    std::map<std::string, std::string> env;
    bool noColour;
  } cases[] = {
      {"unset", {}, false},
      {"empty", {{"NO_COLOR", ""}}, false},
      {"1", {{"NO_COLOR", "1"}}, true},
      {"0 still counts", {{"NO_COLOR", "0"}}, true},
      {"any text", {{"NO_COLOR", "yes please"}}, true},
      {"another name", {{"NO_COLOUR", "1"}}, false},
  };
  for (const auto& tc : cases) {
    util::MapEnvironment env(tc.env);
    EXPECT_EQ(noColourWanted(env), tc.noColour) << tc.name;
  }
}

// The second write holds only a window title ending in BEL, which passes through unchanged.
TEST(NoColour, SinkPassesEachWriteOnWithoutStyles) {
  StringSink target;
  NoColourSink sink(target);
  sink.write(c::Green + "Name" + c::White + ":" + c::Reset + " web1\n");
  sink.write("\033]0;title\a");
  EXPECT_EQ(target.str(), "Name: web1\n\033]0;title\a");
}

}  // namespace
}  // namespace cvn::output
