// Every command line that asks the API, run by the real binary in script mode against an API
// that fails in one way at a time: no answer, a body that stalls, an HTTP 500, a refusal, no
// listener, a malformed, truncated or huge body, and rate limiting on every request. Each line
// must end in bounded time without a crash, with status 1 and an error line a person can read,
// and must leave the cache as it found it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "e2e/harness.h"

namespace cvn::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The sanitizer builds run the console several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

enum class Fault {
  Timeout,      // the request is held and never answered
  StalledBody,  // status and headers, then the body a byte at a time, never all of it
  ServerError,  // HTTP 500 with a refusal envelope
  Refusal,      // the API refuses the key: 401 and its own message
  NoListener,   // nothing listens at the configured address
  Malformed,    // 200 with a body that is no JSON
  Truncated,    // a declared length, half the body, the connection closed
  Huge,         // a declared length over the 64 MiB reply cap
  HugeChunked,  // a chunked body that really runs past 64 MiB
  RateLimit,    // every request answered as rate-limited
};

struct FaultCase {
  std::string name;
  Fault fault;
  // What the sandbox is started with; "{path}" stands for the row's path to fault.
  std::vector<std::string> sandbox;
  // The longest a row may take in the plain build; a sanitizer build gets twice as long.
  std::chrono::seconds bound;
  // Text the error output must hold on every row (empty: only that there is an error line).
  std::string errHolds;
  // Rows run at once.
  int concurrency = 4;
  // SCRIPT=1: the console log (where most error lines go) is silent, views print JSON.
  bool script = false;
  // Another text that will do instead of errHolds (empty: none).
  std::string orErrHolds = {};
};

// Test names and ctest's listing show the fault by its name.
void PrintTo(const FaultCase& fc, std::ostream* os) {
  *os << fc.name;
}

// How a line ends under a fault when the console's answer is not a plain failure.
enum class Expect {
  Fails,        // status 1, an error line
  CachedShown,  // the API failed, the cached record is shown as if fresh: status 0
};

struct Row {
  std::string name;
  std::vector<std::string> args;
  std::string input;       // standard input, e.g. "y\n" for a question
  std::string path = "*";  // what the sandbox faults
  Expect expect = Expect::Fails;
  bool flushes = false;  // `cache flush` empties the cache whatever the API does
  // Faults whose error line names the outcome and not the API's words.
  std::set<Fault> causeUnsaid = {};
  // The start-up question about the key meets the fault too.
  bool startupToo = false;
};

// An unsuccessful answer (a refusal envelope, whatever it says, or a body that is no envelope)
// reads as the fixed "Not found." of the VLAN lookup.
const std::set<Fault> kUnsuccessful = {Fault::ServerError, Fault::Refusal, Fault::Malformed};
const std::set<Fault> kEveryFault = {
    Fault::Timeout,   Fault::StalledBody, Fault::ServerError, Fault::Refusal,     Fault::NoListener,
    Fault::Malformed, Fault::Truncated,   Fault::Huge,        Fault::HugeChunked, Fault::RateLimit};

// The start-up question about the key is spared (it goes first, and a time-out there would
// leave the command's own requests to the offline window instead of the fault).
const char* kSpare = "api/get_info.json";

// Every form of the server, client, dns, srs, ip and cache commands that asks the API, with
// names the sandbox knows. Left out, as they never ask it: the help pages ("server",
// "server <name> rescue", "client", "client <client> list", "dns", "srs", "ip", "ip info",
// "ip lookup", "ip vlan <vlan> network", "cache"), "server <name> rescue password" (this run's
// passwords in memory) and "cache size" (the cache directory on disk).
//
// The primed cache holds the server list, the records of web1.acme.co.nz and
// cldcon1.acme.co.nz, cldcon1's stacks and the client 100231. db1.acme.co.nz and
// hv01.akl.corvane.net are in the list only, so their views have no record to fall back on.
std::vector<Row> rows() {
  const std::string db1 = "db1.acme.co.nz";
  const std::string web1 = "web1.acme.co.nz";
  const std::string hv = "hv01.akl.corvane.net";
  const std::string cldcon = "cldcon2.kiwicoffee.co.nz";
  const std::string y = "y\n";
  std::vector<Row> r = {
      {"Server", {"server", db1}},
      {"ServerShow", {"server", db1, "show"}},
      {"ServerShowParent", {"server", db1, "show", "parent"}},
      {"ServerShowParentChildren", {"server", db1, "show", "parent", "children"}},
      {"ServerShowChildren", {"server", hv, "show", "children"}},
      {"ServerParent", {"server", db1, "parent"}},
      {"ServerParentChildren", {"server", db1, "parent", "children"}},
      {"ServerChildren", {"server", hv, "children"}},
      {"ServerContainers", {"server", cldcon, "containers"}},
      {"ServerContainersType", {"server", cldcon, "containers", "type", "www"}},
      {"ServerContainersLabel", {"server", cldcon, "containers", "label", "kiwi-www"}},
      {"ServerContainersLabelDockerfile",
       {"server", cldcon, "containers", "label", "kiwi-www", "dockerfile"}},
      {"ServerContainersName", {"server", cldcon, "containers", "name", "kiwi-www"}},
      {"ServerContainersNameDockerfile",
       {"server", cldcon, "containers", "name", "kiwi-www", "dockerfile"}},
      // Without a record the address comes from the cached server list.
      {"ServerIp", {"server", db1, "ip"}, "", "*", Expect::CachedShown},
      {"ServerBoot", {"server", db1, "boot"}, y},
      {"ServerReboot", {"server", db1, "reboot"}, y},
      {"ServerShutdown", {"server", db1, "shutdown"}, y},
      {"ServerRescueEnable", {"server", db1, "rescue", "enable"}, y},
      {"ServerRescueDisable", {"server", db1, "rescue", "disable"}, y},
      {"ServerSsh", {"server", db1, "ssh"}},
      {"ServerSshRoot", {"server", db1, "ssh", "root"}},
      {"ServerSshUser", {"server", db1, "ssh", "user", "deploy"}},
      {"ServerSshParent", {"server", db1, "ssh", "parent"}},
      {"ServerSshParentKnownHosts", {"server", db1, "ssh", "parent", "known-hosts"}},
      {"ServerSshKnownHosts", {"server", db1, "ssh", "known-hosts"}},
      // A cached server: the record is shown as if fresh (the server model's fallback).
      {"CachedServer", {"server", web1}, "", "*", Expect::CachedShown},
      // The cached record lets the question come and the state change itself meet the fault.
      {"CachedServerReboot", {"server", web1, "reboot"}, y},
      {"CachedServerBoot", {"server", web1, "boot"}, y},
      {"CachedServerShutdown", {"server", web1, "shutdown"}, y},
      {"CachedServerRescueEnable", {"server", web1, "rescue", "enable"}, y},
      // Only the state change fails; the record comes from the API.
      {"StateChangeReboot", {"server", web1, "reboot"}, y, "server/change_state.json"},
      {"StateChangeShutdown", {"server", web1, "shutdown"}, y, "server/change_state.json"},
      {"StateChangeRescueEnable",
       {"server", web1, "rescue", "enable"},
       y,
       "server/change_state.json"},

      // A cached client: its record is shown (the client model's fallback).
      {"Client", {"client", "100231"}, "", "*", Expect::CachedShown},
      // A name is looked up by the client list; when that fails the name is not found.
      {"ClientByName",
       {"client", "Kiwi Coffee Roasters"},
       "",
       "*",
       Expect::Fails,
       false,
       kEveryFault},
      {"ClientShow", {"client", "100245", "show"}},
      {"ClientOpen", {"client", "100245", "open"}},
      {"ClientOpenAdmin", {"client", "100245", "open", "admin"}},
      {"ClientDns", {"client", "100231", "dns"}},
      {"ClientDnsZone", {"client", "100231", "dns", "acme.co.nz"}},
      {"ClientSrs", {"client", "100231", "srs", "acme.co.nz"}},
      {"ClientContacts", {"client", "100245", "contacts"}},
      {"ClientContactsRole", {"client", "100245", "contacts", "Technical"}},
      {"ClientListContacts", {"client", "100245", "list", "contacts"}},
      {"ClientListContactsRole", {"client", "100245", "list", "contacts", "Technical"}},
      {"ClientListDns", {"client", "100245", "list", "dns"}},
      {"ClientListEmails", {"client", "100245", "list", "emails"}},
      {"ClientListEmailsRole", {"client", "100245", "list", "emails", "Accounts"}},
      {"ClientListServers", {"client", "100245", "list", "servers"}},
      {"ClientListSrs", {"client", "100245", "list", "srs"}},
      {"ClientListSubAccounts", {"client", "100245", "list", "sub-accounts"}},
      {"ClientAssume", {"client", "100245", "assume"}},

      {"Dns", {"dns", "acme.co.nz"}},
      {"DnsShow", {"dns", "acme.co.nz", "show"}},
      {"Srs", {"srs", "acme.co.nz"}},
      {"SrsWhois", {"srs", "acme.co.nz", "whois"}},

      {"IpInfo", {"ip", "info", "203.0.113.10"}},
      {"IpInfoAddNote", {"ip", "info", "203.0.113.10", "add-note", "checked", "today"}},
      {"IpLookup", {"ip", "lookup", "203.0.113.10"}},
      {"IpLookupServer", {"ip", "lookup", "203.0.113.10", "server"}},
      {"IpVlans", {"ip", "vlan"}},
      {"IpVlan", {"ip", "vlan", "100"}, "", "*", Expect::Fails, false, kUnsuccessful},
      {"IpVlanNetwork",
       {"ip", "vlan", "100", "network", "203.0.113.0/24"},
       "",
       "*",
       Expect::Fails,
       false,
       kUnsuccessful},
      {"IpVlanNetworkShow",
       {"ip", "vlan", "100", "network", "203.0.113.0/24", "show"},
       "",
       "*",
       Expect::Fails,
       false,
       kUnsuccessful},

      {"CacheRefresh", {"cache", "refresh"}},
      // Start-up's own request fails first: a time-out there leaves the API offline, so the
      // command's request fails at once instead of waiting out a second time-out.
      {"StartupFailsFirst", {"ip", "vlan"}, "", "*", Expect::Fails, false, {}, true},
      {"CacheFlush", {"cache", "flush"}, "", "*", Expect::Fails, true},
  };
  return r;
}

const std::map<std::string, std::string> kPrograms = {
    // Nothing real is started should a line get that far.
    {"CVN_SSH_PROGRAM", "/bin/false"},
    {"CVN_SSH_KEYGEN_PROGRAM", "/bin/true"},
    {"CVN_OPEN_PROGRAM", "/bin/true"},
    {"CVN_JOB_POLL_MS", "50"},
};

// An error line starts with one of these (the red mark is the state changes' refusal line).
const std::vector<std::string> kErrorMarks = {"ERROR", "UNAVAILABLE", "Unable to", "\033[31m> "};

// What a person must never see for an error, and what a crash leaves behind.
const std::vector<std::string> kNeverOnErr = {
    "{\"",       "terminate called", "what():",      "std::",   "exception",
    "Sanitizer", "runtime error:",   "Segmentation", "Aborted",
};

std::string dump(const TempHome& home) {
  return sql(home, ".dump");
}

// A loopback port nothing listens on (bound, then let go).
int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// One cache, primed from a healthy sandbox, copied into every row's home.
class PrimedCache {
 public:
  PrimedCache() {
    Sandbox healthy;
    home_.writeDefaultConfig(healthy.url(), Sandbox::kKey);
    for (const std::vector<std::string>& line :
         std::vector<std::vector<std::string>>{{"cache", "refresh"},
                                               {"server", "web1.acme.co.nz"},
                                               {"server", "cldcon1.acme.co.nz", "containers"},
                                               {"client", "100231"}}) {
      ScriptResult r = runScript(home_.path(), line, {{"SCRIPT", "1"}});
      EXPECT_EQ(r.status, 0) << line[0] << " " << line[1] << ": " << r.err;
    }
  }
  void copyInto(const TempHome& home) const {
    fs::copy(home_.configDir() + "/cache", home.configDir() + "/cache",
             fs::copy_options::recursive);
  }
  std::string dump() const { return e2e::dump(home_); }

 private:
  TempHome home_;
};

std::vector<std::string> sandboxOptions(const FaultCase& fc, const Row& row) {
  std::vector<std::string> out;
  for (std::string o : fc.sandbox) {
    if (auto at = o.find("{path}"); at != std::string::npos) o.replace(at, 6, row.path);
    out.push_back(o);
  }
  if (!row.startupToo) {
    out.push_back("--spare-path");
    out.push_back(kSpare);
  }
  return out;
}

// Rows that fault the same way share a sandbox.
std::string sandboxKey(const Row& row) {
  return row.path + (row.startupToo ? " startup" : "");
}

struct Finding {
  std::string row;
  double seconds = 0;
  std::vector<std::string> problems;
};

class FaultTable : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTable, EveryApiLineEndsCleanly) {
  const FaultCase& fc = GetParam();
  const std::chrono::seconds bound = kSanitized ? fc.bound * 2 : fc.bound;
  PrimedCache primed;
  const std::string primedDump = primed.dump();
  ASSERT_NE(primedDump.find("web1.acme.co.nz"), std::string::npos);

  std::vector<Row> table = rows();
  if (fc.fault == Fault::HugeChunked) {
    // Slow under the sanitizers: one line is enough to show the cap holds without a length.
    std::erase_if(table, [](const Row& r) { return r.name != "IpVlans"; });
  }

  // One sandbox per way of faulting, shared by its rows (a failed state change changes
  // nothing there); none when nothing listens.
  std::map<std::string, std::unique_ptr<Sandbox>> sandboxes;
  std::string deadUrl = "http://127.0.0.1:" + std::to_string(freePort());
  for (const Row& row : table) {
    if (fc.fault != Fault::NoListener && !sandboxes.count(sandboxKey(row))) {
      sandboxes[sandboxKey(row)] = std::make_unique<Sandbox>(sandboxOptions(fc, row));
    }
  }

  std::vector<Finding> findings(table.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < table.size(); i = next++) {
      const Row& row = table[i];
      Finding& f = findings[i];
      f.row = row.name;
      TempHome home;
      std::string url = fc.fault == Fault::NoListener ? deadUrl : sandboxes[sandboxKey(row)]->url();
      home.writeDefaultConfig(url, fc.fault == Fault::Refusal ? "not-the-key" : Sandbox::kKey);
      primed.copyInto(home);
      auto start = Clock::now();
      std::map<std::string, std::string> env = kPrograms;
      if (fc.script) env["SCRIPT"] = "1";
      ScriptResult r = runScriptWithInput(home.path(), row.args, env, row.input, bound + 10s);
      f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
      auto problem = [&](const std::string& what) { f.problems.push_back(what); };
      if (f.seconds > static_cast<double>(bound.count())) {
        problem("took " + std::to_string(f.seconds) + " s, bound " + std::to_string(bound.count()) +
                " s");
      }
      int wanted = row.expect == Expect::CachedShown ? 0 : 1;
      if (r.status != wanted) problem("status " + std::to_string(r.status));
      if (fc.script) {
        // A failure prints no JSON at all: a script reading standard output sees nothing
        // rather than a value that looks like an answer.
        if (row.expect == Expect::Fails && r.out.find('{') != std::string::npos) {
          problem("JSON on standard output");
        }
      } else {  // A line shown from the cache still says what failed.
        if (std::none_of(kErrorMarks.begin(), kErrorMarks.end(), [&](const std::string& m) {
              return r.err.find(m) != std::string::npos;
            })) {
          problem("no error line");
        }
        auto holds = [&](const std::string& text) {
          return !text.empty() && r.err.find(text) != std::string::npos;
        };
        if (!fc.errHolds.empty() && !row.causeUnsaid.count(fc.fault) && !holds(fc.errHolds) &&
            !holds(fc.orErrHolds)) {
          problem("error output lacks \"" + fc.errHolds + "\"");
        }
      }
      for (const std::string& never : kNeverOnErr) {
        if (r.err.find(never) != std::string::npos) problem("error output holds \"" + never + "\"");
      }
      if (row.flushes) {
        // Emptied by design; what the failed priming must not do is fill it again.
        std::string left = sql(home,
                               "select count(*) from production_servers union all select "
                               "count(*) from production_server");
        if (left != "0\n0\n" && left != "0\n") problem("cache not emptied: " + left);
      } else if (std::string after = dump(home); after != primedDump) {
        problem("cache changed");
      }
      if (!f.problems.empty()) {
        f.problems.push_back("status " + std::to_string(r.status) + "\nstdout: " +
                             r.out.substr(0, 600) + "\nstderr: " + r.err.substr(0, 1200));
      }
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < fc.concurrency; ++t) pool.emplace_back(work);
  for (auto& t : pool) t.join();

  double longest = 0;
  std::string longestRow;
  for (const Finding& f : findings) {
    if (f.seconds > longest) longest = f.seconds, longestRow = f.row;
    if (f.problems.empty()) continue;
    std::ostringstream text;
    for (const std::string& p : f.problems) text << "\n  " << p;
    ADD_FAILURE() << fc.name << " / " << f.row << ":" << text.str();
  }
  RecordProperty("rows", static_cast<int>(table.size()));
  RecordProperty("longest_row", longestRow + " " + std::to_string(longest) + " s");
  std::printf("%s: %zu rows, longest %s %.2f s\n", fc.name.c_str(), table.size(),
              longestRow.c_str(), longest);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTable,
    ::testing::Values(
        // The console's 15 s request limit and 10 s more. A held row mostly waits, so half the
        // table runs at once.
        FaultCase{"Timeout", Fault::Timeout, {"--hang-path", "{path}"}, 25s, "Timeout", 34},
        FaultCase{
            "StalledBody", Fault::StalledBody, {"--stall-body-path", "{path}"}, 25s, "Timeout", 34},
        // The rest fail at once: 10 s is well short of the time-out a wrongly waiting line
        // would run into.
        FaultCase{"ServerError",
                  Fault::ServerError,
                  {"--fail-path", "{path}=500"},
                  10s,
                  "Simulated failure (HTTP 500)"},
        FaultCase{"Refusal", Fault::Refusal, {}, 10s, "Authentication failed: invalid API key"},
        FaultCase{"NoListener", Fault::NoListener, {}, 10s, "connection refused"},
        FaultCase{"Malformed",
                  Fault::Malformed,
                  {"--malformed-path", "{path}"},
                  10s,
                  "unexpected end of JSON input"},
        FaultCase{"Truncated", Fault::Truncated, {"--truncated-path", "{path}"}, 10s, "EOF"},
        FaultCase{
            "Huge", Fault::Huge, {"--huge-path", "{path}"}, 10s, "reply body larger than 64 MiB"},
        // 64 MiB really sent: the cap ends the line, or, where the build is too slow to take
        // 64 MiB in within the 15 s request limit (a sanitizer build on a busy machine), the
        // limit does.
        FaultCase{"HugeChunked",
                  Fault::HugeChunked,
                  {"--huge-chunked-path", "{path}"},
                  20s,
                  "reply body larger than 64 MiB",
                  4,
                  false,
                  "Timeout"},
        // Each request is tried four times, half a second apart: mostly waiting.
        FaultCase{"RateLimit",
                  Fault::RateLimit,
                  {"--rate-limit", "1000000000"},
                  20s,
                  "API rate limit exceeded",
                  12},
        // As a script that reads JSON runs them.
        FaultCase{"ServerErrorScript",
                  Fault::ServerError,
                  {"--fail-path", "{path}=500"},
                  10s,
                  "",
                  4,
                  true},
        FaultCase{
            "MalformedScript", Fault::Malformed, {"--malformed-path", "{path}"}, 10s, "", 4, true}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace
}  // namespace cvn::e2e
