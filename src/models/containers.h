#pragma once
// The containers of a container host: its stacks from the API (kept in the cache's
// `containers` store), their compose documents merged with the live state, and the views.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/customer/cloud.h"
#include "models/context.h"
#include "models/docker.h"

namespace cvn::models::server {

using Stack = api::customer::cloud::ListAllResponse;

// Containers by their raw type; other types are not counted.
struct ContainerCounts {
  int64_t WWW = 0;
  int64_t Infrastructure = 0;
  int64_t Integrated = 0;
  int64_t Service = 0;
  bool operator==(const ContainerCounts&) const = default;
};

ContainerCounts countContainers(const std::vector<docker::Container>& containers);

// The container selector of one server. The server model fills the three fields from the
// server record.
class Container {
 public:
  // The server model makes its selector with its context (New).
  Container() = default;
  explicit Container(Context& context) : context_(&context) {}

  long long ClientID = 0;
  std::string ServerID;
  std::string ServerName;

  // The server's stacks. With `cacheFirst` the store answers when it holds any; otherwise
  // (or when it holds none) the admin API is asked and the server's stacks in the store are
  // replaced by its answer. When the API fails, what the store holds is returned.
  std::vector<Stack> listContainers(bool cacheFirst);
  // The first stack (API first) whose name, or failing that whose label, is `name`.
  std::optional<Stack> Get(const std::string& name);
  // Every container of every stack whose compose document reads, with its live state; only
  // those of raw type `type` unless it is "all". Sorted stably by type.
  std::vector<docker::Container> List(const std::string& type, bool cacheFirst);
  // One stack: its detail view, or with `raw` its compose document as stored. With `script`
  // the record's JSON line (or the document) on standard output instead.
  void Render(bool script, const std::string& name, bool raw);
  // The container list of `List(type, false)`; with `script` its JSON line.
  void RenderAll(bool script, const std::string& type);
  // Counts for the server detail view, API first.
  ContainerCounts Counts();

  void renderContainer(const Stack& stack);
  void renderContainers(const std::vector<docker::Container>& containers);

 private:
  std::vector<Stack> cached();

  Context* context_ = nullptr;
};

// Sorts by raw type: case-insensitively first, then byte order; stable within a type.
void sortByType(std::vector<docker::Container>& containers);

// The container list as an aligned text table: header, dashes, the rows, and a row of blank
// cells between two types. Each column but the last is as wide as its widest cell plus two.
std::string containerTable(const std::vector<docker::Container>& containers);

// Completion for the server command. `containers` is the server's `List("all", true)`; the
// fifth word of `line` is the part typed so far ("" matches every one). More than 100
// candidates offer nothing.
std::vector<std::string> containerNameCandidates(const std::vector<docker::Container>& containers,
                                                 std::string_view line);
std::vector<std::string> containerLabelCandidates(const std::vector<docker::Container>& containers,
                                                  std::string_view line);

}  // namespace cvn::models::server
