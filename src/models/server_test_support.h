#pragma once
// Shared by the server model's tests: a models context over the loopback API (environment
// "test") with captured sinks and a real cache file, and fixture records in the API's
// envelope.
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

}  // namespace cvn::models::server::testing

namespace cvn::models::server::testing {

// A Xen hypervisor with a JSON core split, one address, one partition and a data centre.
inline nlohmann::json hypervisorRecord() {
  return {
      {"id", "10001"},
      {"name", "hv1.test"},
      {"label", "HV1"},
      {"client_id", 7},
      {"client_name", "Corvane Ltd"},
      {"vlan_id", "2"},
      {"vlan_label", "Management"},
      {"type", "Domain0"},
      {"ram", "262144"},
      {"core", R"({"dom0":"2","floating":"10","dedicated":"4"})"},
      {"cores", "16"},
      {"drbd", "0"},
      {"distro", "xcp-ng"},
      {"managed", "0"},
      {"state", "On"},
      {"parent_name", ""},
      {"primary_ip", "192.0.2.11"},
      {"product",
       {{"product_id", "501"},
        {"group_id", "40"},
        {"code", "HV-XEN"},
        {"name", "Xen Hypervisor"},
        {"attributes", {{"tags", {"hypervisor", "xen"}}}}}},
      {"ips",
       {{{"id", "200001"},
         {"ip_addr", "192.0.2.11"},
         {"netmask", "255.255.255.0"},
         {"gateway", "192.0.2.1"},
         {"ip_type", "3"},
         {"addr_family", 4},
         {"prefix", "24"},
         {"primary", true}}}},
      {"partitions",
       {{{"id", "400001"},
         {"name", "root"},
         {"device", "sda1"},
         {"size", "100"},
         {"fstype", "ext4"},
         {"type", "raid1"}}}},
      {"tags", {"xen", "akl1"}},
      {"attributes", nlohmann::json::array()},
      {"datacenter", "AKL1"},
      {"cabinet", "C04"},
      {"rack_unit", "22"},
      {"created", "2021-02-18 09:12:00"},
  };
}

// A managed, locked KVM guest of hv1.test with an IPv6 primary and an IPv4 secondary
// address, DRBD and a comma-separated core list.
inline nlohmann::json virtualServerRecord() {
  return {
      {"id", "20001"},
      {"name", "web1.test"},
      {"label", "Web One"},
      {"client_id", 1234},
      {"client_name", "Acme"},
      {"vlan_id", "10"},
      {"vlan_label", "Public"},
      {"type", "VPS"},
      {"ram", "4096"},
      {"core", "1,2,3"},
      {"cores", "0"},
      {"drbd", "1"},
      {"distro", "debian-12"},
      {"managed", "77"},
      {"managed_name", "Ops"},
      {"state", "On"},
      {"parent_name", "hv1.test"},
      {"primary_ip", "198.51.100.5"},
      {"product",
       {{"product_id", "601"},
        {"group_id", "41"},
        {"code", "VPS-PERF-4G"},
        {"name", "Performance 4GB"},
        {"attributes", {{"tags", {"vps", "perf"}}}}}},
      {"ips",
       {{{"id", "1"},
         {"ip_addr", "2001:db8::5"},
         {"netmask", "ffff:ffff:ffff:ffff::"},
         {"gateway", "2001:db8::1"},
         {"ip_type", "1"},
         {"addr_family", 6},
         {"prefix", "64"},
         {"primary", true}},
        {{"id", "2"},
         {"ip_addr", "198.51.100.5"},
         {"netmask", "255.255.255.0"},
         {"gateway", "198.51.100.1"},
         {"ip_type", "5"},
         {"addr_family", 4},
         {"prefix", "24"},
         {"primary", false}}}},
      {"partitions",
       {{{"id", "9"},
         {"name", "root"},
         {"device", "xvda1"},
         {"size", "40"},
         {"fstype", "ext4"},
         {"type", "ssd"}}}},
      {"tags", {"web"}},
      {"attributes", {"RATE_LIMITED", "LEGACY_NET", "HIGH_CPU"}},
      {"live_upgrade", true},
      {"hypervisor", "kvm"},
      {"locked", "1"},
      {"datacenter", ""},
      {"created", "2024-01-02 03:04:05"},
  };
}

// A container host: a plain guest of hv1.test whose product code marks it, with no addresses
// and no partitions.
inline nlohmann::json containerHostRecord() {
  return {
      {"id", "20003"},
      {"name", "cldcon1.test"},
      {"label", "Containers"},
      {"client_id", 1234},
      {"client_name", "Acme"},
      {"vlan_id", "10"},
      {"vlan_label", "Public"},
      {"type", "High Performance Virtual Server"},
      {"ram", "8192"},
      {"core", ""},
      {"cores", "4"},
      {"drbd", "0"},
      {"distro", "debian-12"},
      {"managed", "0"},
      {"state", "On"},
      {"parent_name", "hv1.test"},
      {"primary_ip", "198.51.100.9"},
      {"product",
       {{"product_id", "701"},
        {"group_id", "42"},
        {"code", "VPS-CLDCON-8G"},
        {"name", "Cloud Containers 8GB"},
        {"attributes", {{"tags", nlohmann::json::array()}}}}},
      {"live_upgrade", false},
      {"hypervisor", "xen"},
      {"locked", "0"},
      {"created", "2025-05-06 07:08:09"},
  };
}

}  // namespace cvn::models::server::testing
