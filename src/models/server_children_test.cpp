/*
 * Tests Children against a cached server list holding two children of hv1.test, added out of name
 * order, and one child of hv2.test.
 */
#include "models/server_children.h"

#include <gtest/gtest.h>

#include "cache/server_list_store.h"
#include "models/server_test_support.h"

namespace cvn::models::server {
namespace {

using api::admin::server::ListServersResponse;
using testing::hypervisorRecord;

// parent defaults to hv1.test, so only an entry meant for another hypervisor has to name its
// parent.
ListServersResponse child(std::string id, std::string name, std::string parent = "hv1.test") {
  ListServersResponse e;
  e.ID = std::move(id);
  e.Name = std::move(name);
  e.Parent = std::move(parent);
  return e;
}

std::vector<std::string> names(const std::vector<ListServersResponse>& list) {
  std::vector<std::string> found;
  for (const auto& e : list) found.push_back(e.Name);
  return found;
}

class ServerChildrenGather : public testing::ServerTest {
 protected:
  ServerChildrenGather() {
    serve({hypervisorRecord()});
    EXPECT_TRUE(cache->servers()
                    .Add("test", {child("5", "e.test"), child("1", "a.test"),
                                  child("9", "z.test", "hv2.test")})
                    .empty());
  }
};

TEST_F(ServerChildrenGather, TheServerListsEntriesWhoseParentIsTheServer) {
  auto model = Server::New(context, "hv1.test");
  ASSERT_TRUE(model.ok());
  // This drops the requests New made, so the empty check below covers Children alone.
  api.server.clearRequests();
  views::ServerChildren children = Children(*model);
  EXPECT_EQ(children.server, "hv1.test");
  // The test expects a.test before e.test although e.test was added first, so the order comes from
  // the store, not from insertion.
  EXPECT_EQ(names(children.children), (std::vector<std::string>{"a.test", "e.test"}));
  // The API is not asked.
  EXPECT_TRUE(api.server.requests().empty());
}

TEST_F(ServerChildrenGather, WithoutRecordNothingIsLookedUp) {
  // With the API unplugged and nothing cached for hv9.test, New still succeeds but holds no
  // record.
  unplug();
  auto model = Server::New(context, "hv9.test");
  ASSERT_TRUE(model.ok());
  views::ServerChildren children = Children(*model);
  EXPECT_FALSE(children.server.has_value());
  EXPECT_TRUE(children.children.empty());
}

}  // namespace
}  // namespace cvn::models::server
