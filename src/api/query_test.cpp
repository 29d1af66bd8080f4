/*
 * Checks OrderedQueryString's ordering, omitempty and escaping rules on small test records. Then,
 * for each listed operation, it compares the first request the fixture server saw, path and query,
 * with an expected target, under a per-case context.clientId.
 */
#include "api/query.h"

#include <gtest/gtest.h>

#include <functional>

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
#include "api/job.h"
#include "api/test_server.h"

namespace cvn::api {
namespace {

using testing::ApiFixture;

// Nested under Nested's "filters" tag, so its fields encode as "filters[client_id]" and
// "filters[name]".
struct Filters {
  std::string ClientID;
  std::string Name;
  static const RecordInfo& fields();
};

// Covers each kind addRecord sends plus two it skips: Flag is a bool and Skipped a list, so
// neither ever reaches the query.
struct Nested {
  long long Page = 0;
  std::optional<long long> Size;
  std::optional<std::string> Parent;
  Filters Filter;
  bool Flag = true;
  List<std::string> Skipped;
  static const RecordInfo& fields();
};

const RecordInfo& Filters::fields() {
  // Name's tag has omitempty, so an empty Name is left out, while ClientID is sent even when
  // empty.
  static const RecordInfo info("Filters",
                               {
                                   field<&Filters::ClientID>("ClientID").param("client_id"),
                                   field<&Filters::Name>("Name").param("name,omitempty"),
                               });
  return info;
}

const RecordInfo& Nested::fields() {
  // "page,omitempty" is on an Int: Add receives "0", which is not empty text, so page=0 is still
  // sent; "size" and "parent" are optionals and appear only when set.
  static const RecordInfo info("Nested", {
                                             field<&Nested::Page>("Page").param("page,omitempty"),
                                             field<&Nested::Size>("Size").param("size"),
                                             field<&Nested::Parent>("Parent").param("parent"),
                                             field<&Nested::Filter>("Filter").param("filters"),
                                             field<&Nested::Flag>("Flag").param("flag"),
                                             field<&Nested::Skipped>("Skipped").param("skipped"),
                                         });
  return info;
}

// Expected: b keeps its first place with the last value 2, the space becomes '+', c is dropped as
// empty under omitempty, d loses its suffix, and e is sent empty.
TEST(OrderedQueryString, AddKeepsFirstPlaceAndLastValue) {
  OrderedQueryString q;
  q.Add("b", "1");
  q.Add("a", "x y");
  q.Add("b", "2");
  q.Add("c,omitempty", "");
  q.Add("d,omitempty", "v");
  q.Add("e", "");
  EXPECT_EQ(q.Encode(), "b=2&a=x+y&d=v&e=");
}

TEST(OrderedQueryString, EscapingOfAFormQuery) {
  EXPECT_EQ(queryEscape("AZaz09-_.~"), "AZaz09-_.~");
  // Brackets from nested names are escaped, so the server receives "%5B" and "%5D".
  EXPECT_EQ(queryEscape("filters[name]"), "filters%5Bname%5D");
  EXPECT_EQ(queryEscape("a b&c=d/e+f"), "a+b%26c%3Dd%2Fe%2Bf");
  // Bytes 0x80 and above are escaped one by one; no UTF-8 decoding takes place.
  EXPECT_EQ(queryEscape("\xC2\xA0"), "%C2%A0");
}

TEST(OrderedQueryString, AddStructRules) {
  OrderedQueryString q;
  Nested n;
  n.Filter.ClientID = "7";
  // With no prefix the names are bare tags; Size and Parent are absent and Name is empty under
  // omitempty, leaving page and filters[client_id].
  q.AddStruct(n, "");
  // 0 is sent even under omitempty; absent optionals, booleans and lists are not sent.
  EXPECT_EQ(q.Encode(), "page=0&filters%5Bclient_id%5D=7");
  OrderedQueryString p;
  n.Size = 25;
  // A present but empty Parent still goes out as "x[parent]=" because its tag has no omitempty.
  n.Parent = "";
  n.Filter.Name = "acme";
  // Prefix "x" nests every name once more: the nested record's prefix becomes "x[filters]" and its
  // field "x[filters][client_id]".
  p.AddStruct(n, "x");
  EXPECT_EQ(p.Encode(),
            "x%5Bpage%5D=0&x%5Bsize%5D=25&x%5Bparent%5D=&x%5Bfilters%5D%5Bclient_id%5D=7&"
            "x%5Bfilters%5D%5Bname%5D=acme");
}

// Every operation's request: the path it goes to and its query, parameter for parameter.
TEST(RequestTable, PathsAndQueryStrings) {
  // A case sets context.clientId, makes one call whose result is discarded, and names the first
  // request it expects.
  struct Case {
    const char* name;
    const char* assumedClient;  // context.clientId; null reads as empty
    std::function<void(const ApiFixture&)> call;
    const char* target;
  };
  // apikey always comes last, and filters carry values the caller did not set, e.g.
  // filters[closed]=0 on list_clients, or sort ASC by domain_id, page 1, size 100 on list_domains.
  // On /1.1 paths client_id comes first. It takes the assumed client when the call's own id is
  // empty, is sent empty when none is assumed, and loses to an explicit id, even integer 0. A
  // request naming a client by `client` gets none.
  const Case cases[] = {
      {"client list by name", "99",
       [](const ApiFixture& f) {
         (void)admin::client::New(f.admin()).ListClients({.Name = "acme"});
       },
       "/Admin/1.0/account/client/list_clients.json?"
       "filters%5Bname%5D=acme&filters%5Bclosed%5D=0&apikey=KEY"},
      {"sub-accounts", nullptr,
       [](const ApiFixture& f) {
         (void)admin::client::New(f.admin()).ListClients(
             {.ParentID = "5", .SortDir = "asc", .SortBy = "name"});
       },
       "/Admin/1.0/account/client/list_clients.json?filters%5Bparent_id%5D=5&"
       "filters%5Bclosed%5D=0&filters%5Bsort_dir%5D=asc&filters%5Bsort_by%5D=name&apikey=KEY"},
      {"server list for priming", nullptr,
       [](const ApiFixture& f) {
         (void)admin::server::Servers{f.admin()}.ListServers({.Page = 1, .PageSize = 250});
       },
       "/Admin/1.0/server/list_servers.json?filters%5Bsort_dir%5D=asc&filters%5Bsort_by%5D=name&"
       "filters%5Bpage_number%5D=1&filters%5Bpage_size%5D=250&apikey=KEY"},
      {"server list of a client", nullptr,
       [](const ApiFixture& f) {
         (void)admin::server::Servers{f.admin()}.ListServers(
             {.ClientID = "42", .Page = 2, .PageSize = 500});
       },
       "/Admin/1.0/server/list_servers.json?filters%5Bclient_id%5D=42&filters%5Bsort_dir%5D=asc&"
       "filters%5Bsort_by%5D=name&filters%5Bpage_number%5D=2&filters%5Bpage_size%5D=500&"
       "apikey=KEY"},
      {"server list of a parent", nullptr,
       [](const ApiFixture& f) {
         (void)admin::server::Servers{f.admin()}.ListServers(
             {.SortDir = "desc", .SortBy = "id", .Page = 1, .PageSize = 10, .Parent = "hv1"});
       },
       "/Admin/1.0/server/list_servers.json?filters%5Bsort_dir%5D=desc&filters%5Bsort_by%5D=id&"
       "filters%5Bpage_number%5D=1&filters%5Bpage_size%5D=10&filters%5Bparent%5D=hv1&"
       "apikey=KEY"},
      {"server", "99",
       [](const ApiFixture& f) { (void)admin::server::Servers{f.admin()}.GetServer("web 1"); },
       "/Admin/1.0/server/get_server.json?server=web+1&apikey=KEY"},
      {"volume groups", nullptr,
       [](const ApiFixture& f) {
         (void)admin::server::Servers{f.admin()}.ListVolumeGroups("web1");
       },
       "/Admin/1.0/server/list_volume_groups.json?server_name=web1&apikey=KEY"},
      {"client", "99",
       [](const ApiFixture& f) { (void)admin::client::New(f.admin()).GetClient("42"); },
       "/Admin/1.0/account/client/get.json?client_id=42&apikey=KEY"},
      {"tags", nullptr,
       [](const ApiFixture& f) { (void)admin::tag::Tags{f.admin()}.FindTags("42", "clients"); },
       "/Admin/1.0/tag/find_tags.json?entity_id=42&entity_table_name=clients&apikey=KEY"},
      {"zones by name", nullptr,
       [](const ApiFixture& f) { (void)admin::dns::New(f.admin()).ListDomains("", "example.com"); },
       "/Admin/1.0/dns/list_zones.json?filters%5Bname%5D=example.com&apikey=KEY"},
      {"registered domains of a client", nullptr,
       [](const ApiFixture& f) {
         (void)admin::domain::New(f.admin()).ListDomains({.ClientID = "42"});
       },
       "/Admin/1.0/domain/list_domains.json?filters%5Bclient_id%5D=42&filters%5Bsort_dir%5D=ASC&"
       "filters%5Bsort_by%5D=domain_id&filters%5Bpage_number%5D=1&filters%5Bpage_size%5D=100&"
       "apikey=KEY"},
      {"address", nullptr,
       [](const ApiFixture& f) { (void)admin::ip::New(f.admin()).GetInfo("192.0.2.7"); },
       "/Admin/1.0/ip/get_info.json?ip_addr=192.0.2.7&apikey=KEY"},
      {"address information", nullptr,
       [](const ApiFixture& f) { (void)admin::ip::New(f.admin()).Info("192.0.2.7"); },
       "/Admin/1.0/ip/info.json?ip_addr=192.0.2.7&apikey=KEY"},
      {"staff note", nullptr,
       [](const ApiFixture& f) {
         (void)admin::ip::New(f.admin()).AddNote("192.0.2.7", "rack 4 & 5");
       },
       "/Admin/1.0/ip/add_note.json?ip_addr=192.0.2.7&note=rack+4+%26+5&apikey=KEY"},
      {"network", nullptr,
       [](const ApiFixture& f) { (void)admin::ip::New(f.admin()).GetNetwork("192.0.2.0", "24"); },
       "/Admin/1.0/ip/get_network.json?network_addr=192.0.2.0&prefix=24&apikey=KEY"},
      {"vlan", nullptr, [](const ApiFixture& f) { (void)admin::ip::New(f.admin()).GetVLAN("12"); },
       "/Admin/1.0/ip/get_vlan.json?vlan_id=12&apikey=KEY"},
      {"vlans", "99", [](const ApiFixture& f) { (void)admin::ip::New(f.admin()).ListVLANs(); },
       "/Admin/1.0/ip/list_vlans.json?apikey=KEY"},
      {"stacks on the admin session", "99",
       [](const ApiFixture& f) { (void)customer::cloud::Cloud{f.admin()}.ListAll(0, "web1"); },
       "/Admin/1.0/cloud/stack/list_all.json?client_id=0&filters%5Bserver_name%5D=web1&"
       "apikey=KEY"},
      {"modules, no client assumed", nullptr,
       [](const ApiFixture& f) { (void)customer::info::API{f.customer()}.GetInfo(); },
       "/1.1/api/get_info.json?client_id=&apikey=KEY"},
      {"modules, client assumed", "99",
       [](const ApiFixture& f) { (void)customer::info::API{f.customer()}.GetInfo(); },
       "/1.1/api/get_info.json?client_id=99&apikey=KEY"},
      {"stacks, integer client 0 wins", "99",
       [](const ApiFixture& f) { (void)customer::cloud::Cloud{f.customer()}.ListAll(0, "web1"); },
       "/1.1/cloud/stack/list_all.json?client_id=0&filters%5Bserver_name%5D=web1&apikey=KEY"},
      {"client zones, empty id keeps its place", "99",
       [](const ApiFixture& f) { (void)customer::dns::DNS{f.customer()}.ListDomains(""); },
       "/1.1/dns/list_domains.json?client_id=99&apikey=KEY"},
      {"zone records, client assumed", "99",
       [](const ApiFixture& f) {
         (void)customer::dns::DNS{f.customer()}.ListRecords("", "example.com");
       },
       "/1.1/dns/list_records.json?client_id=99&domain=example.com&apikey=KEY"},
      {"zone records, own client", "99",
       [](const ApiFixture& f) {
         (void)customer::dns::DNS{f.customer()}.ListRecords("7", "example.com");
       },
       "/1.1/dns/list_records.json?client_id=7&domain=example.com&apikey=KEY"},
      {"templates", nullptr,
       [](const ApiFixture& f) { (void)customer::dns::DNS{f.customer()}.ListTemplates("7"); },
       "/1.1/dns/domain_templates/list_templates.json?client_id=7&apikey=KEY"},
      {"registry domains", nullptr,
       [](const ApiFixture& f) {
         (void)customer::srs::SRS{f.customer()}.ListDomains("7", "domain", "asc");
       },
       "/1.1/srs/list_domains.json?client_id=7&filters%5Bsort_by%5D=domain&"
       "filters%5Bsort_dir%5D=asc&apikey=KEY"},
      {"whois, no client", nullptr,
       [](const ApiFixture& f) { (void)customer::srs::SRS{f.customer()}.Whois("", "example.nz"); },
       "/1.1/srs/whois.json?client_id=&domain=example.nz&apikey=KEY"},
      {"a named client gets no client_id", "99",
       [](const ApiFixture& f) {
         (void)f.customer().Query("account/contact/list_client_contacts.json",
                                  admin::client::ListClientsContactsRequest{"acme"});
       },
       "/1.1/account/contact/list_client_contacts.json?client=acme&apikey=KEY"},
      {"state change", "99",
       [](const ApiFixture& f) {
         (void)admin::server::Servers{f.admin()}.changeState(42, "web1", "reboot");
       },
       "/1.1/server/change_state.json?client_id=42&name=web1&state=reboot&apikey=KEY"},
      {"job poll", "99",
       [](const ApiFixture& f) { (void)f.customer().Query("job/get.json", GetRequest{"J1"}); },
       "/1.1/job/get.json?client_id=99&job_id=J1&type=daemon&apikey=KEY"},
  };
  // One fixture serves all cases, so per-case state is reset in the loop: the request log and the
  // assumed client.
  ApiFixture f;
  for (const auto& c : cases) {
    f.server.clearRequests();
    // Set before the call, so the query the call builds sees this case's client.
    f.context.clientId = c.assumedClient ? c.assumedClient : "";
    c.call(f);
    auto requests = f.server.requests();
    // Only the first request is compared, so a call that goes on to make further requests still
    // matches on its first.
    ASSERT_GE(requests.size(), 1u) << c.name;
    EXPECT_EQ(requests[0], c.target) << c.name;
  }
}

}  // namespace
}  // namespace cvn::api
