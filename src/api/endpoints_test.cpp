// The unwrapping rules of the endpoint wrappers, one small reply each.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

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
#include "api/test_server.h"

namespace cvn::api {
namespace {

using testing::ApiFixture;

// An HTML body on which any JSON decoder fails at the first character; served with 502 or 503 to
// exercise replies that are no envelope.
const std::string kHtml = "<html>busy</html>";

// One refusal body served to three operations shows the two message rules side by side:
// refusalPlain keeps the text, refusalError shapes it.
TEST(Unwrap, RefusalAsErrorCapitalisesAndRefusalAsPlainDoesNot) {
  ApiFixture f;
  const std::string refusal = R"({"status":false,"msg":"zone not found"})";
  f.server.reply("/1.1/dns/list_records.json", refusal);
  f.server.reply("/1.1/srs/whois.json", refusal);
  f.server.reply("/Admin/1.0/tag/find_tags.json", refusal);
  auto records = customer::dns::DNS{f.customer()}.ListRecords("7", "example.com");
  ASSERT_FALSE(records.ok());
  // ListRecords uses refusalPlain, so the message is shown exactly as the API sent it.
  EXPECT_EQ(records.error().display(), "zone not found");
  auto whois = customer::srs::SRS{f.customer()}.Whois("7", "example.com");
  ASSERT_FALSE(whois.ok());
  // Whois uses refusalError: the first letter is capitalised and a full stop is appended.
  EXPECT_EQ(whois.error().display(), "Zone not found.");
  auto tags = admin::tag::Tags{f.admin()}.FindTags("7", "clients");
  ASSERT_FALSE(tags.ok());
  EXPECT_EQ(tags.error().display(), "Zone not found.");
}

// Every operation's refusal rule, through the form the operator sees (Error::display): a
// refusal as Error is capitalised with a full stop (two when the message has one), a plain
// one stays as sent, a fixed one ignores the message, and a status the operation does not
// examine is no failure. A reply that is no envelope reads as a refusal without message, and
// the error then is why it did not decode, as the decoder words it (a strict envelope gives
// that error anyway); a fixed refusal keeps its words.
TEST(Unwrap, EveryOperationsRefusalRule) {
  using Outcome = std::optional<std::string>;  // nothing: no failure; else what is shown
  // Collapses any result type to one comparable value: nullopt on success, otherwise the error as
  // the operator sees it.
  auto shown = [](const auto& result) -> Outcome {
    if (result) return std::nullopt;
    return result.error().display();
  };
  struct Row {
    const char* name;
    const char* path;
    std::function<Outcome(const ApiFixture&)> call;
    Outcome refused;      // the API said "client 31337 is closed."
    Outcome undecodable;  // the API answered an HTML page
  };
  // It ends with a full stop on purpose, to show that refusalError appends a second one.
  const std::string said = "client 31337 is closed.";
  // said after refusalError: a capital letter plus an appended full stop, giving two.
  const std::string shaped = "Client 31337 is closed..";
  // The decoder's wording for a body starting with '<', which every undecodable row without a
  // fixed refusal shows.
  const std::string html = "invalid character '<' looking for beginning of value";
  const auto reported = Refusals::Reported;
  const Row rows[] = {
      {"GetClient", "/Admin/1.0/account/client/get.json",
       [&](const ApiFixture& f) { return shown(admin::client::New(f.admin()).GetClient("31337")); },
       shaped, html},
      {"ListClients", "/Admin/1.0/account/client/list_clients.json",
       [&](const ApiFixture& f) { return shown(admin::client::New(f.admin()).ListClients({})); },
       std::nullopt, std::nullopt},
      {"ListClients reported", "/Admin/1.0/account/client/list_clients.json",
       [&](const ApiFixture& f) {
         // Reported switches listRule to a strict envelope and plain refusals, so the same replies
         // that the default row passes now fail.
         return shown(admin::client::New(f.admin()).ListClients({}, reported));
       },
       said, html},
      {"GetServer", "/Admin/1.0/server/get_server.json",
       [&](const ApiFixture& f) { return shown(admin::server::Servers{f.admin()}.GetServer("w")); },
       shaped, html},
      {"ListServers", "/Admin/1.0/server/list_servers.json",
       [&](const ApiFixture& f) {
         // ListServers examines no status here: a refusal or an HTML page gives a successful
         // result.
         return shown(admin::server::Servers{f.admin()}.ListServers({}));
       },
       std::nullopt, std::nullopt},
      {"ListVolumeGroups", "/Admin/1.0/server/list_volume_groups.json",
       [&](const ApiFixture& f) {
         // Volume groups likewise pass both replies as success.
         return shown(admin::server::Servers{f.admin()}.ListVolumeGroups("w"));
       },
       std::nullopt, std::nullopt},
      {"FindTags", "/Admin/1.0/tag/find_tags.json",
       [&](const ApiFixture& f) { return shown(admin::tag::Tags{f.admin()}.FindTags("7", "c")); },
       shaped, html},
      {"admin dns ListDomains", "/Admin/1.0/dns/list_zones.json",
       [&](const ApiFixture& f) { return shown(admin::dns::New(f.admin()).ListDomains("", "z")); },
       std::nullopt, std::nullopt},
      {"admin dns ListDomains reported", "/Admin/1.0/dns/list_zones.json",
       [&](const ApiFixture& f) {
         return shown(admin::dns::New(f.admin()).ListDomains("", "z", reported));
       },
       said, html},
      {"domain ListDomains", "/Admin/1.0/domain/list_domains.json",
       [&](const ApiFixture& f) { return shown(admin::domain::New(f.admin()).ListDomains({})); },
       std::nullopt, std::nullopt},
      {"domain ListDomains reported", "/Admin/1.0/domain/list_domains.json",
       [&](const ApiFixture& f) {
         return shown(admin::domain::New(f.admin()).ListDomains({}, reported));
       },
       said, html},
      {"ip GetInfo", "/Admin/1.0/ip/get_info.json",
       [&](const ApiFixture& f) { return shown(admin::ip::New(f.admin()).GetInfo("192.0.2.7")); },
       shaped, html},
      {"ip Info", "/Admin/1.0/ip/info.json",
       [&](const ApiFixture& f) { return shown(admin::ip::New(f.admin()).Info("192.0.2.7")); },
       shaped, html},
      {"ip AddNote", "/Admin/1.0/ip/add_note.json",
       [&](const ApiFixture& f) {
         return shown(admin::ip::New(f.admin()).AddNote("192.0.2.7", "n"));
       },
       shaped, html},
      {"ip GetNetwork", "/Admin/1.0/ip/get_network.json",
       [&](const ApiFixture& f) {
         // GetNetwork and GetVLAN give a fixed "Not found." for both replies: the API's message is
         // ignored, and undecodableRefusal keeps a fixed refusal's own words instead of the
         // decoder's.
         return shown(admin::ip::New(f.admin()).GetNetwork("192.0.2.0", "24"));
       },
       "Not found.", "Not found."},
      {"ip GetVLAN", "/Admin/1.0/ip/get_vlan.json",
       [&](const ApiFixture& f) { return shown(admin::ip::New(f.admin()).GetVLAN("9")); },
       "Not found.", "Not found."},
      {"ip ListVLANs", "/Admin/1.0/ip/list_vlans.json",
       [&](const ApiFixture& f) { return shown(admin::ip::New(f.admin()).ListVLANs()); }, shaped,
       html},
      {"API GetInfo", "/1.1/api/get_info.json",
       [&](const ApiFixture& f) { return shown(customer::info::API{f.customer()}.GetInfo()); },
       std::nullopt, std::nullopt},
      {"Cloud ListAll", "/1.1/cloud/stack/list_all.json",
       [&](const ApiFixture& f) {
         // Cloud ListAll has a strict envelope, so its HTML error comes from the envelope decode
         // itself, with the same wording.
         return shown(customer::cloud::Cloud{f.customer()}.ListAll(7, "w"));
       },
       shaped, html},
      {"DNS ListDomains", "/1.1/dns/list_domains.json",
       [&](const ApiFixture& f) {
         // DNS ListDomains and ListRecords use refusalPlain: the message as sent, with its single
         // full stop.
         return shown(customer::dns::DNS{f.customer()}.ListDomains("7"));
       },
       said, html},
      {"DNS ListRecords", "/1.1/dns/list_records.json",
       [&](const ApiFixture& f) {
         return shown(customer::dns::DNS{f.customer()}.ListRecords("7", "z"));
       },
       said, html},
      {"DNS ListTemplates", "/1.1/dns/domain_templates/list_templates.json",
       [&](const ApiFixture& f) {
         // Default AsEmpty: the status is not examined, so neither reply fails.
         return shown(customer::dns::DNS{f.customer()}.ListTemplates("7"));
       },
       std::nullopt, std::nullopt},
      {"DNS ListTemplates reported", "/1.1/dns/domain_templates/list_templates.json",
       [&](const ApiFixture& f) {
         return shown(customer::dns::DNS{f.customer()}.ListTemplates("7", reported));
       },
       said, html},
      {"SRS ListDomains", "/1.1/srs/list_domains.json",
       [&](const ApiFixture& f) {
         return shown(customer::srs::SRS{f.customer()}.ListDomains("7", "domain", "asc"));
       },
       std::nullopt, std::nullopt},
      {"SRS ListDomains reported", "/1.1/srs/list_domains.json",
       [&](const ApiFixture& f) {
         return shown(customer::srs::SRS{f.customer()}.ListDomains("7", "domain", "asc", reported));
       },
       said, html},
      {"SRS Whois", "/1.1/srs/whois.json",
       [&](const ApiFixture& f) { return shown(customer::srs::SRS{f.customer()}.Whois("7", "z")); },
       shaped, html},
  };
  // One fixture serves all rows; each row sets its path's reply right before each call, so rows
  // sharing a path read their own reply.
  ApiFixture f;
  for (const Row& row : rows) {
    // The refusal is built with nlohmann::json so the message is escaped and the envelope has the
    // same shape for every row.
    f.server.reply(row.path, nlohmann::json{{"status", false}, {"msg", said}}.dump());
    EXPECT_EQ(row.call(f), row.refused) << row.name;
    // Rows expecting nullopt still succeed here, so a 503 with this body is not by itself reported
    // as a failed request.
    f.server.reply(row.path, kHtml, 503);
    EXPECT_EQ(row.call(f), row.undecodable) << row.name;
  }
}

// A refusal with no msg, or an empty one, gives an error with empty text: neither rule supplies
// wording, and since the envelope decoded, the decoder's error is not substituted.
TEST(Unwrap, RefusalWithoutMessageStaysWithoutOne) {
  ApiFixture f;
  f.server.reply("/Admin/1.0/account/client/get.json", R"({"status":false})");
  f.server.reply("/1.1/dns/list_domains.json", R"({"status":false,"msg":""})");
  auto client = admin::client::New(f.admin()).GetClient("42");
  ASSERT_FALSE(client.ok());
  EXPECT_EQ(client.error().text(), "");
  auto zones = customer::dns::DNS{f.customer()}.ListDomains("7");
  ASSERT_FALSE(zones.ok());
  // Through display() too, an empty plain refusal shows as an empty string.
  EXPECT_EQ(zones.error().display(), "");
}

// GetVLAN and GetNetwork answer "Not found." whatever message the refusal carried, long or short.
TEST(Unwrap, FixedErrorWhateverTheApiSaid) {
  ApiFixture f;
  f.server.reply("/Admin/1.0/ip/get_vlan.json", R"({"status":false,"msg":"VLAN 9 is unknown"})");
  f.server.reply("/Admin/1.0/ip/get_network.json", R"({"status":false,"msg":"no"})");
  auto vlan = admin::ip::New(f.admin()).GetVLAN("9");
  ASSERT_FALSE(vlan.ok());
  EXPECT_EQ(vlan.error().display(), "Not found.");
  auto network = admin::ip::New(f.admin()).GetNetwork("192.0.2.0", "24");
  ASSERT_FALSE(network.ok());
  EXPECT_EQ(network.error().display(), "Not found.");
}

// Four replies where an unexamined status or a lenient payload still gives success: status false
// with a list, an HTML page, status false with modules, and a return of the wrong shape.
TEST(Unwrap, StatusIgnored) {
  ApiFixture f;
  // Status false and a message, yet the list in return is still read, because ListTemplates under
  // AsEmpty sets no refusal rule.
  f.server.reply(
      "/1.1/dns/domain_templates/list_templates.json",
      R"({"status":false,"msg":"x","return":[{"template_id":"3","template_name":"web"}]})");
  // An HTML body gives an empty, successful domain list under the default AsEmpty rule.
  f.server.reply("/1.1/srs/list_domains.json", kHtml);
  // GetInfo has no refusal rule, so the modules under return are decoded despite status false.
  f.server.reply("/1.1/api/get_info.json", R"({"status":false,"return":{"modules":["dns"]}})");
  // An object where a list belongs: the lenient payload decode fails quietly and leaves an empty
  // list.
  f.server.reply("/Admin/1.0/server/list_volume_groups.json",
                 R"({"status":true,"return":{"not":"a list"}})");
  auto templates = customer::dns::DNS{f.customer()}.ListTemplates("7");
  ASSERT_TRUE(templates.ok());
  ASSERT_EQ(templates->size(), 1u);
  EXPECT_EQ((*templates)[0].TemplateName, "web");
  auto domains = customer::srs::SRS{f.customer()}.ListDomains("7", "domain", "asc");
  ASSERT_TRUE(domains.ok());
  EXPECT_TRUE(domains->empty());
  auto info = customer::info::API{f.customer()}.GetInfo();
  ASSERT_TRUE(info.ok());
  EXPECT_TRUE(info->HasModule("dns"));
  auto groups = admin::server::Servers{f.admin()}.ListVolumeGroups("web1");
  ASSERT_TRUE(groups.ok());
  EXPECT_TRUE(groups->empty());
}

// Each failure surfaces the decoder's own message as the error text: an HTML page, a field of the
// wrong JSON type, and truncated JSON.
TEST(Unwrap, EnvelopeAndPayloadErrorsReturned) {
  ApiFixture f;
  f.server.reply("/Admin/1.0/server/get_server.json", kHtml, 502);
  // server_owner is a bool in ListAllResponse, so the string "yes" fails the strict payload and
  // the whole list is refused, naming the field.
  f.server.reply("/1.1/cloud/stack/list_all.json",
                 R"({"status":true,"return":{"data":[{"name":"app","server_owner":"yes"}]}})");
  // The body stops after the first key, so decoding reports the end of input.
  f.server.reply("/Admin/1.0/ip/info.json", "{\"status\":");
  auto server = admin::server::Servers{f.admin()}.GetServer("web1");
  ASSERT_FALSE(server.ok());
  EXPECT_EQ(server.error().text(), "invalid character '<' looking for beginning of value");
  auto stacks = customer::cloud::Cloud{f.customer()}.ListAll(0, "web1");
  ASSERT_FALSE(stacks.ok());
  EXPECT_EQ(stacks.error().text(),
            "json: cannot unmarshal string into Go struct field ListAllResponse.server_owner of "
            "type bool");
  auto info = admin::ip::New(f.admin()).Info("192.0.2.7");
  ASSERT_FALSE(info.ok());
  EXPECT_EQ(info.error().text(), "unexpected end of JSON input");
}

// GetServer tells "not found" refusals apart by their message; the cases show which spellings
// count.
TEST(GetServer, RefusalsAndPayload) {
  ApiFixture f;
  auto group = admin::server::Servers{f.admin()};
  struct Case {
    const char* msg;
    bool notFound;
  };
  // The first two carry "Not Found" in that case and map to ErrServerNotFound; the all-lower-case
  // message does not and stays an ordinary refusal.
  const Case cases[] = {{"Server Not Found", true},
                        {"lookup: Not Found in inventory", true},
                        {"server not found", false}};
  for (const auto& c : cases) {
    // Served with status 404, which does not replace the refusal's message as the error.
    f.server.reply("/Admin/1.0/server/get_server.json",
                   nlohmann::json{{"status", false}, {"msg", c.msg}}.dump(), 404);
    auto r = group.GetServer("web1");
    ASSERT_FALSE(r.ok()) << c.msg;
    EXPECT_EQ(r.error() == admin::server::ErrServerNotFound, c.notFound) << c.msg;
    if (!c.notFound) {
      // An ordinary refusal is shaped by refusalError: a capital first letter and a full stop.
      EXPECT_EQ(r.error().display(), "Server not found.");
    }
  }
  // A full server record: the Name key is capitalised, client_id is a JSON number, and tags null
  // and attributes [] must both survive a round trip unchanged.
  f.server.reply("/Admin/1.0/server/get_server.json",
                 R"({"status":true,"return":{"id":"17","Name":"web1","client_id":42,
                     "parent_name":"hv1","created":"2024-01-02",
                     "product":{"code":"VPS-2","attributes":{"tags":["ssd"]}},
                     "ips":[{"ip_addr":"192.0.2.7","addr_family":4,"primary":true}],
                     "partitions":[{"device":"vda"}],"tags":null,"attributes":[]}})");
  auto r = group.GetServer("web1");
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->Name, "web1");
  EXPECT_EQ(r->ClientID, 42);
  EXPECT_EQ(r->Parent, "hv1");
  EXPECT_EQ(r->Product.Attributes.Tags, std::vector<std::string>{"ssd"});
  ASSERT_TRUE(r->IPs && r->IPs->size() == 1);
  EXPECT_TRUE((*r->IPs)[0].Primary);
  EXPECT_EQ((*r->IPs)[0].Family, 4);
  // toJson with the default keys writes the API's names back (parent_name, created) and keeps null
  // and an empty list apart.
  auto json = toJson(*r);
  EXPECT_EQ(json["parent_name"], "hv1");
  EXPECT_EQ(json["created"], "2024-01-02");
  EXPECT_TRUE(json["tags"].is_null());
  EXPECT_EQ(json["attributes"].dump(), "[]");
  // Keys::Storage renames the same members (parent, date_added), so the two key sets differ field
  // by field.
  auto row = toJson(*r, Keys::Storage);
  EXPECT_EQ(row["parent"], "hv1");
  EXPECT_EQ(row["date_added"], "2024-01-02");

  // client_id as a string where the record holds an int64: the payload decode fails and its
  // message becomes the error.
  f.server.reply("/Admin/1.0/server/get_server.json",
                 R"({"status":true,"return":{"name":"web1","client_id":"42"}})");
  auto bad = group.GetServer("web1");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(
      bad.error().text(),
      "json: cannot unmarshal string into Go struct field GetServerResponse.client_id of type "
      "int64");
}

// The paging fields come from the return object alongside data, and a refusal is an empty page,
// not an error.
TEST(ListServers, PageAndDefaults) {
  ApiFixture f;
  auto group = admin::server::Servers{f.admin()};
  f.server.reply("/Admin/1.0/server/list_servers.json",
                 R"({"status":true,"return":{"total_items":3,"current_items":1,"current_page":2,
                     "total_pages":3,"data":[{"id":"1","name":"web1","parentname":"hv1",
                     "parentlabel":"Host 1","attributes":["a"]}]}})");
  auto page = group.ListServers({.Page = 2, .PageSize = 1});
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->CurrentPage, 2);
  EXPECT_EQ(page->TotalPages, 3);
  ASSERT_EQ(page->Servers.size(), 1u);
  EXPECT_EQ(page->Servers[0].Parent, "hv1");
  auto row = toJson(page->Servers[0], Keys::Storage);
  // Storage keys spell the parent columns with underscores, unlike the API's parentname and
  // parentlabel.
  EXPECT_EQ(row["parent_name"], "hv1");
  EXPECT_EQ(row["parent_label"], "Host 1");

  // A refusal under the default rule: success with no servers and zero pages.
  f.server.reply("/Admin/1.0/server/list_servers.json", R"({"status":false,"msg":"x"})");
  auto empty = group.ListServers({});
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->Servers.empty());
  EXPECT_EQ(empty->TotalPages, 0);
}

// GetClient reads the client, then the contact listing for roles, then each listed contact by id,
// requesting a failing one again and leaving it out when it keeps failing.
TEST(GetClient, ContactsFetchedOneByOne) {
  ApiFixture f;
  f.server.reply("/Admin/1.0/account/client/get.json",
                 R"({"status":true,"return":{"client_id":"42","name":"Acme","contacts":[
                     {"contact_id":"9","firstname":"Pre"}]}})");
  f.server.reply("/Admin/1.0/account/contact/list_client_contacts.json",
                 R"({"status":true,"return":{"data":[
                     {"contact_id":"1","role_accounts":true},
                     {"contact_id":"2","role_technical":true},
                     {"contact_id":"3","role_domains":true}]}})");
  // Answers by contact_id: contact 1 gets a full record, contact 2 is rate-limited every time, and
  // any other id gets a non-JSON body.
  f.server.on("/Admin/1.0/account/contact/get_contact.json", [](const httplib::Request& req,
                                                                httplib::Response& res) {
    std::string id = req.get_param_value("contact_id");
    if (id == "1") {
      res.set_content(R"({"status":true,"return":{"contact_id":"1","firstname":"Ann",
                      "role_accounts":false,"role_technical":true,"phone_cntry":"64",
                      "phone_local":"5551234"}})",
                      "application/json");
    } else if (id == "2") {
      res.status = 429;  // keeps failing: this contact is left out
      res.set_content(
          R"({"msg":"You have exceeded the number of requests per second for this key"})",
          "application/json");
    } else {
      // Not JSON: contact 3's record cannot be decoded, so only what the listing gave survives.
      res.set_content("garbage", "text/plain");
    }
  });
  auto r = admin::client::New(f.admin()).GetClient("42");
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r->Contacts.has_value());
  ASSERT_EQ(r->Contacts->size(), 3u);
  const auto& c = *r->Contacts;
  EXPECT_EQ(c[0].FirstName, "Pre");  // decoded from the record itself (key in any case)
  // Contact 1's roles come from the listing row, not from its own reply, which says role_accounts
  // false and role_technical true.
  EXPECT_EQ(c[1].FirstName, "Ann");
  EXPECT_TRUE(c[1].RoleAccounts);
  EXPECT_FALSE(c[1].RoleTechnical);
  EXPECT_EQ(c[1].PhoneCountry, "64");
  // The reply has no phone_area, so the area stays empty.
  EXPECT_EQ(c[1].PhoneArea, "");
  EXPECT_EQ(c[1].PhoneLocal, "5551234");
  EXPECT_EQ(c[2].ContactID, "");  // undecodable: only the roles
  EXPECT_TRUE(c[2].RoleDomains);
  auto requests = f.server.requests();
  // client, listing, contact 1, contact 2 four times, contact 3
  EXPECT_EQ(requests.size(), 8u);
  // The listing is queried with the parameter client, and the key is appended as apikey.
  EXPECT_EQ(requests[1],
            "/Admin/1.0/account/contact/list_client_contacts.json?client=42&apikey=KEY");
  // Storage keys are lower case; the default keys are the member names.
  EXPECT_EQ(toJson(*r, Keys::Storage).contains("contacts"), true);
  EXPECT_EQ(toJson(*r).contains("Contacts"), true);
}

// A failing listing does not fail GetClient: the client comes back with Contacts absent, not
// empty.
TEST(GetClient, FailedListingStillGivesTheClient) {
  ApiFixture f;
  f.server.reply("/Admin/1.0/account/client/get.json",
                 R"({"status":true,"return":{"client_id":"42","name":"Acme"}})");
  f.server.reply("/Admin/1.0/account/contact/list_client_contacts.json",
                 R"({"msg":"You have exceeded the number of requests per second for this key"})",
                 429);
  auto r = admin::client::New(f.admin()).GetClient("42");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->Name, "Acme");
  EXPECT_FALSE(r->Contacts.has_value());
}

// HasModule on an absent list first, then exact-match checks against case, a prefix and the empty
// string.
TEST(GetInfo, HasModuleIsExact) {
  customer::info::GetInfoResponse info;
  EXPECT_FALSE(info.HasModule("dns"));
  info.Modules = std::vector<std::string>{"dns", "cloud"};
  EXPECT_TRUE(info.HasModule("cloud"));
  EXPECT_FALSE(info.HasModule("DNS"));
  EXPECT_FALSE(info.HasModule("clou"));
  EXPECT_FALSE(info.HasModule(""));
}

// Reply keys in lower or upper case still fill the CamelCase-mapped members, nested records
// included.
TEST(Whois, KeysInAnyCase) {
  ApiFixture f;
  f.server.reply("/1.1/srs/whois.json",
                 R"({"status":true,"return":{"domainname":"example.nz","status":"Active",
                     "nameservers":[{"fqdn":"ns1.example.nz"}],
                     "registrantcontact":{"name":"Ann","EMAIL":"ann@example.nz"}}})");
  auto r = customer::srs::SRS{f.customer()}.Whois("", "example.nz");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->Domain, "example.nz");
  EXPECT_EQ(r->State, "Active");
  ASSERT_TRUE(r->Nameservers && r->Nameservers->size() == 1);
  EXPECT_EQ((*r->Nameservers)[0].FQDN, "ns1.example.nz");
  EXPECT_EQ(r->Registrant.Email, "ann@example.nz");
}

// Five replies show that only a JSON array gives a list; null, no return or an object leave it
// absent, without an error.
TEST(ListRecords, AbsentListIsToldFromAnEmptyOne) {
  struct Case {
    std::string name;
    std::string body;
    std::optional<size_t> size;  // nullopt: absent
  } cases[] = {
      {"records", R"({"status":true,"return":[{"id":"1","type":"A"},{"id":"2"}]})", 2},
      {"empty", R"({"status":true,"return":[]})", 0},
      {"null", R"({"status":true,"return":null})", std::nullopt},
      {"no return", R"({"status":true})", std::nullopt},
      {"not a list", R"({"status":true,"return":{"id":"1"}})", std::nullopt},
  };
  for (const Case& c : cases) {
    ApiFixture f;
    f.server.reply("/1.1/dns/list_records.json", c.body);
    auto r = customer::dns::DNS{f.customer()}.ListRecords("7", "example.com");
    ASSERT_TRUE(r.ok()) << c.name;
    // has_value tells absent from empty; the size is checked only when a list is expected.
    ASSERT_EQ(r->has_value(), c.size.has_value()) << c.name;
    if (c.size) {
      EXPECT_EQ((*r)->size(), *c.size) << c.name;
    }
  }
}

// Hypervisors arrive as an object keyed by number strings and decode into a map with integer keys.
TEST(GetVLAN, HypervisorsKeyedByNumber) {
  ApiFixture f;
  f.server.reply("/Admin/1.0/ip/get_vlan.json",
                 R"({"status":true,"return":{"vlan_id":"12","hypervisors":{"3":"hv3","12":"hv12"},
                     "networks":[{"network_addr":"192.0.2.0","prefix":"24"}],
                     "salt_master":{"name":"salt1"}}})");
  auto r = admin::ip::New(f.admin()).GetVLAN("12");
  ASSERT_TRUE(r.ok());
  // Numeric keys order the map with 3 before 12.
  EXPECT_EQ(r->Hypervisors, (std::map<long long, std::string>{{3, "hv3"}, {12, "hv12"}}));
  EXPECT_EQ(r->SaltMaster.Name, "salt1");
  // Written back as JSON, the keys become strings again and sort as text, so "12" precedes "3".
  EXPECT_EQ(toJson(*r)["hypervisors"].dump(), R"({"12":"hv12","3":"hv3"})");
}

// Only empty filters get defaults: sort_by becomes domain_id and page_number 1, while the given
// domain, DESC and page size 10 are sent unchanged.
TEST(DomainListDomains, DefaultsOnlyWhereEmpty) {
  ApiFixture f;
  f.server.reply("/Admin/1.0/domain/list_domains.json",
                 R"({"status":true,"return":{"data":[{"domain_id":"5","domain":"example.com"}]}})");
  auto r = admin::domain::New(f.admin()).ListDomains(
      {.Domain = "example", .SortDir = "DESC", .PageSize = "10"});
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->size(), 1u);
  // The query shows the parameter order and the percent-encoded brackets, with apikey last.
  EXPECT_EQ(f.server.requests()[0],
            "/Admin/1.0/domain/list_domains.json?filters%5Bdomain%5D=example&"
            "filters%5Bsort_dir%5D=DESC&filters%5Bsort_by%5D=domain_id&filters%5Bpage_number%5D=1&"
            "filters%5Bpage_size%5D=10&apikey=KEY");
}

}  // namespace
}  // namespace cvn::api
