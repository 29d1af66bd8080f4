#pragma once
// Resolving what the operator typed as an address or a host name.
#include <functional>
#include <string>
#include <vector>

#include "output/streams.h"
#include "util/result.h"

namespace cvn::net {

// Addresses of a name in the resolver's order, or an error such as
// "lookup example.invalid: no such host".
using Resolver = std::function<Result<std::vector<std::string>>(const std::string& name)>;

// The system resolver (getaddrinfo).
Result<std::vector<std::string>> systemResolve(const std::string& name);

// Four dot-separated runs of digits come back unchanged; anything else is resolved and the
// first address returned. A failure is printed to standard output and gives "".
std::string LookupHostname(const output::Streams& streams, const std::string& text,
                           const Resolver& resolve = systemResolve);

}  // namespace cvn::net
