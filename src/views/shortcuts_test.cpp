/*
 * Pins the shortcut view's exact bytes. One test covers a single line's colouring of "+" and "/"
 * separators, including keys with neither. The other covers the whole page with a break between
 * two groups, and checks that nothing reaches the log, since the view writes only to standard
 * output.
 */
#include "views/shortcuts.h"

#include <gtest/gtest.h>

#include "output/sink.h"

namespace cvn::views {
namespace {

TEST(RenderShortcut, ColoursKeysAndSeparators) {
  EXPECT_EQ(renderShortcut("Ctrl + A    ", "Beginning of line"),
            "    \033[38;5;130mCtrl \033[97m+\033[38;5;130m A    \t\033[0m Beginning of line\n");
  EXPECT_EQ(renderShortcut("Ctrl + F / →", "Forward one character"),
            "    \033[38;5;130mCtrl \033[97m+\033[38;5;130m F \033[97m/\033[38;5;130m →\t\033[0m "
            "Forward one character\n");
  // With no separator both replacements leave the keys unchanged, so only the one leading brown
  // code appears.
  EXPECT_EQ(renderShortcut("Meta", "x"), "    \033[38;5;130mMeta\t\033[0m x\n");
}

TEST(RenderShortcuts, GroupsAreSeparatedByAnEmptyLine) {
  output::StringSink out;
  output::StringSink log;
  renderShortcuts({&out, &log, nullptr, {}}, {.groups = {{{"A", "a"}, {"B", "b"}}, {{"C", "c"}}}});
  EXPECT_EQ(out.str(),
            "\033[33mInteractive mode Shortcuts\n\n\033[0m\n"
            "All basic bash shortcuts are supported, some of the notable ones are as follows:\n\n" +
                renderShortcut("A", "a") + renderShortcut("B", "b") + "\n" +
                renderShortcut("C", "c") + "\n\n");
  EXPECT_EQ(log.str(), "");
}

}  // namespace
}  // namespace cvn::views
