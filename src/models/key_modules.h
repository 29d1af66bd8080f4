#pragma once
// The API modules the key of the current environment may use.
#include <set>
#include <string>

#include "models/context.h"
#include "util/result.h"

namespace cvn::models {

// Asks the customer API; a key whose answer names no modules gives an empty set.
Result<std::set<std::string>> KeyModules(Context& context);
Result<std::set<std::string>> KeyModules(const api::Context& api);

}  // namespace cvn::models
