/*
 * Offers completion candidates: server names from the cached server list, and a server's stack
 * names and labels. Server names come from the cache alone. The container candidates first build
 * the server model, which asks the API, and then list that server's stacks.
 */
#include "models/server_names.h"

#include "cache/cache.h"
#include "cache/server_list_store.h"
#include "models/containers.h"
#include "models/server.h"

namespace cvn::models {

std::vector<std::string> ServerNameCandidates(Context& context, const std::string& typed) {
  constexpr size_t kMostCandidates = 100;
  if (typed.empty() || !context.cache) return {};
  // One more than may be offered is enough to know there are too many.
  auto names = context.cache->servers().FindNames(context.environment, typed, kMostCandidates + 1);
  // For example, 101 matches drop the whole list rather than cutting it to 100.
  if (names.size() > kMostCandidates) return {};
  return names;
}

}  // namespace cvn::models

namespace cvn::models::server {

namespace {

// The stacks of the server `name`.
std::vector<Stack> stacksOn(Context& context, const std::string& name) {
  // An empty server name returns before any model is built, so nothing is asked.
  if (name.empty()) return {};
  auto built = Server::New(context, name);
  // A not-found error and a model without a record both give no candidates.
  if (!built || !built->hasServer) return {};
  return built->Container.listContainers(true);
}

}  // namespace

std::vector<std::string> ContainerNameCandidates(Context& context, const std::string& server,
                                                 const std::string& typed) {
  // The same stack list feeds both the name candidates and the label candidates below.
  return stackNameCandidates(stacksOn(context, server), typed);
}

std::vector<std::string> ContainerLabelCandidates(Context& context, const std::string& server,
                                                  const std::string& typed) {
  return stackLabelCandidates(stacksOn(context, server), typed);
}

}  // namespace cvn::models::server
