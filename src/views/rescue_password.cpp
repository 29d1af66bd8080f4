/*
 * Writes each server's temporary rescue password as one line on standard output. makeTerminalSafe
 * cleans the server names and passwords before they are printed.
 */
#include "views/rescue_password.h"

#include "output/terminal_safe.h"
#include "util/format.h"

namespace cvn::views {

void makeTerminalSafe(RescuePasswords& value) {
  for (RescuePassword& entry : value.entries) {
    entry.serverName = output::terminalSafe(entry.serverName);
    entry.password = output::terminalSafe(entry.password);
  }
}

void renderRescuePasswords(const output::Streams& streams, const RescuePasswords& value) {
  // Writes to streams.out, not the log, so the passwords reach standard output; the out pointer
  // must be non-null.
  renderRescuePasswordLines(*streams.out, value);
}

void renderRescuePasswordLines(output::Sink& out, const RescuePasswords& value) {
  // An empty entry list writes nothing.
  for (const RescuePassword& entry : value.entries) {
    out.write(util::sprintf("The temporary rescue password for server %s is: %s\n",
                            entry.serverName, entry.password));
  }
}

}  // namespace cvn::views
