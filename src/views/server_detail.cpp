/*
 * Renders one server's detail for the console and its raw record as JSON for scripts.
 * renderServerDetail writes a heading and any unreadable-stack reports to the log, then builds a
 * table: a first row from renderLeft and renderRight, a second of addresses and partitions, and
 * for virtual servers a third with the parent hypervisor and container counts. After the table
 * renders, hypervisors get the volume-group and children footer. Each block sets LabelColour in
 * the shared FormatSettings before its lines, so the settings end as the last block left them.
 */
#include "views/server_detail.h"

#include <charconv>
#include <map>
#include <string_view>

#include "output/colours.h"
#include "output/format.h"
#include "output/json_line.h"
#include "output/terminal_safe.h"
#include "util/strings.h"

namespace cvn::views {

namespace colours = output::colours;

namespace {

// Built once from the colour constants; the console prints it instead of any view when the record
// is absent.
const std::string kUnavailable =
    colours::Yellow + "UNAVAILABLE: " + colours::Reset + "The server does not exist in cache.\n";

// A function-local static, built on first use. Codes missing from this map are dropped by
// generateAttributes rather than shown raw.
const std::map<std::string, std::string>& attributeNames() {
  static const std::map<std::string, std::string> names = {
      {"HIGH_CPU", "High CPU"},
      {"STANDARD_CPU", "Standard CPU"},
      {"RATE_LIMITED", "Rate Limited"},
  };
  return names;
}

// ASCII-only upper-casing: "raid1" becomes "RAID1"; bytes outside a to z are left as they are.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Wraps text in grey and resets afterwards, so the following text returns to the default colour.
std::string grey(const std::string& text) {
  return colours::Grey + text + colours::Reset;
}

std::string nameLine(const GetServerResponse& s) {
  return s.Name + " (" + s.Label + ") " + grey("id: " + s.ID);
}
// ClientID is numeric, so it is converted with to_string: 7 becomes "id: 7".
std::string clientLine(const GetServerResponse& s) {
  return s.ClientName + " " + grey("id: " + std::to_string(s.ClientID));
}
// The grey is not reset on this line.
std::string vlanLine(const GetServerResponse& s) {
  return s.VlanLabel + " " + colours::Grey + "vlan_id: " + s.VlanID;
}
// The leading space inside the grey text gives two spaces before "cabinet".
std::string datacenterLine(const GetServerResponse& s) {
  return s.DataCenter + " " + grey(" cabinet: " + s.Cabinet + " / rack unit: " + s.RackUnit);
}

// A virtual server's core count: `cores`, or when that is "0" the number of entries of its
// comma-separated `core` list.
std::string virtualCores(const GetServerResponse& s) {
  // Cores other than "0" are shown as they come, even when empty: "" stays "". With "0" and core
  // "1,2,3" the split gives 3; an empty core still splits into one entry, so it shows 1.
  if (s.Cores != "0") return s.Cores;
  return std::to_string(util::split(s.Core, ',').size());
}

// Blank lines between groups come from NewLine calls; the Parent and DRBD lines appear only for
// virtual servers and for DRBD "1".
void renderLeft(const GetServerResponse& s, output::Column& left) {
  left.String("Name", nameLine(s));
  left.String("Client", clientLine(s));
  if (isVirtualServer(s)) left.String("Parent", s.Parent);
  left.String("VLAN", vlanLine(s));
  left.String("State", s.State);
  left.String("Type", s.Type);
  if (s.DRBD == "1") left.String("DRBD", "Enabled");
  left.NewLine();
  // Without a datacenter the whole block, blank line included, is left out.
  if (!s.DataCenter.empty()) {
    left.String("Datacenter", datacenterLine(s));
    left.NewLine();
  }
  // Managed "0" means unmanaged; any other value is shown as the managing client's id next to
  // ManagedName.
  if (s.Managed == "0") {
    left.String("Managed", grey("Not Managed"));
  } else {
    left.String("Managed", s.ManagedName + " " + grey("client_id: " + s.Managed));
  }
  left.NewLine();
  const auto& product = s.Product;
  // An empty ProductID is taken as no product, whatever the other product fields hold.
  if (product.ProductID.empty()) {
    left.String("Product", colours::Red + "No product associated" + colours::Reset);
  } else {
    left.String("Product", product.Name);
    left.String("", grey("  code: " + product.Code + " / product_id: " + product.ProductID +
                         " / group_id: " + product.GroupID));
    // Absent tags still print a "tags:" line, with nothing after it.
    std::string tags = product.Attributes.Tags ? util::join(*product.Attributes.Tags, ",") : "";
    left.String("", grey("  tags: " + tags));
  }
  left.NewLine();
  left.String("Date Added", s.DateAdded);
  left.NewLine();
}

// A Cores line appears for virtual servers and hypervisors only; other kinds go straight from RAM
// to Dist.
void renderRight(const GetServerResponse& s, output::Column& right) {
  right.String("RAM", output::BytesToSizeRAM(s.RAM));
  if (isVirtualServer(s)) {
    right.String("Cores", virtualCores(s));
  } else if (isHypervisor(s)) {
    // A hypervisor with a core JSON text shows its three-way split; with an empty one it falls
    // back to the plain Cores value under "Host Cores".
    if (!s.Core.empty()) {
      Cores cores = decodeCores(s.Core);
      right.String("Cores", "host: " + cores.Host + " / floating: " + cores.Floating +
                                " / dedicated: " + cores.Dedicated);
    } else {
      right.String("Host Cores", s.Cores);
    }
  }
  right.String("Dist", s.Distro);
  if (isVirtualServer(s)) {
    right.NewLine();
    right.String("Live Upgrade", s.LiveUpgrade ? "Yes" : "No");
    // Only "kvm" exactly gives the first label; every other value, empty included, gives the
    // second.
    right.String("Virtualisation", s.Hypervisor == "kvm" ? "KVM" : "XEN");
    right.String("Attributes", generateAttributes(s));
    right.String("Locked", s.Locked == "1" ? colours::Green + "Yes" + colours::Reset : "No");
  }
  if (isHypervisor(s)) {
    right.NewLine();
    right.String("Tags", generateTags(s));
  }
  right.NewLine();
}

// Below the table of a hypervisor: its volume groups and its number of children. Without the
// volume groups the view ends after their heading line.
void renderHypervisorFooter(const output::Streams& streams, const ServerDetail& detail) {
  // Writes straight to the log, so it must run after table.Render() or it would appear above the
  // table.
  output::FormatSettings& format = *streams.format;
  format.LabelColour = colours::Green;
  output::String(streams, "Volume Groups", "");
  // Absent volume groups end the view here. An empty list instead goes on to the blank line and
  // the Children line.
  if (!detail.volumeGroups) return;
  format.LabelColour = colours::Cyan;
  for (const auto& vg : *detail.volumeGroups) {
    output::String(streams, vg.VolumeGroup,
                   colours::Magenta + "Disk Free:" + colours::Reset + " " + vg.DiskFree + " / " +
                       colours::Magenta + "Disk Total:" + colours::Reset + " " + vg.DiskTotal +
                       " / " + colours::Magenta + "Type" + colours::Reset + ": " + vg.VGType + " " +
                       grey(" updated: " + vg.DateUpdated));
  }
  output::NewLine(streams);
  format.LabelColour = colours::Green;
  output::String(streams, "Children", std::to_string(detail.children));
  output::NewLine(streams);
}

}  // namespace

// Escapes each optional part that is present; the container counts are numbers and need no
// escaping.
void makeTerminalSafe(ServerDetail& detail) {
  if (detail.server) api::makeTerminalSafe(*detail.server);
  if (detail.parent) api::makeTerminalSafe(*detail.parent);
  for (UnreadableStack& stack : detail.unreadable) makeTerminalSafe(stack);
  if (detail.volumeGroups) api::makeTerminalSafe(*detail.volumeGroups);
}

void renderServerUnavailable(const output::Streams& streams) {
  streams.log->write(kUnavailable);
}

// The order is heading, unreadable-stack reports, the rendered table, then the hypervisor footer.
void renderServerDetail(const output::Streams& streams, const ServerDetail& detail) {
  if (!detail.server) {
    renderServerUnavailable(streams);
    return;
  }
  const GetServerResponse& s = *detail.server;
  output::FormatSettings& format = *streams.format;
  // The label comes before the name here, the reverse of nameLine; the grey id is not reset.
  streams.log->write(colours::Yellow + "Server: " + colours::Reset + s.Label + " (" + s.Name + ")" +
                     colours::Grey + " id: " + s.ID + "\n");
  // What counting the containers could not read is reported below the heading.
  renderUnreadableStacks(streams, detail.unreadable);

  output::Table table(streams, 20);
  // Labels are right-justified in 16 columns for every block in the table.
  format.LabelWidth = 16;
  format.LabelColour = colours::Cyan;

  output::Row& first = table.AddRow();
  output::Column& left = first.AddColumn(16);
  output::Column& right = first.AddColumn(16);
  // Both columns of the first row are filled before the second row is added.
  renderLeft(s, left);
  renderRight(s, right);

  output::Row& second = table.AddRow();
  output::Column& addresses = second.AddColumn(16);
  output::Column& disks = second.AddColumn(16);
  renderIPAddresses(s, format, addresses);
  renderDisks(s, format, disks);

  // The third row exists only for virtual servers, and either of its cells may stay empty when the
  // parent or the counts could not be had.
  if (isVirtualServer(s)) {
    output::Row& third = table.AddRow();
    output::Column& hypervisor = third.AddColumn(16);
    output::Column& containers = third.AddColumn(16);
    if (detail.parent) renderHypervisor(*detail.parent, format, hypervisor);
    if (detail.containers) renderContainers(*detail.containers, format, containers);
  }

  table.Render();

  if (isHypervisor(s)) renderHypervisorFooter(streams, detail);
}

// Only the server record is written; the parent, counts and volume groups stay out of the script
// output.
void renderServerDetailJson(output::Sink& out, const ServerDetail& detail) {
  if (detail.server) output::writeJsonLine(out, api::toJson(*detail.server));
}

void renderIPAddresses(const GetServerResponse& s, output::FormatSettings& format,
                       output::Column& column) {
  // An absent or empty address list prints nothing, not even the heading.
  if (!s.IPs || s.IPs->empty()) return;
  format.LabelColour = colours::BrightBlue;
  column.String("IP Addresses", "");
  format.LabelColour = colours::Cyan;
  for (const IP& ip : *s.IPs) {
    column.String("IP", ip.IPAddress + "/" + ip.Prefix + " " +
                            grey("id: " + ip.ID + " / types: " + GetType(ip)));
    column.String("Netmask", ip.Netmask);
    column.String("Gateway", ip.Gateway);
    // Each address ends with its own blank line.
    column.Bool("Primary", ip.Primary);
    column.NewLine();
  }
}

void renderDisks(const GetServerResponse& s, output::FormatSettings& format,
                 output::Column& column) {
  // An absent or empty partition list prints nothing, not even the heading.
  if (!s.Disks || s.Disks->empty()) return;
  format.LabelColour = colours::Green;
  column.String("Partitions", "");
  for (const auto& disk : *s.Disks) {
    // Reset to cyan for each disk after the green heading; the block ends with a single blank line
    // after all disks.
    format.LabelColour = colours::Cyan;
    column.String(disk.Name, disk.Device + " (" + upper(disk.Type) + ") " + disk.Size + "G / " +
                                 disk.FSType + " " + grey("id: " + disk.ID));
  }
  column.NewLine();
}

void renderContainers(const ContainerCounts& counts, output::FormatSettings& format,
                      output::Column& column) {
  // Orange heading, then the four counts as integers in a fixed order.
  format.LabelColour = colours::Orange;
  column.String("Containers", "");
  format.LabelColour = colours::Cyan;
  column.Int("WWW", counts.WWW);
  column.Int("Infrastructure", counts.Infrastructure);
  column.Int("Integrated", counts.Integrated);
  column.Int("Service", counts.Service);
  column.NewLine();
}

void renderHypervisor(const GetServerResponse& p, output::FormatSettings& format,
                      output::Column& column) {
  format.LabelColour = colours::Magenta;
  column.String("Hypervisor", "");
  format.LabelColour = colours::Cyan;
  column.String("Name", nameLine(p));
  column.String("Type", p.Type);
  column.String("Client", clientLine(p));
  column.String("VLAN", vlanLine(p));
  column.String("Tags", generateTags(p));
  // The Datacenter line is dropped when empty, as in the left column.
  if (!p.DataCenter.empty()) column.String("Datacenter", datacenterLine(p));
  column.NewLine();
}

void makeTerminalSafe(ServerAddress& value) {
  value.address = output::terminalSafe(value.address);
}

void renderServerAddress(const output::Streams& streams, const ServerAddress& value) {
  streams.log->write(colours::Orange + "IP: " + colours::Reset + value.address + "\n");
}

void renderServerAddressLine(output::Sink& out, const ServerAddress& value) {
  // No colour and no label, so a script can take the line as the address.
  out.write(value.address + "\n");
}

bool isVirtualServer(const GetServerResponse& server) {
  // Exact, case-sensitive matches: "vps" is neither kind.
  return server.Type == "VPS" || server.Type == "High Performance Virtual Server";
}

bool isHypervisor(const GetServerResponse& server) {
  return server.Type == "Domain0" || server.Type == "Proxmox Hypervisor";
}

std::string generateAttributes(const GetServerResponse& server) {
  std::vector<std::string> names;
  if (server.Attributes) {
    // Record order is kept and unknown codes are skipped: {"RATE_LIMITED", "LEGACY_NET",
    // "HIGH_CPU"} gives "Rate Limited, High CPU".
    for (const std::string& code : *server.Attributes) {
      auto it = attributeNames().find(code);
      if (it != attributeNames().end()) names.push_back(it->second);
    }
  }
  return util::join(names, ", ");
}

std::string generateTags(const GetServerResponse& server) {
  // Absent tags give an empty string.
  return server.Tags ? util::join(*server.Tags, ", ") : "";
}

std::string GetType(const IP& ip) {
  std::string_view text = ip.IPType;
  // A leading "+" is a valid sign for the API's decimal numbers; from_chars takes only "-".
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  // An empty text, a leading space, trailing characters ("4x") or an out-of-range number
  // ("99999999999999999999") all give "".
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return "";
  static const std::pair<long long, const char*> kinds[] = {
      {1, "Standard"}, {2, "ILOM"}, {4, "Backup"}, {8, "DRBD"}};
  std::vector<std::string> names;
  for (const auto& [bit, name] : kinds) {
    // Bits are tested on the parsed value: 18 is 16+2, so only ILOM; -1 has every bit set and
    // lists all four.
    if (value & bit) names.emplace_back(name);
  }
  return util::join(names, ", ");
}

const api::RecordInfo& Cores::fields() {
  using api::field;
  // Maps the JSON keys dom0, floating and dedicated onto the three members; the info is built once
  // on first use.
  static const api::RecordInfo info("Cores", {
                                                 field<&Cores::Host>("dom0"),
                                                 field<&Cores::Floating>("floating"),
                                                 field<&Cores::Dedicated>("dedicated"),
                                             });
  return info;
}

Cores decodeCores(const std::string& core) {
  Cores cores;
  // A wrong-typed field stays empty and the others still decode, which is all the view needs.
  (void)api::decode(core, cores);
  return cores;
}

}  // namespace cvn::views
