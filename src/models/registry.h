#pragma once
// The registry whois of a domain: the whois record from the customer registry endpoint and
// the provider's own registration record (id, owning client, registry API) from the admin
// domain list, gathered into the whois view's value (views/registry.h).
#include <string>
#include <vector>

#include "models/context.h"
#include "util/result.h"
#include "views/registry.h"

namespace cvn::models::srs {

using DomainEntry = api::admin::domain::ListDomainsResponse;

// The whois record for `clientId` (empty: the session's assumed client), then the first page
// of the admin list searched for the domain. Either request's error is passed on (a refused
// list is an error too); a domain missing from the list is no error. An empty domain name
// asks nothing.
Result<views::Whois> Fetch(Context& context, const std::string& domain,
                           const std::string& clientId);

// Domain names for completion: the first page of the admin domain list filtered by client
// and domain text, in answer order. Nothing when both are empty or the list cannot be read.
std::vector<std::string> DomainNames(Context& context, const std::string& clientId,
                                     const std::string& typed);

}  // namespace cvn::models::srs
