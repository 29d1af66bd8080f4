/*
 * Lists a server's children from the cached server list alone, matching the record's name against
 * each entry's parent. No record, or no cache, leaves the children empty.
 */
#include "models/server_children.h"

#include "cache/cache.h"
#include "cache/server_list_store.h"
#include "models/cache_errors.h"

namespace cvn::models::server {

views::ServerChildren Children(const Server& server) {
  views::ServerChildren value;
  if (!server.hasServer) return value;
  value.server = server.Server.Name;
  Context& ctx = server.context();
  if (ctx.cache) {
    value.children =
        found(*ctx.out, ctx.cache->servers().FindByParent(ctx.environment, server.Server.Name));
  }
  return value;
}

}  // namespace cvn::models::server
