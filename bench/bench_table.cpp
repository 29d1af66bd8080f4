// The column table renderer on the shapes the views produce: the three-row detail view of a
// server and a long list.
#include <benchmark/benchmark.h>

#include <string>

#include "output/table.h"

namespace {

using cvn::output::Column;
using cvn::output::FormatSettings;
using cvn::output::NullSink;
using cvn::output::Streams;
using cvn::output::Table;

void fillDetailColumn(Column& column, int lines) {
  column.Heading("Server");
  for (int i = 0; i < lines; ++i) {
    column.String("Label " + std::to_string(i), "\033[90mvalue\033[0m " + std::to_string(i * 7));
  }
  column.String("", "continued");
  column.NewLine();
}

void BM_RenderDetailView(benchmark::State& state) {
  NullSink sink;
  FormatSettings format;
  Streams streams{&sink, &sink, &format, [] { return 200; }};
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
  const int terminal = static_cast<int>(state.range(0));
  Streams streams{&sink, &sink, &format, [terminal] { return terminal; }};
  for (auto _ : state) {
    Table table(streams, 40);
    auto& column = table.AddRow().AddColumn(16);
    for (int i = 0; i < 500; ++i) {
      column.AddLine("\033[36mweb" + std::to_string(i) + ".example.test\033[0m \033[90m(" +
                     std::to_string(10000 + i) + ")\033[0m");
    }
    table.Render();
  }
}
BENCHMARK(BM_RenderLongList)->Arg(200)->Arg(0);

void BM_RealLength(benchmark::State& state) {
  const std::string text = "\033[32m        Hostname\033[97m:\033[0m web1.example.test";
  for (auto _ : state) benchmark::DoNotOptimize(Table::realLength(text));
}
BENCHMARK(BM_RealLength);

}  // namespace

BENCHMARK_MAIN();
