/*
 * Checks the streaming decoder against the reference document decoder on a table of bodies, and
 * its own reader against the nlohmann-only path on randomly damaged text, comparing the one-line
 * descriptions of both results. Then it checks that a wrong type empties only its field and that
 * garbled pages keep no entries.
 */
#include "api/admin/server_list_decoder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

#include "api/admin/server_list_reference.h"

namespace cvn::api::admin::server {
namespace {

using reference::decodeThroughDocument;
using reference::describe;

// An envelope around `data`.
std::string page(const std::string& data, const std::string& extra = "") {
  // extra goes in before "data", so the list is always the last key of the return object.
  return R"({"msg":"ok","status":true,"return":{"total_items":3,"current_items":1,)"
         R"("current_page":1,"total_pages":1)" +
         extra + R"(,"data":)" + data + "}}";
}

struct Case {
  const char* name;
  std::string body;
};

// The bodies cover keys in other cases, skipped nested values, nulls, wrong types at each level,
// escapes, raw UTF-8, repeated keys and bodies that are not JSON at all.
const std::vector<Case> kCases = {
    {"plain entry",
     page(
         R"([{"id":"1","name":"web1","parentname":"hv1","parentlabel":"HV","state":"On",)"
         R"("attributes":["a","b"],"product_name":"VPS","product_code":"V","product_type":"v"}])")},
    {"upper-case keys", page(R"([{"ID":"7","Name":"WEB7","PARENTNAME":"hv","Attributes":["x"]}])")},
    {"upper-case envelope keys",
     R"({"MSG":"m","Status":true,"RETURN":{"Total_Items":2,"TOTAL_PAGES":4,"Data":[{"id":"1"}]}})"},
    {"unknown keys and nested values ignored",
     page(R"([{"id":"1","extra":{"a":[1,{"b":null}]},"more":[[],[{}]],"name":"n"}])",
          R"(,"other":{"data":5})")},
    {"nulls", page(R"([{"id":null,"name":"n","attributes":null,"label":null},null])")},
    {"empty list", page("[]")},
    {"null list", page("null")},
    {"no list", R"({"status":true,"return":{"total_pages":2}})"},
    {"wrong-typed string field", page(R"([{"id":5,"name":"n"},{"id":"6","name":"m"}])")},
    {"object for a string", page(R"([{"id":"1","label":{"a":"b"},"name":"n"}])")},
    {"array for a string", page(R"([{"id":"1","name":["x"]}])")},
    {"bool for a string", page(R"([{"id":"1","state":true}])")},
    {"wrong-typed list", page(R"([{"id":"1","attributes":"tag"}])")},
    {"object for a list", page(R"([{"id":"1","attributes":{"tags":["a"]}}])")},
    {"wrong-typed list items",
     page(R"([{"id":"1","attributes":["a",1,null,{"x":[]},["y"],"b"]}])")},
    {"entry that is no object", page(R"([{"id":"1"},5,"x",[1,2],{"id":"2"}])")},
    {"unicode escapes",
     page(R"([{"id":"1","name":"caf\u00e9-\ud83d\ude00","label":"tab\there \"q\" \\ \/",)"
          R"("attributes":["\u0041\u00df"]}])")},
    {"raw UTF-8", page(R"([{"id":"1","name":"Grüße-東京"}])")},
    {"numbers for page fields",
     R"({"status":true,"return":{"total_items":"3","current_page":1.5,"total_pages":-2,"data":[]}})"},
    {"huge page count",
     R"({"status":true,"return":{"total_pages":18446744073709551615,"data":[]}})"},
    {"refusal", R"({"msg":"Internal Server Error","status":false})"},
    {"status of the wrong type", R"({"msg":7,"status":"true","return":{"data":[{"id":"1"}]}})"},
    {"list that is no list", page(R"("none")")},
    {"list that is an object", page(R"({"id":"1"})")},
    {"return that is no object", R"({"status":true,"return":[1,2]})"},
    {"envelope that is no object", R"([{"id":"1"}])"},
    {"envelope null", "null"},
    // (A wrong-typed value given first and replaced later is reported here, not by the
    // document decoder, which never sees it; the entries agree.)
    {"key given twice", page(R"([{"id":"1","id":"2","name":"a","name":null,"label":"x"}])")},
    {"list given twice", page(R"([{"id":"1"}],"data":[{"id":"2"},{"id":"3"}])")},
    {"not JSON", "<html>bad gateway</html>"},
    {"empty body", ""},
    {"blank body", " \n"},
    {"cut short", page(R"([{"id":"1","name":"x"},{"id":"2","na)")},
    {"trailing text", page(R"([{"id":"1"}])") + " x"},
    {"invalid UTF-8", page("[{\"id\":\"1\",\"name\":\"\xff\"}]")},
};

// Each body goes through both streaming paths, and both must describe exactly as the document
// decoder does.
TEST(ServerListDecoder, AgreesWithTheDocumentDecoder) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string want = describe(decodeThroughDocument(c.body));
    EXPECT_EQ(describe(decodeServerPage(c.body)), want);
    EXPECT_EQ(describe(detail::decodeServerPageWithNlohmann(c.body)), want);
  }
}

// The own reader either reads a text as nlohmann's parser does or gives it up to it: texts
// damaged at random positions, with the characters that matter to JSON, decode alike.
TEST(ServerListDecoder, OwnReaderAgreesWithNlohmannOnDamagedText) {
  // The base holds escapes, a surrogate pair, a negative float, -0 and an integer beyond 64 bits,
  // so damage lands near each branch of the fast reader.
  const std::string base =
      page(R"([{"id":"1","name":"caf\u00e9","attributes":["a","\ud83d\ude00"],"x":[1,-2.5e3]},)"
           R"({"id":"2","name":"Grüße","label":"tab\t","ram":-0,"cores":18446744073709551616}])");
  // Structural characters, a stray escape, a number start, a lead and a continuation byte, an
  // encoded surrogate, an invalid byte, a control character and a cut literal.
  const std::string pieces[] = {
      "{",  "}",  "[",    "]",    "\"",           ",",    ":",    " ",    "\\",  "\\u",    "0", "-",
      "1e", "9.", "\xc3", "\xa9", "\xed\xa0\x80", "\xff", "\x01", "true", "nul", "\\ud800"};
  // A fixed seed gives the same damaged texts on every run.
  std::mt19937 random(20261215);
  int fallbacks = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string text = base;
    // The position may equal the size, so a piece can go at the very end.
    size_t at = random() % (text.size() + 1);
    std::string piece = pieces[random() % std::size(pieces)];
    switch (random() % 3) {
      case 0:
        text.insert(at, piece);
        break;
      case 1:
        // The replaced length is clipped to what is left after the position.
        text.replace(at, std::min<size_t>(piece.size(), text.size() - at), piece);
        break;
      default:
        text.erase(at, 1 + random() % 3);
    }
    std::string want = describe(detail::decodeServerPageWithNlohmann(text));
    // Stops at the first difference so the failure shows one text.
    if (describe(decodeServerPage(text)) != want) {
      ADD_FAILURE() << "differs on: " << text;
      break;
    }
    // Counts texts whose decoding is garbled; the check below ensures the damage reached refused
    // texts, not only readable ones.
    fallbacks += want.find("\"garbled\":\"-\"") == std::string::npos;
  }
  EXPECT_GT(fallbacks, 0);
}

// id 5 leaves "" and is the reported error; the item 2 becomes "", and the page is not garbled.
TEST(ServerListDecoder, WrongTypeEmptiesOnlyThatField) {
  auto d = decodeServerPage(page(R"([{"id":5,"name":"n","attributes":["a",2]}])"));
  ASSERT_EQ(d.page.Servers.size(), 1u);
  const ListServersResponse& e = d.page.Servers[0];
  EXPECT_EQ(e.ID, "");
  EXPECT_EQ(e.Name, "n");
  EXPECT_EQ(e.Attributes, (std::vector<std::string>{"a", ""}));
  EXPECT_FALSE(d.page.Garbled);
  ASSERT_TRUE(d.entryError);
  EXPECT_EQ(d.entryError->text(),
            "json: cannot unmarshal number into Go struct field ListServersResponse.id of type "
            "string");
}

TEST(ServerListDecoder, GarbledPagesHaveNoEntries) {
  struct Garbled {
    const char* name;
    std::string body;
    std::string error;
  };
  // Syntax errors are worded as the record decoder words them, whichever reader ends up deciding.
  const std::vector<Garbled> cases = {
      {"not JSON", "<html>", "invalid character '<' looking for beginning of value"},
      {"cut short", R"({"status":true,"return":{"data":[{"id":"1"},{"id")",
       "unexpected end of JSON input"},
      {"list that is no list", page("7"), "the server list is not a list"},
  };
  for (const Garbled& g : cases) {
    SCOPED_TRACE(g.name);
    auto d = decodeServerPage(g.body);
    ASSERT_TRUE(d.page.Garbled);
    EXPECT_EQ(d.page.Garbled->text(), g.error);
    EXPECT_TRUE(d.page.Servers.empty());
  }
}

}  // namespace
}  // namespace cvn::api::admin::server
