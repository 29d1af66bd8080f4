/*
 * Renders the children of a server for the console and as JSON for scripts. The console path
 * writes a heading, then fills a two-column table whose labels are the child names coloured by
 * cpuClassColour, renders it, and adds a legend when some child is not cyan. It writes into the
 * shared FormatSettings and leaves them changed. makeTerminalSafe rewrites a value in place, so a
 * caller can escape a copy for the console and hand the original to the JSON path.
 */
#include "views/server_children.h"

#include "output/colours.h"
#include "output/format.h"
#include "output/json_line.h"
#include "output/table.h"
#include "output/terminal_safe.h"
#include "util/strings.h"
#include "views/server_detail.h"

namespace cvn::views {

namespace colours = output::colours;

namespace {

// False when the record has no attribute list; as the tests show, a lowercase code does not match.
bool hasAttribute(const ListServersResponse& child, const char* code) {
  return child.Attributes && util::FindInSlice(*child.Attributes, code);
}

std::string childLine(const ListServersResponse& child) {
  return child.Label + " (id: " + colours::Grey + child.ID + colours::Reset +
         " / ip: " + colours::Grey + child.PrimaryIP + colours::Reset + ")";
}

}  // namespace

void makeTerminalSafe(ServerChildren& value) {
  if (value.server) value.server = output::terminalSafe(*value.server);
  api::makeTerminalSafe(value.children);
}

// HIGH_CPU is checked first, so a child carrying both codes is green.
const std::string& cpuClassColour(const ListServersResponse& child) {
  if (hasAttribute(child, "HIGH_CPU")) return colours::Green;
  if (hasAttribute(child, "STANDARD_CPU")) return colours::BrightBlue;
  return colours::Cyan;
}

void renderServerChildren(const output::Streams& streams, const ServerChildren& value) {
  if (!value.server) {
    renderServerUnavailable(streams);
    return;
  }
  const std::vector<ListServersResponse>& children = value.children;
  output::FormatSettings& format = *streams.format;
  output::Table table(streams, 75);
  output::Row& row = table.AddRow();
  output::Column& left = row.AddColumn(18);
  output::Column& right = row.AddColumn(18);

  // LabelWidth 0 leaves the heading label unpadded; the table columns still right-justify names in
  // 18.
  format.LabelWidth = 0;
  format.LabelColour = colours::Yellow;
  output::String(streams, "Showing children for server", *value.server);
  output::NewLine(streams);

  bool classed = false;
  // The left column takes the larger half: 5 children give 3 left and 2 right, 1 child gives 1
  // left and an empty right.
  const size_t leftCount = (children.size() + 1) / 2;
  for (size_t i = 0; i < children.size(); ++i) {
    const ListServersResponse& child = children[i];
    const std::string& colour = cpuClassColour(child);
    // Cyan is the fallback, so any other colour means some child has a CPU class and the legend is
    // due.
    if (colour != colours::Cyan) classed = true;
    format.LabelColour = colour;
    (i < leftCount ? left : right).String(child.Name, childLine(child));
  }
  table.Render();
  output::NewLine(streams);

  if (classed) {
    streams.log->write(colours::Reset + " Legend: " + colours::Green + " High CPU" +
                       colours::Reset + " / " + colours::BrightBlue + " Standard CPU" +
                       colours::Reset + "\n");
    output::NewLine(streams);
  }
}

void renderServerChildrenJson(output::Sink& out, const ServerChildren& value) {
  // Without a server nothing is written, unlike the console path, which prints the UNAVAILABLE
  // line.
  if (!value.server) return;
  // No children is an absent list, as the API writes it.
  api::List<ListServersResponse> list;
  if (!value.children.empty()) list = value.children;
  output::writeJsonLine(out, api::toJson(list));
}

}  // namespace cvn::views
