#include "models/vlan.h"

#include <algorithm>
#include <map>

#include "api/session.h"
#include "cache/cache.h"
#include "models/server.h"
#include "output/colours.h"
#include "output/format.h"
#include "output/json_line.h"
#include "output/table.h"
#include "util/format.h"
#include "util/strings.h"

namespace cvn::models::vlan {

namespace colours = output::colours;
using output::leftJustify;
using output::rightJustify;

namespace {

constexpr int kListColumnWidth = 75;
constexpr int kHypervisorColumnWidth = 45;
constexpr int kLabelWidth = 10;

Result<api::admin::ip::Addresses> addresses(Context& context) {
  auto session = api::GetSession(context.apiContext(), "admin");
  if (!session) return Error("no admin session");
  return api::admin::ip::New(*session);
}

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
  return leftJustify(left, 90) + " " + rightJustify(right, 60);
}

void renderNetworks(const VLAN& model, output::Sink& log) {
  const GetVLANResponse& v = model.VLAN;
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

void renderSaltMaster(const VLAN& model, output::Sink& log) {
  const auto& salt = model.VLAN.SaltMaster;
  log.write(colours::Green + " Salt Master:" + colours::Reset + "\n");
  auto server = server::Server::New(model.context(), salt.Name);
  if (!server) {
    log.write(server.error().display() + "\n");
    log.write("     " + salt.Name + colours::Grey + " id: " + salt.ID + colours::Reset + "\n");
  } else {
    const auto& s = server->Server;
    log.write("     " + colours::BrightCyan + "Name: " + colours::Reset + s.Label + " (" + s.Name +
              ")" + colours::Grey + " id: " + s.ID + colours::Reset + "\n");
    log.write("     " + colours::BrightCyan + "  IP: " + colours::Reset + server::GetPrimaryIP(s) +
              colours::Reset + "\n");
  }
  log.write("\n");
}

void renderHypervisors(const VLAN& model) {
  Context& ctx = model.context();
  const auto& hypervisors = model.VLAN.Hypervisors;
  if (!hypervisors || hypervisors->empty()) return;
  ctx.log.write(colours::Green + " Hypervisors:\n" + colours::Reset + "\n");
  // In order of id: the API's mapping has no order of its own.
  std::vector<std::string> lines;
  for (const auto& [id, name] : *hypervisors) {
    lines.push_back(rightJustify(name, 20) + " " + colours::Grey + "id: " + std::to_string(id) +
                    colours::Reset);
  }
  output::Table table(ctx.streams(), kHypervisorColumnWidth);
  addColumns(table, lines, 3);
  table.Render();
  ctx.out->write("\n");
}

}  // namespace

Result<VLAN> VLAN::New(Context& context, const std::string& vlan) {
  class VLAN model;
  model.context_ = &context;
  if (Status fetched = model.get(vlan); !fetched) return fetched.error();
  return model;
}

Status VLAN::get(const std::string& vlan) {
  auto api = addresses(*context_);
  if (!api) return api.error();
  auto record = api->GetVLAN(vlan);
  if (!record) return record.error();
  VLAN = std::move(record).value();
  return Status::Ok();
}

void VLAN::Render(bool script) const {
  if (script) {
    output::writeJsonLine(*context_->out, api::toJson(VLAN));
  } else {
    renderVlan(*this);
  }
}

void VLAN::RenderNetwork(const std::string& network) const {
  renderNetwork(*this, network);
}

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

void RenderList(Context& context) {
  auto api = addresses(context);
  if (!api) return;
  auto list = api->ListVLANs();
  if (!list) return;
  context.out->write(colours::Yellow + "Listing VLANS" + colours::Reset + "\n");
  renderVlanList(context, *list);
}

void renderVlanList(Context& context, const std::vector<ListVLANsResponse>& list) {
  std::vector<int> numbers;
  std::map<std::string, const ListVLANsResponse*> byId;
  for (const auto& entry : list) {
    numbers.push_back(vlanNumber(entry.VlanID));
    byId[entry.VlanID] = &entry;
  }
  std::sort(numbers.begin(), numbers.end());
  std::vector<std::string> lines;
  for (int number : numbers) {
    auto it = byId.find(std::to_string(number));
    lines.push_back(listLine(it == byId.end() ? ListVLANsResponse{} : *it->second));
  }
  output::Table table(context.streams(), kListColumnWidth);
  addColumns(table, lines, 2);
  table.Render();
  context.log.write("\n");
}

void renderVlan(const VLAN& model) {
  Context& ctx = model.context();
  output::Sink& log = ctx.log;
  const GetVLANResponse& v = model.VLAN;
  log.write(colours::Yellow + "Showing VLAN:" + colours::Reset + " " + v.Label + " " +
            colours::Grey + "id: " + v.VlanID + " / code: " + v.Code + "\n" + colours::Reset +
            "\n");
  if (v.NativeVlan != v.VlanID) {
    log.write(colours::Cyan + " Native VLAN: " + colours::Reset + v.NativeVlan + "\n");
  }
  log.write(colours::Cyan + " Provisioning: " + colours::Reset +
            enabled(v.AllowProvision, "Enabled", "Disabled") + "\n");
  log.write(colours::Cyan + " Public: " + colours::Reset + enabled(v.Public, "Public", "Private") +
            "\n");
  log.write(colours::Cyan + " Capabilities:" + colours::Reset + " " +
            (v.Capabilities ? util::join(*v.Capabilities, ", ") : "") + "\n");
  bool noArchitectures = !v.AvailableArchitectures || v.AvailableArchitectures->empty();
  log.write(colours::Cyan + " Available Architectures:" + colours::Reset + " " +
            (noArchitectures ? "None" : util::join(*v.AvailableArchitectures, ", ")) + "\n");
  log.write("\n");
  if (v.ProductGroups && !v.ProductGroups->empty()) {
    log.write(colours::Cyan + " Product Groups:" + colours::Reset + "\n");
    for (const auto& group : *v.ProductGroups) log.write("   " + group.GroupName + "\n");
    log.write("\n");
  }
  renderNetworks(model, log);
  if (!v.SaltMaster.Name.empty()) renderSaltMaster(model, log);
  renderHypervisors(model);
}

void renderNetwork(const VLAN& model, const std::string& network) {
  Context& ctx = model.context();
  output::Sink& out = *ctx.out;
  std::vector<std::string> parts = util::split(network, '/');
  if (parts.size() != 2) {
    out.write("Network address is invalid.\n");
    return;
  }
  auto api = addresses(ctx);
  auto allocations = api ? api->GetNetwork(parts[0], parts[1])
                         : Result<std::vector<GetNetworkResponse>>(api.error());
  if (!allocations) {
    out.write("Network Not Found\n");
    return;
  }
  out.write(colours::Yellow + "Showing Network: " + colours::Reset + network + colours::Grey +
            " vlan: " + model.VLAN.VlanID + colours::Reset + "\n");
  std::string text;
  for (const auto& a : *allocations) {
    std::string status;
    std::string detail;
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
    text += leftJustify(left, 85) + " " + leftJustify(detail, 60) + "\n" + colours::Reset;
  }
  // One write, so a background line cannot land inside the view.
  out.write(text);
}

std::vector<std::string> VLANCandidates(Context& context) {
  std::vector<std::string> fetched;
  std::vector<std::string>& list = context.cache ? context.cache->GetCache().VLANs : fetched;
  if (!list.empty()) return list;
  auto api = addresses(context);
  if (!api) return list;
  auto vlans = api->ListVLANs();
  if (!vlans) return list;
  for (const auto& v : *vlans) {
    list.push_back(v.VlanID);
    list.push_back(v.Code);
  }
  return list;
}

std::vector<std::string> CompleterNetwork(Context& context, const std::string& vlan) {
  std::map<std::string, std::vector<std::string>> fetched;
  auto& networks = context.cache ? context.cache->GetCache().VLANNetworks : fetched;
  if (auto it = networks.find(vlan); it != networks.end()) return it->second;
  std::vector<std::string>& entry = networks[vlan];
  auto api = addresses(context);
  if (!api) return entry;
  auto record = api->GetVLAN(vlan);
  if (!record) return entry;
  if (record->Networks) {
    for (const auto& n : *record->Networks) entry.push_back(n.NetworkAddr + "/" + n.Prefix);
  }
  return entry;
}

}  // namespace cvn::models::vlan
