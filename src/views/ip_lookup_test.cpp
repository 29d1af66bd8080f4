/*
 * Checks the console lookup view against expected text built line by line. It also checks that the
 * server rows are hidden under each empty or absent case, and that the script form is one JSON
 * line on standard output with nothing on the log.
 */
#include "views/ip_lookup.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "views/test_ip_lookup_record.h"

namespace cvn::views {
namespace {

// R is reset and G is the grey that the view puts around client and server ids.
const std::string C = "\033[36m";  // label colour of the view
const std::string W = "\033[97m";
const std::string R = "\033[0m";
const std::string G = "\033[90m";

// Shaped as the sandbox answers for web1.acme.co.nz's address.
GetIPInfoResponse usedRecord() {
  GetIPInfoResponse r;
  // EXPECT_TRUE only records a failure, so a record that does not parse still returns, partly
  // filled.
  EXPECT_TRUE(api::fromJson(testing::usedIPRecord(), r).ok());
  return r;
}

// Rebuilds one output::String line: the label right-aligned to the view's width of 20, e.g.
// "Address" (7) gets 13 spaces. The min keeps a longer label from underflowing the count. An empty
// label is followed by a space instead of a colon.
std::string line(const std::string& label, const std::string& value) {
  std::string padded = std::string(20 - std::min<size_t>(20, label.size()), ' ') + label;
  return C + padded + W + (label.empty() ? " " : ":") + R + " " + value + "\n";
}

class IPLookupView : public ::testing::Test {
 protected:
  std::string render(const GetIPInfoResponse& record) {
    // Clearing the log makes each render() return only this call's text.
    log.clear();
    renderIPLookup(streams, record);
    return log.str();
  }

  output::StringSink out;
  output::StringSink log;
  output::FormatSettings format;
  // The view writes through these pointers, so the fixture can inspect the sinks and the mutated
  // format afterwards.
  output::Streams streams{.out = &out, .log = &log, .format = &format};
};

TEST_F(IPLookupView, AllocatedAndUsedAddress) {
  EXPECT_EQ(render(usedRecord()),
            line("Address", "203.0.113.10") + line("Reverse DNS", "web1.acme.co.nz") +
                line("Allocated", "Acme Widgets Ltd " + G + " client_id: 100231" + R) + "\n" +
                line("Used By", "Acme Web 1 " + G + " name: web1.acme.co.nz / id: 20001" + R) +
                "\n" + "\033[32mNetwork Details:" + R + "\n" + line("Network", "203.0.113.0/24") +
                line("Gateway", "203.0.113.1") + line("Datacenter", "AKL1") + "\n" +
                "\033[32mVLAN Details:" + R + "\n" + line("VLAN ID", "100") +
                line("Label", "Auckland Public 1") + "\n");
  // After the view the heading colour is yellow, the width is 20 and standard output is untouched.
  EXPECT_EQ(format.HeadingColour, "\033[33m");
  EXPECT_EQ(format.LabelWidth, 20);
  EXPECT_EQ(out.str(), "");
}

TEST_F(IPLookupView, NotAllocatedShowsNoAndNoServers) {
  GetIPInfoResponse record = usedRecord();
  record.Allocated = false;
  record.Used = false;
  // An empty list, not nullopt, so that the view's empty() check is exercised as well as the Used
  // flag.
  record.Server = std::vector<api::admin::ip::Server>{};
  std::string text = render(record);
  EXPECT_NE(text.find(line("Allocated", "No")), std::string::npos) << text;
  EXPECT_EQ(text.find("Used By"), std::string::npos);
}

TEST_F(IPLookupView, SeveralServersLabelOnlyTheFirst) {
  GetIPInfoResponse record = usedRecord();
  // Each server is {ServerID, Name, Label}, so {"1","a","A"} renders as "A  name: a / id: 1".
  record.Server =
      std::vector<api::admin::ip::Server>{{"1", "a", "A"}, {"2", "b", "B"}, {"3", "c", "C"}};
  std::string expected = line("Used By", "A " + G + " name: a / id: 1" + R) +
                         line("", "B " + G + " name: b / id: 2" + R) +
                         line("", "C " + G + " name: c / id: 3" + R);
  std::string text = render(record);
  EXPECT_NE(text.find(expected), std::string::npos) << text;
}

TEST_F(IPLookupView, UsedFlagWithoutServersListsNone) {
  GetIPInfoResponse record = usedRecord();
  // Used stays true; a missing list alone must hide the "Used By" rows.
  record.Server = std::nullopt;
  EXPECT_EQ(render(record).find("Used By"), std::string::npos);
}

TEST_F(IPLookupView, ScriptFormHasTheSingleKeyIPAddress) {
  GetIPInfoResponse record = usedRecord();
  record.Server = std::nullopt;
  record.RDNS = "a<b>&c";
  renderIPLookupJson(out, record);
  EXPECT_EQ(out.str(),
            R"({"IPAddress":{"ip_addr":"203.0.113.10","rdns":"a\u003cb\u003e\u0026c",)"
            R"("allocated":true,"client_id":"100231","client_name":"Acme Widgets Ltd",)"
            R"("used":true,"reserved":false,"servers":null,"network":{"id":"520",)"
            R"("label":"AKL public v4","network_addr":"203.0.113.0/24","gateway":"203.0.113.1",)"
            R"("allocation_size":"32","total_available":"212","dc":"AKL1"},"vlan":)"
            R"({"vlan_id":"100","label":"Auckland Public 1","code":"AKL-PUB-1"}}})"
            "\n");
  EXPECT_EQ(log.str(), "");
}

}  // namespace
}  // namespace cvn::views
