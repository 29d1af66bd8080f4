#pragma once
// The temporary rescue passwords held for a server, as the server command shows them.
#include <string>
#include <vector>

#include "output/sink.h"
#include "output/streams.h"

namespace cvn::views {

struct RescuePassword {
  std::string serverName;  // as the operator typed it
  std::string password;    // as the API gave it
};

struct RescuePasswords {
  std::vector<RescuePassword> entries;
};

void makeTerminalSafe(RescuePasswords& value);

// "The temporary rescue password for server <name> is: <password>" for each entry, on
// standard output; the same lines in script mode, from the original.
void renderRescuePasswords(const output::Streams& streams, const RescuePasswords& value);
void renderRescuePasswordLines(output::Sink& out, const RescuePasswords& value);

}  // namespace cvn::views
