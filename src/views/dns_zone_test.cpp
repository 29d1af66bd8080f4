/*
 * Checks the DNS zone view through its public functions: zoneWidths for the column sizes,
 * renderRecord, renderHeading and renderLine for single lines, renderZone for the whole text on
 * the output stream, renderZoneJson for the script line, and makeTerminalSafe. Expected text is
 * built by the helpers rec, zoneOf and row, so each expected line follows the same padding rules
 * as the view. The fixture zone holds a NAPTR record, which the text view leaves out and the JSON
 * keeps.
 */
#include "views/dns_zone.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "output/sink.h"

namespace cvn::views {
namespace {

// Zero or a negative count gives an empty string; used to build content whose byte length differs
// from its character length.
std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Only id, name, type, content and priority vary; the JSON shows the fixed rest as ttl "3600", the
// change date and state "active". The default priority "0" is shown blank for every type but MX
// and SRV.
Record rec(std::string id, std::string name, std::string type, std::string content,
           std::string prio = "0") {
  return Record{std::move(id), std::move(name), std::move(type),       std::move(content),
                "3600",        std::move(prio), "2026-01-01 00:00:00", "active"};
}

// A zone in the order an API might answer: names and types mixed, one type the view does not
// know, apex and other names.
std::vector<Record> fixtureZone() {
  return {
      rec("1", "www", "A", "203.0.113.10"),
      rec("2", "@", "MX", "mail.example.nz", "10"),
      rec("3", "mail", "A", "203.0.113.11"),
      rec("4", "@", "SOA", "ns1.corvane.net. hostmaster.corvane.net. 1"),
      rec("5", "@", "NS", "ns1.corvane.net"),
      rec("6", "sip", "NAPTR", R"(10 100 "S" "SIP+D2U" "" _sip._udp.example.nz.)"),
      rec("7", "@", "A", "203.0.113.10"),
      rec("8", "_sip._tcp", "SRV", "5 5060 sip.example.nz", "20"),
      rec("9", "@", "TXT", "v=spf1 -all"),
  };
}

// The owner details are fixed so the heading and the JSON prefix match in every test; std::nullopt
// gives a zone whose answer carried no record list.
Zone zoneOf(api::List<Record> records, bool registrar = true) {
  Zone z;
  z.Domain = "example.nz";
  z.Details.Zone = "example.nz";
  z.Details.ClientID = "42";
  z.Details.ClientName = "Example & Sons";
  z.Details.IsRegistrar = registrar;
  z.Records = std::move(records);
  return z;
}

// Two spaces, the name right-justified to width, the coloured type right-justified to 6, the grey
// priority right-justified to 3, then the content. The padding is a size_t subtraction, so callers
// keep names within width, types within 6 and priorities within 3 characters.
std::string row(const std::string& name, const std::string& colour, const std::string& type,
                const std::string& prio, const std::string& content, int width = 25) {
  std::string padded = std::string(static_cast<size_t>(width) - name.size(), ' ') + name;
  std::string paddedType = std::string(6 - type.size(), ' ') + type;
  std::string paddedPrio = std::string(3 - prio.size(), ' ') + prio;
  return "  " + padded + " " + colour + paddedType + "\033[0m \033[90m" + paddedPrio + "\033[0m " +
         content + "\n";
}

// Output and log are captured apart so the tests can check that the zone view writes only to the
// output stream.
class ZoneView : public ::testing::Test {
 protected:
  output::StringSink out, log;
  output::FormatSettings format;
  output::Streams streams{&out, &log, &format, [] { return 0; }};
};

// A zone without records still gets the minimum name width of 25 and a content width of 0. Forty
// two-byte characters take 80 bytes but measure 40.
TEST(ZoneWidths, NameAndContentColumns) {
  struct Case {
    std::string name;
    std::vector<Record> records;
    ZoneWidths want;
  } cases[] = {
      {"short names still get 25", {rec("1", "mail", "A", "203.0.113.1")}, {25, 11}},
      {"no records", {}, {25, 0}},
      {"contents up to 40 keep their width",
       {rec("1", "www", "CNAME", std::string(40, 'c')), rec("2", "@", "A", "x")},
       {25, 40}},
      {"a 300-character TXT is capped at 150",
       {rec("1", "@", "TXT", std::string(300, 't'))},
       {25, 150}},
      {"a long name widens the name column",
       {rec("1", "autodiscover-legacy-exchange-gateway", "CNAME", "x")},
       {36, 1}},
      // 25 + 114 + 11 is exactly 150: no cap yet.
      {"a line of exactly 150 is not capped",
       {rec("1", "@", "TXT", std::string(114, 't'))},
       {25, 114}},
      // 25 + 115 + 11 passes 150: the column becomes 150 though no content is that long.
      {"one more and the column is 150", {rec("1", "@", "TXT", std::string(115, 't'))}, {25, 150}},
      {"content is measured in characters",
       {rec("1", "@", "TXT", repeat("\xC3\xA9", 40))},
       {25, 40}},
  };
  for (const Case& c : cases) EXPECT_EQ(zoneWidths(c.records, 150), c.want) << c.name;
}

// Every record is drawn with a name width of 25. The A case passes priority "5" and expects a
// blank column. Content longer than the column keeps width - 3 characters plus "...": at width 10,
// "a" and twenty two-byte characters become "a", six of them and the dots, ten characters in all.
TEST(ZoneLines, RecordLines) {
  struct Case {
    std::string name;
    Record record;
    int contentWidth;
    std::string want;
  } cases[] = {
      {"A in green, no priority", rec("1", "www", "A", "203.0.113.10", "5"), 20,
       row("www", "\033[32m", "A", "", "203.0.113.10")},
      {"MX in cyan with its priority", rec("1", "@", "MX", "mx.example.nz", "10"), 20,
       row("@", "\033[36m", "MX", "10", "mx.example.nz")},
      {"SRV in blue with its priority", rec("1", "_sip._tcp", "SRV", "5 5060 sip", "20"), 20,
       row("_sip._tcp", "\033[34m", "SRV", "20", "5 5060 sip")},
      {"NS yellow", rec("1", "@", "NS", "ns1"), 20, row("@", "\033[33m", "NS", "", "ns1")},
      {"SOA red", rec("1", "@", "SOA", "ns1"), 20, row("@", "\033[31m", "SOA", "", "ns1")},
      {"CNAME magenta", rec("1", "ftp", "CNAME", "www"), 20,
       row("ftp", "\033[35m", "CNAME", "", "www")},
      {"AAAA green", rec("1", "@", "AAAA", "2001:db8::1"), 20,
       row("@", "\033[32m", "AAAA", "", "2001:db8::1")},
      {"TXT grey", rec("1", "@", "TXT", "v=spf1"), 20, row("@", "\033[90m", "TXT", "", "v=spf1")},
      {"CAA grey", rec("1", "@", "CAA", "0 issue x"), 20,
       row("@", "\033[90m", "CAA", "", "0 issue x")},
      {"PTR grey", rec("1", "1", "PTR", "host"), 20, row("1", "\033[90m", "PTR", "", "host")},
      {"content as long as the column is kept", rec("1", "@", "TXT", std::string(150, 't')), 150,
       row("@", "\033[90m", "TXT", "", std::string(150, 't'))},
      {"longer content is cut to 147 and dots", rec("1", "@", "TXT", std::string(300, 't')), 150,
       row("@", "\033[90m", "TXT", "", std::string(147, 't') + "...")},
      // Lengths count characters: a cut never splits one.
      {"a cut keeps whole characters", rec("1", "@", "TXT", "a" + repeat("\xC3\xA9", 20)), 10,
       row("@", "\033[90m", "TXT", "", "a" + repeat("\xC3\xA9", 6) + "...")},
      {"multi-byte content as long as the column is kept",
       rec("1", "@", "TXT", repeat("\xE2\x82\xAC", 10)), 10,
       row("@", "\033[90m", "TXT", "", repeat("\xE2\x82\xAC", 10))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(renderRecord(25, c.contentWidth, c.record), c.want) << c.name;
  }
}

// The rule's content part stays six dashes even at a content width of 4. "RECORD NAME" is 11
// characters, so 19 spaces right-justify it to a name width of 30.
TEST(ZoneLines, HeadingAndRule) {
  EXPECT_EQ(renderLine(25, 4), "\033[97m  " + std::string(25, '-') + " ------ --- ------\033[0m\n");
  EXPECT_EQ(renderHeading(30, 4), "\033[97m  " + std::string(19, ' ') +
                                      "RECORD NAME   TYPE     CONTENT\033[0m\n" +
                                      renderLine(30, 4));
}

TEST_F(ZoneView, ApexRecordsFirstByTypeThenTheRest) {
  // Set to 30 first, so the last check shows that renderZone itself leaves it at 16.
  format.LabelWidth = 30;
  renderZone(streams, zoneOf(fixtureZone()));
  const int c = 45;  // the NAPTR record is the longest, though the view leaves it out
  // Apex records come first, in the type order SOA, NS, A, MX, TXT, then the other names: both A
  // records, mail before www although the API gave www first, then SRV. A blank line separates
  // type groups, the output ends with the rule and one empty line, and nothing goes to the log.
  std::string want =
      "\033[33mDNS Zone: \033[0mexample.nz\033[0m\n"
      "\n"
      "\033[38;5;130m Client: \033[0mExample & Sons\033[90m id: 42\n"
      "\033[38;5;130m Registered with us: \033[32mYes\033[0m\n"
      "\n" +
      renderHeading(25, c) +  //
      row("@", "\033[31m", "SOA", "", "ns1.corvane.net. hostmaster.corvane.net. 1") + "\n" +
      row("@", "\033[33m", "NS", "", "ns1.corvane.net") + "\n" +
      row("@", "\033[32m", "A", "", "203.0.113.10") + "\n" +
      row("@", "\033[36m", "MX", "10", "mail.example.nz") + "\n" +
      row("@", "\033[90m", "TXT", "", "v=spf1 -all") + "\n" +
      row("mail", "\033[32m", "A", "", "203.0.113.11") +
      row("www", "\033[32m", "A", "", "203.0.113.10") + "\n" +
      row("_sip._tcp", "\033[34m", "SRV", "20", "5 5060 sip.example.nz") + renderLine(25, c) + "\n";
  EXPECT_EQ(out.str(), want);
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(format.LabelWidth, 16);
}

TEST_F(ZoneView, ZoneWithoutApexSOAStartsWithAnEmptyLine) {
  // Read with the previous test, a blank line comes before each group except an apex SOA, so here
  // it sits right under the heading. The content width is 10, the length of "example.nz", and an
  // unregistered zone shows No in red.
  renderZone(streams, zoneOf(std::vector<Record>{rec("1", "www", "CNAME", "example.nz")}, false));
  std::string want =
      "\033[33mDNS Zone: \033[0mexample.nz\033[0m\n\n"
      "\033[38;5;130m Client: \033[0mExample & Sons\033[90m id: 42\n"
      "\033[38;5;130m Registered with us: \033[31mNo\033[0m\n\n" +
      renderHeading(25, 10) + "\n" + row("www", "\033[35m", "CNAME", "", "example.nz") +
      renderLine(25, 10) + "\n";
  EXPECT_EQ(out.str(), want);
}

TEST_F(ZoneView, LongContentIsCut) {
  // The prefix is 18 characters, so the content is 300 long: the column is capped at 150, the line
  // shows 147 characters and dots, and the rule is drawn at the capped width.
  std::string dkim = "v=DKIM1; k=rsa; p=" + std::string(282, 'A');
  renderZone(streams, zoneOf(std::vector<Record>{rec("1", "@", "SOA", "ns1"),
                                                 rec("2", "google._domainkey", "TXT", dkim)}));
  EXPECT_NE(
      out.str().find(row("google._domainkey", "\033[90m", "TXT", "", dkim.substr(0, 147) + "...")),
      std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find(renderLine(25, 150)), std::string::npos);
}

TEST_F(ZoneView, JsonKeepsApiOrderAndEveryType) {
  std::vector<Record> records = fixtureZone();
  // Gives the ninth record characters that the JSON writer escapes, like the ampersand in the
  // client name.
  records[8].Content = "<a & b>";
  renderZoneJson(out, zoneOf(records));
  const std::string& line = out.str();
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  // rfind from position 0 can only match at the start, so this checks the line begins with the
  // zone fields and the first record in field order.
  EXPECT_EQ(line.rfind(R"({"DomainName":"example.nz","ClientName":"Example \u0026 Sons",)"
                       R"("ClientID":"42","IsRegistrar":true,"Records":[)"
                       R"({"id":"1","name":"www","type":"A","content":"203.0.113.10","ttl":"3600",)"
                       R"("prio":"0","change_date":"2026-01-01 00:00:00","state":"active"},)",
                       0),
            0u)
      << line;
  EXPECT_NE(line.find(R"("content":"\u003ca \u0026 b\u003e")"), std::string::npos) << line;
  auto json = nlohmann::json::parse(line);
  std::vector<std::string> ids, types;
  for (const auto& r : json["Records"]) {
    ids.push_back(r["id"]);
    types.push_back(r["type"]);
  }
  // Records stay in API order, and the NAPTR record that the text view drops is kept at index 5.
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
  EXPECT_EQ(types[5], "NAPTR");
}

TEST_F(ZoneView, JsonOfAnAbsentOrEmptyRecordList) {
  renderZoneJson(out, zoneOf(std::nullopt));
  EXPECT_EQ(out.str(), R"({"DomainName":"example.nz","ClientName":"Example \u0026 Sons",)"
                       R"("ClientID":"42","IsRegistrar":true,"Records":null})"
                       "\n");
  // Empties the sink so the second call's output is checked alone.
  out.clear();
  renderZoneJson(out, zoneOf(std::vector<Record>{}));
  EXPECT_NE(out.str().find(R"("Records":[]})"), std::string::npos) << out.str();
}

TEST(ZoneSafety, RecordContentAndOwnerAreMadeSafe) {
  Zone z = zoneOf(std::vector<Record>{rec("1", "@", "TXT", "a\033]8;;http://x\033\\b\rc")});
  z.Details.ClientName = "Evil\xE2\x80\xAE";
  makeTerminalSafe(z);
  EXPECT_EQ((*z.Records)[0].Content, "a^[]8;;http://x^[\\b^Mc");
  EXPECT_EQ(z.Details.ClientName, "Evil\\u202e");
}

}  // namespace
}  // namespace cvn::views
