/*
 * Runs DNS lookups for a domain across record types and nameservers, and shapes the results for
 * the dig view. Lookup picks nameservers from a named group, the local resolver file or an "@"
 * list; it then checks the DNS port setting and runs runLookup, which spreads one query per
 * nameserver and type across worker threads. The results are gathered into one block per
 * nameserver, in the order requested. The module also supplies the type list, colours and
 * completion that the command and view use.
 */
#include "models/dig.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "models/context.h"
#include "output/colours.h"
#include "util/format.h"
#include "util/strings.h"
#include "views/record_colours.h"

namespace cvn::models::dig {

// The default type list, and also the order used for colours and completion.
const std::vector<std::string>& lookupTypes() {
  static const std::vector<std::string> types = {"SOA",   "NS",  "MX",  "A",  "AAAA",
                                                 "CNAME", "SRV", "TXT", "PTR"};
  return types;
}

uint16_t typeNumber(const std::string& name) {
  static const std::map<std::string, uint16_t, std::less<>> numbers = {
      {"A", 1},   {"NS", 2},   {"CNAME", 5}, {"SOA", 6},  {"PTR", 12},
      {"MX", 15}, {"TXT", 16}, {"AAAA", 28}, {"SRV", 33},
  };
  auto it = numbers.find(name);
  // A name missing from the table gets 1, the same number as A.
  return it == numbers.end() ? 1 : it->second;
}

std::vector<uint16_t> typeNumbers(const std::string& typeList) {
  std::vector<uint16_t> numbers;
  for (const std::string& name : util::split(typeList, ',')) numbers.push_back(typeNumber(name));
  return numbers;
}

std::vector<std::string> resolverGroupNames(const config::Settings& settings) {
  std::vector<std::string> names = {std::string(kLocalGroup)};
  for (const auto& group : settings.NameserverGroups) names.push_back(group.name);
  return names;
}

// For example, "nameserver x extra" yields x. A "nameserver" line with no address adds nothing.
std::vector<std::string> parseResolvConf(std::string_view text) {
  std::vector<std::string> servers;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string keyword, address;
    // Comment lines ("#", ";") and other keywords are skipped; so is anything after the
    // address.
    if (!(fields >> keyword) || keyword != "nameserver") continue;
    if (fields >> address) servers.push_back(address);
  }
  return servers;
}

// Opening, reading and finding no nameserver are three separate errors. A file that reads but
// names no server counts as a failure.
Result<std::vector<std::string>> readResolvConf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Error::Plain("cannot read " + path + ": " + std::strerror(errno));
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return Error::Plain("cannot read " + path + ": " + std::strerror(errno));
  auto servers = parseResolvConf(text.str());
  if (servers.empty()) return Error::Plain("no nameserver in " + path);
  return servers;
}

const config::NameserverGroup* ResolverGroups::find(std::string_view name) const {
  for (const auto& group : groups) {
    if (group.name == name) return &group;
  }
  return nullptr;
}

// A failure to read the resolver file is not fatal: the local group is kept with no servers, and
// the error is stored for whoever chooses that group.
ResolverGroups loadResolverGroups(const config::Settings& settings) {
  ResolverGroups result;
  config::NameserverGroup local{std::string(kLocalGroup), {}};
  auto servers = readResolvConf(settings.ResolvConf);
  if (servers)
    local.servers = std::move(*servers);
  else
    result.localError = servers.error();
  result.groups.push_back(std::move(local));
  for (const auto& group : settings.NameserverGroups) result.groups.push_back(group);
  return result;
}

// No argument means the local group. A known group name gives its servers, with the local read
// error attached only for the local group.
NameserverChoice chooseNameservers(const std::optional<std::string>& argument,
                                   const ResolverGroups& groups) {
  NameserverChoice choice;
  const std::string name = argument.value_or(std::string(kLocalGroup));
  if (const auto* group = groups.find(name)) {
    choice.servers = group->servers;
    if (name == kLocalGroup && groups.localError) choice.error = groups.localError;
    return choice;
  }
  // Anything that is neither a group name nor an "@" list asks for help.
  if (!util::startsWith(name, "@")) {
    choice.showHelp = true;
    return choice;
  }
  // An empty item would otherwise be asked as an address of its own; none of them names a
  // nameserver.
  for (std::string& item : util::split(name.substr(1), ',')) {
    if (!item.empty()) choice.servers.push_back(std::move(item));
  }
  // "@" or "@," leaves no server and also asks for help; "@x,,y" gives x and y.
  if (choice.servers.empty()) choice.showHelp = true;
  return choice;
}

views::TypeColours typeColours() {
  const auto& colourOf = views::RecordTypeColours();
  views::TypeColours colours;
  for (const std::string& name : lookupTypes()) {
    auto it = colourOf.find(name);
    // A type without an assigned colour is shown in grey.
    colours.emplace_back(name, it == colourOf.end() ? output::colours::Grey : it->second);
  }
  return colours;
}

std::vector<views::DigLine> outcomeLines(const net::DnsOutcome& outcome) {
  using Kind = views::DigLine::Kind;
  std::vector<views::DigLine> lines;
  // No reply gives a single NoReply line holding the error text, and nothing else.
  if (!outcome.reply.ok()) {
    lines.push_back({Kind::NoReply, outcome.reply.error().text()});
    return lines;
  }
  // A non-zero response code adds an Invalid line ahead of any answers the reply still carries.
  if (outcome.reply->rcode != 0) lines.push_back({Kind::Invalid, ""});
  for (const std::string& record : outcome.reply->answers) lines.push_back({Kind::Record, record});
  return lines;
}

RecordLookup lookupRecord(const net::DnsQuestion& question, const util::InterruptFlag* stop,
                          const net::DnsLimits& limits) {
  net::DnsOutcome outcome = net::exchange(question, stop, limits);
  // replied records only whether a reply came, whatever its response code.
  return {outcomeLines(outcome), outcome.rtt, outcome.reply.ok()};
}

std::vector<views::DigBlock> runLookup(const LookupRequest& request,
                                       const util::InterruptFlag* stop, size_t maxInFlight) {
  const size_t types = request.types.size();
  const size_t total = request.nameservers.size() * types;

  // One slot per query (nameserver-major, then type), each written once by the worker that
  // ran it. The lock is held only while a result is put in its slot, never during a query.
  std::vector<RecordLookup> slots(total);
  std::mutex slotsLock;
  std::atomic<size_t> next{0};
  auto work = [&] {
    // Each index is claimed once through the atomic counter. With 2 nameservers and 3 types, index
    // 4 asks nameserver 4/3=1 for type 4%3=1.
    for (size_t i = next++; i < total; i = next++) {
      net::DnsQuestion question{request.nameservers[i / types], request.port, request.domain,
                                request.types[i % types]};
      RecordLookup result = lookupRecord(question, stop, request.limits);
      std::lock_guard lock(slotsLock);
      slots[i] = std::move(result);
    }
  };
  {
    // Joined before the slots go: no worker outlives what it writes to.
    std::vector<std::jthread> workers;
    // A maxInFlight of 0 still starts one worker, and no more workers start than there are
    // queries.
    const size_t count = std::min(total, std::max<size_t>(maxInFlight, 1));
    for (size_t i = 0; i < count; ++i) {
      try {
        workers.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // the workers started so far take the rest
      }
    }
    // When no thread could be started, the calling thread runs every query itself.
    if (workers.empty()) work();
  }

  // A nameserver listed twice shows everything asked of it in each of its blocks.
  std::map<std::string, views::DigBlock> byServer;
  for (size_t s = 0; s < request.nameservers.size(); ++s) {
    // The map gathers a nameserver's rounds together. For nameservers a,b,a, the block for a holds
    // the lines and times of both its rounds, and it appears in first and third place.
    views::DigBlock& block = byServer[request.nameservers[s]];
    block.nameserver = request.nameservers[s];
    for (size_t t = 0; t < types; ++t) {
      RecordLookup& slot = slots[s * types + t];
      // total adds the round-trip times of every type asked of the nameserver; replies counts
      // those that got a reply.
      block.total += slot.rtt;
      block.replies += slot.replied ? 1 : 0;
      block.lines.insert(block.lines.end(), slot.lines.begin(), slot.lines.end());
    }
  }
  std::vector<views::DigBlock> blocks;
  for (const std::string& server : request.nameservers) blocks.push_back(byServer[server]);
  return blocks;
}

Result<int> dnsPort(const config::Settings& settings) {
  // An unparseable setting is returned as an error naming the value and the valid range 1 to
  // 65535.
  if (auto port = net::parsePort(settings.DNSPort)) return *port;
  return Error::Plain("CVN_DNS_PORT \"" + settings.DNSPort +
                      "\" is not a port number (1 to 65535)");
}

LookupResult Lookup(Context& context, const std::string& typeList, const std::string& domain,
                    const std::optional<std::string>& nameservers) {
  LookupResult result;
  result.lookup.domain = domain;
  result.lookup.typeColours = typeColours();
  // Reads the resolver file on every lookup, even when another group is chosen.
  NameserverChoice choice = chooseNameservers(nameservers, loadResolverGroups(context.settings));
  // Help comes before the port check, and a bad port before the local resolver error, so only the
  // first problem is reported.
  if (choice.showHelp) {
    result.showHelp = true;
    return result;
  }
  auto port = dnsPort(context.settings);
  if (!port) {
    result.badPort = port.error();
    return result;
  }
  if (choice.error) {
    result.lookup.error = choice.error->text();
    return result;
  }
  LookupRequest request{domain, typeNumbers(typeList), std::move(choice.servers), *port, {}};
  result.lookup.blocks = runLookup(request, context.interrupt);
  return result;
}

// A lookup with no blocks counts as having no reply.
bool anyReply(const views::DigLookup& lookup) {
  for (const views::DigBlock& block : lookup.blocks) {
    if (block.replies > 0) return true;
  }
  return false;
}

std::vector<std::string> TypeCandidates(const std::string& typed) {
  // Until a comma is typed, the plain type list is offered.
  if (typed.find(',') == std::string::npos) return lookupTypes();
  std::string trimmed = typed;
  while (!trimmed.empty() && trimmed.back() == ',') trimmed.pop_back();
  std::vector<std::string> pieces = util::split(trimmed, ',');
  // The name still being typed is not one already chosen.
  if (!util::endsWith(typed, ",")) pieces.pop_back();
  const std::string chosen = util::join(pieces, ",");
  std::vector<std::string> candidates;
  for (const std::string& name : lookupTypes()) {
    // Types already chosen are left out of the offers.
    if (!util::FindInSlice(pieces, name)) candidates.push_back(chosen + "," + name);
  }
  return candidates;
}

}  // namespace cvn::models::dig
