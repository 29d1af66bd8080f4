#pragma once
// The children of a server (the virtual servers a hypervisor runs): two columns of names
// coloured by CPU class, and a legend when any child has one. Script mode prints them as one
// JSON array.
#include <optional>
#include <string>
#include <vector>

#include "api/admin/server.h"
#include "output/sink.h"
#include "output/streams.h"

namespace cvn::views {

using api::admin::server::ListServersResponse;

struct ServerChildren {
  // The server's name; absent when its record could be had neither from the API nor the cache.
  std::optional<std::string> server;
  std::vector<ListServersResponse> children;
};

void makeTerminalSafe(ServerChildren& value);

// The colour of a child's name: green for HIGH_CPU, else bright blue for STANDARD_CPU, else
// cyan.
const std::string& cpuClassColour(const ListServersResponse& child);

// The view on the console log; the UNAVAILABLE line without a server.
void renderServerChildren(const output::Streams& streams, const ServerChildren& value);
// The children as one JSON array (null when there are none); nothing without a server.
void renderServerChildrenJson(output::Sink& out, const ServerChildren& value);

}  // namespace cvn::views
