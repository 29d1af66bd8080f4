/*
 * Tests the table-driven record code end to end through its public calls: decoding text or an
 * already parsed value, encoding with JSON or storage keys, and copying a record into its
 * terminal-safe form. Two local records, Tag and Sample, give the field tables that the exact
 * checks use. The second half feeds values that no record expects into every field position of
 * Sample and of each API record type. fieldPlaces builds functions that wrap a value into a whole
 * document, decodeHostile joins them with hostileValues, and decodeEverything runs each body
 * through decode, toJson and makeTerminalSafe, both as a record and as a list.
 */
#include "api/record.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "api/admin/client.h"
#include "api/admin/dns.h"
#include "api/admin/domain.h"
#include "api/admin/ip.h"
#include "api/admin/server.h"
#include "api/admin/server_list_decoder.h"
#include "api/admin/tag.h"
#include "api/customer/cloud.h"
#include "api/customer/dns.h"
#include "api/customer/info.h"
#include "api/customer/job.h"
#include "api/customer/srs.h"
#include "api/response.h"

namespace cvn::api {
namespace {

// Nested record used both as a single field (Sample::Main) and as a list element (Sample::Tags).
struct Tag {
  std::string Name;
  long long Weight = 0;
  static const RecordInfo& fields();
};

// Has one member of each FieldType except OptInt, so most branches of field<> and of the generic
// decoder are reached.
struct Sample {
  std::string Name;
  long long Count = 0;
  bool Active = false;
  List<std::string> Labels;
  Tag Main;
  List<Tag> Tags;
  std::optional<std::string> Note;
  IntStringMap Hosts;
  std::string Secret;
  RawJson Extra;
  static const RecordInfo& fields();
};

const RecordInfo& Tag::fields() {
  static const RecordInfo info("Tag", {field<&Tag::Name>("name"), field<&Tag::Weight>("weight")});
  return info;
}

// Name gets the storage key "title" so storage-key output can be told apart from JSON output. Note
// spans lines, so makeTerminalSafe keeps its newlines. Secret is omitEmpty, so it is left out of
// encoded JSON while empty.
const RecordInfo& Sample::fields() {
  static const RecordInfo info("Sample", {
                                             field<&Sample::Name>("name").storage("title"),
                                             field<&Sample::Count>("count"),
                                             field<&Sample::Active>("active"),
                                             field<&Sample::Labels>("labels"),
                                             field<&Sample::Main>("main"),
                                             field<&Sample::Tags>("tags"),
                                             field<&Sample::Note>("note").spansLines(),
                                             field<&Sample::Hosts>("hosts"),
                                             field<&Sample::Secret>("secret").omitEmpty(),
                                             field<&Sample::Extra>("extra"),
                                         });
  return info;
}

TEST(RecordDecode, KeysIgnoreCaseAndUnknownKeysAreSkipped) {
  Sample s;
  // Case differences appear at the top level and inside the nested record (MAIN, WEIGHT). The map
  // keys "7" and "12" arrive as decimal strings and become integer keys.
  Status st = decode(std::string_view(R"({"NAME":"web1","Count":3,"aCtIvE":true,"other":1,
      "labels":["a","b"],"MAIN":{"Name":"x","WEIGHT":2},
      "tags":[{"name":"t1"},{"name":"t2","weight":5}],"note":"n","hosts":{"7":"h7","12":"h12"},
      "extra":{"z":1}})"),
                     s);
  ASSERT_TRUE(st.ok()) << st.error().text();
  EXPECT_EQ(s.Name, "web1");
  EXPECT_EQ(s.Count, 3);
  EXPECT_TRUE(s.Active);
  EXPECT_EQ(s.Labels, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s.Main.Name, "x");
  EXPECT_EQ(s.Main.Weight, 2);
  ASSERT_TRUE(s.Tags.has_value());
  ASSERT_EQ(s.Tags->size(), 2u);
  EXPECT_EQ((*s.Tags)[1].Weight, 5);
  EXPECT_EQ(s.Note, "n");
  EXPECT_EQ(s.Hosts, (std::map<long long, std::string>{{7, "h7"}, {12, "h12"}}));
  // The raw field keeps the parsed value, and text() gives it back in compact form.
  EXPECT_EQ(s.Extra.text(), R"({"z":1})");
}

TEST(RecordDecode, WrongTypeLeavesFieldEmptyAndReportsWhileTheRestDecodes) {
  struct Case {
    const char* body;
    const char* error;
  };
  // Each body has exactly one mistyped field. The expected text names the dotted path from the
  // record's name (Sample.main.weight) and the target type, for example []Tag for a record list.
  const Case cases[] = {
      {R"({"name":5,"count":2})",
       "json: cannot unmarshal number into Go struct field Sample.name of type string"},
      {R"({"name":"a","count":"2"})",
       "json: cannot unmarshal string into Go struct field Sample.count of type int64"},
      {R"({"name":"a","count":1.5})",
       "json: cannot unmarshal number into Go struct field Sample.count of type int64"},
      {R"({"name":"a","main":{"weight":"x"}})",
       "json: cannot unmarshal string into Go struct field Sample.main.weight of type int64"},
      {R"({"name":"a","labels":"x"})",
       "json: cannot unmarshal string into Go struct field Sample.labels of type []string"},
      {R"({"name":"a","tags":{}})",
       "json: cannot unmarshal object into Go struct field Sample.tags of type []Tag"},
      {R"({"name":"a","active":"yes"})",
       "json: cannot unmarshal string into Go struct field Sample.active of type bool"},
  };
  for (const auto& c : cases) {
    Sample s;
    Status st = decode(std::string_view(c.body), s);
    ASSERT_FALSE(st.ok()) << c.body;
    EXPECT_EQ(st.error().text(), c.error);
    // Only the first case gives name a number. In every other case name is "a", which shows that
    // it still decodes next to the bad field.
    bool nameOk = std::string(c.body).find(R"("name":5)") == std::string::npos;
    EXPECT_EQ(s.Name, nameOk ? "a" : "");
  }
  // The first error wins and later fields still decode.
  Sample s;
  // count fails first, so its error is the one reported even though name is also mistyped. active
  // and note come after both bad fields and still decode.
  Status st = decode(std::string_view(R"({"count":"x","active":true,"name":7,"note":"n"})"), s);
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(s.Active);
  EXPECT_EQ(s.Note, "n");
  EXPECT_EQ(s.Name, "");
}

TEST(RecordDecode, NullAndAbsentLeaveFieldsEmpty) {
  Sample s;
  // null leaves an optional list absent, while [] makes it present and empty. The absent note
  // stays nullopt.
  ASSERT_TRUE(
      decode(std::string_view(R"({"name":null,"labels":null,"tags":[],"main":null})"), s).ok());
  EXPECT_EQ(s.Name, "");
  EXPECT_FALSE(s.Labels.has_value());
  ASSERT_TRUE(s.Tags.has_value());
  EXPECT_TRUE(s.Tags->empty());
  EXPECT_FALSE(s.Note.has_value());
}

TEST(RecordDecode, InvalidTextIsReportedAndDecodesNothing) {
  struct Case {
    const char* body;
    const char* error;
  };
  const Case cases[] = {
      {"", "unexpected end of JSON input"},
      {"   ", "unexpected end of JSON input"},
      {"<html>", "invalid character '<' looking for beginning of value"},
      {R"({"name":"a")", "unexpected end of JSON input"},
  };
  for (const auto& c : cases) {
    Sample s;
    // A parse failure returns before any field is touched, so the record keeps its default values.
    Status st = decode(std::string_view(c.body), s);
    ASSERT_FALSE(st.ok()) << c.body;
    EXPECT_EQ(st.error().text(), c.error);
    EXPECT_EQ(s.Name, "");
  }
}

TEST(RecordDecode, ListsOfRecords) {
  std::vector<Tag> tags;
  // A null element becomes a default Tag, so the list keeps all three positions.
  ASSERT_TRUE(
      decode(std::string_view(R"([{"name":"a"},null,{"name":"c","weight":3}])"), tags).ok());
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_EQ(tags[2].Weight, 3);
  std::vector<Tag> none;
  // An object where a list is expected gives a message with no field path, only the list type, and
  // leaves the vector empty.
  Status st = decode(std::string_view(R"({"name":"a"})"), none);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text(), "json: cannot unmarshal object into Go value of type []Tag");
  EXPECT_TRUE(none.empty());
  // An element of the wrong kind is left empty; the others decode.
  std::vector<Tag> mixed;
  // The string element "b" reports an error, but its slot stays a default Tag and the third
  // element still decodes.
  EXPECT_FALSE(decode(std::string_view(R"([{"name":"a"},"b",{"name":"c"}])"), mixed).ok());
  ASSERT_EQ(mixed.size(), 3u);
  EXPECT_EQ(mixed[2].Name, "c");
}

TEST(RecordDecode, AbsentRawPayloadIsAnErrorNullIsNot) {
  RawJson absent;
  std::vector<Tag> tags;
  // rawInput turns an absent RawJson into an error. A parsed null is present, so the decode
  // succeeds and leaves tags as it was.
  EXPECT_FALSE(decode(absent, tags).ok());
  auto null = parseJson("null");
  ASSERT_TRUE(null.ok());
  EXPECT_TRUE(decode(*null, tags).ok());
  EXPECT_TRUE(tags.empty());
}

TEST(RecordEncode, FieldOrderAbsentAndEmptyLists) {
  Sample s;
  s.Name = "web<1>";
  s.Tags.emplace();
  s.Hosts = std::map<long long, std::string>{{9, "a"}, {10, "b"}};
  // secret is missing because it is empty and omitEmpty. The absent Labels is written as null and
  // the emplaced Tags as []. The hosts keys come out as "10" before "9", so they are ordered as
  // text, not as numbers. The '<' in the name is written unchanged.
  EXPECT_EQ(
      toJson(s).dump(),
      R"({"name":"web<1>","count":0,"active":false,"labels":null,"main":{"name":"","weight":0},)"
      R"("tags":[],"note":null,"hosts":{"10":"b","9":"a"},"extra":null})");
  s.Secret = "x";
  // Setting an empty vector turns labels from null into [].
  s.Labels = std::vector<std::string>{};
  EXPECT_EQ(toJson(s)["secret"], "x");
  EXPECT_EQ(toJson(s)["labels"].dump(), "[]");
}

TEST(RecordEncode, StorageKeysRoundTrip) {
  Sample s;
  s.Name = "db1";
  s.Count = 4;
  s.Tags = std::vector<Tag>{{"t", 1}};
  // With storage keys the first member is "title", matching storageKeys<Sample>().
  auto doc = toJson(s, Keys::Storage);
  EXPECT_EQ(doc.begin().key(), "title");
  EXPECT_EQ(storageKeys<Sample>().front(), "title");
  Sample back;
  // The dump and parse step is needed because fromJson takes nlohmann::json, not the ordered type
  // that toJson returns.
  ASSERT_TRUE(fromJson(nlohmann::json::parse(doc.dump()), back, Keys::Storage).ok());
  EXPECT_EQ(back.Name, "db1");
  EXPECT_EQ(back.Count, 4);
  ASSERT_TRUE(back.Tags.has_value());
  EXPECT_EQ((*back.Tags)[0].Name, "t");
}

TEST(RecordTerminalSafe, EveryTextOfTheRecordIsMadeSafeAndTheJsonIsNot) {
  Sample sample;
  const Status decoded = decode(R"({"name":"\u001b]0;title\u0007web1","labels":["a\u001b[2Jb"],)"
                                R"("main":{"name":"x\ry"},"tags":[{"name":"\u202eevil"}],)"
                                R"("note":"line one\nline \u001b[5mtwo","hosts":{"1":"h\u0000"},)"
                                R"("extra":{"k":"\u001b"},"secret":"one\ntwo"})",
                                sample);
  ASSERT_TRUE(decoded.ok()) << decoded.error().text();
  // This is taken before the copy is made safe, so the last check can prove that sample itself is
  // unchanged.
  const std::string original = toJson(sample).dump();
  Sample shown = sample;
  makeTerminalSafe(shown);
  // Control bytes are expected in caret form (here ^[, ^G, ^M), and U+202E is expected as the
  // six-character escape text.
  EXPECT_EQ(shown.Name, "^[]0;title^Gweb1");
  EXPECT_EQ((*shown.Labels)[0], "a^[[2Jb");
  EXPECT_EQ(shown.Main.Name, "x^My");
  EXPECT_EQ((*shown.Tags)[0].Name, "\\u202eevil");
  // A field declared to span lines keeps its newlines, and only those.
  EXPECT_EQ(*shown.Note, "line one\nline ^[[5mtwo");
  // Secret is not declared spansLines, so its newline becomes ^J, unlike Note's.
  EXPECT_EQ(shown.Secret, "one^Jtwo");
  EXPECT_EQ(shown.Hosts->at(1), "h^@");
  // Raw JSON is never shown as text; the original keeps every byte.
  EXPECT_EQ(shown.Extra.text(), sample.Extra.text());
  EXPECT_EQ(toJson(sample).dump(), original);
}

// --- Replies meant to break the decoder ----------------------------------------------------

// Values no record expects: numbers a double or a 64-bit integer cannot hold, the wrong
// kinds, text that is no valid UTF-8 and nesting far deeper than any record.
const std::vector<std::string>& hostileValues() {
  // The integers sit just past the signed 64-bit range on each side and past the unsigned range.
  // The last two entries nest 200 levels, well under the 1000-level limit tested below, so they
  // reach the field decoder instead of the depth check.
  static const std::vector<std::string> values = {
      "1e400",
      "-1e400",
      "1E+400",
      "1e-400",
      "-1e-400",
      "-0",
      "-0.0",
      "0.5",
      "99999999999999999999999",
      "-99999999999999999999999",
      "9223372036854775808",
      "-9223372036854775809",
      "18446744073709551616",
      std::string(500, '9'),
      "-" + std::string(500, '9') + ".5e-2",
      "\"12\"",
      "\"\"",
      "true",
      "false",
      "null",
      "[]",
      "[1e400]",
      "[\"a\",1e400,null,{}]",
      "{}",
      R"({"a":1e400,"b":[1e400]})",
      R"({"7":1e400})",
      "\"\\ud800\"",
      "\"\\udc00x\"",
      "\"a\\u0000b\"",
      "\"\xff\xfe\"",
      "\"\xc3\"",
      "\"\xed\xa0\x80\"",
      std::string(200, '[') + std::string(200, ']'),
      std::string(200, '[') + "1e400" + std::string(200, ']'),
  };
  return values;
}

// Nesting far deeper than any record: only as a whole value, the parse of each is not free.
std::string deepArray(size_t depth) {
  // For example, depth 2 gives [[]].
  return std::string(depth, '[') + std::string(depth, ']');
}
std::string deepObject(size_t depth) {
  std::string out;
  // deepObject(2): the loop builds {"a":{"a":, then 1 and two closing braces give {"a":{"a":1}}.
  for (size_t i = 0; i < depth; ++i) out += R"({"a":)";
  out += "1";
  out += std::string(depth, '}');
  return out;
}

// Every place a value can sit in a record: each field at the top, inside nested records and
// inside the elements of record lists. `wrap` turns a value into the whole document.
void fieldPlaces(const RecordInfo& info, const std::function<std::string(const std::string&)>& wrap,
                 std::vector<std::function<std::string(const std::string&)>>& out, int depth = 0) {
  for (const Field& f : info.fields()) {
    // Dumping the key through the JSON library quotes it and escapes it.
    std::string key = nlohmann::json(f.jsonKey).dump();
    out.push_back([wrap, key](const std::string& v) { return wrap("{" + key + ":" + v + "}"); });
    // Places are still added for fields at depth 3, but recursion stops there, so the nesting goes
    // at most four records deep.
    if (depth > 2) continue;
    if (f.type == FieldType::Record) {
      fieldPlaces(
          f.nested(), [wrap, key](const std::string& v) { return wrap("{" + key + ":" + v + "}"); },
          out, depth + 1);
    } else if (f.type == FieldType::RecordList) {
      fieldPlaces(
          f.nested(),
          [wrap, key](const std::string& v) { return wrap("{" + key + ":[{},null," + v + "]}"); },
          out, depth + 1);
    }
  }
}

// Decodes `text` as a record and as a list of records, then does with the result what the
// console does: encode it for script mode and make it safe to show. Nothing may throw; a
// failure must be an error with words.
template <typename R>
void decodeEverything(const std::string& text) {
  // Only the first 120 characters go into the trace, because bodies can reach 100000 levels.
  SCOPED_TRACE(R::fields().name() + ": " + text.substr(0, 120));
  R record;
  Status st;
  // The assignment sits inside the macro so st is kept for the check that follows.
  EXPECT_NO_THROW(st = decode(std::string_view(text), record));
  if (!st) {
    EXPECT_FALSE(st.error().text().empty());
  }
  EXPECT_NO_THROW((void)toJson(record).dump());
  EXPECT_NO_THROW(makeTerminalSafe(record));
  std::vector<R> list;
  // The same text wrapped in brackets becomes one element of a record list.
  EXPECT_NO_THROW(st = decode(std::string_view("[" + text + "]"), list));
  if (!st) {
    EXPECT_FALSE(st.error().text().empty());
  }
  EXPECT_NO_THROW((void)toJson(list).dump());
  // Already parsed, as the envelope's payload is.
  auto raw = parseJson(text);
  if (raw) {
    R again;
    EXPECT_NO_THROW((void)decode(*raw, again));
    EXPECT_NO_THROW((void)toJson(again).dump());
  }
}

template <typename R>
void decodeHostile() {
  std::vector<std::function<std::string(const std::string&)>> places;
  places.push_back([](const std::string& v) { return v; });
  // An unknown key is skipped by the decoder, yet its value must still be parsed safely.
  places.push_back([](const std::string& v) { return R"({"no such key":)" + v + "}"; });
  fieldPlaces(
      R::fields(), [](const std::string& v) { return v; }, places);
  for (const auto& place : places) {
    for (const std::string& value : hostileValues()) decodeEverything<R>(place(value));
  }
  // These depths are far beyond the 1000-level limit. places.back() is the last field place that
  // fieldPlaces added, which may lie inside nested records.
  for (size_t depth : {size_t{5000}, size_t{100000}}) {
    decodeEverything<R>(deepArray(depth));
    decodeEverything<R>(R"({"no such key":)" + deepObject(depth) + "}");
    decodeEverything<R>(places.back()(deepArray(depth)));
  }
}

template <typename... R>
void decodeHostileEach() {
  (decodeHostile<R>(), ...);
}

TEST(RecordDecode, HostileValuesInEveryRecordAreErrorsNeverACrash) {
  namespace ac = admin::client;
  namespace ad = admin::dns;
  namespace ado = admin::domain;
  namespace ai = admin::ip;
  namespace as = admin::server;
  namespace cc = customer::cloud;
  namespace cd = customer::dns;
  namespace cs = customer::srs;
  // Sample is included so its Raw, IntStringMap and omitEmpty fields face the same values as the
  // API records.
  decodeHostileEach<GenericResponse, GenericReturnResponse, ReturnBlock, ac::ListClientsResponse,
                    ac::GetClientContact, ac::Contact, ac::GetClientResponse,
                    ad::ListDomainsResponse, ado::ListDomainsResponse, ai::GetIPInfoResponse,
                    ai::InfoResponse, ai::GetNetworkResponse, ai::ListVLANsResponse,
                    ai::GetVLANResponse, as::ChangeStateResponse, as::ListServersBaseResponse,
                    as::ListServersResponse, as::GetServerResponse, as::ListVolumeGroupsResponse,
                    admin::tag::FindTagsResponse, cc::ListAllResponse, cd::ListDomainsResponse,
                    cd::ListTemplatesResponse, cd::Record, customer::info::GetInfoResponse,
                    GetResponse, cs::ListDomainsResponse, cs::WhoisResponse, Sample>();
}

TEST(RecordDecode, ANumberTooLargeIsAnErrorThatNamesIt) {
  struct Case {
    std::string body;
    std::string error;
  };
  // The error names the number even under an unknown key or as a bare list element. In the first
  // case name stays "" although "web1" comes before the bad number, because the whole parse fails.
  // The cut form keeps the first 32 characters, "1" and 31 zeros, then adds "...".
  const Case cases[] = {
      {R"({"name":"web1","ignored":1e400})", "json: number 1e400 is out of range"},
      {R"({"count":-1E+400})", "json: number -1E+400 is out of range"},
      {R"([1e999])", "json: number 1e999 is out of range"},
      // A long number is cut when named.
      {"{\"count\":1" + std::string(400, '0') + "}",
       "json: number 1" + std::string(31, '0') + "... is out of range"},
  };
  for (const Case& c : cases) {
    Sample s;
    Status st = decode(std::string_view(c.body), s);
    ASSERT_FALSE(st.ok()) << c.body;
    EXPECT_EQ(st.error().text(), c.error);
    EXPECT_EQ(s.Name, "");
  }
  // A number a double holds, however large, is no error of reading; an integer field it does
  // not fit reports the wrong type and the rest decodes.
  Sample s;
  // About 1e23 fits in a double, so parsing succeeds. The int64 field then rejects it as the wrong
  // type, so Count stays 0 while Name decodes.
  Status st = decode(std::string_view(R"({"name":"web1","count":99999999999999999999999})"), s);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text(),
            "json: cannot unmarshal number into Go struct field Sample.count of type int64");
  EXPECT_EQ(s.Name, "web1");
  EXPECT_EQ(s.Count, 0);
}

TEST(RecordDecode, NestingBeyondAnyRecordIsAnError) {
  // Writing such a document out again would recurse once per level.
  for (const std::string& body : {deepArray(1001), R"({"return":)" + deepObject(5000) + "}"}) {
    GenericResponse envelope;
    Status st = decode(std::string_view(body), envelope);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "json: nesting deeper than 1000 levels");
  }
  GenericResponse envelope;
  // The envelope object adds one level to 999 brackets, so this body is exactly 1000 deep and
  // accepted. Its Return text is 999 '[' plus 999 ']', 1998 characters.
  ASSERT_TRUE(decode(std::string_view(R"({"return":)" + deepArray(999) + "}"), envelope).ok());
  EXPECT_EQ(envelope.Return.text().size(), 999u * 2);
}

TEST(ServerPageDecode, HostileValuesAreErrorsNeverACrash) {
  std::vector<std::string> bodies;
  for (const std::string& v : hostileValues()) {
    bodies.push_back(v);
    bodies.push_back(R"({"status":true,"ignored":)" + v + "}");
    bodies.push_back(R"({"status":true,"return":)" + v + "}");
    bodies.push_back(R"({"status":true,"return":{"total_pages":)" + v + "}}");
    bodies.push_back(R"({"status":true,"return":{"data":)" + v + "}}");
    bodies.push_back(R"({"status":true,"return":{"data":[{"id":"1"},)" + v + "]}}");
    bodies.push_back(R"({"status":true,"return":{"data":[{"name":)" + v + "}]}}");
    bodies.push_back(R"({"status":true,"return":{"data":[{"attributes":)" + v + "}]}}");
  }
  bodies.push_back(deepArray(100000));
  bodies.push_back(R"({"status":true,"return":{"data":[{"x":)" + deepObject(100000) + "}]}}");
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body.substr(0, 120));
    // Both server page decoders get the same bodies.
    EXPECT_NO_THROW((void)admin::server::decodeServerPage(body));
    EXPECT_NO_THROW((void)admin::server::detail::decodeServerPageWithNlohmann(body));
  }
  // A number out of range inside a server does not throw: the page keeps the error text in Garbled
  // and has no servers.
  auto page = admin::server::decodeServerPage(
      R"({"status":true,"return":{"total_pages":1,"data":[{"id":"1","x":1e400}]}})");
  ASSERT_TRUE(page.page.Garbled.has_value());
  EXPECT_EQ(page.page.Garbled->text(), "json: number 1e400 is out of range");
  EXPECT_TRUE(page.page.Servers.empty());
}

}  // namespace
}  // namespace cvn::api
