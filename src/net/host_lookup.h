#pragma once
// Resolving what the operator typed as an address or a host name.
#include <sys/socket.h>

#include <functional>
#include <string>
#include <vector>

#include "output/streams.h"
#include "util/result.h"

namespace cvn::net {

// Addresses of a name in the resolver's order, or an error such as
// "lookup example.invalid: no such host".
using Resolver = std::function<Result<std::vector<std::string>>(const std::string& name)>;

// The reason a getaddrinfo code stands for, as the lookup errors word it ("no such host").
std::string resolverError(int code);

// An IPv4 or IPv6 socket address as text, without its port ("192.0.2.1", "fe80::1%eth0");
// empty for other families.
std::string addressText(const sockaddr* address);

// The system resolver (getaddrinfo).
Result<std::vector<std::string>> systemResolve(const std::string& name);

// Four dot-separated runs of digits come back unchanged; anything else is resolved and the
// first address returned. The error reads "Lookup of '<text>' failed: <why>".
Result<std::string> resolveHost(const std::string& text, const Resolver& resolve = systemResolve);
// The same for commands: a failure is written to the console log (never standard output,
// which may carry a JSON line) and gives "".
std::string LookupHostname(const output::Streams& streams, const std::string& text,
                           const Resolver& resolve = systemResolve);

}  // namespace cvn::net
