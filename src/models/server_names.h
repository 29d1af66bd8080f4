#pragma once
// Server names for completion, from the cached server list of the current environment.
#include <string>
#include <vector>

#include "models/context.h"

namespace cvn::models {

// Names beginning with `typed`, in the order the cache gives them; none when it is empty or
// when more than 100 names match.
std::vector<std::string> ServerNameCandidates(Context& context, const std::string& typed);

}  // namespace cvn::models

namespace cvn::models::server {

// The stack names and labels of the server `server` (its stacks, cache first) that hold
// `typed`, as the containers command takes them; none when the server or its record cannot
// be had. No compose document is read.
std::vector<std::string> ContainerNameCandidates(Context& context, const std::string& server,
                                                 const std::string& typed);
std::vector<std::string> ContainerLabelCandidates(Context& context, const std::string& server,
                                                  const std::string& typed);

}  // namespace cvn::models::server
