#include "models/ip_lookup.h"

#include "api/session.h"
#include "models/server.h"
#include "models/server_view.h"
#include "net/host_lookup.h"
#include "output/colours.h"
#include "output/format.h"
#include "output/json_line.h"
#include "util/format.h"

namespace cvn::models::ip {

namespace colours = output::colours;

Result<IP> IP::New(Context& context, const std::string& text) {
  IP model;
  model.context_ = &context;
  if (Status fetched = model.get(text); !fetched) return fetched.error();
  return model;
}

Status IP::get(const std::string& text) {
  Context& ctx = *context_;
  // address/prefix looks up the network address.
  std::string input = text.substr(0, text.find('/'));
  std::string resolved = LookupHostname(ctx, input);
  std::string suffix = resolved != input ? util::sprintf(" (%s)", resolved) : "";
  if (resolved.empty()) return ErrUnresolved;
  ctx.log.write(colours::Yellow + "Looking up IP: " + colours::Reset + input + suffix + "\n");

  auto session = api::GetSession(ctx.apiContext(), "admin");
  if (!session) return Error("no admin session");
  auto record = api::admin::ip::New(*session).GetInfo(resolved);
  if (!record) return record.error();
  IPAddress = std::move(record).value();
  return Status::Ok();
}

void IP::Render() const {
  renderIP(*this);
}

Status IP::RenderServer(bool script) const {
  if (!IPAddress.Used) return ErrNotInUse;
  // The API can mark an address used while listing nobody; there is no name to show then.
  if (!IPAddress.Server || IPAddress.Server->empty()) return ErrNoServerListed;
  auto server = server::Server::New(*context_, IPAddress.Server->front().Name);
  if (!server) return server.error();
  server::Render(*server, script);
  return Status::Ok();
}

std::string LookupHostname(Context& context, const std::string& text) {
  return net::LookupHostname(context.streams(), text);
}

void renderIP(const IP& model) {
  Context& ctx = model.context();
  output::Streams streams = ctx.streams();
  const GetIPInfoResponse& r = model.IPAddress;
  ctx.format.LabelWidth = 20;
  ctx.format.LabelColour = colours::Cyan;

  output::String(streams, "Address", r.Address);
  output::String(streams, "Reverse DNS", r.RDNS);
  output::String(streams, "Allocated",
                 r.Allocated ? r.ClientName + " " + colours::Grey + " client_id: " + r.ClientID +
                                   colours::Reset
                             : "No");
  if (r.Used && r.Server && !r.Server->empty()) {
    output::NewLine(streams);
    bool first = true;
    for (const auto& s : *r.Server) {
      output::String(streams, first ? "Used By" : "",
                     s.Label + " " + colours::Grey + " name: " + s.Name + " / id: " + s.ServerID +
                         colours::Reset);
      first = false;
    }
  }
  output::NewLine(streams);
  ctx.format.HeadingColour = colours::Green;
  output::Heading(streams, "Network Details:");
  output::String(streams, "Network", r.Network.NetworkAddress);
  output::String(streams, "Gateway", r.Network.GatewayAddress);
  output::String(streams, "Datacenter", r.Network.DataCenter);
  output::NewLine(streams);
  output::Heading(streams, "VLAN Details:");
  output::String(streams, "VLAN ID", r.VLAN.VlanID);
  output::String(streams, "Label", r.VLAN.Label);
  output::NewLine(streams);
  ctx.format.HeadingColour = colours::Yellow;
}

void RenderJSON(const IP& model) {
  nlohmann::ordered_json line = nlohmann::ordered_json::object();
  line["IPAddress"] = api::toJson(model.IPAddress);
  output::writeJsonLine(*model.context().out, line);
}

}  // namespace cvn::models::ip
