/*
 * Renders the version page as coloured text or as one JSON line, and escapes the fields that came
 * from the download host. The server line has three cases: no published version gives an "Unknown"
 * note, a published version without a download address stands alone, and one with an address gets
 * a white notice. The renderers print fields as given, so makeTerminalSafe belongs before them.
 */
#include "views/version.h"

#include "output/colours.h"
#include "output/json_line.h"
#include "output/terminal_safe.h"

namespace cvn::views {

namespace colours = output::colours;

void makeTerminalSafe(VersionPage& page) {
  if (page.published) page.published = output::terminalSafe(*page.published);
  page.download = output::terminalSafe(page.download);
}

void renderVersionPage(const output::Streams& streams, const VersionPage& page) {
  std::string server = "Unknown (Unable to get latest version information from server).";
  if (page.published && page.download.empty()) {
    server = *page.published;
  } else if (page.published) {
    server = *page.published + " " + colours::White + "- New version available at " +
             page.download + colours::Reset;
  }
  streams.out->write(colours::Yellow + "Corvane Console" + colours::Grey + " / written by " +
                     page.maintainer + colours::Reset + "\n\n" + colours::Olive +
                     "Installed Version: " + colours::Reset + page.installed + "\n" +
                     colours::Green + "Server Version: " + colours::Reset + server + "\n");
}

void renderVersionPageJson(output::Sink& out, const VersionPage& page) {
  // Both optional keys start as null so they are always present, in this order, whatever the
  // endpoint said.
  nlohmann::ordered_json json = {
      {"version", page.installed}, {"published", nullptr}, {"download", nullptr}};
  if (page.published) json["published"] = *page.published;
  if (!page.download.empty()) json["download"] = page.download;
  output::writeJsonLine(out, json);
}

}  // namespace cvn::views
