/*
 * Checks the line renderer's colouring, then the printed page: its heading, the first and last
 * bindings, the count of bindings and of group separators. It also checks that extra words are
 * ignored and what the help and completion records hold. run() clears the captured output, runs a
 * fresh handler on the given words and returns only what that call printed.
 */
#include "commands/shortcuts.h"

#include <gtest/gtest.h>

#include "commands/test_fixture.h"

#include "util/strings.h"

namespace cvn::commands {
namespace {

TEST(RenderShortcut, ColoursKeysAndSeparators) {
  // Each line is a four-space indent, then the key in one colour with '+' and '/' in another, a
  // tab, a reset, a space and the description.
  EXPECT_EQ(renderShortcut("Ctrl + A    ", "Beginning of line"),
            "    \033[38;5;130mCtrl \033[97m+\033[38;5;130m A    \t\033[0m Beginning of line\n");
  EXPECT_EQ(renderShortcut("Ctrl + F / →", "Forward one character"),
            "    \033[38;5;130mCtrl \033[97m+\033[38;5;130m F \033[97m/\033[38;5;130m →\t\033[0m "
            "Forward one character\n");
  // A label with no '+' or '/' stays in one colour.
  EXPECT_EQ(renderShortcut("Meta", "x"), "    \033[38;5;130mMeta\t\033[0m x\n");
}

class ShortcutsTest : public testing::CommandTest {
 protected:
  std::string run(const std::vector<std::string>& words) {
    out.clear();
    (void)ShortcutsHandler().Run(words, handler);
    return out.str();
  }
};

TEST_F(ShortcutsTest, PrintsTheGroupedList) {
  std::string text = run({"shortcuts"});
  std::string head =
      "\033[33mInteractive mode Shortcuts\n\n\033[0m\n"
      "All basic bash shortcuts are supported, some of the notable ones are as follows:\n\n" +
      renderShortcut("Ctrl + A    ", "Beginning of line") +
      renderShortcut("Ctrl + E    ", "End of line") + "\n" +
      renderShortcut("Ctrl + F / →", "Forward one character");
  // A prefix comparison: the heading plus the first group and the start of the second.
  EXPECT_EQ(text.substr(0, head.size()), head);

  std::string tail = renderShortcut("Ctrl + T    ", "Transpose characters") + "\n" +
                     renderShortcut("Ctrl + L    ", "Clear screen") + "\n\n";
  ASSERT_GE(text.size(), tail.size());
  // The page ends with the last two one-binding groups and two trailing newlines.
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

  size_t bindings = 0;
  for (const std::string& line : util::split(text, '\n')) {
    // Every binding line starts with the indent followed by the key colour, so counting that
    // prefix counts the bindings.
    if (util::startsWith(line, "    \033[38;5;130m")) ++bindings;
  }
  // 18 is 2 + 4 + 3 + 3 + 4 + 1 + 1, the sizes of the seven groups.
  EXPECT_EQ(bindings, 18u);
  // Seven groups: six separating empty lines between the first and the last binding.
  size_t first = text.find("    \033[38;5;130m");
  size_t last = text.rfind("    \033[38;5;130m");
  // The body runs from the first binding to the start of the last one, so the only "\n\n" pairs in
  // it come from group breaks.
  std::string body = text.substr(first, last - first);
  size_t separators = 0;
  for (size_t pos = body.find("\n\n"); pos != std::string::npos; pos = body.find("\n\n", pos + 1))
    ++separators;
  EXPECT_EQ(separators, 6u);
}

TEST_F(ShortcutsTest, FurtherWordsAreIgnored) {
  EXPECT_EQ(run({"shortcuts", "anything"}), run({"shortcuts"}));
}

TEST_F(ShortcutsTest, HelpAndCompletion) {
  ShortcutsHandler shortcuts;
  shell::Help help = shortcuts.HelpAll();
  ASSERT_EQ(help.Commands.size(), 1u);
  EXPECT_EQ(help.Commands[0].CommandParams, "shortcuts");
  EXPECT_EQ(help.Commands[0].Description, "Interactive mode shortcut keys");
  shell::CompletionItem item = shortcuts.Completer(handler);
  EXPECT_EQ(item.name, "shortcuts");
  // The command has no children, so nothing is offered after "shortcuts".
  EXPECT_TRUE(item.children.empty());
}

}  // namespace
}  // namespace cvn::commands
