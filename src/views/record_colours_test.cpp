/*
 * Pins the seven type colours exactly and shows that an unlisted type is absent, leaving views to
 * choose their own fall-back.
 */
#include "views/record_colours.h"

#include <gtest/gtest.h>

namespace cvn::views {
namespace {

TEST(RecordTypeColours, KnownTypesOnly) {
  const auto& colours = RecordTypeColours();
  // A new type added to the map must also raise this count.
  EXPECT_EQ(colours.size(), 7u);
  EXPECT_EQ(colours.at("A"), "\033[32m");
  EXPECT_EQ(colours.at("AAAA"), "\033[32m");
  EXPECT_EQ(colours.at("CNAME"), "\033[35m");
  EXPECT_EQ(colours.at("MX"), "\033[36m");
  EXPECT_EQ(colours.at("NS"), "\033[33m");
  EXPECT_EQ(colours.at("SOA"), "\033[31m");
  EXPECT_EQ(colours.at("SRV"), "\033[34m");
  // TXT has no entry, so at() would throw for it; count() is the check for a missing type.
  EXPECT_EQ(colours.count("TXT"), 0u);
}

}  // namespace
}  // namespace cvn::views
