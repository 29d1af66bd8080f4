#pragma once
// The DNS zone of a domain hosted by the provider: the admin zone list names the owning
// account, the customer DNS endpoint gives the records. The view is a colour-coded table of
// the known record types, apex records first; with the script flag, one line of JSON with the
// records in the order the API gave them.
#include <string>
#include <string_view>
#include <vector>

#include "api/admin/dns.h"
#include "api/customer/dns.h"
#include "api/record.h"
#include "models/context.h"
#include "util/result.h"

namespace cvn::models::dns {

using api::customer::dns::Record;
using ZoneDetails = api::admin::dns::ListDomainsResponse;

// What New reports for a zone the admin list does not hold, or whose records cannot be read.
inline const Error ErrDomainNotFound("Domain not found");

// The record types the view shows, in display order; records of other types are left out.
const std::vector<std::string>& zoneTypeOrder();

// Owned by the command that built it; the context must outlive it.
class DNS {
 public:
  // The zone name as requested.
  std::string Domain;
  // In API order; absent when the answer carried no list.
  api::List<Record> Zone;
  // The admin zone list's entry of Domain.
  ZoneDetails Details;

  // Finds the zone in the admin list (its error is passed on unchanged; a zone it does not
  // hold exactly is ErrDomainNotFound), then reads the records for `clientId`, or for the
  // zone's own account when that is empty.
  static Result<DNS> New(Context& context, const std::string& zone, const std::string& clientId);

  // Reads the records of `zone` for `clientId`; any failure is ErrDomainNotFound.
  Status get(const std::string& zone, const std::string& clientId);

  Context& context() const { return *context_; }

 private:
  Context* context_ = nullptr;
};

// The JSON line on standard output with the script flag, else renderZone.
void Render(const DNS& zone, bool script);

// The zone view on standard output.
void renderZone(const DNS& zone);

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

// Zone names for completion: the admin zone list filtered by client and name text, in answer
// order. Nothing when both are empty or the list cannot be read.
std::vector<std::string> ZoneNames(Context& context, const std::string& clientId,
                                   const std::string& typed);

}  // namespace cvn::models::dns
