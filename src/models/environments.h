#pragma once
// The API environments: switching, deleting and adding one, with what each means for the
// cache (its tables, its priming).
#include <string>

#include "models/context.h"
#include "util/result.h"

namespace cvn::models {

// Makes `name` current and starts priming its server list.
void SwitchEnvironment(Context& context, const std::string& name);
// Drops the environment's cache tables, removes it from the configuration and saves the
// file (a failed save is reported on standard output).
void DeleteEnvironment(Context& context, const std::string& name);

struct NewEnvironment {
  std::string name;
  std::string host;
  std::string contactId;
};
// Creates an API key on the instance at `host` (messages of the remote console program go to
// standard output), stores the environment with it, saves the configuration and creates the
// environment's cache tables.
Status AddEnvironment(Context& context, const NewEnvironment& environment);

}  // namespace cvn::models
