#pragma once
// The DNS zone view: a colour-coded table of the known record types, apex records first, and
// the zone's JSON line for scripts (records in the order the API gave them, every type).
#include <string>
#include <vector>

#include "api/admin/dns.h"
#include "api/customer/dns.h"
#include "api/record.h"
#include "output/sink.h"
#include "output/streams.h"

namespace cvn::views {

using api::customer::dns::Record;

// One zone: its name as asked, the admin zone list's entry (owner, registrar) and its records.
struct Zone {
  std::string Domain;
  api::admin::dns::ListDomainsResponse Details;
  // In API order; absent when the answer carried no list.
  api::List<Record> Records;
};
void makeTerminalSafe(Zone& zone);

// The zone view on standard output; the label width becomes 16.
void renderZone(const output::Streams& streams, const Zone& zone);
// {"DomainName", "ClientName", "ClientID", "IsRegistrar", "Records"} as one JSON line.
void renderZoneJson(output::Sink& out, const Zone& zone);

// The record types the view shows, in display order; records of other types are left out.
const std::vector<std::string>& zoneTypeOrder();

// The column widths of a set of records: the longest name (at least 25), and the longest
// content, capped at MaxWidth when the whole line would be wider than that.
struct ZoneWidths {
  int name = 0;
  int content = 0;
  bool operator==(const ZoneWidths&) const = default;
};
ZoneWidths zoneWidths(const std::vector<Record>& records, int maxWidth);

// The view's lines, each ending in a newline.
std::string renderHeading(int nameWidth, int contentWidth);
std::string renderLine(int nameWidth, int contentWidth);
std::string renderRecord(int nameWidth, int contentWidth, const Record& record);

}  // namespace cvn::views
