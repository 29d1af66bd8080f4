#pragma once
// The client-name lookup that fills the lookup record's ClientIDs on demand.
#include <string>

#include "api/session.h"
#include "cache/cache.h"

namespace cvn::models {

// Makes sure `lookup.ClientIDs` knows `name` when the admin API of the context's current
// environment has a client of exactly that name (same case and length); the last of several
// wins. A known name asks nothing; a failed request adds nothing.
void CachePrime(const api::Context& context, cache::LookupCache& lookup, const std::string& name);

}  // namespace cvn::models
