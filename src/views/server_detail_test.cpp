/*
 * Tests the server detail view against full expected console text built from shared fixtures:
 * hypervisors with and without volume groups, virtual servers with and without their parent, a
 * container host, a kind without a product, and a wide terminal. The helpers line() and cyan()
 * rebuild one labelled console line, so each expectation reads as the list of lines the view
 * prints. Further cases pin the JSON line for scripts, escaping for the console, and the record
 * readers: kinds, attributes, ip_type bits and the core split.
 */
#include "views/server_detail.h"

#include <gtest/gtest.h>

#include "api/record.h"
#include "output/json_line.h"
#include "views/server_fixtures.h"

namespace cvn::views {
namespace {

using testing::containerHostRecord;
using testing::hypervisorRecord;
using testing::virtualServerRecord;

const std::string kCyan = "\033[36m";
const std::string kGreen = "\033[32m";
const std::string kGrey = "\033[90m";
const std::string kReset = "\033[0m";

// A parse failure fails the test but still returns the partly filled record.
GetServerResponse record(const nlohmann::json& json) {
  GetServerResponse r;
  EXPECT_TRUE(api::fromJson(json, r).ok());
  return r;
}

// One labelled line as the console prints it, label right-justified in 16 columns.
std::string line(const std::string& colour, const std::string& label, const std::string& value) {
  // Labels longer than 16 are not padded; the view's label width is 16.
  std::string padded = std::string(label.size() < 16 ? 16 - label.size() : 0, ' ') + label;
  // An empty label, used for the product detail lines, gets a space in place of the colon.
  std::string colon = label.empty() ? "\033[97m \033[0m " : "\033[97m:\033[0m ";
  return colour + padded + colon + value + "\n";
}
std::string cyan(const std::string& label, const std::string& value) {
  return line(kCyan, label, value);
}

// Label first, then the name in parentheses, and the grey id runs to the end of the line.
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

// The parent as renderHypervisor prints it: a magenta heading and no product, RAM or address
// lines.
const std::string kHypervisorBlock =
    line("\033[35m", "Hypervisor", "") + cyan("Name", "hv1.test (HV1) \033[90mid: 10001\033[0m") +
    cyan("Type", "Domain0") + cyan("Client", "Corvane Ltd \033[90mid: 7\033[0m") +
    cyan("VLAN", "Management \033[90mvlan_id: 2") + cyan("Tags", "xen, akl1") +
    cyan("Datacenter", "AKL1 \033[90m cabinet: C04 / rack unit: 22\033[0m") + "\n";

// The web1.test view down to its partition block.
const std::string kVirtualServer =
    "\033[33mServer: \033[0mWeb One (web1.test)\033[90m id: 20001\n" +
    cyan("Name", "web1.test (Web One) \033[90mid: 20001\033[0m") +
    cyan("Client", "Acme \033[90mid: 1234\033[0m") + cyan("Parent", "hv1.test") +
    cyan("VLAN", "Public \033[90mvlan_id: 10") + cyan("State", "On") + cyan("Type", "VPS") +
    cyan("DRBD", "Enabled") + "\n" + cyan("Managed", "Ops \033[90mclient_id: 77\033[0m") + "\n" +
    cyan("Product", "Performance 4GB") +
    cyan("", "\033[90m  code: VPS-PERF-4G / product_id: 601 / group_id: 41\033[0m") +
    cyan("", "\033[90m  tags: vps,perf\033[0m") + "\n" + cyan("Date Added", "2024-01-02 03:04:05") +
    "\n" +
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
    cyan("Netmask", "255.255.255.0") + cyan("Gateway", "198.51.100.1") + cyan("Primary", "false") +
    "\n" +
    // partitions
    line(kGreen, "Partitions", "") + cyan("root", "xvda1 (SSD) 40G / ext4 \033[90mid: 9\033[0m") +
    "\n";

std::vector<ListVolumeGroupsResponse> volumeGroups() {
  std::vector<ListVolumeGroupsResponse> groups;
  EXPECT_TRUE(api::fromJson(nlohmann::json{{{"volume_group", "vg_guests"},
                                            {"type", "lvm2"},
                                            {"disk_total", "7.00t"},
                                            {"disk_free", "2.16t"},
                                            {"date_updated", "2026-12-14 23:00:02"}},
                                           {{"volume_group", "vg_backup"},
                                            {"type", "lvm2"},
                                            {"disk_total", "12.00t"},
                                            {"disk_free", "9.41t"},
                                            {"date_updated", "2026-12-14 23:00:05"}}},
                            groups)
                  .ok());
  return groups;
}

// The label is the volume group's name; the updated time sits inside a grey span with a leading
// space.
std::string volumeGroupLine(const std::string& name, const std::string& free,
                            const std::string& total, const std::string& updated) {
  return cyan(name, "\033[35mDisk Free:\033[0m " + free + " / \033[35mDisk Total:\033[0m " + total +
                        " / \033[35mType\033[0m: lvm2 \033[90m updated: " + updated + "\033[0m");
}

class ServerDetailView : public ::testing::Test {
 protected:
  // The text view of `detail` on the console log.
  std::string render(const ServerDetail& detail) {
    // Cleared so each render returns only its own text; the format settings are shared and carry
    // over.
    log.clear();
    renderServerDetail(streams, detail);
    return log.str();
  }

  output::StringSink out;
  output::StringSink log;
  output::FormatSettings format;
  output::Streams streams{.out = &out, .log = &log, .format = &format};
};

TEST_F(ServerDetailView, HypervisorWithVolumeGroupsAndChildren) {
  ServerDetail detail{
      .server = record(hypervisorRecord()), .volumeGroups = volumeGroups(), .children = 2};
  // After the groups, one blank line, then the children count and a final blank line.
  EXPECT_EQ(render(detail),
            kHypervisorHeading + kHypervisorTable + line(kGreen, "Volume Groups", "") +
                volumeGroupLine("vg_guests", "2.16t", "7.00t", "2026-12-14 23:00:02") +
                volumeGroupLine("vg_backup", "9.41t", "12.00t", "2026-12-14 23:00:05") + "\n" +
                line(kGreen, "Children", "2") + "\n");
  EXPECT_EQ(out.str(), "");
  // The view leaves the label settings as its last block set them.
  EXPECT_EQ(format.LabelWidth, 16);
  // Green is set last by the footer's Children line; the width is still the table's 16.
  EXPECT_EQ(format.LabelColour, kGreen);
}

TEST_F(ServerDetailView, HypervisorWithoutVolumeGroupsEndsAfterTheirHeading) {
  // The view stops because volumeGroups is absent.
  ServerDetail detail{.server = record(hypervisorRecord()), .children = 2, .incomplete = true};
  EXPECT_EQ(render(detail),
            kHypervisorHeading + kHypervisorTable + line(kGreen, "Volume Groups", ""));
}

TEST_F(ServerDetailView, ProxmoxHypervisorWithoutCoreSplitShowsHostCores) {
  nlohmann::json pve = hypervisorRecord();
  pve["name"] = "pve1.test";
  pve["type"] = "Proxmox Hypervisor";
  // An empty core text sends the hypervisor to the Host Cores line.
  pve["core"] = "";
  pve["cores"] = "48";
  std::string text =
      render({.server = record(pve), .volumeGroups = std::vector<ListVolumeGroupsResponse>{}});
  EXPECT_NE(text.find(cyan("Host Cores", "48")), std::string::npos) << text;
  // No split Cores line is printed when core is empty.
  EXPECT_EQ(text.find(cyan("Cores", "")), std::string::npos) << text;
  EXPECT_NE(text.find(line(kGreen, "Volume Groups", "") + "\n" + line(kGreen, "Children", "0")),
            std::string::npos)
      << text;
}

TEST_F(ServerDetailView, VirtualServerWithItsHypervisor) {
  ServerDetail detail{.server = record(virtualServerRecord()),
                      .parent = record(hypervisorRecord())};
  // No containers column for a plain guest.
  EXPECT_EQ(render(detail), kVirtualServer + kHypervisorBlock);
  EXPECT_EQ(out.str(), "");
}

TEST_F(ServerDetailView, VirtualServerWhoseParentCouldNotBeHadShowsTheRest) {
  nlohmann::json orphan = virtualServerRecord();
  orphan["parent_name"] = "gone.test";
  // No parent record is given, so the third row has only empty cells.
  std::string text = render({.server = record(orphan)});
  EXPECT_EQ(text.find("Hypervisor"), std::string::npos) << text;
  // The Parent line comes from the server's own record, not from the parent lookup.
  EXPECT_NE(text.find(cyan("Parent", "gone.test")), std::string::npos) << text;
  // The view ends with the partition block.
  const std::string tail = cyan("root", "xvda1 (SSD) 40G / ext4 \033[90mid: 9\033[0m") + "\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
}

TEST_F(ServerDetailView, ContainerHostWithItsHypervisorAndContainerCounts) {
  const std::string head = "\033[33mServer: \033[0mContainers (cldcon1.test)\033[90m id: 20003\n";
  // The fixture has no addresses or partitions, so the second row is empty and the third follows
  // straight after the right column.
  const std::string table =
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
      // no addresses, no partitions; the hypervisor block, then the counts
      kHypervisorBlock + line("\033[38;5;202m", "Containers", "") + cyan("WWW", "3") +
      cyan("Infrastructure", "1") + cyan("Integrated", "0") + cyan("Service", "12") + "\n";
  // The counts are given in the field order WWW, Infrastructure, Integrated, Service.
  ServerDetail detail{.server = record(containerHostRecord()),
                      .parent = record(hypervisorRecord()),
                      .containers = ContainerCounts{3, 1, 0, 12}};
  EXPECT_EQ(render(detail), head + table);

  // A stack whose compose document does not read is reported below the heading.
  detail.unreadable = {{"broken", "yaml: line 2: mapping values are not allowed"}};
  // Each unreadable stack becomes one line between the heading and the table: the stack name, then
  // its error.
  EXPECT_EQ(render(detail), head +
                                "Error parsing dockerfile for container broken yaml: line 2: "
                                "mapping values are not allowed\n" +
                                table);
}

TEST_F(ServerDetailView, OtherKindsWithoutProduct) {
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
  // The empty datacenter drops that block, the empty ProductID gives the red line, and this kind
  // has no Cores line; RAM 65536 shows as 64GB.
  EXPECT_EQ(render({.server = record(dedicated)}),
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
}

TEST_F(ServerDetailView, ContainerBlock) {
  // A Column built on its own, so the block can be checked without a table; its Lines hold the
  // text without line breaks.
  output::Column column(16, &format);
  renderContainers({.WWW = 3, .Infrastructure = 1, .Integrated = 0, .Service = 12}, format, column);
  std::string text;
  for (const auto& l : column.Lines) text += l + "\n";
  EXPECT_EQ(text, line("\033[38;5;202m", "Containers", "") + cyan("WWW", "3") +
                      cyan("Infrastructure", "1") + cyan("Integrated", "0") +
                      cyan("Service", "12") + "\n");
}

TEST_F(ServerDetailView, VirtualServerCores) {
  struct Case {
    const char *cores, *core, *want;
  };
  // Traced through virtualCores: "0" with "1,2,3" counts 3 entries, "0" with "" or "7" counts one,
  // "4" is shown as given, and "" stays "".
  const Case cases[] = {
      {"0", "1,2,3", "3"}, {"0", "", "1"}, {"0", "7", "1"}, {"4", "1,2", "4"}, {"", "1,2", ""},
  };
  for (const Case& c : cases) {
    nlohmann::json r = virtualServerRecord();
    r["cores"] = c.cores;
    r["core"] = c.core;
    std::string text = render({.server = record(r)});
    EXPECT_NE(text.find(cyan("Cores", c.want)), std::string::npos)
        << "cores " << c.cores << " core " << c.core << "\n"
        << text;
  }
}

TEST_F(ServerDetailView, ColumnsSideBySideOnAWideTerminal) {
  // 200 columns are enough for the two 16-label columns to sit side by side.
  streams.terminalColumns = [] { return 200; };
  std::string text = render({.server = record(hypervisorRecord()),
                             .volumeGroups = std::vector<ListVolumeGroupsResponse>{}});
  std::string first = text.substr(kHypervisorHeading.size());
  first = first.substr(0, first.find('\n'));
  // Name and RAM share the first line.
  EXPECT_EQ(first.rfind(kCyan + "            Name\033[97m:\033[0m hv1.test (HV1) ", 0), 0u)
      << first;
  EXPECT_NE(first.find(kCyan + "             RAM\033[97m:\033[0m 256GB"), std::string::npos)
      << first;
}

TEST_F(ServerDetailView, ScriptModePrintsTheRecordAsOneJsonLine) {
  ServerDetail detail{.server = record(virtualServerRecord()),
                      .parent = record(hypervisorRecord()),
                      .containers = ContainerCounts{1, 1, 1, 1}};
  renderServerDetailJson(out, detail);
  // Only the server record is written, even with a parent and counts present.
  EXPECT_EQ(out.str(), output::jsonLine(api::toJson(*detail.server)) + "\n");
  EXPECT_EQ(
      out.str().rfind(R"({"id":"20001","name":"web1.test","label":"Web One","client_id":1234,)", 0),
      0u)
      << out.str();
  EXPECT_EQ(log.str(), "");
}

TEST_F(ServerDetailView, WithoutRecordTheUnavailableLineOnly) {
  // A default detail has no record, so only the UNAVAILABLE line is logged and the JSON path
  // writes nothing.
  EXPECT_EQ(render({}), "\033[33mUNAVAILABLE: \033[0mThe server does not exist in cache.\n");
  renderServerDetailJson(out, {});
  EXPECT_EQ(out.str(), "");
}

// Control sequences an API record could carry: a window title (OSC 0), a clipboard write
// (OSC 52), a screen clear, a carriage return, a bidi override and a byte that is no UTF-8.
const std::string kHostile = "a\033]0;pwned\a\033]52;c;ZXZpbA==\a\033[2J\rb\u202Ec\xff";
const std::string kHostileShown = "a^[]0;pwned^G^[]52;c;ZXZpbA==^G^[[2J^Mb\\u202ec\uFFFD";

TEST_F(ServerDetailView, OutsideTextIsShownSafelyAndKeptExactlyForScripts) {
  nlohmann::json hostile = virtualServerRecord();
  hostile["label"] = kHostile;
  nlohmann::json parent = hypervisorRecord();
  parent["tags"] = {kHostile};
  ServerDetail detail{.server = record(hostile),
                      .parent = record(parent),
                      .unreadable = {{kHostile, "line 1\nline 2 " + kHostile}}};
  // The escaped copy goes to the console; the untouched detail goes to the JSON path below.
  ServerDetail safe = detail;
  makeTerminalSafe(safe);
  std::string text = render(safe);
  // Neither the raw text, nor an OSC start, nor a carriage return reaches the console.
  EXPECT_EQ(text.find(kHostile), std::string::npos);
  EXPECT_EQ(text.find("\033]"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.find("\033[33mServer: \033[0m" + kHostileShown + " (web1.test)"),
            std::string::npos)
      << text;
  // The parent's tags pass through the same escaping.
  EXPECT_NE(text.find(cyan("Tags", kHostileShown)), std::string::npos) << text;
  // A reader's error keeps its line breaks.
  EXPECT_NE(text.find("Error parsing dockerfile for container " + kHostileShown +
                      " line 1\nline 2 " + kHostileShown + "\n"),
            std::string::npos)
      << text;

  // Rendered from the unescaped detail.
  renderServerDetailJson(out, detail);
  auto json = nlohmann::json::parse(out.str(), nullptr, false);
  ASSERT_TRUE(json.is_object()) << out.str();
  // Every control character reaches the script as it came; a byte that is no UTF-8 cannot
  // be written in JSON and becomes U+FFFD.
  EXPECT_EQ(json.value("label", ""), kHostile.substr(0, kHostile.size() - 1) + "\uFFFD");
}

TEST_F(ServerDetailView, TheAddressAloneForScripts) {
  // Both forms are written from the same value: the console line is labelled and coloured, the
  // script line bare.
  renderServerAddress(streams, {"192.0.2.1"});
  renderServerAddressLine(out, {"192.0.2.1"});
  EXPECT_EQ(log.str(), "\033[38;5;202mIP: \033[0m192.0.2.1\n");
  EXPECT_EQ(out.str(), "192.0.2.1\n");
}

// --- What the view reads from a record ----------------------------------------------------

TEST(ServerIPType, Bits) {
  struct Case {
    const char* ipType;
    const char* want;
  };
  // Inputs traced through GetType: bit sums, text that does not parse, a leading "+" and a
  // negative number.
  const Case cases[] = {
      {"1", "Standard"},
      {"5", "Standard, Backup"},
      {"15", "Standard, ILOM, Backup, DRBD"},
      {"16", ""},
      {"18", "ILOM"},
      {"0", ""},
      {"", ""},
      {"two", ""},
      {"4x", ""},
      {" 4", ""},
      {"+8", "DRBD"},
      {"-1", "Standard, ILOM, Backup, DRBD"},
      {"99999999999999999999", ""},
  };
  for (const Case& c : cases) {
    IP ip;
    ip.IPType = c.ipType;
    EXPECT_EQ(GetType(ip), c.want) << "ip_type " << c.ipType;
  }
}

TEST(ServerKinds, ByTypeExactly) {
  struct Case {
    const char* type;
    bool virtualServer, hypervisor;
  };
  // Type names match exactly; other kinds, including an empty type, are neither.
  const Case cases[] = {
      {"VPS", true, false},
      {"High Performance Virtual Server", true, false},
      {"vps", false, false},
      {"Domain0", false, true},
      {"Proxmox Hypervisor", false, true},
      {"domain0", false, false},
      {"Dedicated Server", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    GetServerResponse server;
    server.Type = c.type;
    EXPECT_EQ(isVirtualServer(server), c.virtualServer) << c.type;
    EXPECT_EQ(isHypervisor(server), c.hypervisor) << c.type;
  }
}

TEST(ServerAttributesAndTags, Joined) {
  GetServerResponse server;
  // A default record has neither list, and both helpers return an empty string.
  EXPECT_EQ(generateAttributes(server), "");
  EXPECT_EQ(generateTags(server), "");
  server.Attributes = std::vector<std::string>{"RATE_LIMITED", "LEGACY_NET", "HIGH_CPU"};
  EXPECT_EQ(generateAttributes(server), "Rate Limited, High CPU");
  server.Attributes = std::vector<std::string>{"LEGACY_NET", "high_cpu"};
  // Unknown and lowercase codes are dropped, leaving nothing to join.
  EXPECT_EQ(generateAttributes(server), "");
  server.Attributes = std::vector<std::string>{"STANDARD_CPU"};
  EXPECT_EQ(generateAttributes(server), "Standard CPU");
  server.Tags = std::vector<std::string>{"xen", "akl1", "production"};
  EXPECT_EQ(generateTags(server), "xen, akl1, production");
}

TEST(ServerCores, Decoding) {
  struct Case {
    const char* name;
    const char* core;
    const char *host, *floating, *dedicated;
  };
  // A field with the wrong JSON type stays empty while the others still decode; text that is not a
  // JSON object leaves all three empty.
  const Case cases[] = {
      {"all fields", R"({"dom0":"2","floating":"10","dedicated":"4"})", "2", "10", "4"},
      {"a number stays empty", R"({"dom0":"2","floating":"16","dedicated":8})", "2", "16", ""},
      {"missing field", R"({"dom0":"2"})", "2", "", ""},
      {"not JSON", "{dom0: 2", "", "", ""},
      {"not an object", "[1,2]", "", "", ""},
      {"empty", "", "", "", ""},
  };
  for (const Case& c : cases) {
    Cores cores = decodeCores(c.core);
    EXPECT_EQ(cores.Host, c.host) << c.name;
    EXPECT_EQ(cores.Floating, c.floating) << c.name;
    EXPECT_EQ(cores.Dedicated, c.dedicated) << c.name;
  }
}

}  // namespace
}  // namespace cvn::views
