/*
 * Checks renderPhone against a table of country, area and local parts, then checks that GetPhone
 * and GetMobile take the matching fields of a contact.
 */
#include "models/client_view.h"

#include <gtest/gtest.h>

namespace cvn::models {
namespace {

TEST(RenderPhone, Table) {
  struct Case {
    const char *country, *area, *local, *want;
  };
  // An empty area or local part keeps its separating blank, so only both being empty gives "-",
  // whatever the country code is.
  const Case cases[] = {
      {"", "", "", "-"},
      {"64", "", "", "-"},
      {"", "9", "5551234", "9 5551234"},
      {"", "9", "", "9 "},
      {"", "", "5551234", " 5551234"},
      {"64", "9", "5551234", "(+64) 9 5551234"},
      {"64", "", "5551234", "(+64)  5551234"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(renderPhone(c.country, c.area, c.local), c.want)
        << c.country << "|" << c.area << "|" << c.local;
  // PhoneArea is left unset, so the phone renders with two blanks after the country code, as in
  // the table's last case.
  api::admin::client::Contact contact;
  contact.PhoneCountry = "64";
  contact.PhoneLocal = "5551234";
  contact.MobileCountry = "1";
  contact.MobileArea = "212";
  contact.MobileLocal = "5550000";
  EXPECT_EQ(GetPhone(contact), "(+64)  5551234");
  EXPECT_EQ(GetMobile(contact), "(+1) 212 5550000");
}

}  // namespace
}  // namespace cvn::models
