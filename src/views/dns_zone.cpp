/*
 * Renders a DNS zone in two forms. The console form is a heading, client and registrar lines, then
 * a records table. The script form is one JSON line built from ZoneLine, which flattens the zone's
 * domain, client details and records. zoneWidths sizes the name and content columns. renderZone
 * sorts the records stably by name, then prints apex ("@") records first and the others after,
 * each pass in zoneTypeOrder, with a blank line wherever the type changes. Record types not in
 * that order are not printed.
 */
#include "views/dns_zone.h"

#include <algorithm>

#include "output/colours.h"
#include "output/format.h"
#include "output/json_line.h"
#include "output/terminal_safe.h"
#include "util/format.h"
#include "views/record_colours.h"

namespace cvn::views {

namespace colours = output::colours;

namespace {

// The script-mode form of a zone.
struct ZoneLine {
  std::string DomainName;
  std::string ClientName;
  std::string ClientID;
  bool IsRegistrar = false;
  api::List<Record> Records;
  static const api::RecordInfo& fields();
};

const api::RecordInfo& ZoneLine::fields() {
  using api::field;
  // Built once on first use; it names each ZoneLine field for api::toJson.
  static const api::RecordInfo info("ZoneLine", {
                                                    field<&ZoneLine::DomainName>("DomainName"),
                                                    field<&ZoneLine::ClientName>("ClientName"),
                                                    field<&ZoneLine::ClientID>("ClientID"),
                                                    field<&ZoneLine::IsRegistrar>("IsRegistrar"),
                                                    field<&ZoneLine::Records>("Records"),
                                                });
  return info;
}

// The name column is never narrower than this, even when every name is shorter.
constexpr int kMinNameWidth = 25;

const std::string& typeColour(const std::string& type) {
  const auto& known = RecordTypeColours();
  auto it = known.find(type);
  // Types without an entry in RecordTypeColours are shown grey.
  return it == known.end() ? colours::Grey : it->second;
}

// Only these types show their Priority; other types get a blank cell of width 3.
bool hasPriority(const std::string& type) {
  return type == "MX" || type == "SRV";
}

std::string dashes(int count) {
  // Negative counts clamp to zero rather than wrapping when cast to size_t.
  return std::string(static_cast<size_t>(std::max(count, 0)), '-');
}

}  // namespace

void makeTerminalSafe(Zone& zone) {
  zone.Domain = output::terminalSafe(zone.Domain);
  api::makeTerminalSafe(zone.Details);
  api::makeTerminalSafe(zone.Records);
}

const std::vector<std::string>& zoneTypeOrder() {
  static const std::vector<std::string> order = {"SOA", "NS",  "A",   "AAAA", "CNAME",
                                                 "MX",  "TXT", "SRV", "CAA",  "PTR"};
  return order;
}

void renderZoneJson(output::Sink& out, const Zone& zone) {
  ZoneLine line{zone.Domain, zone.Details.ClientName, zone.Details.ClientID,
                zone.Details.IsRegistrar, zone.Records};
  output::writeJsonLine(out, api::toJson(line));
}

ZoneWidths zoneWidths(const std::vector<Record>& records, int maxWidth) {
  size_t name = kMinNameWidth;
  size_t content = 0;
  for (const Record& r : records) {
    // Names are measured in bytes, while content is measured in characters.
    name = std::max(name, r.Name.size());
    content = std::max(content, output::characterCount(r.Content));
  }
  ZoneWidths widths{static_cast<int>(name), static_cast<int>(content)};
  // When the row would not fit, the content width becomes maxWidth itself. For example, a name
  // width of 25, content of 60 and maxWidth 80: 25+60+11 = 96 > 80, so content becomes 80.
  if (static_cast<size_t>(maxWidth) < name + content + 11) widths.content = maxWidth;
  return widths;
}

std::string renderHeading(int nameWidth, int contentWidth) {
  return util::sprintf(colours::White + "  %" + std::to_string(nameWidth) + "s %6s %3s %s" +
                           colours::Reset + "\n",
                       "RECORD NAME", "TYPE", "", "CONTENT") +
         renderLine(nameWidth, contentWidth);
}

std::string renderLine(int nameWidth, int contentWidth) {
  return colours::White + "  " + dashes(nameWidth) + " " + dashes(6) + " " + dashes(3) + " " +
         dashes(contentWidth + 2) + colours::Reset + "\n";
}

std::string renderRecord(int nameWidth, int contentWidth, const Record& record) {
  std::string content = record.Content;
  // Over-long content keeps width-3 characters plus "...". For example, width 10 with 14-character
  // content gives 7 characters and "...".
  if (output::characterCount(content) > static_cast<size_t>(std::max(contentWidth, 0))) {
    content = std::string(output::firstCharacters(
                  content, static_cast<size_t>(std::max(contentWidth - 3, 0)))) +
              "...";
  }
  return "  " + output::rightJustify(record.Name, nameWidth) + " " + typeColour(record.RType) +
         output::rightJustify(record.RType, 6) + colours::Reset + " " + colours::Grey +
         output::rightJustify(hasPriority(record.RType) ? record.Priority : "", 3) +
         colours::Reset + " " + content + "\n";
}

void renderZone(const output::Streams& streams, const Zone& zone) {
  output::Sink& out = *streams.out;
  // Sets the label width on the shared format settings as a side effect of rendering.
  streams.format->LabelWidth = 16;

  out.write(colours::Yellow + "DNS Zone: " + colours::Reset + zone.Domain + colours::Reset + "\n");
  out.write("\n");
  // The id stays grey: nothing resets it before the next line's colour.
  out.write(colours::Brown + " Client: " + colours::Reset + zone.Details.ClientName +
            colours::Grey + " id: " + zone.Details.ClientID + "\n");
  out.write(colours::Brown + " Registered with us: " +
            (zone.Details.IsRegistrar ? colours::Green + "Yes" : colours::Red + "No") +
            colours::Reset + "\n");
  out.write("\n");

  // Works on a copy, so sorting leaves the zone unchanged; absent records become an empty list.
  // Widths do not depend on order, so they are computed before the sort.
  std::vector<Record> records = zone.Records.value_or(std::vector<Record>{});
  ZoneWidths widths = zoneWidths(records, streams.format->MaxWidth);
  // A stable sort keeps records with the same name in the order they came in.
  std::stable_sort(records.begin(), records.end(),
                   [](const Record& a, const Record& b) { return a.Name < b.Name; });

  out.write(renderHeading(widths.name, widths.content));
  // Starting at "SOA" means a leading SOA record gets no blank line before it, while any other
  // first type does.
  std::string previous = "SOA";
  for (bool apex : {true, false}) {
    for (const std::string& type : zoneTypeOrder()) {
      for (const Record& r : records) {
        if (r.RType != type || (r.Name == "@") != apex) continue;
        if (r.RType != previous) out.write("\n");
        previous = r.RType;
        out.write(renderRecord(widths.name, widths.content, r));
      }
    }
  }
  // A closing dashed rule matches the one under the heading.
  out.write(renderLine(widths.name, widths.content));
  out.write("\n");
}

}  // namespace cvn::views
