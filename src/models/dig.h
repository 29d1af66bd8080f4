#pragma once
// The bulk DNS lookup: one or several record types of a domain asked of one or several
// nameservers at once, gathered per nameserver with its total query time and the answer
// records, so that what different nameservers say can be compared (views/dig.h draws it).
// Every query of a lookup runs concurrently; the order of the blocks and their lines does
// not depend on which answer came first.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "net/dns_lookup.h"
#include "util/interrupt.h"
#include "util/result.h"
#include "views/dig.h"

namespace cvn::models {
struct Context;
}

namespace cvn::models::dig {

// The group whose nameservers are read from the resolver configuration at every lookup.
inline constexpr std::string_view kLocalGroup = "@local";

// The record types offered by completion and coloured in answers, in that order.
const std::vector<std::string>& lookupTypes();
// The number of a record type name; names outside the known ones (lower case included)
// are type A.
uint16_t typeNumber(const std::string& name);
// A comma-separated list of names as numbers, in order, repeats kept.
std::vector<uint16_t> typeNumbers(const std::string& typeList);

// "@local", then the built-in groups, in the order completion offers them.
std::vector<std::string> resolverGroupNames(const config::Settings& settings);

// The nameserver addresses of a resolver configuration, in file order.
std::vector<std::string> parseResolvConf(std::string_view text);
// The same from a file; an error when it cannot be read or names no nameserver.
Result<std::vector<std::string>> readResolvConf(const std::string& path);

// The resolver groups of one lookup: "@local" as read from the resolver configuration now,
// then the built-in ones.
struct ResolverGroups {
  std::vector<config::NameserverGroup> groups;
  // Why "@local" has no nameservers, when that is so.
  std::optional<Error> localError;

  const config::NameserverGroup* find(std::string_view name) const;
};
ResolverGroups loadResolverGroups(const config::Settings& settings);

// What the nameserver argument stands for.
struct NameserverChoice {
  std::vector<std::string> servers;
  bool showHelp = false;       // neither a group name nor an "@" list: the help is printed
  std::optional<Error> error;  // the chosen group has no nameservers to offer
};
// `argument` absent means "@local". A group name is used as it stands; an "@" list is split
// at commas (empty items dropped, group names inside it taken literally).
NameserverChoice chooseNameservers(const std::optional<std::string>& argument,
                                   const ResolverGroups& groups);

// One query's contribution to its nameserver's block.
struct RecordLookup {
  std::vector<views::DigLine> lines;
  std::chrono::nanoseconds rtt{0};
  bool replied = false;
};

// The lines one query gives: the invalid-answer line for a non-success reply, one line per
// answer record, or the no-reply line when no reply came back.
std::vector<views::DigLine> outcomeLines(const net::DnsOutcome& outcome);
// The colour of each record type name of lookupTypes: the record-type colour, grey for the
// types without one.
views::TypeColours typeColours();
// Asks one question of one nameserver.
RecordLookup lookupRecord(const net::DnsQuestion& question, const util::InterruptFlag* stop,
                          const net::DnsLimits& limits = {});

struct LookupRequest {
  std::string domain;
  std::vector<uint16_t> types;
  std::vector<std::string> nameservers;
  int port = 53;
  net::DnsLimits limits;
};

// At most this many queries are in flight at once.
inline constexpr size_t kMaxInFlight = 32;

// Runs every query of the lookup concurrently (nameservers and types alike) and gives one
// block per listed nameserver, in list order. A nameserver listed twice gets both its
// queries' lines and times in each of its blocks. A raised `stop` ends waiting queries early.
std::vector<views::DigBlock> runLookup(const LookupRequest& request,
                                       const util::InterruptFlag* stop,
                                       size_t maxInFlight = kMaxInFlight);

// What `dig <type> <domain> [<nameservers>]` does with what was typed.
struct LookupResult {
  // The nameserver argument is neither a group nor an "@" list: nothing was asked.
  bool showHelp = false;
  // The port setting is not a port: nothing was asked.
  std::optional<Error> badPort;
  views::DigLookup lookup;
};
// The port of the settings, or why it is none.
Result<int> dnsPort(const config::Settings& settings);
LookupResult Lookup(Context& context, const std::string& typeList, const std::string& domain,
                    const std::optional<std::string>& nameservers);
// Whether any question of the lookup got a reply (one saying the name does not exist
// included).
bool anyReply(const views::DigLookup& lookup);

// Completion: the type list being typed, extended by each type it does not hold yet.
std::vector<std::string> TypeCandidates(const std::string& typed);

}  // namespace cvn::models::dig
