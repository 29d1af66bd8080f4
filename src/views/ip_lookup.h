#pragma once
// The lookup view of one IP address: what the provider's address database says about it
// (reverse DNS, allocation, the servers using it, its network and VLAN). Script mode prints
// {"IPAddress": record} on one line.
#include "api/admin/ip.h"
#include "output/sink.h"
#include "output/streams.h"

namespace cvn::views {

using api::admin::ip::GetIPInfoResponse;

// Address, reverse DNS, allocation, servers, network and VLAN on the console log.
void renderIPLookup(const output::Streams& streams, const GetIPInfoResponse& record);
void renderIPLookupJson(output::Sink& out, const GetIPInfoResponse& record);

}  // namespace cvn::views
