#include <gtest/gtest.h>

#include "cache/cache.h"
#include "cache/client_store.h"
#include "cache/containers_store.h"
#include "cache/server_store.h"
#include "cache/servers_store.h"
#include "cache/test_support.h"

namespace cvn::cache {
namespace {

using Entry = ServersStore::Entry;
using ServerRecord = ServerStore::Record;
using ClientRecord = ClientStore::Record;
using Stack = ContainersStore::Stack;

// Records compare through their JSON form: every field, in order.
template <typename R>
std::string json(const R& record) {
  return api::toJson(record).dump();
}

Entry entry(const std::string& id, const std::string& name, const std::string& parent = "") {
  Entry e;
  e.ID = id;
  e.Name = name;
  e.Parent = parent;
  return e;
}

std::vector<std::string> serverNames(const std::vector<Entry>& list) {
  std::vector<std::string> out;
  for (const Entry& e : list) out.push_back(e.Name);
  return out;
}

std::vector<std::string> ids(const std::vector<Entry>& list) {
  std::vector<std::string> out;
  for (const Entry& e : list) out.push_back(e.ID);
  return out;
}

class Stores : public testing::CacheFixture {
 protected:
  // Runs SQL on the database file directly, as damage from outside would.
  void rawSql(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() + "/cache/cache.db").c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << err;
    sqlite3_free(err);
    sqlite3_close(db);
  }
  ServersStore& servers() { return cache->servers(); }
};

// --- servers -----------------------------------------------------------------------------

TEST_F(Stores, ServersKeepTheirColumnsAndDropTheRest) {
  Entry e = entry("17", "web1", "hv1");
  e.Label = "Web one";
  e.PrimaryIP = "192.0.2.7";
  e.ParentLabel = "Hypervisor";
  e.State = "running";
  e.Type = "vm";
  e.DRBD = "yes";
  e.Arch = "x86_64";
  e.Core = "4";
  e.Cores = "8";
  e.Distribution = "debian";
  e.RAM = "4096";
  e.Attributes = std::vector<std::string>{"ssd", "backup"};
  e.ProductName = "VPS";
  e.ProductCode = "vps-4";
  e.ProductType = "vm";
  servers().Add("production", {e});

  auto got = servers().Get("web1");
  ASSERT_TRUE(got.has_value());
  Entry want = e;
  want.DRBD = "";  // not a column
  want.Core = "";
  EXPECT_EQ(json(*got), json(want));
  EXPECT_EQ(log.str(), "");
}

TEST_F(Stores, ServersAddReplacesByIdAndRemovesVanished) {
  struct Case {
    std::string name;
    std::vector<std::vector<Entry>> adds;
    bool removeExpired;
    std::vector<std::string> wantIds;
    std::string wantLog;
  } cases[] = {
      {"three of five stay",
       {{entry("1", "a"), entry("2", "b"), entry("3", "c"), entry("4", "d"), entry("5", "e")},
        {entry("2", "b"), entry("4", "d"), entry("5", "e")}},
       true,
       {"2", "4", "5"},
       ""},
      {"an empty list removes nothing",
       {{entry("1", "a"), entry("2", "b")}, {}},
       true,
       {"1", "2"},
       ""},
      {"same id replaces the row",
       {{entry("1", "a"), entry("2", "b")}, {entry("1", "z"), entry("2", "b")}},
       true,
       {"2", "1"},
       ""},
      {"an id that is no number protects nothing and is logged",
       {{entry("1", "a"), entry("2", "b")}, {entry("x1", "bad"), entry("2", "b")}},
       true,
       {"2"},
       "ERROR: id parsing \"x1\": invalid syntax\n"},
      {"no decimal id at all removes nothing",
       {{entry("1", "a")}, {entry("", "bad")}},
       true,
       {"1"},
       "ERROR: id parsing \"\": invalid syntax\n"},
      {"a pass with a failed page keeps every row",
       {{entry("1", "a"), entry("2", "b")}, {entry("3", "c")}},
       false,
       {"1", "2", "3"},
       ""},
      {"a decimal id reads back as its number", {{entry("007", "bond")}}, true, {"7"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    servers().Flush();
    log.clear();
    for (size_t i = 0; i < c.adds.size(); ++i) {
      servers().Add("production", c.adds[i], i + 1 < c.adds.size() || c.removeExpired);
    }
    auto all = servers().Find("");
    std::vector<std::string> got = ids(all);
    std::vector<std::string> want = c.wantIds;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(log.str(), c.wantLog);
  }
  // The replaced row carries its new name.
  servers().Flush();
  servers().Add("production", {entry("1", "a")});
  servers().Add("production", {entry("1", "z")});
  EXPECT_FALSE(servers().Get("a").has_value());
  EXPECT_TRUE(servers().Get("z").has_value());
}

TEST_F(Stores, ServersBulkStoreKeepsItsIndexes) {
  std::vector<Entry> list;
  for (int i = 1; i <= 12000; ++i) {
    list.push_back(entry(std::to_string(i), "vm" + std::to_string(i), i % 2 ? "hv1" : "hv2"));
  }
  servers().Add("production", {entry("99999", "gone")});
  auto indexes = names("index");
  servers().Add("production", list);
  EXPECT_EQ(names("index"), indexes);
  EXPECT_EQ(servers().Find("VM1199").size(), 11u);
  EXPECT_EQ(servers().FindByParent("hv2").size(), 6000u);
  EXPECT_FALSE(servers().Get("gone").has_value());
  EXPECT_TRUE(servers().Get("vm12000").has_value());
  EXPECT_EQ(log.str(), "");
}

TEST_F(Stores, ServersFindFollowsTheLikeRules) {
  std::vector<Entry> list = {entry("1", "web1"), entry("2", "Web2"),        entry("3", "mail"),
                             entry("4", "db_1"), entry("5", "db11"),        entry("6", "db%2"),
                             entry("7", "WEBX"), entry("8", "back\\slash"), entry("9", "dbx")};
  servers().Add("production", list);
  struct Case {
    std::string prefix;
    std::vector<std::string> want;  // by id
  } cases[] = {
      {"we", {"web1", "Web2", "WEBX"}},
      {"WE", {"web1", "Web2", "WEBX"}},
      {"wEb2", {"Web2"}},
      {"web1", {"web1"}},
      {"db_", {"db_1", "db11", "db%2", "dbx"}},
      {"db\\_", {"db_1"}},
      {"db%", {"db_1", "db11", "db%2", "dbx"}},
      {"db\\%", {"db%2"}},
      {"%1", {"web1", "db_1", "db11"}},
      {"back\\\\", {"back\\slash"}},
      {"x", {}},
      {"", {"web1", "Web2", "mail", "db_1", "db11", "db%2", "WEBX", "back\\slash", "dbx"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(serverNames(servers().Find(c.prefix)), c.want) << "prefix " << c.prefix;
  }
}

TEST_F(Stores, ServersFindByParentOrdersByName) {
  servers().Add("production",
                {entry("1", "vm-c", "hv1"), entry("2", "vm-a", "hv1"), entry("3", "vm-b", "hv1"),
                 entry("4", "vm-d", "hv2"), entry("5", "vm-e", "HV1")});
  EXPECT_EQ(serverNames(servers().FindByParent("hv1")),
            (std::vector<std::string>{"vm-a", "vm-b", "vm-c"}));
  EXPECT_TRUE(servers().FindByParent("hv9").empty());
}

TEST_F(Stores, ServersGetOfASharedNameGivesTheLast) {
  Entry first = entry("1", "dup");
  first.Label = "first";
  Entry second = entry("2", "dup");
  second.Label = "second";
  servers().Add("production", {second, first});
  auto got = servers().Get("dup");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->Label, "second");
  EXPECT_FALSE(servers().Get("DUP").has_value());
}

TEST_F(Stores, ServersOfOtherEnvironmentsAreUntouched) {
  servers().Add("production", {entry("1", "web1")});
  servers().Add("staging", {entry("2", "web2")});
  servers().Add("production", {entry("3", "web3")});
  servers().Flush();
  EXPECT_TRUE(servers().Find("").empty());
  env.set("ENV", "staging");
  EXPECT_EQ(serverNames(servers().Find("")), std::vector<std::string>{"web2"});
}

TEST_F(Stores, ServersRowThatCannotBeReadEndsTheList) {
  servers().Add("production", {entry("1", "web1"), entry("2", "web2"), entry("3", "web3")});
  rawSql("UPDATE production_servers SET attributes = 'not json' WHERE id = 2");
  EXPECT_EQ(serverNames(servers().Find("web")), std::vector<std::string>{"web1"});
  EXPECT_EQ(out.str().rfind("ERROR: ", 0), 0u) << out.str();
  out.clear();
  EXPECT_FALSE(servers().Get("web2").has_value());
  EXPECT_EQ(out.str().rfind("ERROR: ", 0), 0u);
  out.clear();
  // A broken table is found empty and says nothing.
  rawSql("DROP TABLE production_servers");
  EXPECT_TRUE(servers().Find("").empty());
  EXPECT_FALSE(servers().Get("web1").has_value());
  EXPECT_EQ(out.str(), "");
  servers().Add("production", {entry("1", "web1")});
  EXPECT_EQ(log.str().rfind("ERROR: no such table: production_servers", 0), 0u) << log.str();
}

// --- svr ---------------------------------------------------------------------------------

ServerRecord fullServer(const std::string& id, const std::string& name) {
  ServerRecord s;
  s.ID = id;
  s.Name = name;
  s.Label = "Label";
  s.ClientID = 42;
  s.ClientName = "Acme";
  s.VlanID = "100";
  s.VlanLabel = "public";
  s.Type = "vm";
  s.RAM = "4096";
  s.Core = "2";
  s.Cores = "4";
  s.DRBD = "1";
  s.Distro = "debian";
  s.Rescue = "0";
  s.Managed = "1";
  s.ManagedName = "Managed";
  s.State = "running";
  s.Notes = "<note> & more";
  s.Parent = "hv1";
  s.PrimaryIP = "192.0.2.1";
  s.Product.ProductID = "9";
  s.Product.GroupID = "3";
  s.Product.Code = "vps";
  s.Product.ProductType = "vm";
  s.Product.Name = "VPS";
  s.Product.Attributes.Tags = std::vector<std::string>{"dropped"};
  api::admin::server::IP ip;
  ip.ID = "1";
  ip.IPAddress = "192.0.2.1";
  ip.Family = 4;
  ip.Primary = true;
  s.IPs = std::vector<api::admin::server::IP>{ip};
  api::admin::server::Disk disk;
  disk.Name = "root";
  disk.Size = "10G";
  s.Disks = std::vector<api::admin::server::Disk>{disk};
  s.Tags = std::vector<std::string>{"t1"};
  s.Attributes = std::vector<std::string>{};
  s.LiveUpgrade = true;
  s.Hypervisor = "hv1";
  s.Locked = "0";
  s.DataCenter = "dc1";
  s.Cabinet = "c1";
  s.RackUnit = "12";
  s.DateAdded = "2024-01-02 03:04:05";
  return s;
}

TEST_F(Stores, SvrStoresEveryFieldButTheProductAttributes) {
  ServerRecord s = fullServer("5", "web1");
  cache->svr().Add(s);
  auto got = cache->svr().Get("web1");
  ASSERT_TRUE(got.has_value());
  ServerRecord want = s;
  want.Product.Attributes.Tags.reset();
  EXPECT_EQ(json(*got), json(want));
  EXPECT_EQ(log.str(), "");
}

TEST_F(Stores, SvrReplacesRemovesAndKeepsEnvironmentsApart) {
  struct Case {
    std::string name;
    std::function<void(ServerStore&)> act;
    std::string lookup;
    bool found;
    std::string wantLabel;
  } cases[] = {
      {"replaced by id",
       [](ServerStore& s) {
         s.Add(fullServer("5", "web1"));
         ServerRecord r = fullServer("5", "web1");
         r.Label = "new";
         s.Add(r);
       },
       "web1", true, "new"},
      {"renamed under the same id",
       [](ServerStore& s) {
         s.Add(fullServer("5", "web1"));
         s.Add(fullServer("5", "web2"));
       },
       "web1", false, ""},
      {"removed by name",
       [](ServerStore& s) {
         s.Add(fullServer("5", "web1"));
         s.Remove("web1");
       },
       "web1", false, ""},
      {"removing another name keeps it",
       [](ServerStore& s) {
         s.Add(fullServer("5", "web1"));
         s.Remove("web9");
       },
       "web1", true, "Label"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cache->svr().Flush();
    env.set("ENV", "staging");
    cache->svr().Add(fullServer("5", "web1"));
    env.set("ENV", "production");
    c.act(cache->svr());
    auto got = cache->svr().Get(c.lookup);
    ASSERT_EQ(got.has_value(), c.found);
    if (got) {
      EXPECT_EQ(got->Label, c.wantLabel);
    }
    env.set("ENV", "staging");
    EXPECT_TRUE(cache->svr().Get("web1").has_value());
    env.set("ENV", "production");
  }
  EXPECT_EQ(log.str(), "");
  cache->svr().Add(fullServer("abc", "bad"));
  EXPECT_EQ(log.str(), "ERROR: id parsing \"abc\": invalid syntax\n");
  EXPECT_FALSE(cache->svr().Get("bad").has_value());
}

// --- cl ----------------------------------------------------------------------------------

ClientRecord client(const std::string& id, const std::string& name) {
  ClientRecord c;
  c.ClientID = id;
  c.Name = name;
  c.PostalAddress = "1 Road";
  c.Suburb = "Sub";
  c.City = "City";
  c.PostCode = "1234";
  c.Country = "NZ";
  c.Website = "https://example.com";
  c.Parent = "3";
  c.ParentName = "Parent";
  api::admin::client::Contact contact;
  contact.ContactID = "11";
  contact.FirstName = "Ann";
  contact.RoleTechnical = true;
  contact.Roles = std::vector<std::string>{"tech"};
  c.Contacts = std::vector<api::admin::client::Contact>{contact};
  return c;
}

TEST_F(Stores, ClStoresTheWholeRecordByClientId) {
  struct Case {
    std::string name;
    std::vector<ClientRecord> adds;
    std::string lookup;
    bool found;
    std::string wantName;
    std::string wantOut;
  } cases[] = {
      {"stored and read back", {client("7", "Acme")}, "7", true, "Acme", ""},
      {"replaced by id", {client("7", "Acme"), client("7", "Acme Ltd")}, "7", true, "Acme Ltd", ""},
      {"another id", {client("7", "Acme")}, "8", false, "", ""},
      {"an id of letters",
       {client("7", "Acme")},
       "abc",
       false,
       "",
       "ERROR: parsing \"abc\": invalid syntax\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cache->cl().Flush();
    out.clear();
    for (const ClientRecord& r : c.adds) cache->cl().Add(r);
    auto got = cache->cl().Get(c.lookup);
    ASSERT_EQ(got.has_value(), c.found);
    if (got) {
      EXPECT_EQ(got->Name, c.wantName);
      ClientRecord want = c.adds.back();
      EXPECT_EQ(json(*got), json(want));
    }
    EXPECT_EQ(out.str(), c.wantOut);
  }
  env.set("ENV", "staging");
  EXPECT_FALSE(cache->cl().Get("7").has_value());
  EXPECT_EQ(log.str(), "");
}

TEST_F(Stores, ClQueryFailurePrintsAnErrorLine) {
  rawSql("DROP TABLE production_client");
  EXPECT_FALSE(cache->cl().Get("7").has_value());
  EXPECT_EQ(out.str(), "ERROR: no such table: production_client\n");
}

// --- containers --------------------------------------------------------------------------

Stack stack(const std::string& serverId, const std::string& name, const std::string& label = "") {
  Stack s;
  s.ClientID = "4";
  s.ServerID = serverId;
  s.Name = name;
  s.Label = label;
  s.Dockerfile = "services:\n  web:\n    image: nginx\n";
  s.ServerName = "docker" + serverId;
  s.ServerOwner = true;
  s.IPAddress = "192.0.2.9";
  api::customer::cloud::Container c;
  c.Name = name + "-web";
  c.SSLEnabled = true;
  s.Containers = std::vector<api::customer::cloud::Container>{c};
  return s;
}

std::vector<std::string> stackNames(const std::vector<Stack>& stacks) {
  std::vector<std::string> out;
  for (const Stack& s : stacks) out.push_back(s.Name + "/" + s.Label);
  return out;
}

TEST_F(Stores, ContainersReplaceTheStacksOfOneServer) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::vector<Stack>>> adds;
    std::string lookup;
    std::vector<std::string> want;
  } cases[] = {
      {"stored in order", {{"1", {stack("1", "b"), stack("1", "a")}}}, "docker1", {"b/", "a/"}},
      {"a stack gone from the API is gone",
       {{"1", {stack("1", "a"), stack("1", "b")}}, {"1", {stack("1", "b", "v2")}}},
       "docker1",
       {"b/v2"}},
      {"same server and name is one row",
       {{"1", {stack("1", "a", "one"), stack("1", "a", "two")}}},
       "docker1",
       {"a/two"}},
      {"other servers keep theirs",
       {{"1", {stack("1", "a")}}, {"2", {stack("2", "c")}}},
       "docker1",
       {"a/"}},
      {"an empty list empties the server", {{"1", {stack("1", "a")}}, {"1", {}}}, "docker1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cache->containers().Flush();
    for (const auto& [serverId, stacks] : c.adds) cache->containers().Add(serverId, stacks);
    EXPECT_EQ(stackNames(cache->containers().Get(c.lookup)), c.want);
  }
  EXPECT_EQ(log.str(), "");

  cache->containers().Flush();
  Stack full = stack("1", "a");
  cache->containers().Add("1", {full});
  auto got = cache->containers().Get("docker1");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(json(got[0]), json(full));

  env.set("ENV", "staging");
  cache->containers().Add("1", {stack("1", "s")});
  env.set("ENV", "production");
  cache->containers().Remove("docker1");
  EXPECT_TRUE(cache->containers().Get("docker1").empty());
  env.set("ENV", "staging");
  EXPECT_EQ(stackNames(cache->containers().Get("docker1")), std::vector<std::string>{"s/"});
}

}  // namespace
}  // namespace cvn::cache
