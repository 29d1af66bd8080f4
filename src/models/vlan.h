#pragma once
// The provider's VLANs: the two-column list of all of them, the detail view of one (flags,
// capabilities, product groups, architectures, networks per address family, salt master,
// hypervisors) and the allocation view of one of its networks; and what completion offers
// for VLANs and their networks.
#include <string>
#include <vector>

#include "api/admin/ip.h"
#include "models/context.h"
#include "util/result.h"

namespace cvn::models::vlan {

using api::admin::ip::GetNetworkResponse;
using api::admin::ip::GetVLANResponse;
using api::admin::ip::ListVLANsResponse;

// Owned by the command that built it; `context` must outlive it.
class VLAN {
 public:
  GetVLANResponse VLAN;

  // `vlan` is a VLAN id or code, passed to the API unchanged.
  static Result<class VLAN> New(Context& context, const std::string& vlan);

  Status get(const std::string& vlan);
  // With `script` the record as one JSON line on standard output, else renderVlan.
  void Render(bool script) const;
  // The allocation view of `network` (address/prefix) on standard output, in both modes.
  void RenderNetwork(const std::string& network) const;

  Context& context() const { return *context_; }

 private:
  Context* context_ = nullptr;
};

// The list view: the heading on standard output, the table on the console log. Nothing at
// all when the list cannot be fetched.
void RenderList(Context& context);
// The two-column table of the list, in numeric order of the VLAN ids.
void renderVlanList(Context& context, const std::vector<ListVLANsResponse>& list);
void renderVlan(const VLAN& model);
void renderNetwork(const VLAN& model, const std::string& network);

// A VLAN id as the list orders it: a signed 16-bit decimal number, 0 for anything else,
// the nearest bound when out of range.
int vlanNumber(const std::string& text);

// Completion: every VLAN's id and code, fetched once and kept in the lookup record.
std::vector<std::string> VLANCandidates(Context& context);
// Completion: the networks (address/prefix) of `vlan`, fetched once per VLAN (an error keeps
// an empty entry) and kept in the lookup record.
std::vector<std::string> CompleterNetwork(Context& context, const std::string& vlan);

}  // namespace cvn::models::vlan
