// The column table renderer on the shapes the views produce: the three-row detail view of a
// server and a long list.
#include <benchmark/benchmark.h>

#include <string>

#include "output/colours.h"
#include "output/table.h"

namespace colours = cvn::output::colours;

namespace {

using cvn::output::Column;
using cvn::output::FormatSettings;
using cvn::output::NullSink;
using cvn::output::Streams;
using cvn::output::Table;

// Fills one column as a detail view does: a "Server" heading, `lines` label/value pairs whose
// values carry colour codes, then an unlabelled "continued" entry and a line break.
void fillDetailColumn(Column& column, int lines) {
  column.Heading("Server");
  for (int i = 0; i < lines; ++i) {
    column.String("Label " + std::to_string(i),
                  colours::Grey + "value" + colours::Reset + " " + std::to_string(i * 7));
  }
  column.String("", "continued");
  column.NewLine();
}

void BM_RenderDetailView(benchmark::State& state) {
  NullSink sink;
  FormatSettings format;
  Streams streams{&sink, &sink, &format, [] { return 200; }};
  // The table is built inside the loop, so each iteration times building and filling as well as
  // Render; each of three rows holds columns of 12 and 8 pairs.
  for (auto _ : state) {
    Table table(streams, 60);
    for (int r = 0; r < 3; ++r) {
      auto& row = table.AddRow();
      fillDetailColumn(row.AddColumn(16), 12);
      fillDetailColumn(row.AddColumn(16), 8);
    }
    table.Render();
  }
}
BENCHMARK(BM_RenderDetailView);

void BM_RenderLongList(benchmark::State& state) {
  NullSink sink;
  FormatSettings format;
  // The terminal width comes from the benchmark argument, registered below as 200 and 0, so both
  // widths are timed.
  const int terminal = static_cast<int>(state.range(0));
  Streams streams{&sink, &sink, &format, [terminal] { return terminal; }};
  for (auto _ : state) {
    Table table(streams, 40);
    auto& column = table.AddRow().AddColumn(16);
    for (int i = 0; i < 500; ++i) {
      column.AddLine(colours::Cyan + "web" + std::to_string(i) + ".example.test" + colours::Reset +
                     " " + colours::Grey + "(" + std::to_string(10000 + i) + ")" + colours::Reset);
    }
    table.Render();
  }
}
BENCHMARK(BM_RenderLongList)->Arg(200)->Arg(0);

void BM_RealLength(benchmark::State& state) {
  const std::string text = colours::Green + "        Hostname" + colours::White + ":" +
                           colours::Reset + " web1.example.test";
  // DoNotOptimize keeps the unused result alive, so the call is not optimised away.
  for (auto _ : state) benchmark::DoNotOptimize(Table::realLength(text));
}
BENCHMARK(BM_RealLength);

}  // namespace

BENCHMARK_MAIN();
