/*
 * Tests the string helpers with tables of inputs and expected results: FindInSlice's exact
 * membership test, fields' split at runs of white space, titleCase's capital at the start of every
 * word across scripts, and upperFirst's capital on the first character only. Each table loop
 * passes the case's name or text to the failure message, so a failing row names itself.
 */
#include "util/strings.h"

#include <gtest/gtest.h>

namespace cvn::util {
namespace {

// Matching is exact and case-sensitive, and a prefix is no match. The empty string counts as an
// element like any other, and an empty list matches nothing.
TEST(FindInSlice, ExactMatchOnly) {
  std::vector<std::string> list = {"web1", "db1", ""};
  EXPECT_TRUE(FindInSlice(list, "db1"));
  EXPECT_TRUE(FindInSlice(list, ""));
  EXPECT_FALSE(FindInSlice(list, "DB1"));
  EXPECT_FALSE(FindInSlice(list, "db"));
  EXPECT_FALSE(FindInSlice({}, "x"));
}

}  // namespace
}  // namespace cvn::util

TEST(Fields, SplitsAtEveryRunOfWhiteSpace) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> words;
  };
  // The two-byte no-break space separates words as ASCII white space does, while other multi-byte
  // sequences stay inside their word.
  const Case cases[] = {
      {"empty", "", {}},
      {"blank", " \t\n ", {}},
      {"single", "word", {"word"}},
      {"runs and ends", "  a \t b\n\nc  ", {"a", "b", "c"}},
      {"no-break space",
       "a\xC2\xA0"
       "b",
       {"a", "b"}},
      {"other bytes kept", "k\xC3\xA4se x", {"k\xC3\xA4se", "x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(cvn::util::fields(c.text), c.words) << c.name;
}

namespace cvn::util {
namespace {

// A hyphen starts a new word ("ça-va") but an underscore does not ("server_role"). Digraph letters
// take their title-case form rather than full capitals, and "ıi" shows the dotless i capitalising
// to a plain I.
TEST(TitleCase, FirstLetterOfEveryWordWhateverItsScript) {
  struct Case {
    const char* text;
    const char* titled;
  };
  const Case cases[] = {
      {"", ""},
      {"infrastructure", "Infrastructure"},
      {"web server_role x1", "Web Server_role X1"},
      {"élan vital", "Élan Vital"},
      {"ça-va", "Ça-Va"},
      {"ÿes", "Ÿes"},
      {"łódź", "Łódź"},
      {"ǆungla ǉubav", "ǅungla ǈubav"},
      {"ǅ", "ǅ"},
      {"ıi", "Ii"},
      {"ωμέγα άλφα ςx", "Ωμέγα Άλφα Σx"},
      {"москва ёлка", "Москва Ёлка"},
      {"ѣ ґ", "Ѣ Ґ"},
      {"երևան", "Երևան"},
      {"ｗｉｄｅ", "Ｗｉｄｅ"},
      {"ạ ỹ", "Ạ Ỹ"},
      // No one-letter capital: left as it is.
      {"ßtraße", "ßtraße"},
      {"東京 tower", "東京 Tower"},
      {"١٢ abc", "١٢ Abc"},
      // Capitals, digits and marks stay.
      {"ÉCOLE 9lives", "ÉCOLE 9lives"},
      // White space outside ASCII separates words too.
      {"a\xC2\xA0"
       "b",
       "A\xC2\xA0"
       "B"},
      {"a\xE3\x80\x80"
       "é",
       "A\xE3\x80\x80"
       "É"},
      // Bytes that are no UTF-8 are kept as they are and never start a word.
      {"\xff"
       "abc",
       "\xff"
       "abc"},
      {"x \xc3", "X \xc3"},
      {"\xc3\xa9\xff\xe9 \xe9t\xc3\xa9", "\xc3\x89\xff\xe9 \xe9t\xc3\xa9"},
      // An overlong form of "a" is no letter.
      {"\xc1\xa1"
       "b",
       "\xc1\xa1"
       "b"},
  };
  for (const Case& c : cases) EXPECT_EQ(titleCase(c.text), c.titled) << c.text;
}

// The first character gets its title-case form, so a digraph becomes "ǅ" and not full capitals. A
// first byte that is invalid or cut-off UTF-8 leaves the text as given.
TEST(UpperFirst, OnlyTheFirstCharacter) {
  struct Case {
    const char* text;
    const char* upper;
  };
  const Case cases[] = {
      {"", ""},
      {"server web1 is not found", "Server web1 is not found"},
      {"élan vital", "Élan vital"},
      {"ǆ ǆ", "ǅ ǆ"},
      {"ßig", "ßig"},
      {"я", "Я"},
      {"1 thing", "1 thing"},
      {"\xe9t\xc3\xa9", "\xe9t\xc3\xa9"},
      {"\xc3", "\xc3"},
  };
  for (const Case& c : cases) EXPECT_EQ(upperFirst(c.text), c.upper) << c.text;
}

}  // namespace
}  // namespace cvn::util
