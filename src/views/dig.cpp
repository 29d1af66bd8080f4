/*
 * Turns a DigLookup into the text the bulk lookup prints. makeTerminalSafe rewrites the domain,
 * error, nameservers and line texts in place, so the only control codes renderDigLookup adds are
 * its own colours. renderDigLookup builds the whole output in one string and writes it once to
 * standard output; an error replaces all blocks. colourRecord wraps tab-bounded type names in
 * their colours, and formatTotal rounds a block's total before util::formatDuration formats it.
 */
#include "views/dig.h"

#include "output/colours.h"
#include "output/terminal_safe.h"
#include "util/duration.h"
#include "util/format.h"
#include "util/strings.h"

namespace cvn::views {

namespace colours = output::colours;

namespace {

// Invalid and NoReply texts end in their own newline while a record line does not, so after
// joining they are followed by a blank line. Data goes in through %s, so percent signs in it stay
// literal.
std::string lineText(const DigLine& line, const std::string& nameserver, const DigLookup& lookup) {
  switch (line.kind) {
    case DigLine::Kind::Invalid:
      return util::sprintf(" *** invalid answer name %s: query for %s\n", nameserver,
                           lookup.domain);
    case DigLine::Kind::NoReply:
      return util::sprintf("*** error: %s\n", line.text.empty() ? "Unknown error" : line.text);
    case DigLine::Kind::Record:
      break;
  }
  return "   " + colourRecord(line.text, lookup.typeColours);
}

}  // namespace

void makeTerminalSafe(DigLookup& lookup) {
  lookup.domain = output::terminalSafe(lookup.domain);
  if (lookup.error) lookup.error = output::terminalSafe(*lookup.error);
  for (DigBlock& block : lookup.blocks) {
    block.nameserver = output::terminalSafe(block.nameserver);
    for (DigLine& line : block.lines) line.text = output::terminalSafe(line.text);
  }
}

void renderDigLookup(const output::Streams& streams, const DigLookup& lookup) {
  if (lookup.error) {
    streams.out->write(util::sprintf("*** error: %s\n", *lookup.error));
    return;
  }
  std::string text;
  for (const DigBlock& block : lookup.blocks) {
    text += util::sprintf(colours::Cyan + "%s: " + colours::Grey + "%s\n" + colours::Reset,
                          block.nameserver, formatTotal(block.total));
    std::vector<std::string> lines;
    for (const DigLine& line : block.lines)
      lines.push_back(lineText(line, block.nameserver, lookup));
    // A block with no lines adds only "\n", a blank line under its heading.
    text += util::join(lines, "\n") + "\n";
  }
  streams.out->write(text);
}

std::string colourRecord(const std::string& presentation, const TypeColours& typeColours) {
  std::string text = presentation;
  for (const auto& [name, colour] : typeColours) {
    const std::string field = "\t" + name + "\t";
    // Types are applied in table order. The surrounding tabs keep "A" from matching inside "AAAA"
    // or inside a name.
    text = util::replaceAll(text, field, colour + field + colours::Reset);
  }
  return text;
}

std::string formatTotal(std::chrono::nanoseconds total) {
  using std::chrono::milliseconds;
  using std::chrono::nanoseconds;
  // To the nearest millisecond, halves away from zero.
  auto ns = total.count();
  // Adds or subtracts half a millisecond before truncating division. For example, 499999ns gives
  // 999999/1000000 = 0 ("0s"), and 500000ns gives 1ms.
  auto ms = (ns >= 0 ? ns + 500000 : ns - 500000) / 1000000;
  return util::formatDuration(std::chrono::duration_cast<nanoseconds>(milliseconds(ms)));
}

}  // namespace cvn::views
