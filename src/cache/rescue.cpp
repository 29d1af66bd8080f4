#include "cache/rescue.h"

#include "util/format.h"

namespace cvn::cache {

void RescuePassword::Render(output::Sink& out) const {
  out.write(
      util::sprintf("The temporary rescue password for server %s is: %s\n", ServerName, Password));
}

std::vector<RescuePassword> RescuePasswords::For(const std::string& serverName) const {
  std::vector<RescuePassword> found;
  for (const auto& [name, entry] : entries_) {
    if (entry.ServerName == serverName) found.push_back(entry);
  }
  return found;
}

void RescuePasswords::Render(const std::string& serverName, output::Sink& out) const {
  for (const RescuePassword& entry : For(serverName)) entry.Render(out);
}

}  // namespace cvn::cache
