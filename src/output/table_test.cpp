/*
 * Checks the exact text that Table, Row and Column send to the log sink. realLength is tested on
 * its own, and labelled lines are checked as they are stored in Column::Lines. The Render tests
 * vary the terminal width, which decides between two forms: side-by-side columns, or each column's
 * lines printed one below the other.
 */
#include "output/table.h"

#include <gtest/gtest.h>

#include <string>

namespace cvn::output {
namespace {

// streams() returns pointers into this Screen and a lambda that captures this, so the Screen must
// outlive any Table built from it. Changing columns or format after building the table still takes
// effect.
struct Screen {
  StringSink out;
  StringSink log;
  FormatSettings format;
  int columns = 80;
  Streams streams() {
    return {&out, &log, &format, [this] { return columns; }};
  }
};

std::string spaces(int n) {
  return std::string(static_cast<size_t>(n), ' ');
}

// A two-column row: left lines and right lines added as they are.
void addRow(Table& table, const std::vector<std::string>& left,
            const std::vector<std::string>& right) {
  Row& row = table.AddRow();
  Column& a = row.AddColumn(16);
  Column& b = row.AddColumn(16);
  for (const auto& line : left) a.AddLine(line);
  for (const auto& line : right) b.AddLine(line);
}

TEST(TableRealLength, CountsOnlyTextOutsideEscapeSequences) {
  struct Case {
    std::string text;
    int want;
  } cases[] = {
      {"", 0},
      {"plain", 5},
      {"\033[36mcyan\033[0m", 4},
      {"\033[1;31mbold red\033[0m", 8},
      {"\033[K", 0},
      {"\033[|", 0},  // the bar is one of the accepted final characters
      {"\033[m", 0},
      {"\033[38;5;202morange\033[0m", 6},  // 256-colour selector: no width either
      {"\033[48;2;10;20;30mtrue\033[0m", 4},
      {"\033[123m", 0},
      {"\033[?25lhidden\033[?25h", 6},
      {"\033]0;title\aafter", 5},
      {"\033]0;title\033\\after", 5},
      {"\033[36m", 0},
      {"caf\xC3\xA9", 5},  // UTF-8 counts in bytes
      {"\033[36m\xFF\xFE\033[0m", 2},
      {"\033[", 2},
  };
  // An escape counts zero only when complete. That means a CSI ending in a byte from 0x40 to 0x7E
  // ("|" and "K" included), or an OSC ending in BEL or ESC backslash. A bare "\033[" counts both
  // bytes, and each UTF-8 byte counts one.
  for (const auto& c : cases) {
    EXPECT_EQ(Table::realLength(c.text), c.want) << c.text;
  }
}

TEST(TableColumn, LabelledLinesUseTheSettingsAtTheTimeOfTheCall) {
  Screen screen;
  Table table(screen.streams(), 20);
  Column& column = table.AddRow().AddColumn(8);
  column.String("Name", "web1");
  // The first line stays green, because each line takes the colour in force when it is added.
  // Offset 8 right-justifies "Name" behind four spaces. The empty label becomes eight spaces plus
  // a space in the colon's place.
  screen.format.LabelColour = "\033[36m";
  screen.format.HeadingColour = "\033[35m";
  column.String("", "more");
  column.Int("Memory", -4096);
  column.Bool("Locked", true);
  column.Bool("Rescue", false);
  column.Heading("Network");
  column.NewLine();
  column.AddLine("\033[90mas is\033[0m");

  std::vector<std::string> want = {
      "\033[32m    Name\033[97m:\033[0m web1",
      "\033[36m        \033[97m \033[0m more",
      "\033[36m  Memory\033[97m:\033[0m -4096",
      "\033[36m  Locked\033[97m:\033[0m true",
      "\033[36m  Rescue\033[97m:\033[0m false",
      "\033[35mNetwork\033[0m",
      "",
      "\033[90mas is\033[0m",
  };
  EXPECT_EQ(column.Lines, want);
  EXPECT_EQ(column.Offset, 8);
}

TEST(TableColumn, LongLabelIsNotCut) {
  Screen screen;
  Table table(screen.streams(), 20);
  Column& column = table.AddRow().AddColumn(4);
  // A label longer than the offset (8 against 4) is printed whole, with no padding.
  column.String("Hostname", "x");
  EXPECT_EQ(column.Lines[0], "\033[32mHostname\033[97m:\033[0m x");
}

TEST(TableRow, NextLineRunsUntilTheTallestColumnIsExhausted) {
  Screen screen;
  Table table(screen.streams(), 20);
  Row& row = table.AddRow();
  Column& a = row.AddColumn(16);
  Column& b = row.AddColumn(16);
  for (const char* line : {"1", "2", "3", "4", "5"}) a.AddLine(line);
  b.AddLine("x");
  b.AddLine("y");

  std::vector<std::vector<std::string>> got;
  while (true) {
    // Cells of an exhausted column are empty. The final call, which reports no more, still returns
    // one empty cell per column.
    auto [cells, more] = row.NextLine();
    if (!more) {
      EXPECT_EQ(cells, (std::vector<std::string>{"", ""}));
      break;
    }
    got.push_back(cells);
  }
  std::vector<std::vector<std::string>> want = {
      {"1", "x"}, {"2", "y"}, {"3", ""}, {"4", ""}, {"5", ""}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(row.More, (std::vector<bool>{false, false}));
  auto [line, found] = a.NextLine();
  EXPECT_EQ(line, "");
  EXPECT_FALSE(found);
}

TEST(TableRender, ColumnsOfTheMinimumWidthOnAWideTerminal) {
  Screen screen;
  Table table(screen.streams(), 20);
  addRow(table, {"aaa", "bb"}, {"x"});
  addRow(table, {"c"}, {"y", "z"});
  // The longest cell is 3, under the minimum of 20, so width is 20 and room is max(4, 2*20) = 40,
  // which 80 columns holds. "aaa" is padded with 17 spaces to reach width 20. The last cell is
  // padded by leftJustify alone.
  table.Render();

  std::string want = "aaa" + spaces(17) + "x" + spaces(19) + "\n" +  //
                     "bb" + spaces(18) + spaces(20) + "\n" +         //
                     "c" + spaces(19) + "y" + spaces(19) + "\n" +    //
                     spaces(20) + "z" + spaces(19) + "\n";
  EXPECT_EQ(screen.log.str(), want);
  EXPECT_EQ(screen.out.str(), "");
}

TEST(TableRender, ColouredCellsArePaddedToTheirVisibleWidth) {
  Screen screen;
  Table table(screen.streams(), 20);
  const std::string cyan = "\033[36mab\033[0m";  // 11 bytes, 2 visible
  addRow(table, {cyan}, {cyan});
  // realLength gives 2 for the 11-byte left cell, so 18 spaces are added, and leftJustify adds
  // nothing to the resulting 29 bytes.
  table.Render();
  // Left cell: visible width 20; last cell: padded to 20 bytes, as the field width counts.
  EXPECT_EQ(screen.log.str(), cyan + spaces(18) + cyan + spaces(9) + "\n");
}

TEST(TableRender, WideCellWidensEveryColumnOrFallsBackBelowTheRoomNeeded) {
  const std::string wide(40, 'w');
  struct Case {
    int terminal;
    bool columns;
  } cases[] = {{84, true}, {200, true}, {83, false}, {0, false}};
  for (const auto& c : cases) {
    Screen screen;
    screen.columns = c.terminal;
    Table table(screen.streams(), 20);
    addRow(table, {wide, "short"}, {"right"});
    // The 40-byte cell exceeds the minimum, so width is 42 and room is 2*40+4 = 84. That also
    // equals two cells of 42. So 84 columns gives the side-by-side form, while 83 columns or no
    // terminal gives the plain one.
    table.Render();
    std::string want = c.columns ? wide + spaces(2) + "right" + spaces(37) + "\n" + "short" +
                                       spaces(37) + spaces(42) + "\n"
                                 : wide + "\n" + "short\n" + "right\n";
    EXPECT_EQ(screen.log.str(), want) << "terminal " << c.terminal;
  }
}

TEST(TableRender, LongColourSequencesArePaddedToTheirVisibleWidth) {
  Screen screen;
  Table table(screen.streams(), 20);
  const std::string orange = "\033[38;5;202m" + std::string(10, 'o') + "\033[0m";  // 10 visible
  addRow(table, {orange, "plain"}, {"r"});
  // The 256-colour selector counts zero, so the orange cell counts 10 and gets 10 spaces, as
  // "plain" gets 15.
  table.Render();
  // Both left cells end at column 20, so the right column lines up.
  EXPECT_EQ(screen.log.str(), orange + spaces(10) + "r" + spaces(19) + "\n" + "plain" + spaces(15) +
                                  spaces(20) + "\n");
}

TEST(TableRender, ColumnsThatDoNotAllFitFallBack) {
  struct Case {
    int terminal;
    bool columns;
  } cases[] = {{60, true}, {59, false}, {12, false}};
  for (const auto& c : cases) {
    Screen screen;
    screen.columns = c.terminal;
    Table table(screen.streams(), 20);
    Row& row = table.AddRow();
    for (const char* text : {"a", "b", "c"}) row.AddColumn(16).AddLine(text);
    // Three cells of 20 need 60 columns, more than the 40 two cells would need, so 59 already
    // falls back.
    table.Render();
    std::string want =
        c.columns ? "a" + spaces(19) + "b" + spaces(19) + "c" + spaces(19) + "\n" : "a\nb\nc\n";
    EXPECT_EQ(screen.log.str(), want) << "terminal " << c.terminal;
  }
}

TEST(TableRender, ShortColumnLeavesEmptyCellsBelowIt) {
  Screen screen;
  Table table(screen.streams(), 10);
  addRow(table, {"1", "2", "3", "4", "5"}, {"x", "y"});
  table.Render();
  std::string want;
  for (std::string left : {"1", "2", "3", "4", "5"}) {
    std::string right = left == "1" ? "x" : left == "2" ? "y" : "";
    want += left + spaces(9) + right + spaces(10 - static_cast<int>(right.size())) + "\n";
  }
  EXPECT_EQ(screen.log.str(), want);
}

TEST(TableRender, WithoutATerminalColumnsPrintOneBelowTheOther) {
  Screen screen;
  screen.columns = 0;
  Table table(screen.streams(), 20);
  addRow(table, {"a1", "", "a3"}, {"b1"});
  Row& row = table.AddRow();
  row.AddColumn(16).AddLine("c1");
  // A terminal of 0 is below any room, so renderPlain prints each column of each row in order, one
  // write per line, blank line included.
  table.Render();
  EXPECT_EQ(screen.log.str(), "a1\n\na3\nb1\nc1\n");
}

TEST(TableRender, NothingToPrint) {
  for (int terminal : {0, 80}) {
    Screen screen;
    screen.columns = terminal;
    Table empty(screen.streams(), 20);
    // With 80 columns, room is 4 and renderColumns returns early because there are no lines. The
    // plain path finds no lines either.
    empty.Render();
    Table emptyColumns(screen.streams(), 20);
    emptyColumns.AddRow().AddColumn(16);
    emptyColumns.AddRow();
    emptyColumns.Render();
    EXPECT_EQ(screen.log.str(), "") << "terminal " << terminal;
  }
}

TEST(TableRender, MissingTerminalWidthOrLogIsHarmless) {
  Screen screen;
  Streams streams = screen.streams();
  streams.terminalColumns = nullptr;
  Table table(streams, 20);
  addRow(table, {"a"}, {"b"});
  table.Render();
  EXPECT_EQ(screen.log.str(), "a\nb\n");

  // With no log nothing is written. With no format, String uses the default settings.
  streams.log = nullptr;
  streams.format = nullptr;
  Table silent(streams, 20);
  silent.AddRow().AddColumn(16).String("Label", "value");
  silent.Render();
  EXPECT_EQ(screen.log.str(), "a\nb\n");
}

TEST(TableRender, RenderingAgainPrintsTheSame) {
  Screen screen;
  Table table(screen.streams(), 4);
  addRow(table, {"a", "b"}, {"c"});
  // Render resets every column's position and More flags first. Without that, the second call
  // would find every column exhausted and print nothing.
  table.Render();
  std::string first = screen.log.str();
  screen.log.clear();
  table.Render();
  EXPECT_EQ(screen.log.str(), first);
}

}  // namespace
}  // namespace cvn::output
