#include "output/table.h"

#include <re2/re2.h>

#include <algorithm>

#include "output/colours.h"
#include "output/format.h"

namespace cvn::output {

namespace {

const FormatSettings& settingsOrDefault(const FormatSettings* format) {
  static const FormatSettings defaults;
  return format ? *format : defaults;
}

const RE2& escapeSequence() {
  // Latin-1 so every byte is matched and counted as itself, valid UTF-8 or not.
  static const RE2 re(std::string(1, colours::Escape) + "\\[([0-9]{1,2}(;[0-9]{1,2})?)?[m|K]", [] {
    RE2::Options o;
    o.set_encoding(RE2::Options::EncodingLatin1);
    return o;
  }());
  return re;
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
  if (text.find(colours::Escape) == std::string_view::npos) return static_cast<int>(text.size());
  const RE2& re = escapeSequence();
  size_t removed = 0;
  size_t pos = 0;
  re2::StringPiece match;
  while (pos < text.size() && re.Match(text, pos, text.size(), RE2::UNANCHORED, &match, 1)) {
    removed += match.size();
    pos = static_cast<size_t>(match.data() - text.data()) + match.size();
  }
  return static_cast<int>(text.size() - removed);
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
  for (const auto& line : lines) {
    for (const auto& cell : line) longest = std::max(longest, realLength(cell));
  }
  int width = options_.ColumnWidth;
  int room = 4;
  if (longest > options_.ColumnWidth) {
    width = longest + 2;
    room = 2 * longest + 4;
  }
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
