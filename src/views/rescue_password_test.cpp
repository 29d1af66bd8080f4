/*
 * Checks the rescue password view. Each entry, duplicates included, becomes its own sentence on
 * standard output, and an empty list prints nothing. Control bytes are escaped only in a copy
 * passed through makeTerminalSafe, while script lines rendered from the untouched value keep them
 * as they came.
 */
#include "views/rescue_password.h"

#include <gtest/gtest.h>

namespace cvn::views {
namespace {

TEST(RescuePasswordView, OneLinePerEntry) {
  output::StringSink out;
  output::Streams streams{.out = &out};
  renderRescuePasswords(streams, {});
  EXPECT_EQ(out.str(), "");
  renderRescuePasswords(streams, {{{"web1", "s3cret"}, {"web1", "other"}}});
  EXPECT_EQ(out.str(),
            "The temporary rescue password for server web1 is: s3cret\n"
            "The temporary rescue password for server web1 is: other\n");
}

TEST(RescuePasswordView, APasswordWithControlsIsShownSafelyAndKeptForScripts) {
  RescuePasswords value{{{"web1", "a\033]0;x\ab"}}};
  RescuePasswords safe = value;
  makeTerminalSafe(safe);
  output::StringSink shown, script;
  renderRescuePasswords({.out = &shown}, safe);
  renderRescuePasswordLines(script, value);
  // ESC is shown as ^[ and BEL as ^G, so the terminal sees printable text instead of a
  // title-setting sequence.
  EXPECT_EQ(shown.str(), "The temporary rescue password for server web1 is: a^[]0;x^Gb\n");
  EXPECT_EQ(script.str(), "The temporary rescue password for server web1 is: a\033]0;x\ab\n");
}

}  // namespace
}  // namespace cvn::views
