#pragma once
// The reply record of the address lookup the view and model tests share.
#include <nlohmann/json.hpp>

namespace cvn::views::testing {

// Shaped as the sandbox answers for web1.acme.co.nz's address.
inline nlohmann::json usedIPRecord() {
  return {{"ip_addr", "203.0.113.10"},
          {"rdns", "web1.acme.co.nz"},
          {"allocated", true},
          {"client_id", "100231"},
          {"client_name", "Acme Widgets Ltd"},
          {"used", true},
          {"reserved", false},
          {"servers", {{{"id", "20001"}, {"name", "web1.acme.co.nz"}, {"label", "Acme Web 1"}}}},
          {"network",
           {{"id", "520"},
            {"label", "AKL public v4"},
            {"network_addr", "203.0.113.0/24"},
            {"gateway", "203.0.113.1"},
            {"allocation_size", "32"},
            {"total_available", "212"},
            {"dc", "AKL1"}}},
          {"vlan", {{"vlan_id", "100"}, {"label", "Auckland Public 1"}, {"code", "AKL-PUB-1"}}}};
}

}  // namespace cvn::views::testing
