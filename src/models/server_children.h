#pragma once
// The children of a server (the virtual servers a hypervisor runs), from the server list in
// the cache only, so the view (views/server_children.h) is there at once however many guests
// there are.
#include "models/server.h"
#include "views/server_children.h"

namespace cvn::models::server {

// The entries of the server list whose parent is the record's name, in the store's order;
// without a record, the value that says so (nothing is looked up).
views::ServerChildren Children(const Server& server);

}  // namespace cvn::models::server
