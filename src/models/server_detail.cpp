/*
 * Fills a ServerDetail from a built model, choosing what to fetch by the record's type. In
 * Gather::View, a virtual server gets its parent and, if its product code contains CLDCON, its
 * container counts. A hypervisor gets its volume groups from the API and a child count from the
 * server list store. A failed container listing or volume-group request sets incomplete.
 */
#include "models/server_detail.h"

#include <utility>

#include "api/session.h"
#include "cache/cache.h"
#include "cache/server_list_store.h"
#include "models/cache_errors.h"

namespace cvn::models::server {

namespace {

void gatherParent(const Server& server, views::ServerDetail& detail) {
  auto parent = server.GetParent();
  // A parent fetch that errs or yields no record leaves parent unset, without marking the detail
  // incomplete.
  if (parent && parent->hasServer) detail.parent = std::move(parent->Server);
}

void gatherContainers(const Server& server, views::ServerDetail& detail) {
  models::server::Container selector = server.Container;
  Result<views::ContainerList> list = selector.Collect("all", false);
  if (!list) {
    // Counts of nothing would read as a host without containers: the block is left out.
    detail.incomplete = true;
    return;
  }
  detail.containers = countContainers(list->containers);
  detail.unreadable = std::move(list->unreadable);
}

void gatherHypervisor(const Server& server, views::ServerDetail& detail) {
  Context& ctx = server.context();
  if (auto session = api::GetSession(ctx.apiContext(), "admin")) {
    auto groups = api::admin::server::Servers{*session}.ListVolumeGroups(server.Server.Name);
    if (groups) detail.volumeGroups = std::move(groups).value();
  }
  if (!detail.volumeGroups) {
    // The view ends at their heading; the children are not counted.
    detail.incomplete = true;
    return;
  }
  if (ctx.cache) {
    // children keeps its default when there is no cache.
    detail.children =
        found(*ctx.out, ctx.cache->servers().FindByParent(ctx.environment, server.Server.Name))
            .size();
  }
}

}  // namespace

views::ServerDetail GatherDetail(const Server& server, Gather gather) {
  views::ServerDetail detail;
  if (!server.hasServer) return detail;
  detail.server = server.Server;
  // Record mode stops here and asks nothing beyond the fetch New already made.
  if (gather == Gather::Record) return detail;
  if (server.isVirtualServer()) {
    gatherParent(server, detail);
    if (server.Server.Product.Code.find("CLDCON") != std::string::npos) {
      gatherContainers(server, detail);
    }
  }
  // This is checked separately from the virtual-server branch rather than as its else.
  if (server.isHypervisor()) gatherHypervisor(server, detail);
  return detail;
}

Result<views::ServerDetail> FetchDetail(Context& context, const std::string& name, Gather gather) {
  auto model = Server::New(context, name);
  if (!model) return model.error();
  return GatherDetail(*model, gather);
}

}  // namespace cvn::models::server
