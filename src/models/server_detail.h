#pragma once
// What the detail view of a server shows (views/server_detail.h), gathered before it is
// drawn: the record, a virtual server's hypervisor, a container host's container counts, and
// a hypervisor's volume groups and number of children.
#include <string>

#include "models/context.h"
#include "models/server.h"
#include "util/result.h"
#include "views/server_detail.h"

namespace cvn::models::server {

// How much to gather: the record alone (all that script mode prints) or everything the text
// view shows.
enum class Gather { Record, View };

// What the run prints decides: with SCRIPT=1 the record alone.
inline Gather gatherFor(const Context& context) {
  return context.script ? Gather::Record : Gather::View;
}

// The detail of a built model. For the view: builds the parent of a virtual server (what its
// fetch reports comes first), lists the stacks of a container host (API first), asks the API
// for a hypervisor's volume groups and counts its children in the server list. The detail is
// incomplete when the stacks or the volume groups could not be had. Without a record nothing
// is asked.
views::ServerDetail GatherDetail(const Server& server, Gather gather);

// Builds the model of `name` and gathers its detail; the error is New's.
Result<views::ServerDetail> FetchDetail(Context& context, const std::string& name, Gather gather);

}  // namespace cvn::models::server
