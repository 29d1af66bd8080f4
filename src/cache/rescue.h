#pragma once
// Temporary rescue-mode passwords, kept in memory for the run only: the server command puts
// one when rescue mode was enabled with a password and removes it when rescue mode ends.
#include <map>
#include <string>
#include <vector>

namespace cvn::cache {

struct RescuePassword {
  std::string ServerName;
  std::string Password;
};

// Used by the interactive task only.
class RescuePasswords {
 public:
  void Put(const RescuePassword& entry) { entries_[entry.ServerName] = entry; }
  void Remove(const std::string& serverName) { entries_.erase(serverName); }
  // The entries whose ServerName equals `serverName`.
  std::vector<RescuePassword> For(const std::string& serverName) const;

 private:
  std::map<std::string, RescuePassword> entries_;
};

}  // namespace cvn::cache
