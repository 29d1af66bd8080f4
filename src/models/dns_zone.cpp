#include "models/dns_zone.h"

#include <algorithm>

#include "api/admin/dns.h"
#include "api/customer/dns.h"

namespace cvn::models::dns {

namespace {

// Sessions for the operator's command: Ctrl-C abandons the request.
std::optional<api::Client> session(Context& context, std::string_view type) {
  return api::GetSession(context.apiContext(), type);
}

// A refusal without a message still needs words.
Error worded(const Error& error) {
  if (!error.text().empty()) return error;
  return Error("the API gave no usable answer");
}

}  // namespace

Result<views::Zone> Fetch(Context& context, const std::string& zone, const std::string& clientId) {
  if (zone.empty()) return ErrDomainNotFound;
  auto admin = session(context, "admin");
  if (!admin) return Error("no admin session");
  // A list the API refused, or whose reply is no list, is that failure: never "not found".
  auto zones = api::admin::dns::New(*admin).ListDomains("", zone, api::Refusals::Reported);
  if (!zones) return worded(zones.error());
  auto entry = std::find_if(zones->begin(), zones->end(),
                            [&zone](const ZoneDetails& z) { return z.Zone == zone; });
  if (entry == zones->end()) return ErrDomainNotFound;

  const std::string& owner = clientId.empty() ? entry->ClientID : clientId;
  auto customer = session(context, "api");
  if (!customer) return ErrDomainNotFound;
  auto records = api::customer::dns::DNS{*customer}.ListRecords(owner, zone);
  // The API's own message is not passed on: for the operator the zone is simply not there.
  if (!records) return ErrDomainNotFound;
  return views::Zone{.Domain = zone, .Details = *entry, .Records = std::move(*records)};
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
