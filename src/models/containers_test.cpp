#include "models/containers.h"

#include "models/test_context.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/test_server.h"
#include "cache/cache.h"
#include "cache/containers_store.h"
#include "output/colours.h"
#include "output/format.h"
#include "util/temp_dir.h"

namespace cvn::models::server {
namespace {

constexpr const char* kStacksPath = "/Admin/1.0/cloud/stack/list_all.json";
constexpr const char* kHost = "cldcon9.example.nz";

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

nlohmann::json live(const std::string& name, const std::string& state, bool ssl) {
  return {{"name", name},      {"container_id", "id-" + name}, {"state", state},
          {"size", "10MB"},    {"ssl_enabled", ssl},           {"backups", true},
          {"monitored", false}};
}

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

std::string envelope(nlohmann::json data) {
  return nlohmann::json{{"msg", "Success"}, {"status", true}, {"return", {{"data", data}}}}.dump();
}

nlohmann::json twoStacks() {
  return nlohmann::json::array(
      {stack("shop", "Shop", kShopCompose,
             {live("shop-app", "running", true), live("shop-db", "running", false)}),
       stack("mail", "", kMailCompose, {live("mail-relay", "exited", false)})});
}

Stack decoded(const nlohmann::json& record) {
  Stack s;
  EXPECT_TRUE(api::fromJson(record, s).ok());
  return s;
}

class Containers : public models::testing::ContextTest {
 protected:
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
  EXPECT_EQ(api.server.requests()[0],
            std::string(kStacksPath) +
                "?client_id=0&filters%5Bserver_name%5D=cldcon9.example.nz&apikey=KEY");
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(out.str(), "");
}

TEST_F(Containers, CacheFirstAsksTheApiOnlyWhenTheStoreHasNothing) {
  serve(twoStacks());
  EXPECT_EQ(selector.listContainers(true).size(), 2u);  // empty store: the API answers
  EXPECT_EQ(stackRequests(), 1u);
  serve(nlohmann::json::array());
  std::vector<Stack> stacks = selector.listContainers(true);
  EXPECT_EQ(stackRequests(), 1u);  // the store answered
  ASSERT_EQ(stacks.size(), 2u);
  EXPECT_EQ(stacks[1].Name, "mail");
  EXPECT_TRUE(selector.listContainers(false).empty());  // API first sees the new answer
  EXPECT_EQ(stackRequests(), 2u);
  EXPECT_TRUE(storedNames().empty());
}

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

TEST_F(Containers, WithoutACacheTheApiAlone) {
  context.cache = nullptr;
  serve(twoStacks());
  EXPECT_EQ(selector.listContainers(true).size(), 2u);
  api.server.reply(kStacksPath, "", 500);
  EXPECT_TRUE(selector.listContainers(false).empty());
}

std::vector<std::string> names(const std::vector<docker::Container>& list) {
  std::vector<std::string> found;
  for (const auto& c : list) found.push_back(c.ContainerName);
  return found;
}

TEST_F(Containers, ListMergesLiveStateFiltersAndSortsByType) {
  serve(twoStacks());
  std::vector<docker::Container> all = selector.List("all", false);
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
  const docker::Container& web = all[3];  // no live container of that name
  EXPECT_EQ(web.StackLabel, "mail");
  EXPECT_EQ(web.ContainerID, "");
  EXPECT_FALSE(web.Backups);

  struct Case {
    const char* filter;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"www", {"shop-app", "mail-web"}},
      {"WWW", {}},
      {"service", {"shop-db", "mail-relay"}},
      {"Unknown", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(selector.List(c.filter, false)), c.want) << c.filter;
  EXPECT_EQ(countContainers(all), (ContainerCounts{2, 0, 0, 2}));
  EXPECT_EQ(selector.Counts(), (ContainerCounts{2, 0, 0, 2}));
}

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
  EXPECT_EQ(got, (std::vector<std::string>{"I1", "i1", "s1", "s2", "u1", "u2", "W1", "w1", "w2"}));
}

TEST_F(Containers, RenderAllTableWithSpacerRows) {
  serve(twoStacks());
  selector.RenderAll(false, "all");
  EXPECT_EQ(log.str(),
            "\033[33mContainers on Server: \033[0mcldcon9.example.nz\033[90m (id: 20099)\033[0m\n"
            "Container Name         Stack  State    SSL  Type     Image\n"
            "--------------         -----  -----    ---  ----     -----\n"
            "shop-db                shop   running  --   Service  : \033[90m()\033[0m\n"
            "mail-relay             mail   exited   --   Service  relay:latest "
            "\033[90m(reg.example)\033[0m\n"
            "                                                      \n"
            "Storefront (shop-app)  shop   running  On   WWW      app:3.1 "
            "\033[90m(reg.example)\033[0m\n"
            "mail-web               mail            --   WWW      webmail:2 "
            "\033[90m(reg.example:5000)\033[0m\n");
  EXPECT_EQ(out.str(), "");
}

TEST(ContainerTable, Cases) {
  struct Case {
    const char* name;
    std::vector<docker::Container> list;
    std::string want;
  };
  docker::Container unknown = typed("x", "");
  unknown.Image = "a/b:1";
  docker::Container emptyType = typed("a", "");
  emptyType.Labels = std::vector<std::string>{"nz.corvane.container.type="};
  const Case cases[] = {
      {"no containers",
       {},
       "Container Name  Stack  State  SSL  Type  Image\n"
       "--------------  -----  -----  ---  ----  -----\n"},
      {"one type, no spacer",
       {typed("a", "www"), typed("b", "www")},
       "Container Name  Stack  State  SSL  Type  Image\n"
       "--------------  -----  -----  ---  ----  -----\n"
       "a                             --   WWW   : \033[90m()\033[0m\n"
       "b                             --   WWW   : \033[90m()\033[0m\n"},
      {"an empty type makes no spacer after it",
       {emptyType, typed("b", "www")},
       "Container Name  Stack  State  SSL  Type  Image\n"
       "--------------  -----  -----  ---  ----  -----\n"
       "a                             --         : \033[90m()\033[0m\n"
       "b                             --   WWW   : \033[90m()\033[0m\n"},
      {"unknown then www",
       {unknown, typed("b", "www")},
       "Container Name  Stack  State  SSL  Type     Image\n"
       "--------------  -----  -----  ---  ----     -----\n"
       "x                             --   Unknown  b:1 \033[90m(a)\033[0m\n"
       "                                             \n"
       "b                             --   WWW      : \033[90m()\033[0m\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(containerTable(c.list), c.want) << c.name;
}

TEST_F(Containers, ScriptLinesKeepFieldOrder) {
  serve(twoStacks());
  selector.RenderAll(true, "www");
  std::string line = out.str();
  EXPECT_EQ(line.rfind("[{\"Stack\":\"shop\",\"StackLabel\":\"Shop (shop)\","
                       "\"ContainerName\":\"shop-app\",\"Environment\":[\"TZ=UTC\"],"
                       "\"Ports\":[\"443:443\"],\"Expose\":null,"
                       "\"Image\":\"reg.example/shop/app:3.1\",\"Labels\":["
                       "\"nz.corvane.container.label=Storefront\","
                       "\"nz.corvane.container.type=www\"],\"Restart\":\"\",\"Volumes\":null,"
                       "\"ContainerID\":\"id-shop-app\",\"State\":\"running\",\"Size\":\"10MB\","
                       "\"SSLEnabled\":true,\"Backups\":true,\"Monitored\":false},{",
                       0),
            0u)
      << line;
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  EXPECT_EQ(log.str(), "");

  out.clear();
  selector.RenderAll(true, "WWW");
  EXPECT_EQ(out.str(), "null\n");

  out.clear();
  selector.Render(true, "Shop", false);
  EXPECT_EQ(out.str().rfind("{\"client_id\":\"100231\",\"server_id\":\"20099\",\"name\":\"shop\","
                            "\"label\":\"Shop\",\"docker_file\":",
                            0),
            0u)
      << out.str();
  out.clear();
  selector.Render(true, "mail", true);
  EXPECT_EQ(out.str(), std::string(kMailCompose) + "\n");
  out.clear();
  selector.Render(true, "nothing", true);
  EXPECT_EQ(out.str(), "\n");
  out.clear();
  selector.Render(true, "nothing", false);
  EXPECT_EQ(out.str().rfind("{\"client_id\":\"\",\"server_id\":\"\",\"name\":\"\",", 0), 0u)
      << out.str();
  EXPECT_EQ(log.str(), "");
}

std::string cyan(const std::string& label, const std::string& value) {
  return output::labelledLine(output::colours::Cyan, 16, label, value) + "\n";
}

TEST_F(Containers, StackDetailByNameOrLabel) {
  serve(twoStacks());
  selector.Render(false, "shop", false);
  const std::string heading = "\033[33m";
  std::string want =
      "\033[33mContainer: \033[0mShop\033[90m (name: shop)\033[0m\n" + cyan("ClientID", "100231") +
      cyan("Date Added", "2024-02-03 10:00:00") + cyan("Date Updated", "2026-11-28 16:41:09") +
      "\n" + heading + "Container shop-app\033[0m\n" + cyan("Image", "reg.example/shop/app:3.1") +
      cyan("Ports", "") + cyan("", "443:443") + cyan("Environment", "") + cyan("", "TZ=UTC") +
      cyan("Volumes", "") + cyan("Labels", "") + cyan("", "nz.corvane.container.label=Storefront") +
      cyan("", "nz.corvane.container.type=www") + "\n" + heading + "Container shop-db\033[0m\n" +
      cyan("Image", "mysql:8.0") + cyan("Environment", "") + cyan("Volumes", "") +
      cyan("Labels", "") + cyan("", "nz.corvane.container.type=service") + "\n";
  EXPECT_EQ(log.str(), want);
  log.clear();
  selector.Render(false, "Shop", false);
  EXPECT_EQ(log.str(), want);
  EXPECT_EQ(context.format.LabelWidth, 16);
  EXPECT_EQ(context.format.LabelColour, output::colours::Cyan);

  log.clear();
  selector.Render(false, "mail", true);
  EXPECT_EQ(log.str(),
            "\033[33mContainer: \033[0m\033[90m (name: mail)\033[0m\n" + std::string(kMailCompose));
  log.clear();
  selector.Render(false, "nothing", false);
  EXPECT_EQ(log.str(), "Container not found\n");
  EXPECT_EQ(out.str(), "");
}

TEST_F(Containers, UnreadableComposeDocuments) {
  const char* broken = "services:\n  web:\n    labels:\n      a: b\n";
  nlohmann::json stacks = twoStacks();
  stacks.push_back(stack("bad", "Bad", broken, nlohmann::json::array()));
  serve(stacks);
  EXPECT_EQ(selector.List("all", false).size(), 4u);
  EXPECT_EQ(log.str(),
            "Error parsing dockerfile for container bad yaml: unmarshal errors:\n"
            "  line 4: cannot unmarshal !!map into []string\n");
  log.clear();
  selector.Render(false, "bad", false);
  EXPECT_EQ(log.str(), "\033[33mContainer: \033[0mBad\033[90m (name: bad)\033[0m\n" +
                           cyan("ClientID", "100231") + cyan("Date Added", "2024-02-03 10:00:00") +
                           cyan("Date Updated", "2026-11-28 16:41:09") +
                           "Error parsing dockerfile yaml: unmarshal errors:\n"
                           "  line 4: cannot unmarshal !!map into []string\n");
}

TEST(Completion, NamesAndLabels) {
  std::vector<docker::Container> list = {typed("shop-app", "www"), typed("shop-db", "service"),
                                         typed("", "www"), typed("mail-web", "www")};
  list[0].Labels->push_back("nz.corvane.container.label=Storefront");
  list[3].Labels->push_back("nz.corvane.container.label=Webmail");
  struct Case {
    const char* line;
    std::vector<std::string> names, labels;
  };
  const Case cases[] = {
      {"server cldcon9 containers name ",
       {"shop-app", "shop-db", "mail-web"},
       {"Storefront", "Webmail"}},
      {"server cldcon9 containers name",
       {"shop-app", "shop-db", "mail-web"},
       {"Storefront", "Webmail"}},
      {"server cldcon9 containers name shop", {"shop-app", "shop-db"}, {}},
      {"server cldcon9 containers label mail", {"mail-web"}, {"Webmail"}},
      {"server cldcon9 containers label -db", {"shop-db"}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(containerNameCandidates(list, c.line), c.names) << c.line;
    EXPECT_EQ(containerLabelCandidates(list, c.line), c.labels) << c.line;
  }
  std::vector<docker::Container> many(101, typed("c", "www"));
  EXPECT_TRUE(containerNameCandidates(many, "server h containers name c").empty());
  many.pop_back();
  EXPECT_EQ(containerNameCandidates(many, "server h containers name c").size(), 100u);
}

}  // namespace
}  // namespace cvn::models::server
