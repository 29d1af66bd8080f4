/*
 * Turns what the operator typed into one address string. Text of four dot-separated digit runs is
 * returned as typed, and anything else goes to a Resolver. The default Resolver is systemResolve,
 * which asks getaddrinfo and renders each result with addressText. resolveHost keeps the first
 * address and rewords failures as "Lookup of '<text>' failed: ...". LookupHostname writes that
 * failure to the console log and hands back "", so its callers treat an empty result as a failed
 * lookup.
 */
#include "net/host_lookup.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "util/format.h"

namespace cvn::net {

namespace {

bool isDottedDigits(const std::string& text) {
  int runs = 0;
  size_t i = 0;
  while (true) {
    size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == start) return false;
    ++runs;
    if (i == text.size()) return runs == 4;
    if (text[i] != '.' || runs == 4) return false;
    ++i;
  }
}

}  // namespace

std::string resolverError(int code) {
  switch (code) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
      return "no such host";
    case EAI_AGAIN:
      return "temporary failure in name resolution";
    case EAI_SYSTEM:
      // errno is read here, so this must be called before anything else can change it after the
      // failed getaddrinfo.
      return std::string("resolver failure: ") + std::strerror(errno);
    default:
      return gai_strerror(code);
  }
}

std::string addressText(const sockaddr* address) {
  // INET6_ADDRSTRLEN also covers the longest IPv4 text, so one buffer serves both families.
  char buffer[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    if (!inet_ntop(AF_INET, &v4->sin_addr, buffer, sizeof buffer)) return "";
    return buffer;
  }
  if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    if (!inet_ntop(AF_INET6, &v6->sin6_addr, buffer, sizeof buffer)) return "";
    std::string text = buffer;
    if (v6->sin6_scope_id != 0) {
      char name[IF_NAMESIZE] = {};
      text += "%";
      // The scope is shown as the interface name, or as the bare index (for example "fe80::1%3")
      // when the index has no name.
      text += if_indextoname(v6->sin6_scope_id, name) ? std::string(name)
                                                      : std::to_string(v6->sin6_scope_id);
    }
    return text;
  }
  return "";
}

Result<std::vector<std::string>> systemResolve(const std::string& name) {
  auto failure = [&](const std::string& why) { return Error("lookup " + name + ": " + why); };
  // The resolver reads a C string: a NUL inside would silently look up a shorter name.
  if (name.find('\0') != std::string::npos) return failure("no such host");

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address, not one per socket type
  addrinfo* raw = nullptr;
  int rc = getaddrinfo(name.c_str(), nullptr, &hints, &raw);
  if (rc != 0) return failure(resolverError(rc));
  // Ownership is taken only after success, because raw is not set to a list on failure.
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(raw, freeaddrinfo);

  std::vector<std::string> addresses;
  for (const addrinfo* ai = list.get(); ai; ai = ai->ai_next) {
    if (!ai->ai_addr) continue;
    std::string text = addressText(ai->ai_addr);
    // Entries of other families give "" and are skipped, so a successful lookup can still yield an
    // empty list. The resolver's order is kept and duplicates are not removed.
    if (!text.empty()) addresses.push_back(std::move(text));
  }
  return addresses;
}

Result<std::string> resolveHost(const std::string& text, const Resolver& resolve) {
  if (isDottedDigits(text)) return text;
  // An empty std::function also falls back to the system resolver.
  auto addresses = resolve ? resolve(text) : systemResolve(text);
  if (!addresses.ok()) {
    // The typed text is an argument, never the format, so a name such as "%s" is printed as it
    // stands.
    return Error::Plain(util::sprintf("Lookup of '%s' failed: %s", text, addresses.error().text()));
  }
  if (addresses->empty()) {
    return Error::Plain(util::sprintf("Lookup of '%s' failed: no results.", text));
  }
  return addresses->front();
}

std::string LookupHostname(const output::Streams& streams, const std::string& text,
                           const Resolver& resolve) {
  auto address = resolveHost(text, resolve);
  if (address.ok()) return *address;
  // On the console log: standard output may be carrying a JSON line in script mode.
  if (streams.log) streams.log->write(address.error().text() + "\n");
  return "";
}

}  // namespace cvn::net
