#pragma once
// The provider's VLANs: the list of all of them, the record of one with the server of its
// salt master, and the allocations of one of its networks; and what completion offers for
// VLANs and their networks.
#include <string>
#include <vector>

#include "models/context.h"
#include "util/result.h"
#include "views/vlan.h"

namespace cvn::models::vlan {

// What the VLAN record is asked for with an empty id or code: no request is sent.
inline const Error ErrNotFound("Not found");
// A network not written as address/prefix (both parts given).
inline const Error ErrInvalidNetwork("Network address is invalid");

// Every VLAN, as the API lists them.
Result<views::VlanList> FetchList(Context& context);

// The record of `vlan` (an id or a code, passed to the API unchanged); with `saltMaster` also
// the server its salt master names (a failure to fetch that server is shown in the view, it
// does not fail the fetch).
Result<views::VlanDetail> FetchDetail(Context& context, const std::string& vlan,
                                      bool saltMaster = true);

// The allocations of `network` (address/prefix) of the VLAN `vlanId`: ErrInvalidNetwork, or
// the API's error.
Result<views::VlanNetwork> FetchNetwork(Context& context, const std::string& vlanId,
                                        const std::string& network);

// Completion: every VLAN's id and code, fetched once and kept in the lookup record.
std::vector<std::string> VLANCandidates(Context& context);
// Completion: the networks (address/prefix) of `vlan`, fetched once per VLAN (an error keeps
// an empty entry) and kept in the lookup record.
std::vector<std::string> CompleterNetwork(Context& context, const std::string& vlan);

}  // namespace cvn::models::vlan
