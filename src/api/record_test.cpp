#include "api/record.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace cvn::api {
namespace {

struct Tag {
  std::string Name;
  long long Weight = 0;
  static const RecordInfo& fields();
};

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
  EXPECT_EQ(s.Extra.text(), R"({"z":1})");
}

TEST(RecordDecode, WrongTypeLeavesFieldEmptyAndReportsWhileTheRestDecodes) {
  struct Case {
    const char* body;
    const char* error;
  };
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
    bool nameOk = std::string(c.body).find(R"("name":5)") == std::string::npos;
    EXPECT_EQ(s.Name, nameOk ? "a" : "");
  }
  // The first error wins and later fields still decode.
  Sample s;
  Status st = decode(std::string_view(R"({"count":"x","active":true,"name":7,"note":"n"})"), s);
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(s.Active);
  EXPECT_EQ(s.Note, "n");
  EXPECT_EQ(s.Name, "");
}

TEST(RecordDecode, NullAndAbsentLeaveFieldsEmpty) {
  Sample s;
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
    Status st = decode(std::string_view(c.body), s);
    ASSERT_FALSE(st.ok()) << c.body;
    EXPECT_EQ(st.error().text(), c.error);
    EXPECT_EQ(s.Name, "");
  }
}

TEST(RecordDecode, ListsOfRecords) {
  std::vector<Tag> tags;
  ASSERT_TRUE(
      decode(std::string_view(R"([{"name":"a"},null,{"name":"c","weight":3}])"), tags).ok());
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_EQ(tags[2].Weight, 3);
  std::vector<Tag> none;
  Status st = decode(std::string_view(R"({"name":"a"})"), none);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text(), "json: cannot unmarshal object into Go value of type []Tag");
  EXPECT_TRUE(none.empty());
  // An element of the wrong kind is left empty; the others decode.
  std::vector<Tag> mixed;
  EXPECT_FALSE(decode(std::string_view(R"([{"name":"a"},"b",{"name":"c"}])"), mixed).ok());
  ASSERT_EQ(mixed.size(), 3u);
  EXPECT_EQ(mixed[2].Name, "c");
}

TEST(RecordDecode, AbsentRawPayloadIsAnErrorNullIsNot) {
  RawJson absent;
  std::vector<Tag> tags;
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
  EXPECT_EQ(
      toJson(s).dump(),
      R"({"name":"web<1>","count":0,"active":false,"labels":null,"main":{"name":"","weight":0},)"
      R"("tags":[],"note":null,"hosts":{"10":"b","9":"a"},"extra":null})");
  s.Secret = "x";
  s.Labels = std::vector<std::string>{};
  EXPECT_EQ(toJson(s)["secret"], "x");
  EXPECT_EQ(toJson(s)["labels"].dump(), "[]");
}

TEST(RecordEncode, StorageKeysRoundTrip) {
  Sample s;
  s.Name = "db1";
  s.Count = 4;
  s.Tags = std::vector<Tag>{{"t", 1}};
  auto doc = toJson(s, Keys::Storage);
  EXPECT_EQ(doc.begin().key(), "title");
  EXPECT_EQ(storageKeys<Sample>().front(), "title");
  Sample back;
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
  const std::string original = toJson(sample).dump();
  Sample shown = sample;
  makeTerminalSafe(shown);
  EXPECT_EQ(shown.Name, "^[]0;title^Gweb1");
  EXPECT_EQ((*shown.Labels)[0], "a^[[2Jb");
  EXPECT_EQ(shown.Main.Name, "x^My");
  EXPECT_EQ((*shown.Tags)[0].Name, "\\u202eevil");
  // A field declared to span lines keeps its newlines, and only those.
  EXPECT_EQ(*shown.Note, "line one\nline ^[[5mtwo");
  EXPECT_EQ(shown.Secret, "one^Jtwo");
  EXPECT_EQ(shown.Hosts->at(1), "h^@");
  // Raw JSON is never shown as text; the original keeps every byte.
  EXPECT_EQ(shown.Extra.text(), sample.Extra.text());
  EXPECT_EQ(toJson(sample).dump(), original);
}

}  // namespace
}  // namespace cvn::api
