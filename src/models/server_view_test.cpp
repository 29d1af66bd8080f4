/*
 * Tests the server detail view by comparing the whole console log with text rebuilt from the label
 * layout the output layer prints. ServerViewTest serves the hypervisor, virtual server and
 * container host fixtures. It answers list_volume_groups.json with two groups for hv1.test only,
 * and seeds the cached server list so that hv1.test has two children. render builds the model
 * first and clears the log only afterwards, so fetch messages never reach the compared text.
 * Without a terminal the table's columns come out one below the other; one test sets a wide
 * terminal to check them side by side.
 */
#include "models/server_view.h"

#include <gtest/gtest.h>

#include "api/record.h"
#include "cache/server_list_store.h"
#include "models/server_test_support.h"
#include "output/json_line.h"

namespace cvn::models::server {
namespace {

using testing::containerHostRecord;
using testing::envelope;
using testing::hypervisorRecord;
using testing::virtualServerRecord;

// Colour prefixes as they appear in the expected console text.
const std::string kCyan = "\033[36m";
const std::string kGreen = "\033[32m";
const std::string kGrey = "\033[90m";
const std::string kReset = "\033[0m";

// One labelled line as the console prints it, label right-justified in 16 columns.
std::string line(const std::string& colour, const std::string& label, const std::string& value) {
  // Worked example: Name has 4 characters and gets 12 spaces, while a label of 16 or more
  // characters gets none.
  std::string padded = std::string(label.size() < 16 ? 16 - label.size() : 0, ' ') + label;
  // An empty label puts a space where the colon would be, as on the product detail lines.
  std::string colon = label.empty() ? "\033[97m \033[0m " : "\033[97m:\033[0m ";
  return colour + padded + colon + value + "\n";
}
std::string cyan(const std::string& label, const std::string& value) {
  return line(kCyan, label, value);
}

const std::string kHypervisorHeading = "\033[33mServer: \033[0mHV1 (hv1.test)\033[90m id: 10001\n";

// The blocks of hv1.test, columns one below the other (no terminal).
const std::string kHypervisorTable =
    cyan("Name", "hv1.test (HV1) \033[90mid: 10001\033[0m") +
    cyan("Client", "Corvane Ltd \033[90mid: 7\033[0m") +
    cyan("VLAN", "Management \033[90mvlan_id: 2") + cyan("State", "On") + cyan("Type", "Domain0") +
    "\n" + cyan("Datacenter", "AKL1 \033[90m cabinet: C04 / rack unit: 22\033[0m") + "\n" +
    cyan("Managed", "\033[90mNot Managed\033[0m") + "\n" + cyan("Product", "Xen Hypervisor") +
    cyan("", "\033[90m  code: HV-XEN / product_id: 501 / group_id: 40\033[0m") +
    cyan("", "\033[90m  tags: hypervisor,xen\033[0m") + "\n" +
    cyan("Date Added", "2021-02-18 09:12:00") + "\n" +
    // right column
    cyan("RAM", "256GB") + cyan("Cores", "host: 2 / floating: 10 / dedicated: 4") +
    cyan("Dist", "xcp-ng") + "\n" + cyan("Tags", "xen, akl1") + "\n" +
    // addresses
    line("\033[94m", "IP Addresses", "") +
    cyan("IP", "192.0.2.11/24 \033[90mid: 200001 / types: Standard, ILOM\033[0m") +
    cyan("Netmask", "255.255.255.0") + cyan("Gateway", "192.0.2.1") + cyan("Primary", "true") +
    "\n" +
    // partitions
    line(kGreen, "Partitions", "") +
    cyan("root", "sda1 (RAID1) 100G / ext4 \033[90mid: 400001\033[0m") + "\n";

// The block a virtual server shows for its parent: hv1.test's identity lines under a Hypervisor
// heading, with Tags and Datacenter but no State.
const std::string kHypervisorBlock =
    line("\033[35m", "Hypervisor", "") + cyan("Name", "hv1.test (HV1) \033[90mid: 10001\033[0m") +
    cyan("Type", "Domain0") + cyan("Client", "Corvane Ltd \033[90mid: 7\033[0m") +
    cyan("VLAN", "Management \033[90mvlan_id: 2") + cyan("Tags", "xen, akl1") +
    cyan("Datacenter", "AKL1 \033[90m cabinet: C04 / rack unit: 22\033[0m") + "\n";

// The list_volume_groups return: two groups, printed in this order.
nlohmann::json volumeGroups() {
  return {{"data",
           {{{"volume_group", "vg_guests"},
             {"type", "lvm2"},
             {"disk_total", "7.00t"},
             {"disk_free", "2.16t"},
             {"date_updated", "2026-12-14 23:00:02"}},
            {{"volume_group", "vg_backup"},
             {"type", "lvm2"},
             {"disk_total", "12.00t"},
             {"disk_free", "9.41t"},
             {"date_updated", "2026-12-14 23:00:05"}}}}};
}

// The type is fixed to lvm2, since both groups have it.
std::string volumeGroupLine(const std::string& name, const std::string& free,
                            const std::string& total, const std::string& updated) {
  return cyan(name, "\033[35mDisk Free:\033[0m " + free + " / \033[35mDisk Total:\033[0m " + total +
                        " / \033[35mType\033[0m: lvm2 \033[90m updated: " + updated + "\033[0m");
}

class ServerViewTest : public testing::ServerTest {
 protected:
  ServerViewTest() {
    // Fetches of these three names succeed, and every other name gets the not-found refusal.
    serve({hypervisorRecord(), virtualServerRecord(), containerHostRecord()});
    api.server.on(testing::kVolumeGroupsPath,
                  [](const httplib::Request& req, httplib::Response& res) {
                    nlohmann::json ret = volumeGroups();
                    // Any other server gets an empty data list, so only hv1.test shows volume
                    // groups.
                    if (req.get_param_value("server_name") != "hv1.test") ret = {{"data", {}}};
                    res.set_content(envelope(ret["data"]), "application/json");
                  });
    // Two cached entries have hv1.test as their parent and one has hv2.test, so hv1.test counts 2
    // children.
    cache::ServerListStore::Page list{{.ID = "20001", .Name = "web1.test", .Parent = "hv1.test"},
                                      {.ID = "20003", .Name = "cldcon1.test", .Parent = "hv1.test"},
                                      {.ID = "20009", .Name = "other.test", .Parent = "hv2.test"}};
    EXPECT_TRUE(cache->servers().Add("test", list).empty());
  }

  // Builds the model and renders it; gives the console log.
  std::string render(const std::string& name, bool script = false) {
    auto model = Server::New(context, name);
    EXPECT_TRUE(model.ok()) << name;
    if (!model) return "";
    // Cleared after New, so only the view's own output is compared.
    log.clear();
    Render(*model, script);
    return log.str();
  }
};

TEST_F(ServerViewTest, Hypervisor) {
  // The full hypervisor view: heading, both columns, addresses and partitions, then the footer of
  // volume groups and children.
  EXPECT_EQ(render("hv1.test"),
            kHypervisorHeading + kHypervisorTable + line(kGreen, "Volume Groups", "") +
                volumeGroupLine("vg_guests", "2.16t", "7.00t", "2026-12-14 23:00:02") +
                volumeGroupLine("vg_backup", "9.41t", "12.00t", "2026-12-14 23:00:05") + "\n" +
                line(kGreen, "Children", "2") + "\n");
  EXPECT_EQ(out.str(), "");
  // The view leaves the label settings as its last block set them.
  EXPECT_EQ(context.format.LabelWidth, 16);
  EXPECT_EQ(context.format.LabelColour, kGreen);
}

TEST_F(ServerViewTest, HypervisorWithoutVolumeGroupsEndsAfterTheirHeading) {
  // The record is fetched while the API is up. Unplugging afterwards makes only the footer's
  // volume group request fail.
  auto model = Server::New(context, "hv1.test");
  ASSERT_TRUE(model.ok());
  unplug();
  log.clear();
  Render(*model, false);
  std::string text = log.str();
  const std::string heading = line(kGreen, "Volume Groups", "");
  ASSERT_EQ(text.rfind(kHypervisorHeading + kHypervisorTable + heading, 0), 0u) << text;
  EXPECT_EQ(text.find("Children"), std::string::npos) << text;
  EXPECT_EQ(text.find("Disk Free"), std::string::npos) << text;
}

TEST_F(ServerViewTest, ProxmoxHypervisorWithoutCoreSplitShowsHostCores) {
  nlohmann::json pve = hypervisorRecord();
  pve["name"] = "pve1.test";
  // Proxmox Hypervisor counts as a hypervisor here, so the core branch of the right column
  // applies.
  pve["type"] = "Proxmox Hypervisor";
  // An empty core field turns the Cores line into Host Cores with the cores value.
  pve["core"] = "";
  pve["cores"] = "48";
  serve({pve});
  std::string text = render("pve1.test");
  EXPECT_NE(text.find(cyan("Host Cores", "48")), std::string::npos) << text;
  EXPECT_EQ(text.find(cyan("Cores", "")), std::string::npos) << text;
  // pve1.test has no entries in the cached list, so Children is 0.
  EXPECT_NE(text.find(line(kGreen, "Children", "0")), std::string::npos) << text;
}

TEST_F(ServerViewTest, VirtualServer) {
  // The lines follow renderLeft, then renderRight, then addresses, partitions and the parent's
  // block, each group ended by a blank line.
  const std::string want =
      "\033[33mServer: \033[0mWeb One (web1.test)\033[90m id: 20001\n" +
      cyan("Name", "web1.test (Web One) \033[90mid: 20001\033[0m") +
      cyan("Client", "Acme \033[90mid: 1234\033[0m") + cyan("Parent", "hv1.test") +
      cyan("VLAN", "Public \033[90mvlan_id: 10") + cyan("State", "On") + cyan("Type", "VPS") +
      cyan("DRBD", "Enabled") + "\n" + cyan("Managed", "Ops \033[90mclient_id: 77\033[0m") + "\n" +
      cyan("Product", "Performance 4GB") +
      cyan("", "\033[90m  code: VPS-PERF-4G / product_id: 601 / group_id: 41\033[0m") +
      cyan("", "\033[90m  tags: vps,perf\033[0m") + "\n" +
      cyan("Date Added", "2024-01-02 03:04:05") + "\n" +
      // right column
      cyan("RAM", "4GB") + cyan("Cores", "3") + cyan("Dist", "debian-12") + "\n" +
      cyan("Live Upgrade", "Yes") + cyan("Virtualisation", "KVM") +
      cyan("Attributes", "Rate Limited, High CPU") + cyan("Locked", "\033[32mYes\033[0m") + "\n" +
      // addresses
      line("\033[94m", "IP Addresses", "") +
      cyan("IP", "2001:db8::5/64 \033[90mid: 1 / types: Standard\033[0m") +
      cyan("Netmask", "ffff:ffff:ffff:ffff::") + cyan("Gateway", "2001:db8::1") +
      cyan("Primary", "true") + "\n" +
      cyan("IP", "198.51.100.5/24 \033[90mid: 2 / types: Standard, Backup\033[0m") +
      cyan("Netmask", "255.255.255.0") + cyan("Gateway", "198.51.100.1") +
      cyan("Primary", "false") + "\n" +
      // partitions
      line(kGreen, "Partitions", "") + cyan("root", "xvda1 (SSD) 40G / ext4 \033[90mid: 9\033[0m") +
      "\n" +
      // the hypervisor it runs on; no containers column for a plain guest
      kHypervisorBlock;
  EXPECT_EQ(render("web1.test"), want);
  EXPECT_EQ(out.str(), "");
}

TEST_F(ServerViewTest, ContainerHostShowsItsContainerCounts) {
  // The type High Performance Virtual Server still counts as a virtual server, so Parent and the
  // virtual-only right-column lines appear. An empty tags list leaves the tags line bare.
  const std::string want =
      "\033[33mServer: \033[0mContainers (cldcon1.test)\033[90m id: 20003\n" +
      cyan("Name", "cldcon1.test (Containers) \033[90mid: 20003\033[0m") +
      cyan("Client", "Acme \033[90mid: 1234\033[0m") + cyan("Parent", "hv1.test") +
      cyan("VLAN", "Public \033[90mvlan_id: 10") + cyan("State", "On") +
      cyan("Type", "High Performance Virtual Server") + "\n" +
      cyan("Managed", "\033[90mNot Managed\033[0m") + "\n" +
      cyan("Product", "Cloud Containers 8GB") +
      cyan("", "\033[90m  code: VPS-CLDCON-8G / product_id: 701 / group_id: 42\033[0m") +
      cyan("", "\033[90m  tags: \033[0m") + "\n" + cyan("Date Added", "2025-05-06 07:08:09") +
      "\n" +
      // right column
      cyan("RAM", "8GB") + cyan("Cores", "4") + cyan("Dist", "debian-12") + "\n" +
      cyan("Live Upgrade", "No") + cyan("Virtualisation", "XEN") + cyan("Attributes", "") +
      cyan("Locked", "No") + "\n" +
      // no addresses, no partitions; the hypervisor block
      kHypervisorBlock;
  // The API lists no stacks: every count is 0.
  EXPECT_EQ(containerCounts(*Server::New(context, "cldcon1.test")), ContainerCounts{});
  const std::string counts = line("\033[38;5;202m", "Containers", "") + cyan("WWW", "0") +
                             cyan("Infrastructure", "0") + cyan("Integrated", "0") +
                             cyan("Service", "0");
  EXPECT_EQ(render("cldcon1.test"), want.substr(0, want.size() - 1) + "\n" + counts + "\n");
}

TEST_F(ServerViewTest, OtherKindsWithoutProduct) {
  // A kind that is neither a virtual server nor a hypervisor, with managed 0, no product and no
  // datacenter.
  nlohmann::json dedicated = {{"id", "30001"},
                              {"name", "ded1.test"},
                              {"label", "Dedicated"},
                              {"client_id", 55},
                              {"client_name", "Law"},
                              {"vlan_id", "3"},
                              {"vlan_label", "Lan"},
                              {"type", "Dedicated Server"},
                              {"ram", "65536"},
                              {"cores", "16"},
                              {"drbd", "1"},
                              {"distro", "rhel9"},
                              {"managed", "0"},
                              {"state", "Off"},
                              {"created", "2020-01-01 00:00:00"}};
  serve({dedicated});
  // Trace: ram 65536 shows as 64GB, drbd 1 adds the DRBD line, and the missing product id gives
  // the red line with no detail lines.
  EXPECT_EQ(render("ded1.test"),
            "\033[33mServer: \033[0mDedicated (ded1.test)\033[90m id: 30001\n" +
                cyan("Name", "ded1.test (Dedicated) \033[90mid: 30001\033[0m") +
                cyan("Client", "Law \033[90mid: 55\033[0m") +
                cyan("VLAN", "Lan \033[90mvlan_id: 3") + cyan("State", "Off") +
                cyan("Type", "Dedicated Server") + cyan("DRBD", "Enabled") + "\n" +
                cyan("Managed", "\033[90mNot Managed\033[0m") + "\n" +
                cyan("Product", "\033[31mNo product associated\033[0m") + "\n" +
                cyan("Date Added", "2020-01-01 00:00:00") + "\n" +
                // right column: no cores line for this kind
                cyan("RAM", "64GB") + cyan("Dist", "rhel9") + "\n");
  EXPECT_EQ(api.server.requests().size(), 1u);  // nothing beyond the record
}

TEST_F(ServerViewTest, ContainerBlock) {
  auto model = Server::New(context, "cldcon1.test");
  ASSERT_TRUE(model.ok());
  // A standalone column using the fixture's format settings; its Lines hold each printed line
  // without the newline.
  output::Column column(16, &context.format);
  // The counts are passed in directly rather than taken from containerCounts.
  renderContainers(*model, {.WWW = 3, .Infrastructure = 1, .Integrated = 0, .Service = 12}, column);
  std::string text;
  for (const auto& l : column.Lines) text += l + "\n";
  EXPECT_EQ(text, line("\033[38;5;202m", "Containers", "") + cyan("WWW", "3") +
                      cyan("Infrastructure", "1") + cyan("Integrated", "0") +
                      cyan("Service", "12") + "\n");
}

TEST_F(ServerViewTest, VirtualServerWhoseParentIsUnknownShowsTheRest) {
  nlohmann::json orphan = virtualServerRecord();
  // The parent name now points at a server the API refuses as not found.
  orphan["parent_name"] = "gone.test";
  serve({orphan});
  std::string text = render("web1.test");
  EXPECT_EQ(text.find("Hypervisor"), std::string::npos) << text;
  EXPECT_NE(text.find(cyan("Parent", "gone.test")), std::string::npos) << text;
  // The view still ends with the partition block.
  const std::string tail = cyan("root", "xvda1 (SSD) 40G / ext4 \033[90mid: 9\033[0m") + "\n";
  // The output ends with the partitions; the third row adds nothing after them.
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
}

TEST_F(ServerViewTest, VirtualServerWithoutParentNameAsksNothingMore) {
  nlohmann::json orphan = virtualServerRecord();
  // With no parent name, GetParent asks the API nothing.
  orphan["parent_name"] = "";
  serve({orphan});
  std::string text = render("web1.test");
  EXPECT_EQ(text.find("Hypervisor"), std::string::npos) << text;
  // Every request made names web1.test, so none was made for a parent.
  for (const std::string& target : api.server.requests()) {
    EXPECT_NE(target.find("server=web1.test"), std::string::npos) << target;
  }
}

TEST_F(ServerViewTest, VirtualServerCores) {
  struct Case {
    // The input cores and core fields, and the Cores value expected for them.
    const char *cores, *core, *want;
  };
  // Trace: cores 0 with core 1,2,3 counts 3. Cores 0 with an empty or single-entry core gives 1.
  // Cores 4 is shown as it is, and empty cores is shown empty rather than counted.
  const Case cases[] = {
      {"0", "1,2,3", "3"}, {"0", "", "1"}, {"0", "7", "1"}, {"4", "1,2", "4"}, {"", "1,2", ""},
  };
  for (const Case& c : cases) {
    nlohmann::json r = virtualServerRecord();
    r["cores"] = c.cores;
    r["core"] = c.core;
    // The hypervisor is served as well, so the parent block is built each time.
    serve({r, hypervisorRecord()});
    std::string text = render("web1.test");
    EXPECT_NE(text.find(cyan("Cores", c.want)), std::string::npos)
        << "cores " << c.cores << " core " << c.core << "\n"
        << text;
  }
}

TEST_F(ServerViewTest, ColumnsSideBySideOnAWideTerminal) {
  // A 200-column terminal lets the table place the two columns on one line.
  context.terminalColumns = [] { return 200; };
  std::string text = render("hv1.test");
  std::string first = text.substr(kHypervisorHeading.size());
  // Only the first table line, right after the heading.
  first = first.substr(0, first.find('\n'));
  // Name and RAM share the first line.
  EXPECT_EQ(first.rfind(kCyan + "            Name\033[97m:\033[0m hv1.test (HV1) ", 0), 0u)
      << first;
  EXPECT_NE(first.find(kCyan + "             RAM\033[97m:\033[0m 256GB"), std::string::npos)
      << first;
}

TEST_F(ServerViewTest, ScriptModePrintsTheRecordAsOneJsonLine) {
  auto model = Server::New(context, "web1.test");
  ASSERT_TRUE(model.ok());
  log.clear();
  Render(*model, true);
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(out.str(), output::jsonLine(api::toJson(model->Server)) + "\n");
  // The JSON keys begin with id, name, label and client_id in that order, and client_id is a
  // number.
  EXPECT_EQ(
      out.str().rfind(R"({"id":"20001","name":"web1.test","label":"Web One","client_id":1234,)", 0),
      0u)
      << out.str();
}

TEST_F(ServerViewTest, WithoutRecordTheUnavailableLineOnly) {
  unplug();
  // Both modes give only the UNAVAILABLE line on the log and nothing on standard output.
  for (bool script : {false, true}) {
    auto model = Server::New(context, "nowhere.test");
    ASSERT_TRUE(model.ok());
    ASSERT_FALSE(model->hasServer);
    log.clear();
    out.clear();
    Render(*model, script);
    EXPECT_EQ(log.str(), "\033[33mUNAVAILABLE: \033[0mThe server does not exist in cache.\n");
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
}  // namespace cvn::models::server
