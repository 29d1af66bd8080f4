#pragma once
// The children of a server (the virtual servers a hypervisor runs), from the server list in
// the cache only, so the view is there at once however many guests there are: two columns of
// names coloured by CPU class, and a legend when any child has one.
#include <string>
#include <vector>

#include "api/admin/server.h"
#include "models/server.h"

namespace cvn::models::server {

using api::admin::server::ListServersResponse;

// The colour of a child's name: green for HIGH_CPU, else bright blue for STANDARD_CPU, else
// cyan.
const std::string& cpuClassColour(const ListServersResponse& child);

// Without a record, the UNAVAILABLE line; with `script`, the children as one JSON array on
// standard output; otherwise renderChildren.
void RenderChildren(const Server& server, bool script);

// The view of `children` on the console log.
void renderChildren(const Server& server, const std::vector<ListServersResponse>& children);

}  // namespace cvn::models::server
