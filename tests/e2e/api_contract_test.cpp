// The API layer against the sandbox: every admin and customer operation, state changes with
// their jobs, and the faults Query must survive, each checked on concrete fixture values.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <thread>

#include "api/admin/client.h"
#include "api/admin/dns.h"
#include "api/admin/domain.h"
#include "api/admin/ip.h"
#include "api/admin/server.h"
#include "api/admin/tag.h"
#include "api/customer/cloud.h"
#include "api/customer/dns.h"
#include "api/customer/info.h"
#include "api/customer/srs.h"
#include "api/http.h"
#include "api/job.h"
#include "api/response.h"
#include "api/session.h"
#include "api/state.h"
#include "e2e/harness.h"
#include "models/containers.h"
#include "models/context.h"
#include "models/server_state.h"
#include "output/sink.h"
#include "output/streams.h"
#include "util/env.h"
#include "util/interrupt.h"
#include "views/client.h"

namespace cvn::e2e {
namespace {

namespace client = api::admin::client;
namespace server = api::admin::server;
namespace tag = api::admin::tag;
namespace zones = api::admin::dns;
namespace domain = api::admin::domain;
namespace ip = api::admin::ip;
namespace info = api::customer::info;
namespace cloud = api::customer::cloud;
namespace cdns = api::customer::dns;
namespace srs = api::customer::srs;

// An API context aimed at a sandbox, as the console builds it: environment "sandbox", a real
// back-off state, and sinks for the console log (where the notices go) and standard output.
// Pauses and polls are short so that retries and jobs finish quickly.
struct Api {
  // Registers the sandbox under the environment "sandbox" with the given key, so a wrong key can
  // be tried against the same server. The context holds pointers to config and state, both owned
  // by this object. The timeout of 5 s, the 20 ms rate-limit pause and the 50 ms poll interval
  // keep retries and job following short.
  explicit Api(const std::string& url, const std::string& key = Sandbox::kKey) {
    config.Environments["sandbox"] = {url, key};
    context.config = &config;
    context.environment = "sandbox";
    context.state = state.get();
    // Each notice becomes one log line with a newline added here. The timeout test expects exactly
    // "Timeout\n" on the log.
    context.notice = [this](std::string_view line) { log.write(std::string(line) + "\n"); };
    context.timeout = std::chrono::seconds(5);
    context.rateLimitPause = std::chrono::milliseconds(20);
    context.jobPollInterval = std::chrono::milliseconds(50);
  }
  // Followers write to the sinks: they end first.
  ~Api() { state.reset(); }

  // admin() opens the session named "admin" and customer() the one named "api". As the wire cases
  // show, the first sends to paths under /Admin/1.0/ and the second under /1.1/. Each call builds
  // the client from the current context, so a clientId set on context applies to sessions opened
  // afterwards.
  api::Client admin() const { return *api::GetSession(context, "admin"); }
  api::Client customer() const { return *api::GetSession(context, "api"); }
  // A state change as the server command makes it, shown on these sinks.
  std::string changeState(const server::Servers& group, long long clientId, const std::string& name,
                          const std::string& state, const std::string& description) {
    // Runs the change as the server command does, writing its notices and job lines to this
    // object's sinks. Only an accepted change without a refusal yields its password. A failed
    // call, a refusal and an acceptance without a password all give "", so callers read the
    // outcome from the log.
    auto change = models::changeServerState(group, clientId, name, state, description,
                                            output::Streams{.out = &out, .log = &log});
    return change && !change->Refusal ? change->Accepted.Password : "";
  }

  config::Config config;
  output::StringSink log;
  output::StringSink out;
  // Declared after the sinks, and reset first by the destructor, so followers stop before log and
  // out are destroyed.
  std::unique_ptr<api::State> state = std::make_unique<api::State>();
  api::Context context;
};

// One request as the sandbox saw it.
struct Seen {
  // The path without its query, the query string as received, and the HTTP status the sandbox
  // answered with.
  std::string path;
  std::string query;
  int status = 0;
};

// The sandbox's request log, emptied after reading; only paths containing `filter` are kept.
std::vector<Seen> drainRequests(const std::string& url, const std::string& filter = "") {
  // clear=1 empties the sandbox's log as it is read. Calling this before an operation discards
  // earlier requests, and calling it afterwards returns just that operation's requests. A failed
  // request, or a body that is not a JSON object, gives an empty list, since parse is called with
  // exceptions off.
  auto r = api::http::get(url + "/_sandbox/requests?clear=1", std::chrono::seconds(5), nullptr);
  std::vector<Seen> seen;
  if (r.outcome != api::http::Outcome::Reply) return seen;
  auto doc = nlohmann::json::parse(r.body, nullptr, false);
  if (!doc.is_object()) return seen;
  for (const auto& e : doc["requests"]) {
    std::string path = e.value("path", "");
    // The default empty filter keeps every path, because find("") returns 0.
    if (path.find(filter) == std::string::npos) continue;
    seen.push_back({path, e.value("query", ""), e.value("status", 0)});
  }
  return seen;
}

// Raises `flag` after `limit` unless destroyed first: a request or follower that should end by
// itself fails its test instead of hanging it.
class Watchdog {
 public:
  // thread_ is the last member, so mu_, cv_ and done_ are built before the thread starts using
  // them. The thread waits up to limit for done_ and raises the flag only if the wait times out.
  // InterruptAbortsAHeldRequest uses this to raise its interrupt flag after 200 ms.
  Watchdog(util::InterruptFlag& flag, std::chrono::milliseconds limit)
      : thread_([this, &flag, limit] {
          std::unique_lock lock(mu_);
          if (!cv_.wait_for(lock, limit, [this] { return done_; })) flag.raise();
        }) {}
  // done_ is set under the lock before notifying, so the thread either sees it in its predicate or
  // is woken to check it. join then returns at once, whether the limit passed or not.
  ~Watchdog() {
    {
      std::lock_guard lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

// Waits until every job follower has ended by itself; stops them (and says so) after `limit`.
bool followersFinish(api::State& state,
                     std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  // Polls the running count every 10 ms. Past the deadline it stops every follower and returns
  // false, so a test that asserts on the result fails instead of leaving threads writing to its
  // sinks.
  auto until = std::chrono::steady_clock::now() + limit;
  while (state.followers().running() > 0) {
    if (std::chrono::steady_clock::now() > until) {
      state.followers().stopAll();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The job id the follower polled (every poll must name the same one).
std::string polledJobId(const std::vector<Seen>& polls) {
  // Reads the id from the first poll only; with no polls, or no job_id in its query, it returns
  // "". The regex is static, so it is compiled once.
  static const std::regex id("job_id=([0-9]+)");
  std::smatch m;
  if (polls.empty() || !std::regex_search(polls.front().query, m, id)) return "";
  return m[1];
}

// The console-log lines of job following.
std::string startLine(const std::string& description, const std::string& name) {
  // The line written when a change starts: the description, then " server: " and the server name.
  return "\033[38;5;202m> \033[33m" + description + " server: \033[0m" + name + "\n";
}
std::string progressLine(const std::string& job, const std::string& state,
                         const std::string& message) {
  // One progress line: the job id, the state as already coloured (kPending, kRunning, or "" for a
  // state that gets no colour) and the job's message.
  return "\033[38;5;202m> \033[0m\033[38;5;130m" + job + "\033[0m: " + state + ": " + message +
         "\n";
}
std::string completedLine(const std::string& job) {
  // The final line of a followed job, after which the follower writes nothing more for it.
  return "\033[38;5;202m> \033[0m\033[38;5;130m" + job + "\033[0m: \033[0mCompleted\033[0m\n";
}
// The state words as the follower colours them on the log.
const std::string kPending = "\033[33mPending\033[0m";
const std::string kRunning = "\033[38;5;34mRunning\033[0m";

template <typename T>
std::vector<std::string> names(const std::vector<T>& list, std::string T::*field) {
  // Collects one string member of each element through a pointer to member, as in names(servers,
  // &ListServersResponse::Name).
  std::vector<std::string> out;
  for (const auto& item : list) out.push_back(item.*field);
  return out;
}

// Every server of a listing, page after page; `pages` gets the page count the API reported.
std::vector<server::ListServersResponse> allPages(const server::Servers& group,
                                                  server::ListServersInput input,
                                                  long long* pages) {
  // Asks for pages 1, 2, ... up to at most 100, checking that each reply names the page asked for.
  // It stops at the first failure, recorded with ADD_FAILURE so the test fails but continues, or
  // once page reaches TotalPages. A reply reporting 0 pages ends the loop after page 1. 40 servers
  // at PageSize 10 take four calls; 1234 servers at 250 take five.
  std::vector<server::ListServersResponse> all;
  *pages = 0;
  for (long long page = 1; page <= 100; ++page) {
    input.Page = page;
    auto r = group.ListServers(input);
    if (!r.ok()) {
      ADD_FAILURE() << "page " << page << ": " << r.error().display();
      break;
    }
    EXPECT_EQ(r->CurrentPage, page);
    *pages = r->TotalPages;
    all.insert(all.end(), r->Servers.begin(), r->Servers.end());
    if (page >= r->TotalPages) break;
  }
  return all;
}

// ---------------------------------------------------------------------------------------
// Reading: one sandbox for the suite, nothing is changed.

class ApiContractRead : public ::testing::Test {
 protected:
  // gtest calls these once per test suite, and each fixture derived below is a suite of its own.
  // So each suite gets a fresh sandbox in turn, shared by its tests because none of them changes
  // anything.
  static void SetUpTestSuite() { sandbox_ = new Sandbox(); }
  static void TearDownTestSuite() {
    delete sandbox_;
    sandbox_ = nullptr;
  }
  static const std::string& url() { return sandbox_->url(); }

  // Built for each test after SetUpTestSuite has run, so url() already names the suite's sandbox.
  Api api{url()};

 private:
  static Sandbox* sandbox_;
};
Sandbox* ApiContractRead::sandbox_ = nullptr;

TEST_F(ApiContractRead, GetServerGivesTheFullRecord) {
  // Checks the nested optional parts as well as plain fields. Product tags are present, the two
  // addresses are of family 4 and 6 with only the first primary, and the middle disk's empty mount
  // point is kept as "" in its place.
  auto r = server::Servers{api.admin()}.GetServer("web1.acme.co.nz");
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r->ID, "20001");
  EXPECT_EQ(r->Label, "Acme Web 1");
  EXPECT_EQ(r->Parent, "hv01.akl.corvane.net");
  EXPECT_EQ(r->ClientID, 100231);
  EXPECT_EQ(r->ClientName, "Acme Widgets Ltd");
  EXPECT_EQ(r->VlanID, "100");
  EXPECT_EQ(r->State, "On");
  EXPECT_EQ(r->Type, "VPS");
  EXPECT_EQ(r->PrimaryIP, "203.0.113.10");
  EXPECT_EQ(r->Product.Code, "VPS-PERF-4G");
  ASSERT_TRUE(r->Product.Attributes.Tags.has_value());
  EXPECT_EQ(*r->Product.Attributes.Tags, (std::vector<std::string>{"vps", "performance"}));
  ASSERT_TRUE(r->IPs.has_value());
  ASSERT_EQ(r->IPs->size(), 2u);
  EXPECT_EQ((*r->IPs)[0].IPAddress, "203.0.113.10");
  EXPECT_EQ((*r->IPs)[0].Family, 4);
  EXPECT_TRUE((*r->IPs)[0].Primary);
  EXPECT_EQ((*r->IPs)[1].IPAddress, "2001:db8:100:10::10");
  EXPECT_EQ((*r->IPs)[1].Family, 6);
  EXPECT_FALSE((*r->IPs)[1].Primary);
  ASSERT_TRUE(r->Disks.has_value());
  EXPECT_EQ(names(*r->Disks, &server::Disk::Mountpoint),
            (std::vector<std::string>{"/", "", "/srv"}));
  EXPECT_EQ(r->Tags, (std::vector<std::string>{"web", "production"}));
  EXPECT_EQ(r->Attributes, (std::vector<std::string>{"HIGH_CPU"}));
  EXPECT_TRUE(r->LiveUpgrade);
  EXPECT_EQ(r->DateAdded, "2023-01-16 10:01:33");
}

// One server to look up: query is what GetServer is given (a name or an id), and the other fields
// are what must come back.
struct ServerCase {
  std::string name;
  std::string query;  // name or id
  std::string wantName;
  std::string parent;
  std::string state;
  std::string type;
  long long clientId;
  std::string primaryIp;
  // Lets gtest print a case by its name instead of its bytes.
  friend void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }
};

class ApiContractServers : public ApiContractRead,
                           public ::testing::WithParamInterface<ServerCase> {};

TEST_P(ApiContractServers, GetServer) {
  const ServerCase& c = GetParam();
  auto r = server::Servers{api.admin()}.GetServer(c.query);
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r->Name, c.wantName);
  EXPECT_EQ(r->Parent, c.parent);
  EXPECT_EQ(r->State, c.state);
  EXPECT_EQ(r->Type, c.type);
  EXPECT_EQ(r->ClientID, c.clientId);
  EXPECT_EQ(r->PrimaryIP, c.primaryIp);
}

// The last argument names each test after its case, e.g.
// ApiContract/ApiContractServers.GetServer/Proxmox. The hypervisor and dedicated cases expect an
// empty Parent, and the locked one expects the state Building.
INSTANTIATE_TEST_SUITE_P(
    ApiContract, ApiContractServers,
    ::testing::Values(ServerCase{"ById", "20001", "web1.acme.co.nz", "hv01.akl.corvane.net", "On",
                                 "VPS", 100231, "203.0.113.10"},
                      ServerCase{"PoweredOff", "mail.kiwicoffee.co.nz", "mail.kiwicoffee.co.nz",
                                 "hv01.akl.corvane.net", "Off", "VPS", 100245, "203.0.113.30"},
                      ServerCase{"Hypervisor", "hv01.akl.corvane.net", "hv01.akl.corvane.net", "",
                                 "On", "Domain0", 432432, "192.0.2.11"},
                      ServerCase{"Proxmox", "pve01.wlg.corvane.net", "pve01.wlg.corvane.net", "",
                                 "On", "Proxmox Hypervisor", 432432, "192.0.2.21"},
                      ServerCase{"Dedicated", "ded01.harbourlegal.co.nz",
                                 "ded01.harbourlegal.co.nz", "", "On", "Dedicated Server", 100250,
                                 "203.0.113.50"},
                      ServerCase{"HighPerformance", "booking.southernalps.nz",
                                 "booking.southernalps.nz", "hv02.akl.corvane.net", "On",
                                 "High Performance Virtual Server", 100262, "203.0.113.40"},
                      ServerCase{"Locked", "shop.kiwicoffee.co.nz", "shop.kiwicoffee.co.nz",
                                 "hv01.akl.corvane.net", "Building", "VPS", 100245,
                                 "203.0.113.31"}),
    [](const ::testing::TestParamInfo<ServerCase>& info) { return info.param.name; });

TEST_F(ApiContractRead, GetServerOfAnUnknownServerIsErrServerNotFound) {
  // The error both compares equal to ErrServerNotFound and displays its text.
  auto r = server::Servers{api.admin()}.GetServer("nosuch.example.nz");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), server::ErrServerNotFound);
  EXPECT_EQ(r.error().display(), "Server not found.");
}

TEST_F(ApiContractRead, ListServersPagesThroughEveryServer) {
  server::Servers group{api.admin()};
  // One page of 100 holds all 40 servers, sorted by name. Paged by 10, the same names come back in
  // the same order over four pages, so paging neither drops nor repeats a server.
  auto whole = group.ListServers({.Page = 1, .PageSize = 100});
  ASSERT_TRUE(whole.ok()) << whole.error().display();
  EXPECT_EQ(whole->TotalPages, 1);
  ASSERT_EQ(whole->Servers.size(), 40u);
  auto wholeNames = names(whole->Servers, &server::ListServersResponse::Name);
  EXPECT_TRUE(std::is_sorted(wholeNames.begin(), wholeNames.end()));

  long long pages = 0;
  auto paged = allPages(group, {.PageSize = 10}, &pages);
  EXPECT_EQ(pages, 4);
  EXPECT_EQ(names(paged, &server::ListServersResponse::Name), wholeNames);

  auto web1 = std::find_if(paged.begin(), paged.end(),
                           [](const auto& s) { return s.Name == "web1.acme.co.nz"; });
  ASSERT_NE(web1, paged.end());
  EXPECT_EQ(web1->Parent, "hv01.akl.corvane.net");
  EXPECT_EQ(web1->ParentLabel, "HV01 Auckland");
  EXPECT_EQ(web1->ProductCode, "VPS-PERF-4G");
  EXPECT_EQ(web1->Attributes, (std::vector<std::string>{"HIGH_CPU"}));
}

TEST_F(ApiContractRead, ListServersFiltersByClientAndParent) {
  server::Servers group{api.admin()};
  long long pages = 0;
  // Filtering by client 100231 yields its three servers, and by parent hv01 seven, each naming
  // that parent. A parent with no guests yields an empty list, not a failure: allPages would have
  // recorded a failure.
  auto acme = allPages(group, {.ClientID = "100231", .PageSize = 500}, &pages);
  EXPECT_EQ(names(acme, &server::ListServersResponse::Name),
            (std::vector<std::string>{"cldcon1.acme.co.nz", "db1.acme.co.nz", "web1.acme.co.nz"}));
  auto children = allPages(group, {.PageSize = 250, .Parent = "hv01.akl.corvane.net"}, &pages);
  EXPECT_EQ(children.size(), 7u);
  for (const auto& s : children) EXPECT_EQ(s.Parent, "hv01.akl.corvane.net") << s.Name;
  auto none = allPages(group, {.PageSize = 250, .Parent = "hv03.chc.corvane.net"}, &pages);
  EXPECT_TRUE(none.empty());
}

TEST_F(ApiContractRead, ListVolumeGroups) {
  server::Servers group{api.admin()};
  // A hypervisor without volume groups still answers ok, with an empty list.
  auto r = group.ListVolumeGroups("hv01.akl.corvane.net");
  ASSERT_TRUE(r.ok()) << r.error().display();
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].VolumeGroup, "vg_guests");
  EXPECT_EQ((*r)[0].DiskTotal, "7.00t");
  EXPECT_EQ((*r)[0].DiskFree, "2.16t");
  EXPECT_EQ((*r)[1].VolumeGroup, "vg_backup");
  EXPECT_EQ((*r)[1].AllowBackup, "0");
  auto none = group.ListVolumeGroups("hv03.chc.corvane.net");
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST_F(ApiContractRead, GetClientHasItsContactsInFull) {
  // The request log is emptied first so that only GetClient's requests are counted. That is one
  // for the client, one for its contact list and one per contact: 2 + 7 = 9, the last for 60007.
  // Each query ends with the key as apikey.
  drainRequests(url());
  auto r = client::New(api.admin()).GetClient("100231");
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r->Name, "Acme Widgets Ltd");
  EXPECT_EQ(r->PostalAddress, "12 Fanshawe Street");
  EXPECT_EQ(r->Suburb, "Freemans Bay");
  EXPECT_EQ(r->City, "Auckland");
  EXPECT_EQ(r->PostCode, "1011");
  EXPECT_EQ(r->Website, "https://www.acme.co.nz");
  EXPECT_EQ(r->Parent, "");
  ASSERT_TRUE(r->Contacts.has_value());
  ASSERT_EQ(r->Contacts->size(), 7u);
  EXPECT_EQ(
      names(*r->Contacts, &client::Contact::ContactID),
      (std::vector<std::string>{"60001", "60002", "60003", "60004", "60005", "60006", "60007"}));
  const client::Contact& jo = r->Contacts->front();
  EXPECT_EQ(jo.FirstName, "Jo");
  EXPECT_EQ(jo.Email, "jo.smith@acme.co.nz");
  // The phone numbers are checked through the views helpers, which give them in the "(+64) 9
  // 3091234" form.
  EXPECT_EQ(views::GetPhone(jo), "(+64) 9 3091234");
  EXPECT_EQ(views::GetMobile(jo), "(+64) 21 5551234");
  EXPECT_EQ(jo.Roles, (std::vector<std::string>{"Accounts", "Technical"}));
  EXPECT_TRUE(jo.RoleAccounts);
  EXPECT_FALSE(jo.RoleDomains);
  EXPECT_TRUE(jo.RoleTechnical);
  const client::Contact& tom = (*r->Contacts)[5];
  EXPECT_EQ(tom.LastName, "Wilson");
  EXPECT_TRUE(tom.RoleAccounts && tom.RoleDomains && tom.RoleTechnical);

  // The client, its contact list, then each contact.
  auto seen = drainRequests(url());
  ASSERT_EQ(seen.size(), 9u);
  EXPECT_EQ(seen[0].path, "/Admin/1.0/account/client/get.json");
  EXPECT_EQ(seen[1].path, "/Admin/1.0/account/contact/list_client_contacts.json");
  EXPECT_EQ(seen[1].query, "client=100231&apikey=sandbox-key");
  EXPECT_EQ(seen[8].query, "contact_id=60007&apikey=sandbox-key");
}

TEST_F(ApiContractRead, GetClientOfASubAccountNamesItsParent) {
  auto r = client::New(api.admin()).GetClient("100232");
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r->Name, "Acme Widgets Staging");
  EXPECT_EQ(r->Parent, "100231");
  EXPECT_EQ(r->ParentName, "Acme Widgets Ltd");
}

TEST_F(ApiContractRead, ListClients) {
  auto group = client::New(api.admin());
  // Matching by name is case-insensitive here ("acme" finds "Acme Widgets Ltd") and handles a
  // space. Sub-accounts sorted by name ascending come back as 100233 then 100232.
  auto byName = group.ListClients({.Name = "acme"});
  ASSERT_TRUE(byName.ok());
  EXPECT_EQ(
      names(*byName, &client::ListClientsResponse::Name),
      (std::vector<std::string>{"Acme Retail NZ", "Acme Widgets Ltd", "Acme Widgets Staging"}));
  auto spaced = group.ListClients({.Name = "studio 54"});
  ASSERT_TRUE(spaced.ok());
  ASSERT_EQ(spaced->size(), 1u);
  EXPECT_EQ((*spaced)[0].ClientID, "100315");
  EXPECT_EQ((*spaced)[0].Name, "Studio 54 Design");
  // Closed 0 is always sent: the closed client is not found by name.
  auto closed = group.ListClients({.Name = "Pohutukawa"});
  ASSERT_TRUE(closed.ok());
  EXPECT_TRUE(closed->empty());
  auto subAccounts = group.ListClients({.ParentID = "100231", .SortDir = "asc", .SortBy = "name"});
  ASSERT_TRUE(subAccounts.ok());
  EXPECT_EQ(names(*subAccounts, &client::ListClientsResponse::ClientID),
            (std::vector<std::string>{"100233", "100232"}));
}

TEST_F(ApiContractRead, FindTags) {
  // The tags of one client in the "clients" table. FindTagsOfAnotherTable below shows that an
  // unknown table name is refused.
  auto r = tag::Tags{api.admin()}.FindTags("100231", "clients");
  ASSERT_TRUE(r.ok()) << r.error().display();
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].Name, "VIP");
  EXPECT_EQ((*r)[0].Annotation, "Key account: escalate to the account manager");
  EXPECT_EQ((*r)[1].Name, "Managed Services");
  EXPECT_EQ((*r)[1].ClientID, "100231");
}

TEST_F(ApiContractRead, DnsZonesOfTheAdminFlavour) {
  // The admin zone listing takes a client id and a name fragment, either of which may be empty.
  auto group = zones::New(api.admin());
  auto acme = group.ListDomains("100231", "");
  ASSERT_TRUE(acme.ok());
  ASSERT_EQ(acme->size(), 2u);
  EXPECT_EQ((*acme)[0].Zone, "acme.co.nz");
  EXPECT_EQ((*acme)[0].ClientID, "100231");
  EXPECT_EQ((*acme)[0].ClientName, "Acme Widgets Ltd");
  EXPECT_EQ((*acme)[0].TemplateID, "12");
  EXPECT_TRUE((*acme)[0].IsRegistrar);
  EXPECT_EQ((*acme)[1].Zone, "acme.nz");
  auto byName = group.ListDomains("", "harbour");
  ASSERT_TRUE(byName.ok());
  ASSERT_EQ(byName->size(), 1u);
  EXPECT_EQ((*byName)[0].Zone, "harbourlegal.co.nz");
  EXPECT_EQ((*byName)[0].ClientID, "100250");
  EXPECT_FALSE((*byName)[0].IsRegistrar);
}

TEST_F(ApiContractRead, RegisteredDomainsOfTheAdminFlavour) {
  auto group = domain::New(api.admin());
  // Only the client filter is set; the wire case DomainListDefaults shows the sort and page values
  // sent with it.
  auto r = group.ListDomains({.ClientID = "100231"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(
      names(*r, &domain::ListDomainsResponse::Domain),
      (std::vector<std::string>{"acme.co.nz", "acme.nz", "acme-widgets.com", "oldbrand.co.nz"}));
  EXPECT_EQ((*r)[0].DomainID, "3001");
  EXPECT_EQ((*r)[0].Locked, "1");
  EXPECT_EQ((*r)[2].State, "Pending Transfer");
  EXPECT_EQ((*r)[2].API, "opensrs");
  EXPECT_EQ((*r)[3].State, "Cancelled");
  auto byText = group.ListDomains({.Domain = "harbour"});
  ASSERT_TRUE(byText.ok());
  ASSERT_EQ(byText->size(), 1u);
  EXPECT_EQ((*byText)[0].Domain, "harbourlegal.co.nz");
}

TEST_F(ApiContractRead, IpGetInfo) {
  // GetInfo returns the address with its server list, network and VLAN as nested parts.
  auto r = ip::New(api.admin()).GetInfo("203.0.113.10");
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r->Address, "203.0.113.10");
  EXPECT_EQ(r->RDNS, "web1.acme.co.nz");
  EXPECT_TRUE(r->Allocated);
  EXPECT_TRUE(r->Used);
  EXPECT_FALSE(r->Reserved);
  EXPECT_EQ(r->ClientName, "Acme Widgets Ltd");
  ASSERT_TRUE(r->Server.has_value());
  ASSERT_EQ(r->Server->size(), 1u);
  EXPECT_EQ((*r->Server)[0].ServerID, "20001");
  EXPECT_EQ((*r->Server)[0].Name, "web1.acme.co.nz");
  EXPECT_EQ(r->Network.NetworkID, "520");
  EXPECT_EQ(r->Network.NetworkAddress, "203.0.113.0/24");
  EXPECT_EQ(r->Network.GatewayAddress, "203.0.113.1");
  EXPECT_EQ(r->Network.DataCenter, "AKL1");
  EXPECT_EQ(r->VLAN.VlanID, "100");
  EXPECT_EQ(r->VLAN.Code, "AKL-PUB-1");
}

TEST_F(ApiContractRead, IpInfoWithNotesAndGeolocation) {
  // Info adds the address's notes and location to the provider's own view of it. The notes come in
  // their stored order, oldest first.
  auto r = ip::New(api.admin()).Info("203.0.113.10");
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r->MyCvn.Status, "In Use");
  EXPECT_EQ(r->MyCvn.NetworkLabel, "AKL public v4");
  EXPECT_EQ(r->MyCvn.VlanLabel, "Auckland Public 1");
  EXPECT_EQ(r->MyCvn.ReverseDns, "web1.acme.co.nz");
  EXPECT_EQ(r->MyCvn.ClientId, "100231");
  ASSERT_TRUE(r->MyCvn.Servers.has_value());
  EXPECT_EQ((*r->MyCvn.Servers)[0].Label, "Acme Web 1");
  EXPECT_EQ(r->IpInfo.Country, "NZ");
  EXPECT_EQ(r->IpInfo.City, "Auckland");
  EXPECT_EQ(r->IpInfo.Organization, "AS64500 Corvane Ltd");
  EXPECT_EQ(r->IpInfo.Timezone, "Pacific/Auckland");
  ASSERT_TRUE(r->Notes.has_value());
  ASSERT_EQ(r->Notes->size(), 2u);
  EXPECT_EQ((*r->Notes)[0].Note, "Whitelisted at the payment gateway");
  EXPECT_EQ((*r->Notes)[0].CreatedBy, "jbloggs");
  EXPECT_EQ((*r->Notes)[1].CreatedBy, "mtaylor");
  EXPECT_EQ((*r->Notes)[1].DateUpdated, "2025-06-03 08:02:55");
}

TEST_F(ApiContractRead, IpGetNetworkListsAllocations) {
  // The .5 allocation comes before .10, which is numeric order, not text order. Every allocation
  // returned belongs to network 520.
  auto r = ip::New(api.admin()).GetNetwork("203.0.113.0", "24");
  ASSERT_TRUE(r.ok()) << r.error().display();
  ASSERT_GE(r->size(), 2u);
  EXPECT_EQ((*r)[0].NetworkAddress, "203.0.113.5");
  EXPECT_EQ((*r)[0].ServerName, "salt01.akl.corvane.net");
  EXPECT_EQ((*r)[1].NetworkAddress, "203.0.113.10");
  EXPECT_EQ((*r)[1].Prefix, "32");
  EXPECT_EQ((*r)[1].NetworkID, "520");
  EXPECT_EQ((*r)[1].ClientName, "Acme Widgets Ltd");
  EXPECT_EQ((*r)[1].ServerLabel, "Acme Web 1");
  EXPECT_EQ((*r)[1].DateAllocated, "2023-01-16 10:01:33");
  for (const auto& a : *r) EXPECT_EQ(a.NetworkID, "520") << a.NetworkAddress;
}

TEST_F(ApiContractRead, IpGetVlanByCodeInAnyCase) {
  // GetVLAN accepts the code in lower case and returns the stored upper-case code. For VLAN 3000,
  // networks and hypervisors may come back absent or empty, and both are accepted.
  auto r = ip::New(api.admin()).GetVLAN("akl-pub-1");
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r->VlanID, "100");
  EXPECT_EQ(r->Label, "Auckland Public 1");
  EXPECT_EQ(r->Code, "AKL-PUB-1");
  EXPECT_EQ(r->Capabilities, (std::vector<std::string>{"ipv6", "rdns", "dhcp", "live_upgrade"}));
  ASSERT_TRUE(r->ProductGroups.has_value());
  EXPECT_EQ(names(*r->ProductGroups, &ip::ProductGroup::GroupName),
            (std::vector<std::string>{"Virtual Servers", "High Performance Virtual Servers",
                                      "Container Hosts"}));
  EXPECT_EQ(r->AvailableArchitectures, (std::vector<std::string>{"x86_64", "aarch64"}));
  ASSERT_TRUE(r->Networks.has_value());
  EXPECT_EQ(names(*r->Networks, &ip::VLANNetwork::NetworkAddr),
            (std::vector<std::string>{"203.0.113.0", "2001:db8:100::"}));
  EXPECT_EQ((*r->Networks)[1].AddressFamily, "6");
  ASSERT_TRUE(r->Hypervisors.has_value());
  EXPECT_EQ(r->Hypervisors->size(), 7u);
  EXPECT_EQ(r->Hypervisors->at(10001), "hv01.akl.corvane.net");
  EXPECT_EQ(r->Hypervisors->at(10009), "hv08.akl.corvane.net");
  EXPECT_EQ(r->SaltMaster.Name, "salt01.akl.corvane.net");

  auto bare = ip::New(api.admin()).GetVLAN("3000");
  ASSERT_TRUE(bare.ok()) << bare.error().display();
  EXPECT_EQ(bare->Code, "CHC-STG");
  EXPECT_TRUE(!bare->Networks || bare->Networks->empty());
  EXPECT_TRUE(!bare->Hypervisors || bare->Hypervisors->empty());
}

TEST_F(ApiContractRead, IpListVlans) {
  auto r = ip::New(api.admin()).ListVLANs();
  ASSERT_TRUE(r.ok()) << r.error().display();
  // Compared as a set, so this test does not fix the order in which the API lists VLANs.
  std::set<std::string> codes;
  for (const auto& v : *r) codes.insert(v.Code);
  EXPECT_EQ(codes,
            (std::set<std::string>{"AKL-PUB-1", "WLG-PUB-1", "MGMT", "ACME-PRIV", "CHC-STG"}));
  auto acme = std::find_if(r->begin(), r->end(), [](const auto& v) { return v.VlanID == "200"; });
  ASSERT_NE(acme, r->end());
  EXPECT_EQ(acme->ClientName, "Acme Widgets Ltd");
  EXPECT_EQ(acme->Label, "Acme Private");
}

TEST_F(ApiContractRead, CustomerGetInfoActsForTheAssumedClient) {
  // HasModule compares exactly, so "dns" does not match "DNS". Setting context.clientId before
  // calling customer() makes the same key act for client 100231, whose contact id differs.
  auto own = info::API{api.customer()}.GetInfo();
  ASSERT_TRUE(own.ok()) << own.error().display();
  EXPECT_EQ(own->ClientID, "432432");
  EXPECT_EQ(own->ContactID, "80001");
  EXPECT_EQ(own->Modules,
            (std::vector<std::string>{"Admin", "Cloud", "DNS", "Job", "Server", "SRS"}));
  EXPECT_TRUE(own->HasModule("DNS"));
  EXPECT_FALSE(own->HasModule("dns"));

  api.context.clientId = "100231";
  auto assumed = info::API{api.customer()}.GetInfo();
  ASSERT_TRUE(assumed.ok()) << assumed.error().display();
  EXPECT_EQ(assumed->ClientID, "100231");
  EXPECT_EQ(assumed->ContactID, "60001");
}

TEST_F(ApiContractRead, CloudStacksWithComposeDocuments) {
  // Dockerfile holds the whole compose text; it is checked by its first lines and by a few lines
  // inside. Listing for client 100245 with no server name returns that client's three stacks, the
  // first with an empty label.
  auto r = cloud::Cloud{api.customer()}.ListAll(0, "cldcon1.acme.co.nz");
  ASSERT_TRUE(r.ok()) << r.error().display();
  ASSERT_EQ(r->size(), 3u);
  const cloud::ListAllResponse& web = (*r)[0];
  EXPECT_EQ(web.Name, "acme-web");
  EXPECT_EQ(web.Label, "Acme Website");
  EXPECT_EQ(web.ClientID, "100231");
  EXPECT_EQ(web.ServerName, "cldcon1.acme.co.nz");
  EXPECT_EQ(web.IPAddress, "203.0.113.20");
  EXPECT_TRUE(web.ServerOwner);
  EXPECT_EQ(web.Dockerfile.rfind("version: \"3.8\"\nservices:\n", 0), 0u) << web.Dockerfile;
  EXPECT_NE(web.Dockerfile.find("container_name: acme-nginx"), std::string::npos);
  EXPECT_NE(web.Dockerfile.find("image: registry.corvane.net:5000/redis:7.2"), std::string::npos);
  ASSERT_TRUE(web.Containers.has_value());
  EXPECT_EQ(names(*web.Containers, &cloud::Container::Name),
            (std::vector<std::string>{"acme-nginx", "acme-php", "acme-redis"}));
  EXPECT_EQ((*web.Containers)[0].ContainerID, "3f9a1c2b7d10");
  EXPECT_EQ((*web.Containers)[0].Size, "142MB");
  EXPECT_TRUE((*web.Containers)[0].SSLEnabled);
  EXPECT_FALSE((*web.Containers)[2].Backups);
  EXPECT_EQ((*r)[1].Name, "acme-ops");
  EXPECT_EQ((*r)[1].Label, "Acme Operations");

  auto kiwi = cloud::Cloud{api.customer()}.ListAll(100245, "");
  ASSERT_TRUE(kiwi.ok()) << kiwi.error().display();
  EXPECT_EQ(names(*kiwi, &cloud::ListAllResponse::Name),
            (std::vector<std::string>{"kiwi-shop", "kiwi-www", "kiwi-legacy"}));
  EXPECT_EQ((*kiwi)[0].Label, "");
  EXPECT_EQ((*(*kiwi)[2].Containers)[0].State, "exited");
}

TEST_F(ApiContractRead, CloudStacksThroughTheAdminFlavour) {
  // The admin session sends the same listing to the /Admin/1.0/ path, with client_id 0 and an
  // empty server_name filter. The brackets of filters[server_name] arrive percent-encoded as %5B
  // and %5D.
  drainRequests(url());
  auto r = cloud::Cloud{api.admin()}.ListAll(0, "");
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r->size(), 6u);
  auto seen = drainRequests(url());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/Admin/1.0/cloud/stack/list_all.json");
  EXPECT_EQ(seen[0].query, "client_id=0&filters%5Bserver_name%5D=&apikey=sandbox-key");
}

TEST_F(ApiContractRead, ContainerHostListsContainersOfEveryType) {
  // Builds a models context from the same config and sinks, so any notice the container listing
  // wrote would land in api.log, which must stay empty.
  models::Context context;
  context.config = api.config;
  context.environment = "sandbox";
  context.out = &api.out;
  context.log.setDestination(&api.log);
  models::server::Container selector(context);
  selector.ServerID = "20003";
  selector.ServerName = "cldcon1.acme.co.nz";
  std::vector<models::docker::Container> all = selector.List("all", false);
  EXPECT_EQ(api.log.str(), "");
  std::vector<std::string> types;
  for (const auto& c : all) types.push_back(c.GetType(false));
  // Nine containers come back grouped by type in this order, two of them of type Unknown.
  EXPECT_EQ(types,
            (std::vector<std::string>{"infrastructure", "infrastructure", "integrated", "service",
                                      "service", "Unknown", "Unknown", "www", "www"}));
  EXPECT_EQ(selector.Counts(), (models::server::ContainerCounts{2, 2, 1, 2}));
  // The text "Acme Mail" yields the container named acme-mail.
  auto mail = selector.Get("Acme Mail");
  ASSERT_TRUE(mail.has_value());
  EXPECT_EQ(mail->Name, "acme-mail");
  for (const auto& c : all) {
    if (c.ContainerName == "acme-mailhog") {
      // A bare image name: no registry, the default tag.
      EXPECT_EQ(c.GetImage().Name, "mailhog");
      EXPECT_EQ(c.GetImage().Version, "latest");
      EXPECT_EQ(c.GetImage().Registry, "");
      EXPECT_EQ(c.State, "running");
    }
    if (c.ContainerName == "acme-cron") {
      EXPECT_EQ(c.GetLabel(), "Scheduled jobs");
    }
  }
}

TEST_F(ApiContractRead, CustomerDnsZonesRecordsAndTemplates) {
  // ListRecords wraps an optional list in its result, so both layers are checked before the list
  // is used. The DKIM record's 300-byte content comes back whole.
  cdns::DNS dns{api.customer()};
  auto zoneList = dns.ListDomains("100231");
  ASSERT_TRUE(zoneList.ok()) << zoneList.error().display();
  EXPECT_EQ(names(*zoneList, &cdns::ListDomainsResponse::Name),
            (std::vector<std::string>{"acme.co.nz", "acme.nz"}));
  EXPECT_EQ((*zoneList)[0].TemplateID, "12");

  auto listed = dns.ListRecords("100231", "acme.co.nz");
  ASSERT_TRUE(listed.ok()) << listed.error().display();
  ASSERT_TRUE(listed->has_value());
  const std::vector<cdns::Record>* records = &**listed;
  EXPECT_EQ(records->size(), 21u);
  std::set<std::string> types;
  for (const auto& rec : *records) types.insert(rec.RType);
  EXPECT_EQ(types, (std::set<std::string>{"A", "AAAA", "CAA", "CNAME", "MX", "NAPTR", "NS", "PTR",
                                          "SOA", "SRV", "TXT"}));
  const cdns::Record& mx = (*records)[2];
  EXPECT_EQ(mx.ID, "1500003");
  EXPECT_EQ(mx.RType, "MX");
  EXPECT_EQ(mx.Content, "mail.acme.co.nz");
  EXPECT_EQ(mx.Priority, "10");
  EXPECT_EQ(mx.TTL, "3600");
  EXPECT_EQ(mx.State, "active");
  auto dkim = std::find_if(records->begin(), records->end(),
                           [](const auto& rec) { return rec.Name == "google._domainkey"; });
  ASSERT_NE(dkim, records->end());
  EXPECT_EQ(dkim->Content.size(), 300u);
  EXPECT_EQ(dkim->Content.rfind("v=DKIM1; k=rsa; p=", 0), 0u);

  auto templates = dns.ListTemplates("100231");
  ASSERT_TRUE(templates.ok());
  ASSERT_EQ(templates->size(), 2u);
  EXPECT_EQ((*templates)[0].TemplateID, "12");
  EXPECT_EQ((*templates)[0].TemplateName, "Acme Standard");
  EXPECT_EQ((*templates)[0].DomainCount, "1");
  EXPECT_EQ((*templates)[1].TemplateName, "Acme Parked");
}

TEST_F(ApiContractRead, SrsDomainsAndWhois) {
  // Whois fills the same fields from replies whose keys are capitalised or in lower case, as
  // legacy.co.nz shows. A free name comes back with the state Available and no nameservers.
  // Missing nameserver addresses come back as empty strings.
  srs::SRS registry{api.customer()};
  auto domains = registry.ListDomains("100231", "domain", "asc");
  ASSERT_TRUE(domains.ok());
  EXPECT_EQ(
      names(*domains, &srs::ListDomainsResponse::Domain),
      (std::vector<std::string>{"acme-widgets.com", "acme.co.nz", "acme.nz", "oldbrand.co.nz"}));
  EXPECT_EQ((*domains)[1].ID, "3001");
  EXPECT_EQ((*domains)[1].DateRegistered, "2011-03-14 10:22:00");
  EXPECT_EQ((*domains)[1].DateLocked, "2019-01-01 00:00:00");
  EXPECT_EQ((*domains)[3].DateCancelled, "2024-07-08 09:00:00");

  auto acme = registry.Whois("", "acme.co.nz");
  ASSERT_TRUE(acme.ok()) << acme.error().display();
  EXPECT_EQ(acme->Domain, "acme.co.nz");
  EXPECT_EQ(acme->State, "Active");
  EXPECT_EQ(acme->Delegate, "Yes");
  EXPECT_EQ(acme->DateBilledUntil, "2028-03-14 00:00:00");
  ASSERT_TRUE(acme->Nameservers.has_value());
  ASSERT_EQ(acme->Nameservers->size(), 3u);
  EXPECT_EQ((*acme->Nameservers)[0].IP6Addr, "2001:db8:100::53");
  EXPECT_EQ((*acme->Nameservers)[1].IP6Addr, "");
  EXPECT_EQ((*acme->Nameservers)[2].FQDN, "ns3.corvane.net");
  EXPECT_EQ((*acme->Nameservers)[2].IP4Addr, "");
  EXPECT_EQ(acme->Registrant.Email, "domains@acme.co.nz");
  EXPECT_EQ(acme->Technical.Name, "Tom Wilson");
  EXPECT_EQ(acme->Admin.Name, "Jo Smith");

  // Lower-case keys fill the same fields.
  auto legacy = registry.Whois("", "legacy.co.nz");
  ASSERT_TRUE(legacy.ok()) << legacy.error().display();
  EXPECT_EQ(legacy->Domain, "legacy.co.nz");
  EXPECT_EQ(legacy->DateRegistered, "2003-01-20 09:00:00");
  ASSERT_TRUE(legacy->Nameservers.has_value());
  EXPECT_EQ(legacy->Nameservers->size(), 2u);
  EXPECT_EQ(legacy->Registrant.Name, "Orca Marine Supplies");
  EXPECT_EQ(legacy->Admin.Email, "sofia@orcamarine.co.nz");

  auto available = registry.Whois("", "nothing-here.co.nz");
  ASSERT_TRUE(available.ok()) << available.error().display();
  EXPECT_EQ(available->State, "Available");
  EXPECT_TRUE(!available->Nameservers || available->Nameservers->empty());
}

// The query each operation sends, as the sandbox received it.
struct WireCase {
  // call runs one operation and discards its result. path and query are what the sandbox must see
  // first.
  std::string name;
  std::function<void(const Api&)> call;
  std::string path;
  std::string query;
  friend void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }
};

class ApiContractWire : public ApiContractRead, public ::testing::WithParamInterface<WireCase> {};

// Only the first request after the drain is compared. The query must match in full, down to its
// parameter order and the apikey at its end.
TEST_P(ApiContractWire, SendsTheDocumentedQuery) {
  const WireCase& c = GetParam();
  drainRequests(url());
  c.call(api);
  auto seen = drainRequests(url());
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].path, c.path);
  EXPECT_EQ(seen[0].query, c.query);
  EXPECT_EQ(seen[0].status, 200);
}

// The defaults show up here. ListServers sends asc by name. ListDomains sends ASC by domain_id,
// page 1 of 100. GetInfo without a client id sends an empty client_id. ListAll sends client 0. An
// IPv6 address has its colons encoded as %3A.
INSTANTIATE_TEST_SUITE_P(
    ApiContract, ApiContractWire,
    ::testing::Values(
        WireCase{"ListClientsByName",
                 [](const Api& a) { (void)client::New(a.admin()).ListClients({.Name = "acme"}); },
                 "/Admin/1.0/account/client/list_clients.json",
                 "filters%5Bname%5D=acme&filters%5Bclosed%5D=0&apikey=sandbox-key"},
        WireCase{"ListServersWithoutClientOrParent",
                 [](const Api& a) {
                   (void)server::Servers{a.admin()}.ListServers({.Page = 1, .PageSize = 250});
                 },
                 "/Admin/1.0/server/list_servers.json",
                 "filters%5Bsort_dir%5D=asc&filters%5Bsort_by%5D=name&filters%5Bpage_number%5D="
                 "1&filters%5Bpage_size%5D=250&apikey=sandbox-key"},
        WireCase{"DomainListDefaults",
                 [](const Api& a) { (void)domain::New(a.admin()).ListDomains({.ClientID = "7"}); },
                 "/Admin/1.0/domain/list_domains.json",
                 "filters%5Bclient_id%5D=7&filters%5Bsort_dir%5D=ASC&filters%5Bsort_by%5D="
                 "domain_id&filters%5Bpage_number%5D=1&filters%5Bpage_size%5D=100&apikey="
                 "sandbox-key"},
        WireCase{"CustomerGetInfoWithoutClientId",
                 [](const Api& a) { (void)info::API{a.customer()}.GetInfo(); },
                 "/1.1/api/get_info.json", "client_id=&apikey=sandbox-key"},
        WireCase{"CustomerListAllSendsClientZero",
                 [](const Api& a) { (void)cloud::Cloud{a.customer()}.ListAll(0, "x"); },
                 "/1.1/cloud/stack/list_all.json",
                 "client_id=0&filters%5Bserver_name%5D=x&apikey=sandbox-key"},
        WireCase{"SrsListDomains",
                 [](const Api& a) {
                   (void)srs::SRS{a.customer()}.ListDomains("100231", "domain", "asc");
                 },
                 "/1.1/srs/list_domains.json",
                 "client_id=100231&filters%5Bsort_by%5D=domain&filters%5Bsort_dir%5D=asc&apikey="
                 "sandbox-key"},
        WireCase{"IpInfo", [](const Api& a) { (void)ip::New(a.admin()).Info("2001:db8::1"); },
                 "/Admin/1.0/ip/info.json", "ip_addr=2001%3Adb8%3A%3A1&apikey=sandbox-key"}),
    [](const ::testing::TestParamInfo<WireCase>& info) { return info.param.name; });

// What a refusal (or an answer without status) turns into, per operation.
struct Outcome {
  // items counts the entries of the result, so a case that expects an empty answer can check there
  // are none.
  bool ok = false;
  Error error;
  size_t items = 0;  // entries of a list result; 1 for a record
};

// Overloads choose the count. The vector overload is more specialised than this generic one, and
// the two plain functions beat both for a server page and a GetInfo reply. A record counts 1, a
// page its servers, and GetInfo its modules, 0 when absent.
template <typename T>
size_t countOf(const T&) {
  return 1;
}
template <typename T>
size_t countOf(const std::vector<T>& list) {
  return list.size();
}
size_t countOf(const server::ServerPage& page) {
  return page.Servers.size();
}
size_t countOf(const info::GetInfoResponse& r) {
  return r.Modules ? r.Modules->size() : 0;
}

template <typename T>
Outcome outcomeOf(const Result<T>& r) {
  // A failure keeps its Error for comparison; success keeps only the count.
  if (!r.ok()) return {false, r.error(), 0};
  return {true, Error(), countOf(r.value())};
}

// An empty display means an ok result with no entries. Otherwise the error must show display, and
// plain is the expected value of the error's plain flag.
struct RefusalCase {
  std::string name;
  std::function<Outcome(const Api&)> call;
  std::string display;  // empty: an empty answer and no error
  bool plain = false;
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

void expectOutcome(const RefusalCase& c, const Outcome& got) {
  // Since a record always counts 1, an empty display passes only for a list, a page or a GetInfo
  // reply with no entries.
  if (c.display.empty()) {
    EXPECT_TRUE(got.ok) << got.error.display();
    EXPECT_EQ(got.items, 0u);
    return;
  }
  ASSERT_FALSE(got.ok);
  EXPECT_EQ(got.error.display(), c.display);
  EXPECT_EQ(got.error.plain, c.plain);
}

class ApiContractRefusals : public ApiContractRead,
                            public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ApiContractRefusals, TakeTheOperationsForm) {
  // Runs against the fixture's api, which holds the sandbox key.
  expectOutcome(GetParam(), GetParam().call(api));
}

// Unknown volume-group servers and GetInfo for an unknown client are ignored, giving ok and empty.
// An unknown network or VLAN gives the fixed "Not found.". The customer DNS refusals are plain
// and, unlike the others, expected without a final full stop.
INSTANTIATE_TEST_SUITE_P(
    ApiContract, ApiContractRefusals,
    ::testing::Values(
        RefusalCase{"GetServerNotFound",
                    [](const Api& a) {
                      return outcomeOf(server::Servers{a.admin()}.GetServer("nosuch.example.nz"));
                    },
                    "Server not found."},
        RefusalCase{
            "GetClientNotFound",
            [](const Api& a) { return outcomeOf(client::New(a.admin()).GetClient("999999")); },
            "Client not found."},
        RefusalCase{"FindTagsOfAnotherTable",
                    [](const Api& a) {
                      return outcomeOf(tag::Tags{a.admin()}.FindTags("100231", "bogus"));
                    },
                    "Invalid entity table name: bogus."},
        RefusalCase{"ListVolumeGroupsUnknownServerIgnored",
                    [](const Api& a) {
                      return outcomeOf(server::Servers{a.admin()}.ListVolumeGroups("nosuch"));
                    },
                    ""},
        RefusalCase{
            "IpGetInfoOutsideAllNetworks",
            [](const Api& a) { return outcomeOf(ip::New(a.admin()).GetInfo("2001:db8:ffff::1")); },
            "IP address not found in the database."},
        RefusalCase{"IpInfoInvalid",
                    [](const Api& a) { return outcomeOf(ip::New(a.admin()).Info("bogus")); },
                    "Invalid IP address: bogus."},
        RefusalCase{
            "AddNoteWithoutText",
            [](const Api& a) { return outcomeOf(ip::New(a.admin()).AddNote("203.0.113.10", " ")); },
            "A note text is required."},
        RefusalCase{"GetNetworkUnknownIsFixed",
                    [](const Api& a) {
                      return outcomeOf(ip::New(a.admin()).GetNetwork("2001:db8:ffff::", "48"));
                    },
                    "Not found."},
        RefusalCase{"GetVlanUnknownIsFixed",
                    [](const Api& a) { return outcomeOf(ip::New(a.admin()).GetVLAN("999")); },
                    "Not found."},
        RefusalCase{"ListRecordsOfAnotherClientsZoneIsPlain",
                    [](const Api& a) {
                      return outcomeOf(cdns::DNS{a.customer()}.ListRecords("100245", "acme.co.nz"));
                    },
                    "Domain not found", true},
        RefusalCase{
            "DnsListDomainsUnknownClientIsPlain",
            [](const Api& a) { return outcomeOf(cdns::DNS{a.customer()}.ListDomains("999999")); },
            "Access denied for client_id 999999", true},
        RefusalCase{
            "WhoisInvalidName",
            [](const Api& a) { return outcomeOf(srs::SRS{a.customer()}.Whois("", "bad..name")); },
            "Invalid domain name: bad..name."},
        RefusalCase{"GetInfoUnknownClientIgnored",
                    [](const Api& a) {
                      // a is const, so the other client id goes on a copy of its context.
                      api::Context c = a.context;
                      c.clientId = "999999";
                      return outcomeOf(info::API{*api::GetSession(c, "api")}.GetInfo());
                    },
                    ""}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// A key the API does not know: every operation answers in its own form.
class ApiContractWrongKey : public ApiContractRead,
                            public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ApiContractWrongKey, GivesTheRefusalInTheOperationsForm) {
  // A second Api on the same sandbox with a key the API does not know. Its state and sinks are
  // separate from the fixture's api.
  Api wrong(url(), "not-the-key");
  expectOutcome(GetParam(), GetParam().call(wrong));
}

// Most cases expect this with a full stop added; the customer DNS cases expect it plain, without
// one.
const std::string kAuth = "Authentication failed: invalid API key";

// The same bad key gives four kinds of outcome, depending on the operation. Some give the auth
// message with a full stop, and customer DNS records and domains give the plain message. Listings
// give an ok empty answer, and GetNetwork and GetVLAN give the fixed "Not found.".
INSTANTIATE_TEST_SUITE_P(
    ApiContract, ApiContractWrongKey,
    ::testing::Values(
        RefusalCase{
            "GetClient",
            [](const Api& a) { return outcomeOf(client::New(a.admin()).GetClient("100231")); },
            kAuth + "."},
        RefusalCase{"ListClients",
                    [](const Api& a) {
                      return outcomeOf(client::New(a.admin()).ListClients({.Name = "acme"}));
                    },
                    ""},
        RefusalCase{"GetServer",
                    [](const Api& a) {
                      return outcomeOf(server::Servers{a.admin()}.GetServer("web1.acme.co.nz"));
                    },
                    kAuth + "."},
        RefusalCase{"ListServers",
                    [](const Api& a) {
                      return outcomeOf(
                          server::Servers{a.admin()}.ListServers({.Page = 1, .PageSize = 10}));
                    },
                    ""},
        RefusalCase{"ListVolumeGroups",
                    [](const Api& a) {
                      return outcomeOf(
                          server::Servers{a.admin()}.ListVolumeGroups("hv01.akl.corvane.net"));
                    },
                    ""},
        RefusalCase{"FindTags",
                    [](const Api& a) {
                      return outcomeOf(tag::Tags{a.admin()}.FindTags("100231", "clients"));
                    },
                    kAuth + "."},
        RefusalCase{
            "AdminDnsListDomains",
            [](const Api& a) { return outcomeOf(zones::New(a.admin()).ListDomains("100231", "")); },
            ""},
        RefusalCase{"DomainListDomains",
                    [](const Api& a) {
                      return outcomeOf(domain::New(a.admin()).ListDomains({.ClientID = "100231"}));
                    },
                    ""},
        RefusalCase{
            "IpGetInfo",
            [](const Api& a) { return outcomeOf(ip::New(a.admin()).GetInfo("203.0.113.10")); },
            kAuth + "."},
        RefusalCase{"IpInfo",
                    [](const Api& a) { return outcomeOf(ip::New(a.admin()).Info("203.0.113.10")); },
                    kAuth + "."},
        RefusalCase{
            "IpAddNote",
            [](const Api& a) { return outcomeOf(ip::New(a.admin()).AddNote("203.0.113.10", "x")); },
            kAuth + "."},
        RefusalCase{"IpGetNetwork",
                    [](const Api& a) {
                      return outcomeOf(ip::New(a.admin()).GetNetwork("203.0.113.0", "24"));
                    },
                    "Not found."},
        RefusalCase{"IpGetVlan",
                    [](const Api& a) { return outcomeOf(ip::New(a.admin()).GetVLAN("100")); },
                    "Not found."},
        RefusalCase{"IpListVlans",
                    [](const Api& a) { return outcomeOf(ip::New(a.admin()).ListVLANs()); },
                    kAuth + "."},
        RefusalCase{"CustomerGetInfo",
                    [](const Api& a) { return outcomeOf(info::API{a.customer()}.GetInfo()); }, ""},
        RefusalCase{
            "CloudListAll",
            [](const Api& a) { return outcomeOf(cloud::Cloud{a.customer()}.ListAll(0, "")); },
            kAuth + "."},
        RefusalCase{
            "CustomerDnsListDomains",
            [](const Api& a) { return outcomeOf(cdns::DNS{a.customer()}.ListDomains("100231")); },
            kAuth, true},
        RefusalCase{"CustomerDnsListRecords",
                    [](const Api& a) {
                      return outcomeOf(cdns::DNS{a.customer()}.ListRecords("100231", "acme.co.nz"));
                    },
                    kAuth, true},
        RefusalCase{
            "CustomerDnsListTemplates",
            [](const Api& a) { return outcomeOf(cdns::DNS{a.customer()}.ListTemplates("100231")); },
            ""},
        RefusalCase{"SrsListDomains",
                    [](const Api& a) {
                      return outcomeOf(
                          srs::SRS{a.customer()}.ListDomains("100231", "domain", "asc"));
                    },
                    ""},
        RefusalCase{
            "SrsWhois",
            [](const Api& a) { return outcomeOf(srs::SRS{a.customer()}.Whois("", "acme.co.nz")); },
            kAuth + "."}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// State changes the API refuses or has nothing to do for: no job, no follower.
struct ChangeCase {
  // key is sent with the change, so a wrong key can be tried. log is the whole console log
  // expected afterwards.
  std::string name;
  std::string key;
  long long clientId;
  std::string server;
  std::string state;
  std::string log;  // the whole console log afterwards
  friend void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }
};

class ApiContractChangeRefused : public ApiContractRead,
                                 public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ApiContractChangeRefused, StartsNoFollower) {
  // A refused or no-op change must cost exactly one request to change_state, with no job polls
  // after it. It must write only to the log and leave no follower running.
  const ChangeCase& c = GetParam();
  Api a(url(), c.key);
  drainRequests(url());
  std::string password =
      a.changeState(server::Servers{a.admin()}, c.clientId, c.server, c.state, "Rebooting");
  EXPECT_EQ(password, "");
  EXPECT_EQ(a.state->followers().running(), 0);
  EXPECT_EQ(a.log.str(), c.log);
  EXPECT_EQ(a.out.str(), "");
  auto seen = drainRequests(url());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/1.1/server/change_state.json");
}

// Refusals open their line with the error prefix. The two acceptances without a job use the prefix
// that also opens startLine.
INSTANTIATE_TEST_SUITE_P(
    ApiContract, ApiContractChangeRefused,
    ::testing::Values(
        ChangeCase{"RebootOfAPoweredOffServer", Sandbox::kKey, 100245, "mail.kiwicoffee.co.nz",
                   "reboot", "\033[31m> \033[0mServer mail.kiwicoffee.co.nz is powered off\n"},
        ChangeCase{"LockedServer", Sandbox::kKey, 100245, "shop.kiwicoffee.co.nz", "reboot",
                   "\033[31m> \033[0mServer shop.kiwicoffee.co.nz is locked\n"},
        ChangeCase{"AnotherClientsServer", Sandbox::kKey, 100245, "web1.acme.co.nz", "reboot",
                   "\033[31m> \033[0mServer web1.acme.co.nz does not belong to client 100245\n"},
        ChangeCase{"Hypervisor", Sandbox::kKey, 432432, "hv01.akl.corvane.net", "reboot",
                   "\033[31m> \033[0mState changes are not supported for servers of type "
                   "Domain0\n"},
        ChangeCase{"UnknownServer", Sandbox::kKey, 0, "nosuch.example.nz", "reboot",
                   "\033[31m> \033[0mServer Not Found\n"},
        ChangeCase{"WrongKey", "not-the-key", 100231, "web1.acme.co.nz", "reboot",
                   "\033[31m> \033[0mAuthentication failed: invalid API key\n"},
        // Accepted without a job: the API's word for it.
        ChangeCase{"AlreadyOn", Sandbox::kKey, 100231, "web1.acme.co.nz", "power_on",
                   "\033[38;5;202m> \033[0mServer is already powered on\n"},
        ChangeCase{"NotInRescue", Sandbox::kKey, 100231, "web1.acme.co.nz", "rescue_off",
                   "\033[38;5;202m> \033[0mRescue mode is not enabled\n"}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------
// Changing: each test has a sandbox of its own.

TEST(ApiContractChange, AddNoteShowsUpInTheInformation) {
  // Each changing test starts its own sandbox, so its changes cannot leak into other tests.
  Sandbox sandbox;
  Api api(sandbox.url());
  auto group = ip::New(api.admin());
  // The note mixes the characters the form encoding treats specially with characters outside
  // ASCII.
  const std::string note = "Rack 4 & port 7 + spare = ok? 100% \"quoted\" – ā";
  auto added = group.AddNote("203.0.113.10", note);
  ASSERT_TRUE(added.ok()) << added.error().display();
  auto sent = drainRequests(sandbox.url(), "add_note");
  ASSERT_EQ(sent.size(), 1u);
  // Spaces become +. &, +, =, ?, %, and the quotes are percent-encoded. The en dash and ā are sent
  // as their UTF-8 bytes, %E2%80%93 and %C4%81.
  EXPECT_EQ(sent[0].query,
            "ip_addr=203.0.113.10&note=Rack+4+%26+port+7+%2B+spare+%3D+ok%3F+100%25+%22quoted%22+"
            "%E2%80%93+%C4%81&apikey=sandbox-key");
  ASSERT_TRUE(added->Notes.has_value());
  ASSERT_EQ(added->Notes->size(), 3u);
  EXPECT_EQ(added->Notes->back().Note, note);
  // CreatedBy names the key's own client, 432432, as GetInfo reports it.
  EXPECT_EQ(added->Notes->back().CreatedBy, "api:432432");
  // IpAddrBin is the address as hex bytes: 203, 0, 113 and 10 give cb, 00, 71 and 0a.
  EXPECT_EQ(added->Notes->back().IpAddrBin, "cb00710a");
  EXPECT_EQ(added->MyCvn.ReverseDns, "web1.acme.co.nz");

  // A fresh Info shows the new note after the two already stored.
  auto after = group.Info("203.0.113.10");
  ASSERT_TRUE(after.ok()) << after.error().display();
  ASSERT_TRUE(after->Notes.has_value());
  ASSERT_EQ(after->Notes->size(), 3u);
  EXPECT_EQ((*after->Notes)[0].Note, "Whitelisted at the payment gateway");
  EXPECT_EQ((*after->Notes)[2].Note, note);

  // An address without notes gets its first.
  auto fresh = group.AddNote("2001:db8:100:10::10", "IPv6 note");
  ASSERT_TRUE(fresh.ok()) << fresh.error().display();
  ASSERT_TRUE(fresh->Notes.has_value());
  ASSERT_EQ(fresh->Notes->size(), 1u);
  EXPECT_EQ(fresh->Notes->front().Note, "IPv6 note");
}

TEST(ApiContractChange, RebootIsFollowedFromPendingToCompleted) {
  Sandbox sandbox;
  Api api(sandbox.url());
  server::Servers group{api.admin()};
  // A reboot gives no password. The follower writes to the log from another thread, so it must
  // finish before the log is read.
  std::string password = api.changeState(group, 100231, "web1.acme.co.nz", "reboot", "Rebooting");
  EXPECT_EQ(password, "");
  ASSERT_TRUE(followersFinish(*api.state)) << api.log.str();

  auto seen = drainRequests(sandbox.url());
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].path, "/1.1/server/change_state.json");
  EXPECT_EQ(seen[0].query, "client_id=100231&name=web1.acme.co.nz&state=reboot&apikey=sandbox-key");
  // Every request after change_state is a job poll.
  std::vector<Seen> polls(seen.begin() + 1, seen.end());
  std::string job = polledJobId(polls);
  ASSERT_FALSE(job.empty());
  // One poll per step: Pending, Running, Completed.
  ASSERT_EQ(polls.size(), 3u);
  for (const auto& p : polls) {
    EXPECT_EQ(p.path, "/1.1/job/get.json");
    // Each poll carries an empty client_id and type=daemon, and all name the same job id.
    EXPECT_EQ(p.query, "client_id=&job_id=" + job + "&type=daemon&apikey=sandbox-key");
  }
  EXPECT_EQ(api.log.str(),
            startLine("Rebooting", "web1.acme.co.nz") +
                progressLine(job, kPending, "Waiting for job to start") +
                progressLine(job, kRunning, "Starting web1.acme.co.nz on hv01.akl.corvane.net") +
                completedLine(job));
  EXPECT_EQ(api.out.str(), "");

  // The server is On again once the reboot job has completed.
  auto after = group.GetServer("web1.acme.co.nz");
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(after->State, "On");
}

TEST(ApiContractChange, RescueModeGivesAPasswordAndRepeatsNoMessage) {
  Sandbox sandbox;
  Api api(sandbox.url());
  server::Servers group{api.admin()};
  std::string password =
      api.changeState(group, 100231, "db1.acme.co.nz", "rescue_on", "Enabling rescue mode for");
  ASSERT_TRUE(followersFinish(*api.state)) << api.log.str();
  // rescue_on gives a 12-character password drawn from letters and the digits 2 to 9. It is
  // written once, on out, not on the log.
  EXPECT_TRUE(std::regex_match(password, std::regex("[a-zA-Z2-9]{12}"))) << password;
  EXPECT_EQ(api.out.str(), "\033[38;5;202m> \033[0mThe temporary password for db1.acme.co.nz is: " +
                               password + "\n");
  auto polls = drainRequests(sandbox.url(), "job/get.json");
  std::string job = polledJobId(polls);
  ASSERT_FALSE(job.empty());
  EXPECT_EQ(polls.size(), 4u);
  // Pending and the first Running poll share their last message: one line for both.
  EXPECT_EQ(api.log.str(),
            startLine("Enabling rescue mode for", "db1.acme.co.nz") +
                progressLine(job, kPending, "Job " + job + " queued") +
                progressLine(job, kRunning, "Booting db1.acme.co.nz into rescue mode") +
                completedLine(job));
  auto inRescue = group.GetServer("db1.acme.co.nz");
  ASSERT_TRUE(inRescue.ok());
  EXPECT_EQ(inRescue->Rescue, "1");

  // The sinks are cleared so that the second change is checked alone. rescue_off gives no password
  // and writes nothing to out.
  api.log.clear();
  api.out.clear();
  EXPECT_EQ(
      api.changeState(group, 100231, "db1.acme.co.nz", "rescue_off", "Disabling rescue mode for"),
      "");
  ASSERT_TRUE(followersFinish(*api.state)) << api.log.str();
  EXPECT_EQ(api.log.str().rfind(startLine("Disabling rescue mode for", "db1.acme.co.nz"), 0), 0u)
      << api.log.str();
  EXPECT_NE(api.log.str().find("Booting db1.acme.co.nz from its own disk"), std::string::npos);
  EXPECT_EQ(api.out.str(), "");
  // Rescue reads "0" once the disable job has completed.
  auto back = group.GetServer("db1.acme.co.nz");
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->Rescue, "0");
}

TEST(ApiContractChange, MonitorJobFollowsAShutdownToItsClosingMessage) {
  Sandbox sandbox;
  Api api(sandbox.url());
  // The job is started by hand so that this thread can follow it.
  auto body =
      api.customer().Query("server/change_state.json",
                           server::ChangeStateRequest{100232, "staging.acme.co.nz", "power_off"});
  ASSERT_TRUE(body.ok()) << body.error().display();
  api::GenericResponse envelope;
  ASSERT_TRUE(api::decode(*body, envelope).ok());
  ASSERT_TRUE(envelope.Status) << envelope.Message;
  server::ChangeStateResponse accepted;
  ASSERT_TRUE(api::decode(envelope.Return, accepted).ok());
  ASSERT_FALSE(accepted.JobID.empty());
  EXPECT_EQ(accepted.Password, "");

  util::InterruptFlag giveUp;
  // The follow gets a copy of the context with giveUp as its interrupt, so the watchdog can end a
  // follow that hangs.
  api::Context context = api.context;
  context.interrupt = &giveUp;
  {
    // The watchdog is scoped to the follow. Leaving the block joins its thread, so giveUp is
    // settled before it is read.
    Watchdog watchdog(giveUp, std::chrono::seconds(10));
    models::followJobOnLog(context, accepted.JobID, "Shutdown finished",
                           output::Streams{.out = &api.out, .log = &api.log});
  }
  // A raised flag means the follow did not end within 10 s.
  ASSERT_FALSE(giveUp.raised()) << api.log.str();
  const std::string& job = accepted.JobID;
  // "Stopping" is no state the colouring knows: it shows empty.
  EXPECT_EQ(api.log.str(),
            progressLine(job, kPending, "Waiting for job to start") +
                progressLine(job, "", "Sending ACPI shutdown to staging.acme.co.nz") +
                progressLine(job, "", "Waiting for staging.acme.co.nz to halt") +
                completedLine(job) + "Shutdown finished\n");

  server::Servers group{api.admin()};
  // Both the single record and the listing show the server Off.
  auto off = group.GetServer("staging.acme.co.nz");
  ASSERT_TRUE(off.ok());
  EXPECT_EQ(off->State, "Off");
  auto listed = group.ListServers({.ClientID = "100232", .Page = 1, .PageSize = 10});
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->Servers.size(), 1u);
  EXPECT_EQ(listed->Servers[0].State, "Off");

  // Now powered off: a reboot is refused, another shutdown has nothing to do.
  api.log.clear();
  EXPECT_EQ(api.changeState(group, 100232, "staging.acme.co.nz", "reboot", "Rebooting"), "");
  EXPECT_EQ(api.log.str(), "\033[31m> \033[0mServer staging.acme.co.nz is powered off\n");
  api.log.clear();
  EXPECT_EQ(api.changeState(group, 100232, "staging.acme.co.nz", "power_off", "Shutting down"), "");
  EXPECT_EQ(api.log.str(), "\033[38;5;202m> \033[0mServer is already powered off\n");
  // Neither the refusal nor the no-op started a follower.
  EXPECT_EQ(api.state->followers().running(), 0);
}

// ---------------------------------------------------------------------------------------
// Faults: each test starts the sandbox with its own options.

TEST(ApiContractFaults, FourRateLimitedRepliesGiveUp) {
  // With four 429 replies in a row, the client tries four times and then gives up with the
  // rate-limit message. Being rate limited does not mark the environment offline.
  Sandbox sandbox({"--rate-limit", "4"});
  Api api(sandbox.url());
  server::Servers group{api.admin()};
  auto r = group.GetServer("web1.acme.co.nz");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "API rate limit exceeded");
  auto seen = drainRequests(sandbox.url());
  ASSERT_EQ(seen.size(), 4u);
  for (const auto& s : seen) EXPECT_EQ(s.status, 429);
  EXPECT_TRUE(api.state->snapshot("sandbox").online);
  // The limit is spent: the next request is answered.
  auto next = group.GetServer("web1.acme.co.nz");
  ASSERT_TRUE(next.ok()) << next.error().display();
  EXPECT_EQ(next->Parent, "hv01.akl.corvane.net");
}

TEST(ApiContractFaults, TwoRateLimitedRepliesAreRetried) {
  // Two 429 replies then a 200 give three identical requests and a result, with the 20 ms pause
  // set in Api between tries.
  Sandbox sandbox({"--rate-limit", "2"});
  Api api(sandbox.url());
  auto r = client::New(api.admin()).ListClients({.Name = "kiwi"});
  ASSERT_TRUE(r.ok()) << r.error().display();
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].ClientID, "100245");
  auto seen = drainRequests(sandbox.url());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].status, 429);
  EXPECT_EQ(seen[1].status, 429);
  EXPECT_EQ(seen[2].status, 200);
  for (const auto& s : seen) EXPECT_EQ(s.query, seen[0].query);
}

TEST(ApiContractFaults, TimeOutStartsTheOfflineBackOff) {
  // get_server never answers; with a 300 ms timeout, the request fails with a plain error that
  // names the timeout and does not contain the key. The only log line is the Timeout notice, and
  // the environment is now offline.
  Sandbox sandbox({"--hang-path", "server/get_server.json"});
  Api api(sandbox.url());
  api.context.timeout = std::chrono::milliseconds(300);
  server::Servers group{api.admin()};
  auto r = group.GetServer("web1.acme.co.nz");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().plain);
  EXPECT_NE(r.error().text().find("Client.Timeout exceeded"), std::string::npos)
      << r.error().text();
  EXPECT_EQ(r.error().text().find(Sandbox::kKey), std::string::npos) << r.error().text();
  EXPECT_EQ(api.log.str(), "Timeout\n");
  EXPECT_FALSE(api.state->snapshot("sandbox").online);

  // Any operation now fails at once, without a request.
  drainRequests(sandbox.url());
  auto next = ip::New(api.admin()).ListVLANs();
  ASSERT_FALSE(next.ok());
  EXPECT_TRUE(next.error().plain);
  // The wait left is shown as 1m5 plus one digit, with an optional fraction, in seconds: between
  // 1m50s and 2m when checked.
  EXPECT_TRUE(std::regex_match(next.error().display(),
                               std::regex(R"(API is offline: will retry in: 1m5\d(\.\d+)?s)")))
      << next.error().display();
  auto customer = info::API{api.customer()}.GetInfo();
  ASSERT_FALSE(customer.ok());
  EXPECT_EQ(customer.error().display().rfind("API is offline: will retry in: ", 0), 0u);
  // Neither the admin call nor the customer call reached the sandbox.
  EXPECT_TRUE(drainRequests(sandbox.url()).empty());
}

TEST(ApiContractFaults, InterruptAbortsAHeldRequest) {
  Sandbox sandbox({"--hang-path", "ip/get_vlan.json"});
  Api api(sandbox.url());
  util::InterruptFlag ctrlC;
  api.context.interrupt = &ctrlC;
  auto group = ip::New(api.admin());
  {
    // The held get_vlan request ends with "interrupted" once the watchdog raises ctrlC after 200
    // ms. The block joins the watchdog before the checks that follow.
    Watchdog pressLater(ctrlC, std::chrono::milliseconds(200));
    auto r = group.GetVLAN("100");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), "interrupted");
  }
  EXPECT_TRUE(ctrlC.raised());
  // An interrupted request is no sign of the API being away.
  EXPECT_TRUE(api.state->snapshot("sandbox").online);
  EXPECT_EQ(api.log.str(), "");
  // The flag stays raised until cleared here; after that, the next request succeeds against the
  // same sandbox.
  ctrlC.clear();
  auto vlans = group.ListVLANs();
  ASSERT_TRUE(vlans.ok()) << vlans.error().display();
  EXPECT_EQ(vlans->size(), 5u);
}

TEST(ApiContractFaults, MalformedRepliesTakeTheOperationsForm) {
  Sandbox sandbox({"--malformed-path", "server/get_server.json", "--malformed-path",
                   "account/client/get.json", "--malformed-path", "server/list_servers.json",
                   "--malformed-path", "ip/get_vlan.json", "--malformed-path", "ip/info.json"});
  Api api(sandbox.url());
  // Each malformed reply fails in its operation's own form. GetServer gives a plain decode error,
  // not ErrServerNotFound, and Info gives the same decode text.
  auto srv = server::Servers{api.admin()}.GetServer("web1.acme.co.nz");
  ASSERT_FALSE(srv.ok());
  EXPECT_NE(srv.error(), server::ErrServerNotFound);
  EXPECT_TRUE(srv.error().plain);
  EXPECT_EQ(srv.error().display(), "unexpected end of JSON input");
  auto info = ip::New(api.admin()).Info("203.0.113.10");
  ASSERT_FALSE(info.ok());
  EXPECT_EQ(info.error().display(), "unexpected end of JSON input");
  // Treated as a refusal without a message, which then says why the reply did not decode.
  auto cl = client::New(api.admin()).GetClient("100231");
  ASSERT_FALSE(cl.ok());
  EXPECT_EQ(cl.error().display(), "unexpected end of JSON input");
  auto vlan = ip::New(api.admin()).GetVLAN("100");
  ASSERT_FALSE(vlan.ok());
  // GetVLAN reports its fixed "Not found." rather than the decode error.
  EXPECT_EQ(vlan.error().display(), "Not found.");
  // Status not examined: an empty page.
  auto page = server::Servers{api.admin()}.ListServers({.Page = 1, .PageSize = 10});
  ASSERT_TRUE(page.ok()) << page.error().display();
  EXPECT_TRUE(page->Servers.empty());
  // None of these faults marks the environment offline.
  EXPECT_TRUE(api.state->snapshot("sandbox").online);
}

TEST(ApiContractFaults, FailedPagesOfTheServerList) {
  // The two fail-page options make page 2 fail outright, while page 3 comes back as a refusal.
  Sandbox sandbox({"--fail-page", "2", "--fail-page", "3=500"});
  Api api(sandbox.url());
  server::Servers group{api.admin()};
  auto first = group.ListServers({.Page = 1, .PageSize = 10});
  ASSERT_TRUE(first.ok()) << first.error().display();
  EXPECT_EQ(first->Servers.size(), 10u);
  EXPECT_EQ(first->TotalPages, 4);
  // The body breaks off: a failure, but the API did answer.
  auto broken = group.ListServers({.Page = 2, .PageSize = 10});
  ASSERT_FALSE(broken.ok());
  EXPECT_TRUE(broken.error().plain);
  EXPECT_TRUE(api.state->snapshot("sandbox").online);
  EXPECT_EQ(api.log.str(), "");
  // A refused page is not examined: empty, no page count; the refusal is kept for priming.
  auto refused = group.ListServers({.Page = 3, .PageSize = 10});
  ASSERT_TRUE(refused.ok()) << refused.error().display();
  EXPECT_TRUE(refused->Servers.empty());
  EXPECT_EQ(refused->TotalPages, 0);
  EXPECT_FALSE(refused->Status);
  EXPECT_EQ(refused->Message, "Internal Server Error");
  EXPECT_FALSE(refused->Garbled.has_value());
  // The first page's envelope is kept too: its status is true, and it counts 40 items in all.
  EXPECT_TRUE(first->Status);
  EXPECT_EQ(first->TotalItems, 40);
}

TEST(ApiContractFaults, GeneratedServerListPagesCompletely) {
  // 1234 generated servers at 250 a page need five pages, since four hold only 1000. Names run
  // from vps-000001 to vps-001234, all distinct, and one of them can be fetched by name.
  Sandbox sandbox({"--servers", "1234"});
  Api api(sandbox.url());
  server::Servers group{api.admin()};
  long long pages = 0;
  auto all = allPages(group, {.PageSize = 250}, &pages);
  EXPECT_EQ(pages, 5);
  ASSERT_EQ(all.size(), 1234u);
  EXPECT_EQ(all.front().Name, "vps-000001");
  EXPECT_EQ(all.front().PrimaryIP, "198.18.0.1");
  EXPECT_EQ(all.back().Name, "vps-001234");
  std::set<std::string> unique;
  for (const auto& s : all) unique.insert(s.Name);
  EXPECT_EQ(unique.size(), 1234u);
  auto one = group.GetServer("vps-000500");
  ASSERT_TRUE(one.ok()) << one.error().display();
  EXPECT_EQ(one->Name, "vps-000500");
}

}  // namespace
}  // namespace cvn::e2e
