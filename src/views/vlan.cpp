/*
 * Renders the VLAN pages: a two-column list of all VLANs, one VLAN's detail (flags, networks by
 * address family, salt master, hypervisors in three columns), and one network's allocations, plus
 * JSON lines for the list and detail. Each page has a makeTerminalSafe overload for the fields
 * taken from the API, and the renderers print fields as given, so that call comes first. The list
 * and hypervisor grids lay their lines into one output::Table row through addColumns, while the
 * network page is built as one string.
 */
#include "views/vlan.h"

#include <algorithm>
#include <map>

#include "output/colours.h"
#include "output/format.h"
#include "output/json_line.h"
#include "output/table.h"
#include "output/terminal_safe.h"
#include "util/strings.h"

namespace cvn::views {

namespace colours = output::colours;
using api::admin::ip::GetNetworkResponse;
using api::admin::ip::GetVLANResponse;
using api::admin::ip::ListVLANsResponse;
using output::leftJustify;
using output::rightJustify;

namespace {

// Widths handed to output::Table for the VLAN list and the hypervisor grid; kLabelWidth is the
// value each added column is given.
constexpr int kListColumnWidth = 75;
constexpr int kHypervisorColumnWidth = 45;
constexpr int kLabelWidth = 10;

// The id is right-justified to 5 and the code to 12 so the colons line up down the list; the label
// is not padded.
std::string listLine(const ListVLANsResponse& v) {
  return colours::Green + rightJustify(v.VlanID, 5) + colours::White + ":" + colours::Brown + " " +
         rightJustify(v.Code, 12) + colours::White + ":" + colours::Reset + " " + v.Label + " " +
         colours::Grey + "client_id: " + v.ClientID + colours::Reset;
}

// Splits `lines` into `count` columns of one row, filled column by column, each as long as
// the first (the number of lines divided by `count`, rounded up).
void addColumns(output::Table& table, const std::vector<std::string>& lines, size_t count) {
  output::Row& row = table.AddRow();
  size_t perColumn = (lines.size() + count - 1) / count;
  for (size_t c = 0; c < count; ++c) {
    output::Column& column = row.AddColumn(kLabelWidth);
    for (size_t i = c * perColumn; i < std::min(lines.size(), (c + 1) * perColumn); ++i) {
      column.AddLine(lines[i]);
    }
  }
}

// Only the exact string "1" counts as on; any other value, empty included, shows the off word in
// dark red.
std::string enabled(const std::string& flag, const std::string& on, const std::string& off) {
  return flag == "1" ? colours::DeepGreen + on + colours::Reset
                     : colours::DarkRed + off + colours::Reset;
}

std::string networkLine(const api::admin::ip::VLANNetwork& n) {
  std::string left = "     " + colours::BrightCyan + n.NetworkAddr + "/" + n.Prefix + ":" +
                     colours::Reset + " " + n.Label + " " + colours::Grey + "network id: " + n.ID +
                     colours::Reset;
  std::string right =
      colours::Sage + "available:" + colours::Reset + " " + rightJustify(n.TotalAvailable, 4) +
      " / " + colours::Sage + "allocation size:" + colours::Reset + " " +
      rightJustify(n.AllocationSize, 3) + " / " + colours::Sage + "datacenter:" + colours::Reset +
      " " + rightJustify(n.Datacenter, 4) + colours::Reset;
  // The left part is padded to 90 and the counts block right-justified to 60, so the available,
  // allocation size and datacenter figures form an aligned right-hand block.
  return leftJustify(left, 90) + " " + rightJustify(right, 60);
}

void renderFlags(const GetVLANResponse& v, output::Sink& log) {
  log.write(colours::Yellow + "Showing VLAN:" + colours::Reset + " " + v.Label + " " +
            colours::Grey + "id: " + v.VlanID + " / code: " + v.Code + "\n" + colours::Reset +
            "\n");
  // The native VLAN is shown only when it differs from the VLAN's own id.
  if (v.NativeVlan != v.VlanID) {
    log.write(colours::Cyan + " Native VLAN: " + colours::Reset + v.NativeVlan + "\n");
  }
  log.write(colours::Cyan + " Provisioning: " + colours::Reset +
            enabled(v.AllowProvision, "Enabled", "Disabled") + "\n");
  log.write(colours::Cyan + " Public: " + colours::Reset + enabled(v.Public, "Public", "Private") +
            "\n");
  log.write(colours::Cyan + " Capabilities:" + colours::Reset + " " +
            (v.Capabilities ? util::join(*v.Capabilities, ", ") : "") + "\n");
  // A missing list and an empty one both print "None", whereas missing capabilities print nothing
  // after the label.
  bool noArchitectures = !v.AvailableArchitectures || v.AvailableArchitectures->empty();
  log.write(colours::Cyan + " Available Architectures:" + colours::Reset + " " +
            (noArchitectures ? "None" : util::join(*v.AvailableArchitectures, ", ")) + "\n");
  log.write("\n");
  if (v.ProductGroups && !v.ProductGroups->empty()) {
    log.write(colours::Cyan + " Product Groups:" + colours::Reset + "\n");
    for (const auto& group : *v.ProductGroups) log.write("   " + group.GroupName + "\n");
    log.write("\n");
  }
}

void renderNetworks(const GetVLANResponse& v, output::Sink& log) {
  // Families are matched by the strings "4" and "6", so a network with any other family value is
  // never shown; each family still ends with an empty line when it has no networks.
  for (const std::string family : {"4", "6"}) {
    std::vector<std::string> lines;
    if (v.Networks) {
      for (const auto& n : *v.Networks) {
        if (n.AddressFamily == family) lines.push_back(networkLine(n));
      }
    }
    if (!lines.empty()) {
      log.write(colours::Green + " IPv" + family + " Networks:\n" + colours::Reset + "\n");
      log.write(util::join(lines, "\n") + "\n");
    }
    log.write("\n");
  }
}

void renderSaltMaster(const api::admin::ip::SaltMaster& salt, const SaltMasterServer& server,
                      output::Sink& log) {
  log.write(colours::Green + " Salt Master:" + colours::Reset + "\n");
  // When the server lookup failed, its error is shown, followed by the name and id the VLAN record
  // itself carries.
  if (!server.Found) {
    log.write(server.FetchError + "\n");
    log.write("     " + salt.Name + colours::Grey + " id: " + salt.ID + colours::Reset + "\n");
  } else {
    log.write("     " + colours::BrightCyan + "Name: " + colours::Reset + server.Label + " (" +
              server.Name + ")" + colours::Grey + " id: " + server.ID + colours::Reset + "\n");
    log.write("     " + colours::BrightCyan + "  IP: " + colours::Reset + server.PrimaryIP +
              colours::Reset + "\n");
  }
  log.write("\n");
}

void renderHypervisors(const output::Streams& streams, const GetVLANResponse& v) {
  const auto& hypervisors = v.Hypervisors;
  if (!hypervisors || hypervisors->empty()) return;
  streams.log->write(colours::Green + " Hypervisors:\n" + colours::Reset + "\n");
  // In order of id: the API's mapping has no order of its own.
  std::vector<std::string> lines;
  for (const auto& [id, name] : *hypervisors) {
    lines.push_back(rightJustify(name, 20) + " " + colours::Grey + "id: " + std::to_string(id) +
                    colours::Reset);
  }
  // The title went to the log stream; the grid is drawn by the table from the whole streams, and a
  // newline then follows on standard output.
  output::Table table(streams, kHypervisorColumnWidth);
  addColumns(table, lines, 3);
  table.Render();
  streams.out->write("\n");
}

std::string allocationLine(const GetNetworkResponse& a) {
  std::string status;
  std::string detail;
  // An empty allocation date means the address is free and gets no client or server detail;
  // otherwise a server id marks it in-use in red rather than allocated in yellow.
  if (a.DateAllocated.empty()) {
    status = " " + colours::DeepGreen + rightJustify("Unallocated", 11);
  } else {
    bool inUse = !a.ServerID.empty();
    status = " " + (inUse ? colours::BrightRed : colours::BrightYellow) +
             rightJustify(inUse ? "In-use" : "Allocated", 11) + colours::Reset + " - " +
             colours::Grey + a.DateAllocated;
    detail = colours::Olive + "client:" + colours::Reset + " " + a.ClientName + " " +
             colours::Grey + "id: " + a.ClientID + colours::Reset;
    if (inUse) {
      detail += colours::Brown + " server:" + colours::Reset + " " + a.ServerLabel + " " +
                colours::Grey + "id: " + a.ServerID + " / name: " + a.ServerName + colours::Reset;
    }
  }
  std::string left = colours::BrightCyan + "   " + a.NetworkAddress + "/" + a.Prefix + ":" +
                     colours::Reset + status + colours::Reset;
  // Each line carries its own newline and trailing reset, so callers can simply concatenate them.
  return leftJustify(left, 85) + " " + leftJustify(detail, 60) + "\n" + colours::Reset;
}

}  // namespace

void makeTerminalSafe(VlanList& list) {
  api::makeTerminalSafe(list.VLANs);
}

void renderVlanList(const output::Streams& streams, const VlanList& list) {
  streams.out->write(colours::Yellow + "Listing VLANS" + colours::Reset + "\n");
  // VLANs are sorted by number, not as strings: ids "10", "9" and "100" print as 9, 10, 100. Each
  // line is found again through std::to_string of the parsed number, so an id like "007" finds no
  // entry and prints as an empty record, and a duplicated id prints the last entry twice.
  std::vector<int> numbers;
  std::map<std::string, const ListVLANsResponse*> byId;
  for (const auto& entry : list.VLANs) {
    numbers.push_back(vlanNumber(entry.VlanID));
    byId[entry.VlanID] = &entry;
  }
  std::sort(numbers.begin(), numbers.end());
  std::vector<std::string> lines;
  for (int number : numbers) {
    auto it = byId.find(std::to_string(number));
    lines.push_back(listLine(it == byId.end() ? ListVLANsResponse{} : *it->second));
  }
  output::Table table(streams, kListColumnWidth);
  addColumns(table, lines, 2);
  table.Render();
  streams.log->write("\n");
}

// Built from list.VLANs in its stored order, not the numeric order of the text view.
void renderVlanListJson(output::Sink& out, const VlanList& list) {
  output::writeJsonLine(out, api::toJson(list.VLANs));
}

// Parses an optional sign and decimal digits, giving 0 for an empty, sign-only or non-digit string
// and clamping to the 16-bit range: "99999" gives 32767 and "-99999" gives -32768. Accumulation
// stops once past 32768, so the long cannot overflow however many digits follow.
int vlanNumber(const std::string& text) {
  constexpr long kMin = -32768;
  constexpr long kMax = 32767;
  size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return 0;
  long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    // Past the range the digits no longer matter, only whether the rest are digits.
    if (value <= kMax + 1) value = value * 10 + (text[i] - '0');
  }
  if (negative) return static_cast<int>(std::max(-value, kMin));
  return static_cast<int>(std::min(value, kMax));
}

void makeTerminalSafe(VlanDetail& detail) {
  api::makeTerminalSafe(detail.VLAN);
  // The fetched salt master record is escaped field by field, and only when present.
  if (detail.SaltMaster) {
    for (std::string* text :
         {&detail.SaltMaster->FetchError, &detail.SaltMaster->Label, &detail.SaltMaster->Name,
          &detail.SaltMaster->ID, &detail.SaltMaster->PrimaryIP}) {
      *text = output::terminalSafe(*text);
    }
  }
}

void renderVlanDetail(const output::Streams& streams, const VlanDetail& detail) {
  const GetVLANResponse& v = detail.VLAN;
  renderFlags(v, *streams.log);
  renderNetworks(v, *streams.log);
  // The salt master section appears only when the VLAN names one; a missing fetched record is
  // replaced by a default one, whose Found field then picks the branch.
  if (!v.SaltMaster.Name.empty()) {
    renderSaltMaster(v.SaltMaster, detail.SaltMaster.value_or(SaltMasterServer{}), *streams.log);
  }
  renderHypervisors(streams, v);
}

// Only the API record goes into the JSON; the fetched salt master server is left out.
void renderVlanDetailJson(output::Sink& out, const VlanDetail& detail) {
  output::writeJsonLine(out, api::toJson(detail.VLAN));
}

void makeTerminalSafe(VlanNetwork& network) {
  network.Network = output::terminalSafe(network.Network);
  network.VlanID = output::terminalSafe(network.VlanID);
  api::makeTerminalSafe(network.Allocations);
}

// The header shows the network and its VLAN id, then one allocationLine per allocation in the
// order given.
void renderVlanNetwork(const output::Streams& streams, const VlanNetwork& network) {
  std::string text = colours::Yellow + "Showing Network: " + colours::Reset + network.Network +
                     colours::Grey + " vlan: " + network.VlanID + colours::Reset + "\n";
  for (const auto& a : network.Allocations) text += allocationLine(a);
  // One write, so a background line cannot land inside the view.
  streams.out->write(text);
}

}  // namespace cvn::views
