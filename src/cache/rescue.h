#pragma once
// Temporary rescue-mode passwords, kept in memory for the run only: the server command puts
// one when rescue mode was enabled with a password and removes it when rescue mode ends.
#include <map>
#include <string>
#include <vector>

#include "output/sink.h"

namespace cvn::cache {

struct RescuePassword {
  std::string ServerName;
  std::string Password;

  // "The temporary rescue password for server <name> is: <password>" on standard output.
  void Render(output::Sink& out) const;
};

// Used by the interactive task only.
class RescuePasswords {
 public:
  void Put(const RescuePassword& entry) { entries_[entry.ServerName] = entry; }
  void Remove(const std::string& serverName) { entries_.erase(serverName); }
  // The entries whose ServerName equals `serverName`.
  std::vector<RescuePassword> For(const std::string& serverName) const;
  // Renders every entry for `serverName`.
  void Render(const std::string& serverName, output::Sink& out) const;

 private:
  std::map<std::string, RescuePassword> entries_;
};

}  // namespace cvn::cache
