#pragma once
// `containers`: the cloud stacks of each server, unique by (server_id, name). The column
// list is open: every field is kept.
#include <string>
#include <vector>

#include "api/customer/cloud.h"
#include "cache/db_helper.h"
#include "cache/document.h"

namespace cvn::cache {

class ContainersStore final : public dbHelper, public dbInterface {
 public:
  static constexpr const char* kSuffix = "containers";

  explicit ContainersStore(Connection& connection) : dbHelper(connection) {}

  Status createTables(Database& db, const std::vector<std::string>& environments) override;
  Status dropEnvironment(Database& db, const std::string& environment) override;

  using Stack = api::customer::cloud::ListAllResponse;

  // Replaces the stacks of one server: its rows are removed first, so a stack gone from the
  // API is gone from the cache; each stack is then inserted or replaced. A failure does not
  // stop the others.
  Failures Add(const std::string& environment, const std::string& serverId,
               const std::vector<Stack>& stacks);
  // The stacks of a server name, in the order they were stored.
  FoundList<Stack> Get(const std::string& environment, const std::string& serverName);
  Status Remove(const std::string& environment, const std::string& serverName);
  Status Flush(const std::string& environment);
};

}  // namespace cvn::cache
