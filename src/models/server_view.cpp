/*
 * Renders a server model's detail view on the console log, or in script mode its record as one
 * JSON line on standard output. renderServer first builds the parent of a virtual server, then
 * writes a heading. It next fills a table of up to three rows whose columns come from the render
 * helpers and are printed together by Table::Render. A hypervisor then gets a footer with volume
 * groups from the API and a child count from the cached server list. The helpers share the
 * context's FormatSettings and switch its label colour between headings and entries, so whatever
 * colour one leaves behind is used by the next label unless that label sets its own.
 */
#include "models/server_view.h"

#include <string>
#include <vector>

#include "api/session.h"
#include "cache/cache.h"
#include "cache/server_list_store.h"
#include "models/cache_errors.h"
#include "output/colours.h"
#include "output/format.h"
#include "output/json_line.h"
#include "util/strings.h"

namespace cvn::models::server {

namespace colours = output::colours;

namespace {

// Written on the log whenever the model has no record, in script mode too.
const std::string kUnavailable =
    colours::Yellow + "UNAVAILABLE: " + colours::Reset + "The server does not exist in cache.\n";

// Only ASCII a to z change and other bytes pass through, so a disk type raid1 shows as RAID1.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string grey(const std::string& text) {
  return colours::Grey + text + colours::Reset;
}

// For example, name web1.test, label Web One and id 20001 give "web1.test (Web One)" followed by
// the grey id.
std::string nameLine(const GetServerResponse& s) {
  return s.Name + " (" + s.Label + ") " + grey("id: " + s.ID);
}
std::string clientLine(const GetServerResponse& s) {
  return s.ClientName + " " + grey("id: " + std::to_string(s.ClientID));
}
// The grey is not reset on this line.
std::string vlanLine(const GetServerResponse& s) {
  return s.VlanLabel + " " + colours::Grey + "vlan_id: " + s.VlanID;
}
std::string datacenterLine(const GetServerResponse& s) {
  // The grey part starts with a space, so two spaces come before "cabinet".
  return s.DataCenter + " " + grey(" cabinet: " + s.Cabinet + " / rack unit: " + s.RackUnit);
}

// A virtual server's core count: `cores`, or when that is "0" the number of entries of its
// comma-separated `core` list.
std::string virtualCores(const GetServerResponse& s) {
  // Only the exact text 0 falls through to counting, so an empty cores value is shown empty.
  if (s.Cores != "0") return s.Cores;
  // Worked example: core "1,2,3" gives 3 entries. An empty or single-value core list gives 1,
  // because the split yields one entry.
  return std::to_string(util::split(s.Core, ',').size());
}

void renderLeft(const Server& server, output::Column& left) {
  const GetServerResponse& s = server.Server;
  left.String("Name", nameLine(s));
  left.String("Client", clientLine(s));
  // The Parent, DRBD, Datacenter and product detail lines each appear only under their own
  // condition. The NewLine calls group the remaining lines into blocks.
  if (server.isVirtualServer()) left.String("Parent", s.Parent);
  left.String("VLAN", vlanLine(s));
  left.String("State", s.State);
  left.String("Type", s.Type);
  if (s.DRBD == "1") left.String("DRBD", "Enabled");
  left.NewLine();
  if (!s.DataCenter.empty()) {
    left.String("Datacenter", datacenterLine(s));
    left.NewLine();
  }
  // Managed holds the managing client's id, and 0 means there is none.
  if (s.Managed == "0") {
    left.String("Managed", grey("Not Managed"));
  } else {
    left.String("Managed", s.ManagedName + " " + grey("client_id: " + s.Managed));
  }
  left.NewLine();
  const auto& product = s.Product;
  // An empty product id marks a server without a product, and its code, ids and tags are then not
  // shown.
  if (product.ProductID.empty()) {
    left.String("Product", colours::Red + "No product associated" + colours::Reset);
  } else {
    left.String("Product", product.Name);
    left.String("", grey("  code: " + product.Code + " / product_id: " + product.ProductID +
                         " / group_id: " + product.GroupID));
    // Missing tags leave the tags line with nothing after its label text.
    std::string tags = product.Attributes.Tags ? util::join(*product.Attributes.Tags, ",") : "";
    left.String("", grey("  tags: " + tags));
  }
  left.NewLine();
  left.String("Date Added", s.DateAdded);
  left.NewLine();
}

void renderRight(const Server& server, output::Column& right) {
  const GetServerResponse& s = server.Server;
  right.String("RAM", output::BytesToSizeRAM(s.RAM));
  if (server.isVirtualServer()) {
    // Kinds that are neither virtual servers nor hypervisors get no cores line.
    right.String("Cores", virtualCores(s));
  } else if (server.isHypervisor()) {
    // A non-empty core field is split by decodeCores into host, floating and dedicated counts.
    // Without it, the plain cores value is shown as Host Cores.
    if (!s.Core.empty()) {
      Cores cores = decodeCores(s.Core);
      right.String("Cores", "host: " + cores.Host + " / floating: " + cores.Floating +
                                " / dedicated: " + cores.Dedicated);
    } else {
      right.String("Host Cores", s.Cores);
    }
  }
  right.String("Dist", s.Distro);
  if (server.isVirtualServer()) {
    right.NewLine();
    right.String("Live Upgrade", s.LiveUpgrade ? "Yes" : "No");
    // Any hypervisor value other than kvm, including an empty one, shows as XEN.
    right.String("Virtualisation", s.Hypervisor == "kvm" ? "KVM" : "XEN");
    right.String("Attributes", server.generateAttributes());
    // Only the value 1 counts as locked.
    right.String("Locked", s.Locked == "1" ? colours::Green + "Yes" + colours::Reset : "No");
  }
  if (server.isHypervisor()) {
    right.NewLine();
    right.String("Tags", server.generateTags());
  }
  right.NewLine();
}

// Below the table of a hypervisor: its volume groups from the API and its number of children
// in the server list. A failed fetch ends the view after the heading line.
void renderHypervisorFooter(const Server& server) {
  Context& ctx = server.context();
  output::Streams streams = ctx.streams();
  // The heading is written before any fetch, so it appears even when the fetch fails.
  ctx.format.LabelColour = colours::Green;
  output::String(streams, "Volume Groups", "");
  auto session = api::GetSession(ctx.apiContext(), "admin");
  // Without an admin session or volume groups the view ends here, with the label colour still
  // green and no Children line.
  if (!session) return;
  auto groups = api::admin::server::Servers{*session}.ListVolumeGroups(server.Server.Name);
  if (!groups) return;
  ctx.format.LabelColour = colours::Cyan;
  for (const auto& vg : *groups) {
    output::String(streams, vg.VolumeGroup,
                   colours::Magenta + "Disk Free:" + colours::Reset + " " + vg.DiskFree + " / " +
                       colours::Magenta + "Disk Total:" + colours::Reset + " " + vg.DiskTotal +
                       " / " + colours::Magenta + "Type" + colours::Reset + ": " + vg.VGType + " " +
                       grey(" updated: " + vg.DateUpdated));
  }
  output::NewLine(streams);
  size_t children = 0;
  // Without a cache the child count stays 0.
  if (ctx.cache) {
    children =
        found(*ctx.out, ctx.cache->servers().FindByParent(ctx.environment, server.Server.Name))
            .size();
  }
  // Green is set again for the Children line, and it stays as the colour the view leaves behind.
  ctx.format.LabelColour = colours::Green;
  output::String(streams, "Children", std::to_string(children));
  output::NewLine(streams);
}

}  // namespace

std::optional<ContainerCounts> containerCounts(const Server&) {
  return std::nullopt;
}

void Render(const Server& server, bool script) {
  Context& ctx = server.context();
  // The missing-record check comes before the script flag, so script mode without a record writes
  // nothing on standard output.
  if (!server.hasServer) {
    ctx.log.write(kUnavailable);
    return;
  }
  if (script) {
    output::writeJsonLine(*ctx.out, api::toJson(server.Server));
    return;
  }
  renderServer(server);
}

void renderServer(const Server& server) {
  Context& ctx = server.context();
  const GetServerResponse& s = server.Server;
  // The parent is built first: what its fetch reports comes before the view.
  std::optional<class Server> parent;
  // A failed or record-less parent leaves `parent` empty. The hypervisor block is then left out,
  // but the rest of the view is still shown.
  if (server.isVirtualServer()) {
    auto built = server.GetParent();
    if (built && built->hasServer) parent = std::move(built).value();
  }

  // The heading puts the label before the name, unlike nameLine, and its grey id is not reset.
  ctx.log.write(colours::Yellow + "Server: " + colours::Reset + s.Label + " (" + s.Name + ")" +
                colours::Grey + " id: " + s.ID + "\n");

  output::Table table(ctx.streams(), 20);
  // Labels are right-justified in 16 columns and drawn in cyan unless a block sets its own colour.
  ctx.format.LabelWidth = 16;
  ctx.format.LabelColour = colours::Cyan;

  output::Row& first = table.AddRow();
  // Each row has a left and a right column. Table::Render prints them side by side on a wide
  // terminal and one below the other otherwise.
  output::Column& left = first.AddColumn(16);
  output::Column& right = first.AddColumn(16);
  renderLeft(server, left);
  renderRight(server, right);

  output::Row& second = table.AddRow();
  output::Column& addresses = second.AddColumn(16);
  output::Column& disks = second.AddColumn(16);
  renderIPAddresses(server, addresses);
  renderDisks(server, disks);

  // Only a virtual server gets a third row. Its containers column is filled only when the product
  // code contains CLDCON and containerCounts gives counts.
  if (server.isVirtualServer()) {
    output::Row& third = table.AddRow();
    output::Column& hypervisor = third.AddColumn(16);
    output::Column& containers = third.AddColumn(16);
    if (parent) renderHypervisor(server, *parent, hypervisor);
    if (s.Product.Code.find("CLDCON") != std::string::npos) {
      if (auto counts = containerCounts(server)) renderContainers(server, *counts, containers);
    }
  }

  // Nothing is printed until this point; the hypervisor footer follows the table.
  table.Render();

  if (server.isHypervisor()) renderHypervisorFooter(server);
}

void renderIPAddresses(const Server& server, output::Column& column) {
  const GetServerResponse& s = server.Server;
  // With no addresses the heading is skipped too, so the block is left out entirely.
  if (!s.IPs || s.IPs->empty()) return;
  output::FormatSettings& format = server.context().format;
  // The heading is bright blue; cyan is set back before the first entry.
  format.LabelColour = colours::BrightBlue;
  column.String("IP Addresses", "");
  format.LabelColour = colours::Cyan;
  for (const IP& ip : *s.IPs) {
    column.String("IP", ip.IPAddress + "/" + ip.Prefix + " " +
                            grey("id: " + ip.ID + " / types: " + GetType(ip)));
    column.String("Netmask", ip.Netmask);
    column.String("Gateway", ip.Gateway);
    // Primary prints as true or false.
    column.Bool("Primary", ip.Primary);
    column.NewLine();
  }
}

void renderDisks(const Server& server, output::Column& column) {
  const GetServerResponse& s = server.Server;
  // With no disks the Partitions heading is skipped as well.
  if (!s.Disks || s.Disks->empty()) return;
  output::FormatSettings& format = server.context().format;
  format.LabelColour = colours::Green;
  column.String("Partitions", "");
  for (const auto& disk : *s.Disks) {
    format.LabelColour = colours::Cyan;
    // Size gets a G appended to the record value, so 100 shows as 100G.
    column.String(disk.Name, disk.Device + " (" + upper(disk.Type) + ") " + disk.Size + "G / " +
                                 disk.FSType + " " + grey("id: " + disk.ID));
  }
  column.NewLine();
}

void renderContainers(const Server& server, const ContainerCounts& counts, output::Column& column) {
  output::FormatSettings& format = server.context().format;
  // The heading has its own colour, and cyan is set back before the four counts.
  format.LabelColour = colours::Orange;
  column.String("Containers", "");
  format.LabelColour = colours::Cyan;
  column.Int("WWW", counts.WWW);
  column.Int("Infrastructure", counts.Infrastructure);
  column.Int("Integrated", counts.Integrated);
  column.Int("Service", counts.Service);
  column.NewLine();
}

void renderHypervisor(const Server& server, const Server& parent, output::Column& column) {
  const GetServerResponse& p = parent.Server;
  output::FormatSettings& format = server.context().format;
  format.LabelColour = colours::Magenta;
  column.String("Hypervisor", "");
  format.LabelColour = colours::Cyan;
  // The parent's lines reuse the left column's formatters, so its name, client and VLAN look as
  // they do for the server itself; Datacenter is skipped when empty.
  column.String("Name", nameLine(p));
  column.String("Type", p.Type);
  column.String("Client", clientLine(p));
  column.String("VLAN", vlanLine(p));
  column.String("Tags", parent.generateTags());
  if (!p.DataCenter.empty()) column.String("Datacenter", datacenterLine(p));
  column.NewLine();
}

}  // namespace cvn::models::server
