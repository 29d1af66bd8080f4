/*
 * Tests the info and note models against a fake admin API: each test queues a reply for one
 * endpoint path, calls the model, and checks the result, the exact request targets and, for
 * failures, the error's plain flag.
 */
#include "models/ip_info.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "models/ip_lookup.h"
#include "models/server_test_support.h"

namespace cvn::models::ip {
namespace {

using server::testing::envelope;

constexpr const char* kInfo = "/Admin/1.0/ip/info.json";
constexpr const char* kAddNote = "/Admin/1.0/ip/add_note.json";

// A record with one section for each part of the view and a single note; the AddNote test appends
// a second note to it.
nlohmann::json infoRecord() {
  return {{"mycvn_data", {{"status", "In Use"}, {"vlan_id", "100"}}},
          {"ipinfo_data", {{"country", "NZ"}, {"city", "Auckland"}}},
          {"notes",
           {{{"id", "7001"},
             {"note", "Whitelisted at the payment gateway"},
             {"created_by", "jbloggs"}}}}};
}

class IPInfo : public models::testing::ContextTest {};

TEST_F(IPInfo, FetchAsksForTheAddressAndKeepsTheAnswer) {
  api.server.reply(kInfo, envelope(infoRecord()));
  auto info = FetchInfo(context, "203.0.113.10");
  ASSERT_TRUE(info.ok()) << info.error().display();
  EXPECT_EQ(info->Address, "203.0.113.10");
  EXPECT_EQ(info->Data.MyCvn.Status, "In Use");
  EXPECT_EQ(info->Data.IpInfo.City, "Auckland");
  ASSERT_TRUE(info->Data.Notes.has_value());
  EXPECT_EQ((*info->Data.Notes)[0].CreatedBy, "jbloggs");
  // The address goes out as ip_addr, with the fixture's key appended last; a successful fetch logs
  // nothing.
  EXPECT_EQ(api.server.requests(),
            std::vector<std::string>{"/Admin/1.0/ip/info.json?ip_addr=203.0.113.10&apikey=KEY"});
  EXPECT_EQ(log.str(), "");
}

TEST_F(IPInfo, RefusalIsTheApisMessage) {
  // A JSON refusal gives the API's msg as a non-plain error, and display() adds the closing full
  // stop.
  api.server.reply(kInfo, R"({"msg":"Invalid IP address: x","status":false})", 400);
  auto info = FetchInfo(context, "x");
  ASSERT_FALSE(info.ok());
  EXPECT_EQ(info.error().display(), "Invalid IP address: x.");
  EXPECT_FALSE(info.error().plain);
}

TEST_F(IPInfo, ReplyThatIsNoEnvelopeIsAPlainError) {
  // A body that is not the API's JSON envelope gives a plain error instead.
  api.server.reply(kInfo, "<html>Bad Gateway</html>", 502);
  auto info = FetchInfo(context, "203.0.113.10");
  ASSERT_FALSE(info.ok());
  EXPECT_TRUE(info.error().plain) << info.error().display();
}

TEST_F(IPInfo, NoAddressIsNeverAskedFor) {
  auto info = FetchInfo(context, "");
  ASSERT_FALSE(info.ok());
  EXPECT_EQ(info.error(), ErrUnresolved);
  auto added = AddNote(context, "", "a note");
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error(), ErrUnresolved);
  // Neither call reached the server, because the empty-address check comes before any request.
  EXPECT_TRUE(api.server.requests().empty());
}

TEST_F(IPInfo, AddNoteAnswersWithTheRecordAfterTheNote) {
  nlohmann::json after = infoRecord();
  after["notes"].push_back({{"id", "7100"}, {"note", "new & <odd>"}, {"created_by", "api"}});
  api.server.reply(kAddNote, envelope(after));
  auto added = AddNote(context, "203.0.113.10", "new & <odd>");
  ASSERT_TRUE(added.ok()) << added.error().display();
  ASSERT_TRUE(added->Data.Notes.has_value());
  EXPECT_EQ(added->Data.Notes->size(), 2u);
  EXPECT_EQ(added->Address, "203.0.113.10");
  // The note is form-encoded: spaces become +, and &, < and > are percent-escaped.
  EXPECT_EQ(api.server.requests().back(),
            "/Admin/1.0/ip/add_note.json?ip_addr=203.0.113.10&note=new+%26+%3Codd%3E&apikey=KEY");
}

TEST_F(IPInfo, FailedNoteIsTheApisMessage) {
  api.server.reply(kAddNote, R"({"msg":"A note text is required","status":false})", 400);
  // A note of one space is still sent, so the refusal comes from the API and not from a local
  // check.
  auto added = AddNote(context, "203.0.113.10", " ");
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error().display(), "A note text is required.");
}

}  // namespace
}  // namespace cvn::models::ip
