#pragma once
// Shared by the server model's tests: a models context over the loopback API (environment
// "test") with captured sinks and a real cache file, and the fixture records
// (views/server_fixtures.h) in the API's envelope.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "api/test_server.h"
#include "cache/cache.h"
#include "models/context.h"
#include "models/test_context.h"
#include "output/sink.h"
#include "util/temp_dir.h"
#include "views/server_fixtures.h"

namespace cvn::models::server::testing {

inline constexpr const char* kGetServerPath = "/Admin/1.0/server/get_server.json";
inline constexpr const char* kVolumeGroupsPath = "/Admin/1.0/server/list_volume_groups.json";

inline std::string envelope(const nlohmann::json& ret) {
  return nlohmann::json{{"msg", "Success"}, {"status", true}, {"return", ret}}.dump();
}
inline std::string notFound() {
  return R"({"msg":"Server Not Found","status":false})";
}

class ServerTest : public models::testing::ContextTest {
 protected:
  ServerTest() {
    cache = std::make_unique<cache::Cache>(cache::CacheOptions{home.path()});
    EXPECT_TRUE(cache->Initialize({"test"}).ok());
    context.cache = cache.get();
  }

  // get_server.json answers each name in `records` with its record and every other name
  // with the API's not-found refusal.
  void serve(const std::vector<nlohmann::json>& records) {
    api.server.on(kGetServerPath, [records](const httplib::Request& req, httplib::Response& res) {
      std::string name = req.get_param_value("server");
      for (const auto& r : records) {
        if (r.value("name", "") == name) {
          res.set_content(envelope(r), "application/json");
          return;
        }
      }
      res.status = 404;
      res.set_content(notFound(), "application/json");
    });
  }

  // Nothing listens at the environment's URL any more.
  void unplug() { context.config.Environments["test"].URL = "http://127.0.0.1:1"; }

  std::unique_ptr<cache::Cache> cache;
};

using views::testing::containerHostRecord;
using views::testing::hypervisorRecord;
using views::testing::virtualServerRecord;

}  // namespace cvn::models::server::testing
