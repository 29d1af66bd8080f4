/*
 * Checks jsonLine's exact text for key order, string escaping, invalid UTF-8, number forms and
 * binary values, and checks that writeJsonLine adds one newline. Most expected strings are raw
 * literals, so a backslash in them is a literal byte of the output.
 */
#include "output/json_line.h"

#include <gtest/gtest.h>

#include <limits>

namespace cvn::output {
namespace {

using Json = nlohmann::ordered_json;

TEST(JsonLine, CompactWithKeysInInsertionOrder) {
  Json record;
  record["zeta"] = "z";
  record["alpha"] = 1;
  record["list"] = Json::array({1, "two", nullptr, true, false});
  record["absent"] = nullptr;
  record["none"] = Json::array();
  record["nested"] = {{"b", {{"inner", Json::object()}}}, {"a", -7}};
  // "zeta" comes before "alpha" because keys keep their insertion order. An empty array and an
  // empty object print as [] and {}.
  EXPECT_EQ(jsonLine(record),
            R"({"zeta":"z","alpha":1,"list":[1,"two",null,true,false],"absent":null,)"
            R"("none":[],"nested":{"b":{"inner":{}},"a":-7}})");
}

TEST(JsonLine, StringEscapes) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"plain", R"("plain")"},
      {"<b>&amp;</b>", R"("\u003cb\u003e\u0026amp;\u003c/b\u003e")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::string("\x00\x01\x08\x0c\x1b\x1f", 6), R"("\u0000\u0001\u0008\u000c\u001b\u001f")"},
      {"\x7f/'", "\"\x7f/'\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"\xE2\x80\xA8|\xE2\x80\xA9", R"("\u2028|\u2029")"},
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},  // a real U+FFFD stays as it is
      {"a\xFF"
       "b",
       R"("a\ufffdb")"},
      {"\xC3", R"("\ufffd")"},  // cut short at the end
      {"\xE2\x82"
       "A",
       R"("\ufffd\ufffdA")"},                       // cut short before ASCII
      {"\xC0\x80", R"("\ufffd\ufffd")"},            // overlong
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},  // surrogate
  };
  // The expected text is streamed with each failure so the failing case can be identified.
  for (const auto& c : cases) EXPECT_EQ(jsonLine(Json(c.text)), c.want) << c.want;
}

TEST(JsonLine, KeysAreEscapedToo) {
  Json record;
  record["a<b"] = 1;
  EXPECT_EQ(jsonLine(record), R"({"a\u003cb":1})");
}

// The int64 minimum and uint64 maximum print exactly. Doubles switch to exponent form at 1e21 and
// below 1e-6. NaN and infinity become null.
TEST(JsonLine, Numbers) {
  struct Case {
    Json value;
    std::string want;
  } cases[] = {
      {Json(0), "0"},
      {Json(-42), "-42"},
      {Json(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {Json(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {Json(1.5), "1.5"},
      {Json(3.0), "3"},
      {Json(0.1), "0.1"},
      {Json(-0.0), "-0"},
      {Json(123456789.125), "123456789.125"},
      {Json(1e20), "100000000000000000000"},
      {Json(1e21), "1e+21"},
      {Json(1.5e300), "1.5e+300"},
      {Json(0.000001), "0.000001"},
      {Json(1e-7), "1e-7"},
      {Json(-2.5e-10), "-2.5e-10"},
      {Json(5e-324), "5e-324"},
      {Json(std::numeric_limits<double>::quiet_NaN()), "null"},
      {Json(std::numeric_limits<double>::infinity()), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonLine(c.value), c.want) << c.want;
}

TEST(JsonLine, OtherValues) {
  EXPECT_EQ(jsonLine(Json()), "null");
  EXPECT_EQ(jsonLine(Json(true)), "true");
  // "abcd" ends in one leftover byte, hence the "==" padding. An empty binary value gives an empty
  // string.
  EXPECT_EQ(jsonLine(Json::binary({'a', 'b', 'c', 'd'})), R"("YWJjZA==")");
  EXPECT_EQ(jsonLine(Json::binary({})), R"("")");
}

TEST(JsonLine, WritesOneLineToASink) {
  StringSink sink;
  // The record comes out as one line, ending in a single newline.
  writeJsonLine(sink, Json{{"ip", "192.0.2.1"}, {"tags", nullptr}});
  EXPECT_EQ(sink.str(), "{\"ip\":\"192.0.2.1\",\"tags\":null}\n");
}

}  // namespace
}  // namespace cvn::output
