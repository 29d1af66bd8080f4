/*
 * Finds rescue passwords by server name; since Put keys each entry by its ServerName, at most one
 * matches.
 */
#include "cache/rescue.h"

namespace cvn::cache {

std::vector<RescuePassword> RescuePasswords::For(const std::string& serverName) const {
  std::vector<RescuePassword> found;
  for (const auto& [name, entry] : entries_) {
    if (entry.ServerName == serverName) found.push_back(entry);
  }
  return found;
}

}  // namespace cvn::cache
