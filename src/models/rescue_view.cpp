/*
 * Prints cached temporary rescue passwords for one server, one line per entry.
 */
#include "models/rescue_view.h"

#include "util/format.h"

namespace cvn::models {

void renderRescuePassword(output::Sink& out, const cache::RescuePassword& entry) {
  out.write(util::sprintf("The temporary rescue password for server %s is: %s\n", entry.ServerName,
                          entry.Password));
}

void renderRescuePasswords(output::Sink& out, const cache::RescuePasswords& store,
                           const std::string& serverName) {
  // Entries print in the order For returns them; an empty result prints nothing.
  for (const cache::RescuePassword& entry : store.For(serverName)) {
    renderRescuePassword(out, entry);
  }
}

}  // namespace cvn::models
