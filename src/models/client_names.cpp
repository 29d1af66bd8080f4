/*
 * Fills the lookup record's client-name index from the admin client list filtered by the name,
 * recording only entries whose name equals it byte for byte, a later entry overwriting an earlier
 * one.
 */
#include "models/client_names.h"

#include "api/admin/client.h"

namespace cvn::models {

void CachePrime(const api::Context& context, cache::LookupCache& lookup, const std::string& name) {
  if (lookup.ClientIDs.count(name)) return;
  auto session = api::GetSession(context, "admin");
  if (!session) return;
  api::admin::client::ListClientsInput input;
  input.Name = name;
  auto clients = api::admin::client::New(*session).ListClients(input);
  if (!clients) return;
  for (const auto& client : *clients) {
    if (client.Name == name) lookup.ClientIDs[name] = client.ClientID;
  }
}

}  // namespace cvn::models
