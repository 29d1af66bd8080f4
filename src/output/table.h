#pragma once
// The column table: rows of side-by-side blocks of labelled lines. Every column of a table is
// equally wide; when the terminal has no room for two of the widest cells (or there is no
// terminal) the columns print one below the other instead.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output/streams.h"

namespace cvn::output {

struct Options {
  int ColumnWidth = 0;  // minimum width of every column
};

class Column {
 public:
  Column(int offset, const FormatSettings* format) : Offset(offset), format_(format) {}

  std::vector<std::string> Lines;
  int Pos = 0;     // next line NextLine hands out
  int Offset = 0;  // width to which String, Int and Bool right-justify their labels

  // The label in its colour, right-justified, a white colon, a space and the value; an empty label
  // puts a space where the colon would be, so continuation lines line up under the values.
  void String(std::string_view label, std::string_view value);
  void Int(std::string_view label, int64_t value);
  void Bool(std::string_view label, bool value);
  void Heading(std::string_view text);
  void NewLine();
  // Adds a ready-made line unchanged.
  void AddLine(std::string_view text);

  // The next line and true, or "" and false once every line has been handed out.
  std::pair<std::string, bool> NextLine();
  void Reset() { Pos = 0; }

 private:
  const FormatSettings* format_;
};

class Row {
 public:
  explicit Row(const FormatSettings* format) : format_(format) {}

  std::vector<std::unique_ptr<Column>> Columns;
  std::vector<bool> More;  // per column: false once the column has run out of lines

  Column& AddColumn(int labelWidth);
  // One cell per column ("" for a column that has run out) and whether any column still
  // handed out a line.
  std::pair<std::vector<std::string>, bool> NextLine();

 private:
  const FormatSettings* format_;
};

class Table {
 public:
  // Writes to streams.log; the terminal width and the label and heading colours are read
  // from `streams` when they are used.
  Table(const Streams& streams, int columnWidth);

  Row& AddRow();
  void Render();

  // Length in bytes once the simple colour and erase sequences (ESC [ n m, ESC [ n;n m,
  // ESC [ K) are removed. Longer sequences such as 256-colour selectors count in full.
  static int realLength(std::string_view text);

 private:
  void renderColumns(const std::vector<std::vector<std::string>>& lines, int width);
  void renderPlain();

  Streams streams_;
  std::vector<std::unique_ptr<Row>> rows_;
  Options options_;
};

}  // namespace cvn::output
