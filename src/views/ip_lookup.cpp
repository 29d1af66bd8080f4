/*
 * Renders the lookup record of one IP address in two forms. The console form goes through
 * output::String and output::Heading, which all read the shared FormatSettings, so the view first
 * sets the label width and colour and switches the heading colour around its two sections. The
 * script form nests the whole record under one JSON key.
 */
#include "views/ip_lookup.h"

#include "output/colours.h"
#include "output/format.h"
#include "output/json_line.h"

namespace cvn::views {

namespace colours = output::colours;

void renderIPLookup(const output::Streams& streams, const GetIPInfoResponse& r) {
  // The view changes the caller's settings in place and does not restore them, so later output
  // keeps width 20 and the cyan labels.
  output::FormatSettings& format = *streams.format;
  format.LabelWidth = 20;
  format.LabelColour = colours::Cyan;

  output::String(streams, "Address", r.Address);
  output::String(streams, "Reverse DNS", r.RDNS);
  output::String(streams, "Allocated",
                 r.Allocated ? r.ClientName + " " + colours::Grey + " client_id: " + r.ClientID +
                                   colours::Reset
                             : "No");
  // The server list is shown only when Used is true and the optional list is present and
  // non-empty; the first row carries the label and the rest get an empty one.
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
  format.HeadingColour = colours::Green;
  output::Heading(streams, "Network Details:");
  output::String(streams, "Network", r.Network.NetworkAddress);
  output::String(streams, "Gateway", r.Network.GatewayAddress);
  output::String(streams, "Datacenter", r.Network.DataCenter);
  output::NewLine(streams);
  output::Heading(streams, "VLAN Details:");
  output::String(streams, "VLAN ID", r.VLAN.VlanID);
  output::String(streams, "Label", r.VLAN.Label);
  output::NewLine(streams);
  // Leaves the heading colour yellow for whatever is written after this view.
  format.HeadingColour = colours::Yellow;
}

void renderIPLookupJson(output::Sink& out, const GetIPInfoResponse& record) {
  // The ordered object keeps key insertion order, so the line is exactly {"IPAddress": <record>}.
  nlohmann::ordered_json line = nlohmann::ordered_json::object();
  line["IPAddress"] = api::toJson(record);
  output::writeJsonLine(out, line);
}

}  // namespace cvn::views
