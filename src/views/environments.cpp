/*
 * Draws the configured environments two ways: an aligned, coloured list on the console log and a
 * JSON array on the given sink; makeTerminalSafe rewrites control characters in names and
 * addresses for display.
 */
#include "views/environments.h"

#include <algorithm>

#include "output/colours.h"
#include "output/json_line.h"
#include "output/terminal_safe.h"
#include "util/format.h"

namespace cvn::views {

namespace colours = output::colours;

void makeTerminalSafe(EnvironmentList& list) {
  for (EnvironmentEntry& e : list.environments) {
    e.name = output::terminalSafe(e.name);
    e.url = output::terminalSafe(e.url);
  }
}

void renderEnvironmentList(const output::Streams& streams, const EnvironmentList& list) {
  size_t width = 0;
  // The longest name in bytes becomes the printf field width, so "%10s" right-justifies "dev"
  // under "production"; an empty list writes only the heading and a blank line.
  for (const EnvironmentEntry& e : list.environments) width = std::max(width, e.name.size());
  std::string text = colours::Orange + "Configured Environments:\n" + colours::Reset + "\n";
  for (const EnvironmentEntry& e : list.environments) {
    text += util::sprintf(
        colours::White + "%" + std::to_string(width) + "s:" + colours::Reset + " %s\n", e.name,
        "(" + colours::Brown + "url: " + colours::Reset + e.url + ")");
  }
  text += "\n";
  streams.log->write(text);
}

void renderEnvironmentListJson(output::Sink& out, const EnvironmentList& list) {
  nlohmann::ordered_json json = nlohmann::ordered_json::array();
  for (const EnvironmentEntry& e : list.environments) {
    // ordered_json keeps the keys in the order name, url, current.
    json.push_back({{"name", e.name}, {"url", e.url}, {"current", e.current}});
  }
  output::writeJsonLine(out, json);
}

}  // namespace cvn::views
