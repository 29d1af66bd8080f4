#pragma once
// The containers of a container host: its stacks from the API (kept in the cache's
// `containers` store) and their compose documents read and merged with the live state, as
// the container views (views/containers.h) show them.
#include <optional>
#include <string>
#include <vector>

#include "api/customer/cloud.h"
#include "models/context.h"
#include "models/docker.h"
#include "util/result.h"
#include "views/containers.h"

namespace cvn::models::server {

using Stack = views::Stack;
using views::ContainerCounts;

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
  // replaced by its answer. When the API fails, what the store holds is returned; when it
  // holds nothing either, the API's error. A selector without a server name has no stacks
  // and asks nothing.
  Result<std::vector<Stack>> fetchStacks(bool cacheFirst);
  // fetchStacks, with nothing for its error.
  std::vector<Stack> listContainers(bool cacheFirst);
  // The first stack (API first) whose name, or failing that whose label, is `name`; a label
  // with spaces may be typed with U+00A0 for them, as completion offers it.
  std::optional<Stack> Get(const std::string& name);
  // That stack (API first) with its compose document read, for the stack views; the error
  // when the stacks could not be listed.
  Result<views::StackDetail> GetDetail(const std::string& name);
  // Every container of every stack whose compose document reads, with its live state; only
  // those of raw type `type` unless it is "all". Sorted stably by type. The stacks whose
  // documents do not read are listed beside them. The error when the stacks could not be
  // listed.
  Result<views::ContainerList> Collect(const std::string& type, bool cacheFirst);
  // Collect's containers alone (completion offers what reads and says nothing of the rest).
  std::vector<docker::Container> List(const std::string& type, bool cacheFirst);
  // Counts for the server detail view, API first.
  ContainerCounts Counts();

 private:
  std::vector<Stack> cached();

  Context* context_ = nullptr;
};

// Sorts by raw type: case-insensitively first, then byte order; stable within a type.
void sortByType(std::vector<docker::Container>& containers);

// Completion for the server command offers what Get takes: the names (or the labels, with
// U+00A0 for their spaces) of `stacks`, the server's `listContainers(true)`, that hold
// `typed` ("" matches every one). More than 100 candidates offer nothing.
std::vector<std::string> stackNameCandidates(const std::vector<Stack>& stacks,
                                             const std::string& typed);
std::vector<std::string> stackLabelCandidates(const std::vector<Stack>& stacks,
                                              const std::string& typed);

}  // namespace cvn::models::server
