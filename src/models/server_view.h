#pragma once
// The detail view of a server: two columns of identity, client, network, product and
// resources, then its addresses and partitions, the hypervisor a virtual server runs on and
// the containers of a container host; for hypervisors, their volume groups and number of
// children below. With the script flag, the record as one line of JSON instead.
#include <optional>

#include "models/server.h"
#include "output/table.h"

namespace cvn::models::server {

// How many containers of each kind a container host runs.
struct ContainerCounts {
  long long WWW = 0;
  long long Infrastructure = 0;
  long long Integrated = 0;
  long long Service = 0;
};

// The container counts of a container host. The container listing is not part of the
// console yet, so this gives none and the view leaves the container block out.
std::optional<ContainerCounts> containerCounts(const Server& server);

// Without a record, the UNAVAILABLE line; with `script`, the record as one JSON line on
// standard output; otherwise renderServer.
void Render(const Server& server, bool script);

// The detail view on the console log. Builds the parent of a virtual server and, for a
// hypervisor, asks the API for its volume groups and the server list for its children.
void renderServer(const Server& server);

// The blocks of the detail view, each appended to one table column.
void renderIPAddresses(const Server& server, output::Column& column);
void renderDisks(const Server& server, output::Column& column);
void renderContainers(const Server& server, const ContainerCounts& counts, output::Column& column);
// The hypervisor `parent` that `server` runs on.
void renderHypervisor(const Server& server, const Server& parent, output::Column& column);

}  // namespace cvn::models::server
