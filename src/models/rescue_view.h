#pragma once
// The temporary rescue passwords, as the server command shows them.
#include <string>

#include "cache/rescue.h"
#include "output/sink.h"

namespace cvn::models {

// "The temporary rescue password for server <name> is: <password>" on standard output.
void renderRescuePassword(output::Sink& out, const cache::RescuePassword& entry);
// Every entry held for `serverName`.
void renderRescuePasswords(output::Sink& out, const cache::RescuePasswords& store,
                           const std::string& serverName);

}  // namespace cvn::models
