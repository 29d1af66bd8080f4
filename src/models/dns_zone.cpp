#include "models/dns_zone.h"

#include <algorithm>

#include "models/record_colours.h"
#include "output/colours.h"
#include "output/format.h"
#include "output/json_line.h"
#include "util/format.h"

namespace cvn::models::dns {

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
  static const api::RecordInfo info("ZoneLine", {
                                                    field<&ZoneLine::DomainName>("DomainName"),
                                                    field<&ZoneLine::ClientName>("ClientName"),
                                                    field<&ZoneLine::ClientID>("ClientID"),
                                                    field<&ZoneLine::IsRegistrar>("IsRegistrar"),
                                                    field<&ZoneLine::Records>("Records"),
                                                });
  return info;
}

constexpr int kMinNameWidth = 25;

// Sessions for the operator's command: Ctrl-C abandons the request.
std::optional<api::Client> session(Context& context, std::string_view type) {
  return api::GetSession(context.apiContext(), type);
}

const std::string& typeColour(const std::string& type) {
  const auto& known = RecordTypeColours();
  auto it = known.find(type);
  return it == known.end() ? colours::Grey : it->second;
}

bool hasPriority(const std::string& type) {
  return type == "MX" || type == "SRV";
}

std::string dashes(int count) {
  return std::string(static_cast<size_t>(std::max(count, 0)), '-');
}

}  // namespace

const std::vector<std::string>& zoneTypeOrder() {
  static const std::vector<std::string> order = {"SOA", "NS",  "A",   "AAAA", "CNAME",
                                                 "MX",  "TXT", "SRV", "CAA",  "PTR"};
  return order;
}

Result<DNS> DNS::New(Context& context, const std::string& zone, const std::string& clientId) {
  auto admin = session(context, "admin");
  if (!admin) return Error("no admin session");
  auto zones = api::admin::dns::New(*admin).ListDomains("", zone);
  if (!zones) return zones.error();
  auto entry = std::find_if(zones->begin(), zones->end(),
                            [&zone](const ZoneDetails& z) { return z.Zone == zone; });
  if (entry == zones->end()) return ErrDomainNotFound;

  DNS model;
  model.context_ = &context;
  model.Details = *entry;
  if (Status fetched = model.get(zone, clientId.empty() ? entry->ClientID : clientId); !fetched) {
    return fetched.error();
  }
  return model;
}

Status DNS::get(const std::string& zone, const std::string& clientId) {
  auto customer = session(*context_, "api");
  if (!customer) return ErrDomainNotFound;
  auto records = api::customer::dns::DNS{*customer}.ListRecords(clientId, zone);
  // The API's own message is not passed on: for the operator the zone is simply not there.
  if (!records) return ErrDomainNotFound;
  Domain = zone;
  Zone = std::move(*records);
  return Status::Ok();
}

void Render(const DNS& zone, bool script) {
  if (!script) {
    renderZone(zone);
    return;
  }
  ZoneLine line{zone.Domain, zone.Details.ClientName, zone.Details.ClientID,
                zone.Details.IsRegistrar, zone.Zone};
  output::writeJsonLine(*zone.context().out, api::toJson(line));
}

ZoneWidths zoneWidths(const std::vector<Record>& records, int maxWidth) {
  size_t name = kMinNameWidth;
  size_t content = 0;
  for (const Record& r : records) {
    name = std::max(name, r.Name.size());
    content = std::max(content, r.Content.size());
  }
  ZoneWidths widths{static_cast<int>(name), static_cast<int>(content)};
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
  if (content.size() > static_cast<size_t>(std::max(contentWidth, 0))) {
    content = content.substr(0, static_cast<size_t>(std::max(contentWidth - 3, 0))) + "...";
  }
  return "  " + output::rightJustify(record.Name, nameWidth) + " " + typeColour(record.RType) +
         output::rightJustify(record.RType, 6) + colours::Reset + " " + colours::Grey +
         output::rightJustify(hasPriority(record.RType) ? record.Priority : "", 3) +
         colours::Reset + " " + content + "\n";
}

void renderZone(const DNS& zone) {
  Context& ctx = zone.context();
  output::Sink& out = *ctx.out;
  ctx.format.LabelWidth = 16;

  out.write(colours::Yellow + "DNS Zone: " + colours::Reset + zone.Domain + colours::Reset + "\n");
  out.write("\n");
  // The id stays grey: nothing resets it before the next line's colour.
  out.write(colours::Brown + " Client: " + colours::Reset + zone.Details.ClientName +
            colours::Grey + " id: " + zone.Details.ClientID + "\n");
  out.write(colours::Brown + " Registered with us: " +
            (zone.Details.IsRegistrar ? colours::Green + "Yes" : colours::Red + "No") +
            colours::Reset + "\n");
  out.write("\n");

  std::vector<Record> records = zone.Zone.value_or(std::vector<Record>{});
  ZoneWidths widths = zoneWidths(records, ctx.format.MaxWidth);
  std::stable_sort(records.begin(), records.end(),
                   [](const Record& a, const Record& b) { return a.Name < b.Name; });

  out.write(renderHeading(widths.name, widths.content));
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
  out.write(renderLine(widths.name, widths.content));
  out.write("\n");
}

std::vector<std::string> ZoneNames(Context& context, const std::string& clientId,
                                   const std::string& typed) {
  if (clientId.empty() && typed.empty()) return {};
  auto admin = session(context, "admin");
  if (!admin) return {};
  auto zones = api::admin::dns::New(*admin).ListDomains(clientId, typed);
  if (!zones) return {};
  std::vector<std::string> names;
  names.reserve(zones->size());
  for (const ZoneDetails& z : *zones) names.push_back(z.Zone);
  return names;
}

}  // namespace cvn::models::dns
