#include "output/table.h"

#include <algorithm>

#include "output/colours.h"
#include "output/format.h"

namespace cvn::output {

namespace {

const FormatSettings& settingsOrDefault(const FormatSettings* format) {
  static const FormatSettings defaults;
  return format ? *format : defaults;
}

// The length of the escape sequence at `at` (which holds ESC), or 0 when none is complete
// there: a control sequence (ESC [, parameters and intermediates, one final character), an
// operating-system command (ESC ], up to BEL or ESC and a backslash), or ESC and one
// character.
size_t escapeLength(std::string_view text, size_t at) {
  size_t i = at + 1;
  if (i >= text.size()) return 0;
  if (text[i] == '[') {
    for (++i; i < text.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c >= 0x40 && c <= 0x7E) return i + 1 - at;
      if (c < 0x20 || c > 0x3F) return 0;
    }
    return 0;
  }
  if (text[i] == ']') {
    for (++i; i < text.size(); ++i) {
      if (text[i] == '\a') return i + 1 - at;
      if (text[i] == colours::Escape && i + 1 < text.size() && text[i + 1] == '\\') {
        return i + 2 - at;
      }
    }
    return 0;
  }
  return 2;
}

}  // namespace

void Column::String(std::string_view label, std::string_view value) {
  Lines.push_back(labelledLine(settingsOrDefault(format_).LabelColour, Offset, label, value));
}

void Column::Int(std::string_view label, int64_t value) {
  String(label, std::to_string(value));
}

void Column::Bool(std::string_view label, bool value) {
  String(label, value ? "true" : "false");
}

void Column::Heading(std::string_view text) {
  std::string line = settingsOrDefault(format_).HeadingColour;
  line += text;
  line += colours::Reset;
  Lines.push_back(std::move(line));
}

void Column::NewLine() {
  Lines.emplace_back();
}

void Column::AddLine(std::string_view text) {
  Lines.emplace_back(text);
}

std::pair<std::string, bool> Column::NextLine() {
  if (Pos < 0 || static_cast<size_t>(Pos) >= Lines.size()) return {"", false};
  return {Lines[static_cast<size_t>(Pos++)], true};
}

Column& Row::AddColumn(int labelWidth) {
  Columns.push_back(std::make_unique<Column>(labelWidth, format_));
  More.push_back(true);
  return *Columns.back();
}

std::pair<std::vector<std::string>, bool> Row::NextLine() {
  std::vector<std::string> cells;
  cells.reserve(Columns.size());
  for (size_t i = 0; i < Columns.size(); ++i) {
    auto [line, found] = Columns[i]->NextLine();
    if (!found) More[i] = false;
    cells.push_back(std::move(line));
  }
  bool more = std::find(More.begin(), More.end(), true) != More.end();
  return {std::move(cells), more};
}

Table::Table(const Streams& streams, int columnWidth) : streams_(streams), options_{columnWidth} {}

Row& Table::AddRow() {
  rows_.push_back(std::make_unique<Row>(streams_.format));
  return *rows_.back();
}

int Table::realLength(std::string_view text) {
  // Every escape sequence is invisible, whatever its parameters (a 256-colour selector has
  // three): counting its bytes would pad the cell short.
  size_t visible = 0;
  for (size_t i = 0; i < text.size();) {
    size_t skip = text[i] == colours::Escape ? escapeLength(text, i) : 0;
    if (skip > 0) {
      i += skip;
    } else {
      ++visible;
      ++i;
    }
  }
  return static_cast<int>(visible);
}

void Table::Render() {
  // Rendering starts from the first line of every column, so a second call prints the same.
  for (auto& row : rows_) {
    for (auto& column : row->Columns) column->Reset();
    std::fill(row->More.begin(), row->More.end(), true);
  }

  std::vector<std::vector<std::string>> lines;
  for (auto& row : rows_) {
    while (true) {
      auto [cells, more] = row->NextLine();
      if (!more) break;
      lines.push_back(std::move(cells));
    }
  }

  int longest = 0;
  size_t cells = 0;
  for (const auto& line : lines) {
    cells = std::max(cells, line.size());
    for (const auto& cell : line) longest = std::max(longest, realLength(cell));
  }
  int width = options_.ColumnWidth;
  int room = 4;
  if (longest > options_.ColumnWidth) {
    width = longest + 2;
    room = 2 * longest + 4;
  }
  // Every column of the widest line must fit, not just two: a line wider than the terminal
  // wraps and the columns fall apart.
  room = std::max(room, static_cast<int>(cells) * width);
  int terminal = streams_.terminalColumns ? streams_.terminalColumns() : 0;
  if (terminal < room) {
    renderPlain();
  } else {
    renderColumns(lines, width);
  }
}

void Table::renderColumns(const std::vector<std::vector<std::string>>& lines, int width) {
  if (!streams_.log || lines.empty()) return;
  std::string text;
  for (const auto& line : lines) {
    for (size_t i = 0; i < line.size(); ++i) {
      std::string cell = line[i];
      if (i + 1 < line.size() && !cell.empty()) {
        int visible = realLength(cell);
        if (visible < width) cell.append(static_cast<size_t>(width - visible), ' ');
      }
      text += leftJustify(cell, width);
    }
    text += '\n';
  }
  // One write, so lines from other threads cannot land inside the table.
  streams_.log->write(text);
}

void Table::renderPlain() {
  Sink* log = streams_.log;
  if (!log) return;
  for (auto& row : rows_) {
    for (auto& column : row->Columns) {
      column->Reset();
      while (true) {
        auto [line, found] = column->NextLine();
        if (!found) break;
        log->write(line + "\n");
      }
    }
  }
}

}  // namespace cvn::output
