/*
 * Draws what is held for one IP address. renderIpInfo writes a yellow heading to the console log,
 * then a table of up to three single-column rows, the control-panel section, the geolocation and
 * the notes, each filled by a helper that first calls startSection on the shared format settings.
 * renderIpInfoJson writes the API data as it is, makeTerminalSafe rewrites the address and data
 * for the text form, and wrapString lays out note text.
 */
#include "views/ip_info.h"

#include "output/colours.h"
#include "output/json_line.h"
#include "output/table.h"
#include "output/terminal_safe.h"
#include "util/strings.h"

namespace cvn::views {

namespace colours = output::colours;

namespace {

constexpr int kColumnWidth = 30;
// Used both as the table column's label width and as the format's label width.
constexpr int kLabelWidth = 16;
constexpr int kNoteWidth = 80;

std::string orNA(const std::string& value) {
  return value.empty() ? "N/A" : value;
}

// The labelled lines of a section are cyan at the section's label width.
void startSection(output::FormatSettings& format) {
  // Each section sets these again, as the format is shared through the streams; the last section
  // leaves them set for the caller.
  format.LabelColour = colours::Cyan;
  format.LabelWidth = kLabelWidth;
}

void renderMyCvn(const api::admin::ip::MyCvnData& my, output::Column& column,
                 output::FormatSettings& format) {
  column.Heading("MyCvn:");
  startSection(format);
  column.String("Status", orNA(my.Status));
  column.String("Reverse DNS", orNA(my.ReverseDns));
  bool inVlan = !my.VlanId.empty();
  // Without a VLAN id, Reserved shows N/A even when the flag is true.
  column.String("Reserved", !inVlan ? "N/A" : my.Reserved ? "Yes" : "No");
  // The grey of these three values runs on to the end of the line.
  column.String("Vlan", !inVlan ? "N/A" : my.VlanLabel + colours::Grey + " vlan id: " + my.VlanId);
  column.String("Network", my.NetworkAddr.empty() ? "N/A"
                                                  : my.NetworkLabel + colours::Grey +
                                                        " network addr: " + my.NetworkAddr);
  column.String("Client", my.ClientId.empty()
                              ? "N/A"
                              : my.ClientName + colours::Grey + " client id: " + my.ClientId);
}

void renderGeolocation(const api::admin::ip::InfoData& info, output::Column& column,
                       output::FormatSettings& format) {
  // An empty heading draws a blank line between sections.
  column.Heading("");
  column.Heading("IP Info:");
  startSection(format);
  column.String("Country", info.Country);
  column.String("Region", info.Region);
  column.String("City", info.City);
  column.String("Organization", info.Organization);
  column.String("Hostname", info.Hostname);
  column.String("Timezone", info.Timezone);
}

void renderNotes(const std::vector<api::admin::ip::Note>& notes, output::Column& column,
                 output::FormatSettings& format) {
  column.Heading("");
  column.Heading("Notes:");
  startSection(format);
  // The note stands on its own lines under its label.
  for (const auto& note : notes) {
    // The label joins the date added and the author; the newlines around the value put the wrapped
    // note on lines of its own.
    column.String(note.DateAdded + " by " + note.CreatedBy,
                  "\n" + wrapString(note.Note, kNoteWidth) + "\n");
  }
}

}  // namespace

void makeTerminalSafe(IpInfo& info) {
  info.Address = output::terminalSafe(info.Address);
  api::makeTerminalSafe(info.Data);
}

void renderIpInfo(const output::Streams& streams, const IpInfo& info) {
  output::FormatSettings& format = *streams.format;
  streams.log->write(colours::Yellow + "Showing information for address: " + info.Address + "\n" +
                     colours::Reset + "\n");
  output::Table table(streams, kColumnWidth);
  renderMyCvn(info.Data.MyCvn, table.AddRow().AddColumn(kLabelWidth), format);
  renderGeolocation(info.Data.IpInfo, table.AddRow().AddColumn(kLabelWidth), format);
  // An absent list and an empty one both skip the section.
  if (info.Data.Notes && !info.Data.Notes->empty()) {
    renderNotes(*info.Data.Notes, table.AddRow().AddColumn(kLabelWidth), format);
  }
  table.Render();
  streams.log->write("\n");
}

void renderIpInfoJson(output::Sink& out, const IpInfo& info) {
  output::writeJsonLine(out, api::toJson(info.Data));
}

std::string wrapString(const std::string& text, int width) {
  std::vector<std::string> words = util::fields(text);
  if (width <= 0 || words.empty()) return text;
  std::string out;
  size_t lineLength = 0;
  bool first = true;
  for (const std::string& word : words) {
    // Compares against what is already on the line, spaces included, but not the joining space: at
    // width 9, "aaaa bbbb" reaches 9, and 9 + 2 passes it, so "cc" starts a new line.
    if (static_cast<size_t>(width) < lineLength + word.size()) {
      // Keeps an opening word that is already too long from getting a newline before it.
      if (!first) out += '\n';
      lineLength = word.size();
    } else {
      if (lineLength > 0) {
        out += ' ';
        ++lineLength;
      }
      lineLength += word.size();
    }
    out += word;
    first = false;
  }
  return out;
}

}  // namespace cvn::views
