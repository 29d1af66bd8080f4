#pragma once
// The bulk DNS lookup as printed: one block per nameserver with its total query time and
// the answer records, their type coloured, so that what different nameservers say can be
// compared.
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "output/streams.h"

namespace cvn::views {

// One line of a nameserver's block.
struct DigLine {
  enum class Kind {
    Record,   // an answer record; `text` is its presentation text
    Invalid,  // the reply's code was not success
    NoReply,  // no reply came back; `text` says why (may be empty)
  };
  Kind kind = Kind::Record;
  std::string text;

  bool operator==(const DigLine&) const = default;
};

struct DigBlock {
  std::string nameserver;
  std::chrono::nanoseconds total{0};  // the sum of its queries' round trips
  std::vector<DigLine> lines;         // in type order
  size_t replies = 0;                 // the queries a reply came back for
};

// Each record type name coloured in answers (between tabs) with its colour, in the order the
// colours are applied.
using TypeColours = std::vector<std::pair<std::string, std::string>>;

struct DigLookup {
  std::string domain;
  // Why nothing was asked (the local resolvers cannot be read); the blocks are then empty.
  std::optional<std::string> error;
  std::vector<DigBlock> blocks;
  TypeColours typeColours;
};

void makeTerminalSafe(DigLookup& lookup);

// The blocks, or the line "*** error: ...", on standard output in one write (the same with
// SCRIPT=1).
void renderDigLookup(const output::Streams& streams, const DigLookup& lookup);

// A record's presentation text with each type name of `typeColours` (between tabs) coloured.
std::string colourRecord(const std::string& presentation, const TypeColours& typeColours);
// The total time as printed: rounded to the millisecond ("23ms", "1.25s", "1m2.5s", "0s").
std::string formatTotal(std::chrono::nanoseconds total);

}  // namespace cvn::views
