#pragma once
// The DNS zone of a domain hosted by the provider: the admin zone list names the owning
// account, the customer DNS endpoint gives the records. Gathered into the zone view's value
// (views/dns_zone.h).
#include <string>
#include <vector>

#include "models/context.h"
#include "util/result.h"
#include "views/dns_zone.h"

namespace cvn::models::dns {

using ZoneDetails = api::admin::dns::ListDomainsResponse;

// What Fetch reports for a zone the admin list does not hold, or whose records cannot be read.
inline const Error ErrDomainNotFound("Domain not found");

// Finds the zone in the admin list (its failure, a refusal or a reply that is no list
// included, is passed on as the error; a zone it does not hold exactly is ErrDomainNotFound),
// then reads the records for `clientId`, or for the zone's own account when that is empty;
// records that cannot be read are ErrDomainNotFound too. An empty zone name asks nothing.
Result<views::Zone> Fetch(Context& context, const std::string& zone, const std::string& clientId);

// Zone names for completion: the admin zone list filtered by client and name text, in answer
// order. Nothing when both are empty or the list cannot be read.
std::vector<std::string> ZoneNames(Context& context, const std::string& clientId,
                                   const std::string& typed);

}  // namespace cvn::models::dns
