#pragma once
// The API environments: switching, deleting and adding one, with what each means for the
// cache (its tables, its priming).
#include <string>

#include "models/context.h"
#include "util/result.h"
#include "views/environments.h"

namespace cvn::models {

// Why `name` may not become current: the configuration lacks it ("Environment <name> does
// not exist").
Status CheckSwitchable(const Context& context, const std::string& name);
// Makes `name` current and starts priming its server list; refused as CheckSwitchable says,
// and the current environment stays.
Status SwitchEnvironment(Context& context, const std::string& name);
// Whether the current environment (ENV at start) is in the configuration; the error names it
// when it is not.
Status CheckCurrentEnvironment(const Context& context);
// The configured environments in byte order of names, the current one marked.
views::EnvironmentList ListEnvironments(const Context& context);
// Why `name` may not be deleted: it is not configured, it is production (which the
// configuration requires), or it is the current environment.
Status CheckDeletable(const Context& context, const std::string& name);
// Removes the environment from the configuration file (as it is on disk now) and, once that
// is saved, drops its cache tables. Errors: those of CheckDeletable, and a failed save
// (reported on standard output).
Status DeleteEnvironment(Context& context, const std::string& name);

struct NewEnvironment {
  std::string name;
  std::string host;
  std::string contactId;
};
// Creates an API key on the instance at `host` (messages of the remote console program go to
// standard output), stores the environment with it, saves the configuration into a file only
// its owner can read (a file group or others could use is tightened to 600, said on standard
// output) and creates the environment's cache tables. When it fails after the reseller was created
// on the instance, `createdReseller` (when given) receives the reseller's id: it exists there,
// unrecorded.
Status AddEnvironment(Context& context, const NewEnvironment& environment,
                      std::string* createdReseller = nullptr);

}  // namespace cvn::models
