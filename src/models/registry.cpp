#include "models/registry.h"

#include <algorithm>

#include "api/admin/domain.h"
#include "api/customer/srs.h"

namespace cvn::models::srs {

namespace {

// Sessions for the operator's command: Ctrl-C abandons the request.
std::optional<api::Client> session(Context& context, std::string_view type) {
  return api::GetSession(context.apiContext(), type);
}

}  // namespace

Result<views::Whois> Fetch(Context& context, const std::string& domain,
                           const std::string& clientId) {
  if (domain.empty()) return Error("no domain name");
  auto customer = session(context, "api");
  if (!customer) return Error("no customer session");
  auto whois = api::customer::srs::SRS{*customer}.Whois(clientId, domain);
  // A refusal without a message, or a reply that is no envelope, still needs words.
  if (!whois && whois.error().text().empty()) return Error("the API gave no usable answer");
  if (!whois) return whois.error();

  auto admin = session(context, "admin");
  if (!admin) return Error("no admin session");
  // A refused list is that failure, not a domain the provider does not hold.
  auto domains =
      api::admin::domain::New(*admin).ListDomains({.Domain = domain}, api::Refusals::Reported);
  if (!domains && domains.error().text().empty()) return Error("the API gave no usable answer");
  if (!domains) return domains.error();

  auto entry = std::find_if(domains->begin(), domains->end(),
                            [&domain](const DomainEntry& d) { return d.Domain == domain; });
  return views::Whois{.Record = std::move(*whois),
                      .Domain = entry == domains->end() ? DomainEntry{} : *entry};
}

std::vector<std::string> DomainNames(Context& context, const std::string& clientId,
                                     const std::string& typed) {
  if (clientId.empty() && typed.empty()) return {};
  auto admin = session(context, "admin");
  if (!admin) return {};
  auto domains =
      api::admin::domain::New(*admin).ListDomains({.ClientID = clientId, .Domain = typed});
  if (!domains) return {};
  std::vector<std::string> names;
  names.reserve(domains->size());
  for (const DomainEntry& d : *domains) names.push_back(d.Domain);
  return names;
}

}  // namespace cvn::models::srs
