/*
 * Exercises the container selector against a scripted API server and a real cache in a temporary
 * home. Stack records are built as JSON, wrapped in the API's success envelope and served on the
 * stack-listing path. The tests then check what the selector returns, what it leaves in the
 * `containers` store and how many listing requests it made. They cover cache-first and API-first
 * order, fallback on failure, merging live state, filtering and sorting by type, unreadable
 * compose documents, lookup by name or label, and completion.
 */
#include "models/containers.h"

#include "models/test_context.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/test_server.h"
#include "cache/cache.h"
#include "cache/containers_store.h"
#include "util/temp_dir.h"

namespace cvn::models::server {
namespace {

constexpr const char* kStacksPath = "/Admin/1.0/cloud/stack/list_all.json";
constexpr const char* kHost = "cldcon9.example.nz";

// Gives two services with type labels www and service, in that order, so that sorting visibly
// moves the service container ahead.
constexpr const char* kShopCompose = R"(version: "3.8"
services:
  app:
    container_name: shop-app
    image: reg.example/shop/app:3.1
    ports:
      - "443:443"
    environment:
      - TZ=UTC
    labels:
      - nz.corvane.container.label=Storefront
      - nz.corvane.container.type=www
  db:
    container_name: shop-db
    image: mysql:8.0
    labels:
      - nz.corvane.container.type=service
)";

constexpr const char* kMailCompose = R"(services:
  relay:
    container_name: mail-relay
    image: reg.example/relay
    expose:
      - "25"
    labels:
      - nz.corvane.container.type=service
  web:
    container_name: mail-web
    image: reg.example:5000/webmail:2
    labels:
      - nz.corvane.container.type=www
)";

// A live container record. The id is "id-" plus the name and the size, backups and monitored
// values are fixed, so a merged container shows exactly these values.
nlohmann::json live(const std::string& name, const std::string& state, bool ssl) {
  return {{"name", name},      {"container_id", "id-" + name}, {"state", state},
          {"size", "10MB"},    {"ssl_enabled", ssl},           {"backups", true},
          {"monitored", false}};
}

// A stack record whose client and server ids match the fixture's selector. Passing `nullptr` for
// `containers` gives a stack with no live list.
nlohmann::json stack(const std::string& name, const std::string& label, const std::string& compose,
                     nlohmann::json containers) {
  return {{"client_id", "100231"},
          {"server_id", "20099"},
          {"name", name},
          {"label", label},
          {"docker_file", compose},
          {"date_added", "2024-02-03 10:00:00"},
          {"date_updated", "2026-11-28 16:41:09"},
          {"pending", "0"},
          {"is_missing", "0"},
          {"server_name", kHost},
          {"server_label", "Example host"},
          {"server_owner", true},
          {"ip_addr_server", "203.0.113.99"},
          {"containers", std::move(containers)}};
}

// Wraps `data` in the success envelope with status true and the records under return.data.
std::string envelope(nlohmann::json data) {
  return nlohmann::json{{"msg", "Success"}, {"status", true}, {"return", {{"data", data}}}}.dump();
}

// Only "mail-relay" of the mail stack has a live entry, which leaves "mail-web" without live
// state. The mail stack also has an empty label.
nlohmann::json twoStacks() {
  return nlohmann::json::array(
      {stack("shop", "Shop", kShopCompose,
             {live("shop-app", "running", true), live("shop-db", "running", false)}),
       stack("mail", "", kMailCompose, {live("mail-relay", "exited", false)})});
}

// Decodes a record the way the API client does, so a stored stack has the same shape as a fetched
// one.
Stack decoded(const nlohmann::json& record) {
  Stack s;
  EXPECT_TRUE(api::fromJson(record, s).ok());
  return s;
}

std::vector<std::string> names(const std::vector<docker::Container>& list) {
  std::vector<std::string> found;
  for (const auto& c : list) found.push_back(c.ContainerName);
  return found;
}

class Containers : public models::testing::ContextTest {
 protected:
  // The cache is initialized for the "test" environment, which the store calls below name. The
  // selector's fields match the records that stack() builds.
  void SetUp() override {
    ASSERT_TRUE(cache.Initialize({"test"}).ok());
    context.cache = &cache;
    selector.ClientID = 100231;
    selector.ServerID = "20099";
    selector.ServerName = kHost;
  }

  void serve(const nlohmann::json& stacks) { api.server.reply(kStacksPath, envelope(stacks)); }
  std::vector<std::string> storedNames(const std::string& server = kHost) {
    std::vector<std::string> names;
    // Reads the store by server name, the same key cached() uses.
    for (const Stack& s : cache.containers().Get("test", server).value) names.push_back(s.Name);
    return names;
  }
  size_t stackRequests() {
    size_t n = 0;
    for (const auto& target : api.server.requests())
      if (target.rfind(kStacksPath, 0) == 0) ++n;
    return n;
  }

  cache::Cache cache{cache::CacheOptions{home.path()}};
  Container selector{context};
};

// One stack is stored for this server and one for another server, to show that the API's answer
// replaces only this server's stacks.
TEST_F(Containers, ApiFirstReplacesTheServersStacksInTheStore) {
  (void)cache.containers().Add("test", "20099", {decoded(stack("old", "", "", nullptr))});
  Stack other = decoded(stack("elsewhere", "", "", nullptr));
  other.ServerID = "20100";
  other.ServerName = "other.example.nz";
  (void)cache.containers().Add("test", "20100", {other});
  serve(twoStacks());

  std::vector<Stack> stacks = selector.listContainers(false);
  ASSERT_EQ(stacks.size(), 2u);
  EXPECT_EQ(stacks[0].Name, "shop");
  EXPECT_EQ(storedNames(), (std::vector<std::string>{"shop", "mail"}));
  EXPECT_EQ(storedNames("other.example.nz"), (std::vector<std::string>{"elsewhere"}));
  ASSERT_EQ(api.server.requests().size(), 1u);
  // Checks the query the listing sends: client id 0, the URL-encoded server-name filter and the
  // API key.
  EXPECT_EQ(api.server.requests()[0],
            std::string(kStacksPath) +
                "?client_id=0&filters%5Bserver_name%5D=cldcon9.example.nz&apikey=KEY");
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(out.str(), "");
}

// The second reply is empty, so a non-empty cache-first result can only have come from the store.
TEST_F(Containers, CacheFirstAsksTheApiOnlyWhenTheStoreHasNothing) {
  serve(twoStacks());
  EXPECT_EQ(selector.listContainers(true).size(), 2u);  // empty store: the API answers
  EXPECT_EQ(stackRequests(), 1u);
  serve(nlohmann::json::array());
  std::vector<Stack> stacks = selector.listContainers(true);
  EXPECT_EQ(stackRequests(), 1u);  // the store answered
  ASSERT_EQ(stacks.size(), 2u);
  EXPECT_EQ(stacks[1].Name, "mail");
  // The empty API reply is taken as the answer and also empties the store, as the next check
  // confirms.
  EXPECT_TRUE(selector.listContainers(false).empty());  // API first sees the new answer
  EXPECT_EQ(stackRequests(), 2u);
  EXPECT_TRUE(storedNames().empty());
}

// Three kinds of failure: a refusal with status false, a non-JSON 502 body, and a record whose
// name is a number, which the client cannot decode.
TEST_F(Containers, FailedListingFallsBackToTheStore) {
  struct Case {
    const char* name;
    std::string body;
    int status;
  };
  const Case cases[] = {
      {"refusal", R"({"msg":"Access denied","status":false,"return":null})", 200},
      {"server error", "<html>bad gateway</html>", 502},
      {"undecodable", R"({"status":true,"return":{"data":[{"name":7}]}})", 200},
  };
  // Each case first clears the store, so the empty result shows that the failure itself yields
  // nothing; the stored mail stack then shows the fallback.
  for (const auto& c : cases) {
    (void)cache.containers().Remove("test", kHost);
    api.server.reply(kStacksPath, c.body, c.status);
    EXPECT_TRUE(selector.listContainers(false).empty()) << c.name;
    (void)cache.containers().Add("test", "20099", {decoded(twoStacks()[1])});
    std::vector<Stack> stacks = selector.listContainers(false);
    ASSERT_EQ(stacks.size(), 1u) << c.name;
    EXPECT_EQ(stacks[0].Name, "mail") << c.name;
  }
}

TEST_F(Containers, AFailedListingWithNothingStoredIsAnError) {
  api.server.reply(kStacksPath, R"({"msg":"Access denied","status":false,"return":null})");
  Result<std::vector<Stack>> stacks = selector.fetchStacks(false);
  ASSERT_FALSE(stacks.ok());
  // The failure carries the API's msg text.
  EXPECT_EQ(stacks.error().text(), "Access denied");
  EXPECT_FALSE(selector.Collect("all", false).ok());
  EXPECT_FALSE(selector.GetDetail("shop").ok());
  // What the store holds stands in for the API's answer.
  (void)cache.containers().Add("test", "20099", {decoded(twoStacks()[1])});
  ASSERT_TRUE(selector.Collect("all", false).ok());
  EXPECT_EQ(names(selector.Collect("all", false)->containers),
            (std::vector<std::string>{"mail-relay", "mail-web"}));
}

// With no cache, cache-first goes straight to the API, and a failure has no store to fall back on.
TEST_F(Containers, WithoutACacheTheApiAlone) {
  context.cache = nullptr;
  serve(twoStacks());
  EXPECT_EQ(selector.listContainers(true).size(), 2u);
  api.server.reply(kStacksPath, "", 500);
  EXPECT_TRUE(selector.listContainers(false).empty());
}

TEST_F(Containers, ListMergesLiveStateFiltersAndSortsByType) {
  serve(twoStacks());
  std::vector<docker::Container> all = selector.List("all", false);
  // Both service containers come before both www containers; within each type the shop stack's
  // container precedes mail's, by stack order.
  EXPECT_EQ(names(all),
            (std::vector<std::string>{"shop-db", "mail-relay", "shop-app", "mail-web"}));
  const docker::Container& app = all[2];
  EXPECT_EQ(app.Stack, "shop");
  EXPECT_EQ(app.StackLabel, "Shop (shop)");
  EXPECT_EQ(app.ContainerID, "id-shop-app");
  EXPECT_EQ(app.State, "running");
  EXPECT_EQ(app.Size, "10MB");
  EXPECT_TRUE(app.SSLEnabled);
  EXPECT_TRUE(app.Backups);
  EXPECT_FALSE(app.Monitored);
  // "mail-web" has no live entry, so its merged fields keep their defaults.
  const docker::Container& web = all[3];  // no live container of that name
  EXPECT_EQ(web.StackLabel, "mail");
  EXPECT_EQ(web.ContainerID, "");
  EXPECT_FALSE(web.Backups);

  struct Case {
    const char* filter;
    std::vector<std::string> want;
  };
  // "WWW" finds nothing because the filter compares raw types exactly; an unknown type also finds
  // nothing.
  const Case cases[] = {
      {"www", {"shop-app", "mail-web"}},
      {"WWW", {}},
      {"service", {"shop-db", "mail-relay"}},
      {"Unknown", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(selector.List(c.filter, false)), c.want) << c.filter;
  // Two www and two service containers, and none of the other two types. Counts() fetches again
  // from the API and agrees.
  EXPECT_EQ(countContainers(all), (ContainerCounts{2, 0, 0, 2}));
  EXPECT_EQ(selector.Counts(), (ContainerCounts{2, 0, 0, 2}));
}

// A container whose type comes only from its label; an empty `type` gives it no labels at all.
docker::Container typed(const std::string& name, const std::string& type) {
  docker::Container c;
  c.ContainerName = name;
  if (!type.empty()) c.Labels = std::vector<std::string>{"nz.corvane.container.type=" + type};
  return c;
}

TEST(SortByType, StableCaseInsensitiveThenBytes) {
  std::vector<docker::Container> list = {
      typed("w1", "www"),     typed("u1", ""),        typed("s1", "service"),
      typed("W1", "WWW"),     typed("w2", "www"),     typed("i1", "integrated"),
      typed("u2", "unknown"), typed("s2", "service"), typed("I1", "infrastructure"),
  };
  sortByType(list);
  std::vector<std::string> got;
  for (const auto& c : list) got.push_back(c.ContainerName);
  // Lower-cased "infrastructure" sorts below "integrated", so I1 comes before i1. "WWW" matches
  // "www" case-insensitively, and byte order then puts W1 ahead of w1 and w2, which keep their
  // input order.
  EXPECT_EQ(got, (std::vector<std::string>{"I1", "i1", "s1", "s2", "u1", "u2", "W1", "w1", "w2"}));
}

TEST_F(Containers, UnreadableComposeDocumentsAreListedBesideTheRest) {
  // The labels are given as a mapping where the parser expects a list.
  const char* broken = "services:\n  web:\n    labels:\n      a: b\n";
  // A document that stands for far more than it holds: four levels of ten aliases.
  const char* bomb =
      "a: &a [x, x, x, x, x, x, x, x, x, x]\n"
      "b: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
      "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b, *b]\n"
      "services:\n  web:\n    environment: [*c, *c, *c, *c, *c, *c, *c, *c, *c, *c]\n";
  // The two readable stacks are kept alongside the two bad ones, to show that the bad documents
  // neither fail the call nor drop other containers.
  nlohmann::json stacks = twoStacks();
  stacks.push_back(stack("bad", "Bad", broken, nlohmann::json::array()));
  stacks.push_back(stack("bomb", "", bomb, nlohmann::json::array()));
  serve(stacks);
  Result<views::ContainerList> collected = selector.Collect("all", false);
  ASSERT_TRUE(collected.ok());
  const views::ContainerList& list = *collected;
  EXPECT_EQ(names(list.containers),
            (std::vector<std::string>{"shop-db", "mail-relay", "shop-app", "mail-web"}));
  EXPECT_EQ(list.serverName, kHost);
  EXPECT_EQ(list.serverID, "20099");
  // Unreadable stacks are listed in stack order, each with the parser's own message.
  ASSERT_EQ(list.unreadable.size(), 2u);
  EXPECT_EQ(list.unreadable[0].name, "bad");
  EXPECT_EQ(list.unreadable[0].error,
            "yaml: unmarshal errors:\n  line 4: cannot unmarshal !!map into []string");
  EXPECT_EQ(list.unreadable[1].name, "bomb");
  EXPECT_EQ(list.unreadable[1].error, "yaml: document contains excessive aliasing");
  // Gathering prints nothing: the view says it.
  EXPECT_EQ(log.str(), "");
  // List reads the same documents and prints nothing about the unreadable ones either.
  EXPECT_EQ(selector.List("all", false).size(), 4u);
  EXPECT_EQ(log.str(), "");
}

TEST_F(Containers, OneStackByNameOrLabelWithItsDocumentRead) {
  const char* broken = "services:\n  web:\n    labels:\n      a: b\n";
  nlohmann::json stacks = twoStacks();
  stacks.push_back(stack("bad", "Bad", broken, nlohmann::json::array()));
  stacks.push_back(stack("blog", "Main site", kShopCompose, nlohmann::json::array()));
  serve(stacks);
  // "shop" matches by name and "Shop" by label; both resolve to the same stack, whose services
  // come in document order.
  for (const char* name : {"shop", "Shop"}) {
    Result<views::StackDetail> found = selector.GetDetail(name);
    ASSERT_TRUE(found.ok()) << name;
    const views::StackDetail& shop = *found;
    ASSERT_TRUE(shop.stack.has_value()) << name;
    EXPECT_EQ(shop.stack->Name, "shop");
    ASSERT_EQ(shop.services.size(), 2u);
    EXPECT_EQ(shop.services[0].first, "app");
    EXPECT_EQ(shop.services[0].second.ContainerName, "shop-app");
    EXPECT_EQ(shop.services[1].second.ContainerName, "shop-db");
    EXPECT_FALSE(shop.parseError.has_value());
  }
  // A label's spaces come as U+00A0 from completion and script mode.
  for (const char* label : {"Main site", "Main\xC2\xA0site"}) {
    Result<views::StackDetail> blog = selector.GetDetail(label);
    ASSERT_TRUE(blog.ok()) << label;
    ASSERT_TRUE(blog->stack.has_value()) << label;
    EXPECT_EQ(blog->stack->Name, "blog") << label;
    ASSERT_TRUE(selector.Get(label).has_value()) << label;
  }
  // A stack whose document fails to parse is still found, with no services and the parser's
  // message.
  Result<views::StackDetail> bad = selector.GetDetail("bad");
  ASSERT_TRUE(bad.ok());
  ASSERT_TRUE(bad->stack.has_value());
  EXPECT_TRUE(bad->services.empty());
  EXPECT_EQ(bad->parseError,
            "yaml: unmarshal errors:\n  line 4: cannot unmarshal !!map into []string");
  // An unknown name is a success without a stack, not an error.
  Result<views::StackDetail> nothing = selector.GetDetail("nothing");
  ASSERT_TRUE(nothing.ok());
  EXPECT_FALSE(nothing->stack.has_value());
  EXPECT_EQ(log.str(), "");
}

// The served stacks are never requested, because the selector has no server name; Collect and
// GetDetail succeed with nothing in them.
TEST_F(Containers, WithoutAServerNameNothingIsAsked) {
  serve(twoStacks());
  Container nameless{context};
  EXPECT_TRUE(nameless.listContainers(false).empty());
  EXPECT_TRUE(nameless.listContainers(true).empty());
  EXPECT_TRUE(nameless.Collect("all", false)->containers.empty());
  EXPECT_FALSE(nameless.GetDetail("shop")->stack.has_value());
  EXPECT_TRUE(api.server.requests().empty());
}

// Completion offers the stacks' names and labels, which is what Get takes; a label with
// spaces comes as one word with U+00A0 for them.
TEST(Completion, StackNamesAndLabels) {
  // UTF-8 for U+00A0, the character labels use for their spaces in completion.
  const std::string nbsp = "\xC2\xA0";
  std::vector<Stack> list = {decoded(stack("shop", "Shop", "", nullptr)),
                             decoded(stack("mail", "", "", nullptr)),
                             decoded(stack("blog", "Main site", "", nullptr))};
  struct Case {
    std::string typed;
    std::vector<std::string> names, labels;
  };
  // Matching is a case-sensitive substring test: "sh" finds only the name, "Sh" only the label,
  // and "o" finds it inside "shop", "blog" and "Shop" but nowhere in "Main site". The empty mail
  // label is never offered.
  const Case cases[] = {
      {"", {"shop", "mail", "blog"}, {"Shop", "Main" + nbsp + "site"}},
      {"sh", {"shop"}, {}},
      {"Sh", {}, {"Shop"}},
      {"Main" + nbsp + "s", {}, {"Main" + nbsp + "site"}},
      {"o", {"shop", "blog"}, {"Shop"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stackNameCandidates(list, c.typed), c.names) << c.typed;
    EXPECT_EQ(stackLabelCandidates(list, c.typed), c.labels) << c.typed;
  }
  // 101 matches exceed the limit and offer nothing; after one is removed, exactly 100 are offered.
  std::vector<Stack> many(101, decoded(stack("c", "c", "", nullptr)));
  EXPECT_TRUE(stackNameCandidates(many, "c").empty());
  EXPECT_TRUE(stackLabelCandidates(many, "c").empty());
  many.pop_back();
  EXPECT_EQ(stackNameCandidates(many, "c").size(), 100u);
}

}  // namespace
}  // namespace cvn::models::server
