#include "models/server_children.h"

#include "cache/cache.h"
#include "cache/server_list_store.h"
#include "models/cache_errors.h"
#include "output/colours.h"
#include "output/format.h"
#include "output/json_line.h"
#include "output/table.h"
#include "util/strings.h"

namespace cvn::models::server {

namespace colours = output::colours;

namespace {

bool hasAttribute(const ListServersResponse& child, const char* code) {
  return child.Attributes && util::FindInSlice(*child.Attributes, code);
}

std::string childLine(const ListServersResponse& child) {
  return child.Label + " (id: " + colours::Grey + child.ID + colours::Reset +
         " / ip: " + colours::Grey + child.PrimaryIP + colours::Reset + ")";
}

}  // namespace

const std::string& cpuClassColour(const ListServersResponse& child) {
  if (hasAttribute(child, "HIGH_CPU")) return colours::Green;
  if (hasAttribute(child, "STANDARD_CPU")) return colours::BrightBlue;
  return colours::Cyan;
}

void RenderChildren(const Server& server, bool script) {
  Context& ctx = server.context();
  if (!server.hasServer) {
    ctx.log.write(colours::Yellow + "UNAVAILABLE: " + colours::Reset +
                  "The server does not exist in cache.\n");
    return;
  }
  std::vector<ListServersResponse> children;
  if (ctx.cache) {
    children =
        found(*ctx.out, ctx.cache->servers().FindByParent(ctx.environment, server.Server.Name));
  }
  if (script) {
    // No children is an absent list, as the API writes it.
    api::List<ListServersResponse> list;
    if (!children.empty()) list = std::move(children);
    output::writeJsonLine(*ctx.out, api::toJson(list));
    return;
  }
  renderChildren(server, children);
}

void renderChildren(const Server& server, const std::vector<ListServersResponse>& children) {
  Context& ctx = server.context();
  output::Streams streams = ctx.streams();
  output::Table table(streams, 75);
  output::Row& row = table.AddRow();
  output::Column& left = row.AddColumn(18);
  output::Column& right = row.AddColumn(18);

  ctx.format.LabelWidth = 0;
  ctx.format.LabelColour = colours::Yellow;
  output::String(streams, "Showing children for server", server.Server.Name);
  output::NewLine(streams);

  bool classed = false;
  const size_t leftCount = (children.size() + 1) / 2;
  for (size_t i = 0; i < children.size(); ++i) {
    const ListServersResponse& child = children[i];
    const std::string& colour = cpuClassColour(child);
    if (colour != colours::Cyan) classed = true;
    ctx.format.LabelColour = colour;
    (i < leftCount ? left : right).String(child.Name, childLine(child));
  }
  table.Render();
  output::NewLine(streams);

  if (classed) {
    ctx.log.write(colours::Reset + " Legend: " + colours::Green + " High CPU" + colours::Reset +
                  " / " + colours::BrightBlue + " Standard CPU" + colours::Reset + "\n");
    output::NewLine(streams);
  }
}

}  // namespace cvn::models::server
