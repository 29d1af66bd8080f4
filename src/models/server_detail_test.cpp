/*
 * Exercises GatherDetail and FetchDetail against a fake API serving a hypervisor, a virtual server
 * and a container host. The fake returns canned volume groups and a stack list with one readable
 * and one unreadable compose document. A cached server list gives hv1.test two children. Each test
 * checks both the gathered fields and, through paths, exactly which endpoints were asked and in
 * what order.
 */
#include "models/server_detail.h"

#include <gtest/gtest.h>

#include "cache/server_list_store.h"
#include "models/server_test_support.h"

namespace cvn::models::server {
namespace {

using testing::containerHostRecord;
using testing::envelope;
using testing::hypervisorRecord;
using testing::kGetServerPath;
using testing::kVolumeGroupsPath;
using testing::virtualServerRecord;

constexpr const char* kStacksPath = "/Admin/1.0/cloud/stack/list_all.json";

// A single volume group, whose name HypervisorVolumeGroupsAndChildren checks comes through.
nlohmann::json volumeGroups() {
  return {{{"volume_group", "vg_guests"},
           {"type", "lvm2"},
           {"disk_total", "7.00t"},
           {"disk_free", "2.16t"},
           {"date_updated", "2026-12-14 23:00:02"}}};
}

// Two services, each carrying a type label, form the readable stack whose containers are counted.
constexpr const char* kCompose = R"(services:
  app:
    container_name: app
    labels:
      - nz.corvane.container.type=www
  db:
    container_name: db
    labels:
      - nz.corvane.container.type=service
)";

class ServerDetailFetch : public testing::ServerTest {
 protected:
  ServerDetailFetch() {
    serve({hypervisorRecord(), virtualServerRecord(), containerHostRecord()});
    api.server.reply(kVolumeGroupsPath, envelope(volumeGroups()));
    // The bad stack's document opens a flow sequence it never closes, so it lands in unreadable
    // instead of failing the whole listing.
    api.server.reply(kStacksPath,
                     envelope({{"data",
                                {{{"name", "shop"}, {"docker_file", kCompose}},
                                 {{"name", "bad"}, {"docker_file", "services: [\n"}}}}}));
    // The two entries with parent hv1.test give the expected child count of 2. other.test sits
    // under hv2.test and must not be counted.
    cache::ServerListStore::Page list{{.ID = "20001", .Name = "web1.test", .Parent = "hv1.test"},
                                      {.ID = "20003", .Name = "cldcon1.test", .Parent = "hv1.test"},
                                      {.ID = "20009", .Name = "other.test", .Parent = "hv2.test"}};
    EXPECT_TRUE(cache->servers().Add("test", list).empty());
  }

  // The paths asked for, in order, without their queries.
  std::vector<std::string> paths() {
    std::vector<std::string> found;
    for (const std::string& target : api.server.requests()) {
      // When there is no '?', find returns npos and substr keeps the whole target.
      found.push_back(target.substr(0, target.find('?')));
    }
    return found;
  }

  views::ServerDetail fetch(const std::string& name, Gather gather = Gather::View) {
    auto detail = FetchDetail(context, name, gather);
    EXPECT_TRUE(detail.ok()) << name;
    // A failed fetch returns an empty detail once the EXPECT has recorded the failure, so the test
    // goes on rather than dereferencing an error.
    return detail ? *detail : views::ServerDetail{};
  }
};

TEST_F(ServerDetailFetch, HypervisorVolumeGroupsAndChildren) {
  views::ServerDetail detail = fetch("hv1.test");
  ASSERT_TRUE(detail.server.has_value());
  EXPECT_EQ(detail.server->Name, "hv1.test");
  ASSERT_TRUE(detail.volumeGroups.has_value());
  ASSERT_EQ(detail.volumeGroups->size(), 1u);
  EXPECT_EQ((*detail.volumeGroups)[0].VolumeGroup, "vg_guests");
  EXPECT_EQ(detail.children, 2u);
  EXPECT_FALSE(detail.incomplete);
  EXPECT_FALSE(detail.parent.has_value());
  EXPECT_FALSE(detail.containers.has_value());
  // One record fetch, then the volume-group request. No parent is built for the hypervisor.
  EXPECT_EQ(paths(), (std::vector<std::string>{kGetServerPath, kVolumeGroupsPath}));
  EXPECT_NE(api.server.requests()[1].find("server_name=hv1.test"), std::string::npos);
  EXPECT_EQ(log.str(), "");
}

TEST_F(ServerDetailFetch, FailedVolumeGroupsLeaveTheDetailIncomplete) {
  auto model = Server::New(context, "hv1.test");
  ASSERT_TRUE(model.ok());
  // Unplugging after New keeps the held record but fails the volume-group request, which
  // gatherHypervisor marks incomplete.
  unplug();
  views::ServerDetail detail = GatherDetail(*model, Gather::View);
  EXPECT_TRUE(detail.server.has_value());
  EXPECT_FALSE(detail.volumeGroups.has_value());
  EXPECT_TRUE(detail.incomplete);
}

TEST_F(ServerDetailFetch, VirtualServerWithItsHypervisor) {
  views::ServerDetail detail = fetch("web1.test");
  ASSERT_TRUE(detail.parent.has_value());
  EXPECT_EQ(detail.parent->Name, "hv1.test");
  // No container host, and the volume groups are the hypervisor's own view's.
  EXPECT_FALSE(detail.containers.has_value());
  EXPECT_FALSE(detail.volumeGroups.has_value());
  EXPECT_FALSE(detail.incomplete);
  // The second record fetch is the parent's, built through GetParent.
  EXPECT_EQ(paths(), (std::vector<std::string>{kGetServerPath, kGetServerPath}));
}

TEST_F(ServerDetailFetch, ContainerHostCountsItsContainers) {
  views::ServerDetail detail = fetch("cldcon1.test");
  ASSERT_TRUE(detail.containers.has_value());
  EXPECT_EQ(*detail.containers, (views::ContainerCounts{1, 0, 0, 1}));
  ASSERT_EQ(detail.unreadable.size(), 1u);
  EXPECT_EQ(detail.unreadable[0].name, "bad");
  // Both record fetches come before the stack list: the parent is gathered first, then the
  // containers, in GatherDetail's order.
  EXPECT_EQ(paths(), (std::vector<std::string>{kGetServerPath, kGetServerPath, kStacksPath}));
  // The stack request filters by server name with the brackets percent-encoded as %5B and %5D.
  EXPECT_NE(api.server.requests()[2].find("filters%5Bserver_name%5D=cldcon1.test"),
            std::string::npos);
  // The reader's complaint waits for the view.
  EXPECT_EQ(log.str(), "");
}

TEST_F(ServerDetailFetch, ScriptModeAsksForTheRecordAlone) {
  for (const char* name : {"hv1.test", "web1.test", "cldcon1.test"}) {
    api.server.clearRequests();
    views::ServerDetail detail = fetch(name, Gather::Record);
    EXPECT_TRUE(detail.server.has_value()) << name;
    EXPECT_FALSE(detail.parent || detail.containers || detail.volumeGroups) << name;
    // Whatever the server's type, record mode sends only the record fetch.
    EXPECT_EQ(paths(), std::vector<std::string>{kGetServerPath}) << name;
  }
}

TEST_F(ServerDetailFetch, ParentThatCannotBeHadIsLeftOut) {
  nlohmann::json orphan = virtualServerRecord();
  // gone.test is not among the served records, so GetParent gives no usable model and parent stays
  // empty.
  orphan["parent_name"] = "gone.test";
  serve({orphan});
  views::ServerDetail detail = fetch("web1.test");
  EXPECT_TRUE(detail.server.has_value());
  EXPECT_FALSE(detail.parent.has_value());
}

TEST_F(ServerDetailFetch, VirtualServerWithoutParentNameAsksNothingMore) {
  nlohmann::json orphan = virtualServerRecord();
  // An empty parent name makes GetParent return ErrNoParent before any request, which leaves a
  // single path.
  orphan["parent_name"] = "";
  serve({orphan});
  views::ServerDetail detail = fetch("web1.test");
  EXPECT_FALSE(detail.parent.has_value());
  EXPECT_EQ(paths(), std::vector<std::string>{kGetServerPath});
}

TEST_F(ServerDetailFetch, WithoutRecordNothingMoreIsAsked) {
  // Every record fetch now answers 500, and each model is expected to hold no record. GatherDetail
  // then returns before asking anything more or setting incomplete.
  api.server.reply(kGetServerPath, "", 500);
  for (const char* name : {"hv1.test", "web1.test", "cldcon1.test"}) {
    api.server.clearRequests();
    views::ServerDetail detail = fetch(name);
    EXPECT_FALSE(detail.server.has_value()) << name;
    EXPECT_FALSE(detail.incomplete) << name;
    EXPECT_EQ(paths(), std::vector<std::string>{kGetServerPath}) << name;
  }
}

TEST_F(ServerDetailFetch, AnUnknownServerIsTheModelsError) {
  // nosuch.test is not served, so the API's not-found answer surfaces as New's ErrNotFound.
  auto detail = FetchDetail(context, "nosuch.test", Gather::View);
  ASSERT_FALSE(detail.ok());
  EXPECT_EQ(detail.error(), ErrNotFound);
}

}  // namespace
}  // namespace cvn::models::server
