#pragma once
// The provider's VLANs: the two-column list of all of them, the detail view of one (flags,
// capabilities, product groups, architectures, networks per address family, salt master,
// hypervisors) and the allocation view of one of its networks.
#include <optional>
#include <string>
#include <vector>

#include "api/admin/ip.h"
#include "output/sink.h"
#include "output/streams.h"

namespace cvn::views {

// Every VLAN, in the API's order.
struct VlanList {
  std::vector<api::admin::ip::ListVLANsResponse> VLANs;
};

void makeTerminalSafe(VlanList& list);

// "Listing VLANS" on standard output, then the two-column table, in numeric order of the
// VLAN ids, and an empty line on the console log.
void renderVlanList(const output::Streams& streams, const VlanList& list);
// The list as one JSON array, in the API's order.
void renderVlanListJson(output::Sink& out, const VlanList& list);

// A VLAN id as the list orders it: a signed 16-bit decimal number, 0 for anything else,
// the nearest bound when out of range.
int vlanNumber(const std::string& text);

// The server a VLAN names as its salt master.
struct SaltMasterServer {
  bool Found = false;
  // Why its server could not be fetched (shown in its place).
  std::string FetchError;
  std::string Label;
  std::string Name;
  std::string ID;
  std::string PrimaryIP;
};

struct VlanDetail {
  api::admin::ip::GetVLANResponse VLAN;
  // The salt master's server; absent when the VLAN names none (or it was not asked for).
  std::optional<SaltMasterServer> SaltMaster;
};

void makeTerminalSafe(VlanDetail& detail);

// The detail view on the console log, except the empty line after the hypervisor table,
// which goes to standard output.
void renderVlanDetail(const output::Streams& streams, const VlanDetail& detail);
// The VLAN record as one JSON line.
void renderVlanDetailJson(output::Sink& out, const VlanDetail& detail);

// The allocations of one network of a VLAN.
struct VlanNetwork {
  std::string Network;  // address/prefix, as asked for
  std::string VlanID;
  std::vector<api::admin::ip::GetNetworkResponse> Allocations;
};

void makeTerminalSafe(VlanNetwork& network);

// The heading and one line per allocation, on standard output, in one write.
void renderVlanNetwork(const output::Streams& streams, const VlanNetwork& network);

}  // namespace cvn::views
