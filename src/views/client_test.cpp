/*
 * Tests the client views against one fixed client with seven contacts. The human renderers write
 * only to the log stream of a Streams built from two string sinks, and the JSON renderers write
 * one line to a sink. The terminal-safe pass is checked on a copy of the data. The fixture holds
 * the Streams, its shared FormatSettings and a column count that a test may set before rendering;
 * with 0 the table columns print one after the other. Expected text is matched byte for byte,
 * escape codes included. Any change to colours, label widths or separators must therefore be made
 * in the expected strings too.
 */
#include "views/client.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "output/sink.h"
#include "util/strings.h"

namespace cvn::views {
namespace {

// Builds a contact whose email is its lower-cased first name at a fixed domain and whose local
// phone is "555" followed by the id. So id "2" gives "5552", the number the contact-table test
// expects.
Contact contact(const std::string& id, const std::string& first, const std::string& last,
                std::vector<std::string> roles) {
  Contact c;
  c.ContactID = id;
  c.FirstName = first;
  c.LastName = last;
  c.Email = util::toLower(first) + "@example.nz";
  c.PhoneCountry = "64";
  c.PhoneArea = "9";
  c.PhoneLocal = "555" + id;
  c.Roles = std::move(roles);
  return c;
}

// Seven contacts, as a client with several people of several roles has them.
GetClientResponse acme() {
  GetClientResponse c;
  c.ClientID = "7";
  c.Name = "Acme <Widgets> & Co";
  c.PostalAddress = "1 Queen St";
  c.Suburb = "CBD";
  c.City = "Auckland";
  c.PostCode = "1010";
  c.Country = "New Zealand";
  c.Website = "https://acme.example";
  c.Parent = "3";
  c.ParentName = "Acme Group";
  // Roles are spread so each filter picks a different subset: Technical gives ids 1, 3 and 6;
  // Domains gives 2 and 6; Accounts gives 1, 5 and 6; Billing gives only 7; id 4 has none.
  c.Contacts =
      std::vector<Contact>{contact("1", "Jo", "Smith", {"Accounts", "Technical"}),
                           contact("2", "Al", "Brown", {"Domains"}),
                           contact("3", "Mere", "Ngata", {"Technical", "Marketing"}),
                           contact("4", "Sam", "Patel", {}),
                           contact("5", "Lucy", "Chen", {"Accounts"}),
                           contact("6", "Tom", "Wilson", {"Technical", "Domains", "Accounts"}),
                           contact("7", "Priya", "Singh", {"Billing"})};
  return c;
}

FindTagsResponse tag(const std::string& name) {
  FindTagsResponse t;
  t.Name = name;
  return t;
}

// The lambda reads columns at each call, so a test can change it after the Streams is built, as
// the contact-table test does with 300.
class ClientView : public ::testing::Test {
 protected:
  output::StringSink out, log;
  output::FormatSettings format;
  int columns = 0;
  output::Streams streams{&out, &log, &format, [this] { return columns; }};
};

TEST_F(ClientView, Details) {
  // Tags keep the order they are given in, so the expected line reads VIP before Managed.
  renderClientDetail(streams, {acme(), {tag("VIP"), tag("Managed")}});
  std::string want =
      "\033[33mShowing client: \033[0mAcme <Widgets> & Co (7)\n"
      "\033[33mClient Details\033[0m\n"
      "\033[36m          Name\033[97m:\033[0m Acme <Widgets> & Co \033[90mid: 7\033[0m\n"
      "\033[36m        Parent\033[97m:\033[0m Acme Group \033[90mid: 3\033[0m\n"
      "\033[36m       Website\033[97m:\033[0m https://acme.example\n"
      "\n"
      "\033[36m       Address\033[97m:\033[0m 1 Queen St\n"
      "\033[36m        Suburb\033[97m:\033[0m CBD\n"
      "\033[36m          City\033[97m:\033[0m Auckland 1010\n"
      "\033[36m       Country\033[97m:\033[0m New Zealand\n"
      "\n"
      "\033[91m          Tags\033[97m:\033[0m VIP, Managed\n"
      "\n"
      "\033[32m      Contacts\033[97m:\033[0m \n"
      "\033[32m              \033[97m \033[0m Jo Smith (jo@example.nz) \033[90mid: 1 / roles: "
      "\033[94mAccounts\033[0m, \033[35mTechnical\033[0m\033[0m\n";
  // Only the prefix up to the first contact is compared exactly; the other contacts are found by
  // search below.
  EXPECT_EQ(log.str().substr(0, want.size()), want);
  // Every contact has its compact line, the one without roles included.
  EXPECT_NE(log.str().find("Sam Patel (sam@example.nz) \033[90mid: 4 / roles: \033[0m\n"),
            std::string::npos)
      << log.str();
  // Contact 7's only role, Billing, is not a known role, so its roles text is empty, like that of
  // contact 4.
  EXPECT_NE(log.str().find("id: 7 / roles: \033[0m\n"), std::string::npos);
  EXPECT_EQ(out.str(), "");
  // Rendering leaves its label width in the shared format settings: 14, the padded width of "
  // Contacts".
  EXPECT_EQ(format.LabelWidth, 14);
}

TEST_F(ClientView, DetailsWithoutTagsHaveNoTagsLine) {
  GetClientResponse c = acme();
  // Resetting the optional makes the contact list absent rather than empty; the view still prints
  // the Contacts label with nothing under it.
  c.Contacts.reset();
  renderClientDetail(streams, {c, {}});
  EXPECT_EQ(log.str().find("Tags"), std::string::npos);
  const std::string tail = "New Zealand\n\n\033[32m      Contacts\033[97m:\033[0m \n";
  ASSERT_GE(log.str().size(), tail.size());
  EXPECT_EQ(log.str().substr(log.str().size() - tail.size()), tail);
}

TEST_F(ClientView, DetailsJsonIsTheRecordInFieldOrder) {
  GetClientResponse c;
  c.ClientID = "7";
  c.Name = "A<b>&c";
  c.Website = "x";
  c.Contacts = std::vector<Contact>{contact("1", "Jo", "Smith", {"Accounts"})};
  // Fields come out in the record's declared order: absent strings as "", unset booleans as false,
  // and <, > and & escaped. This lets the whole output be compared as one string.
  renderClientDetailJson(out, {c, {tag("VIP")}});
  EXPECT_EQ(out.str(),
            R"({"client_id":"7","name":"A\u003cb\u003e\u0026c","postal_address":"","suburb":"",)"
            R"("city":"","postcode":"","country":"","website":"x","parent_id":"","parent_name":"",)"
            R"("Contacts":[{"contact_id":"1","title":"","firstname":"Jo","lastname":"Smith",)"
            R"("username":"","email":"jo@example.nz","default_contact":"","role_accounts":false,)"
            R"("role_domains":false,"role_technical":false,"phone_cntry":"64","phone_area":"9",)"
            R"("phone_local":"5551","mobile_cntry":"","mobile_area":"","mobile_local":"",)"
            R"("roles":["Accounts"]}]})"
            "\n");
  out.clear();
  c.Contacts.reset();
  renderClientDetailJson(out, {c, {}});
  // An absent contact list is written as JSON null, not as an empty array.
  EXPECT_NE(out.str().find(R"("Contacts":null})"), std::string::npos) << out.str();
}

TEST(RolesText, KnownRolesInOrder) {
  Contact c;
  c.Roles = std::vector<std::string>{"Technical", "Billing", "Domains", "Accounts"};
  // Known roles keep the contact's own order, each in its colour; Billing has no colour and is
  // dropped rather than shown plain.
  EXPECT_EQ(rolesText(c),
            "\033[35mTechnical\033[0m, \033[90mDomains\033[0m, \033[94mAccounts\033[0m");
  // A default contact has no roles and gives an empty string.
  EXPECT_EQ(rolesText(Contact{}), "");
}

// The first display line of the contact table on a wide terminal: the left and the right
// column's first cells.
TEST_F(ClientView, ContactTableSplitsByPositionWithAndWithoutRole) {
  // Wide enough that both columns fit side by side on every display line.
  columns = 300;
  struct Case {
    const char* name;
    std::optional<std::string> role;
    std::vector<std::string> left, right;
  } cases[] = {
      {"no role", std::nullopt, {"Jo", "Al", "Mere", "Sam"}, {"Lucy", "Tom", "Priya"}},
      {"Technical", "Technical", {"Jo", "Mere"}, {"Tom"}},
      {"Accounts", "Accounts", {"Jo"}, {"Lucy", "Tom"}},
      {"Billing is unknown but filters", "Billing", {}, {"Priya"}},
      {"lower case matches nothing", "accounts", {}, {}},
  };
  for (const Case& k : cases) {
    log.clear();
    // A contact's column is fixed by its place in the full list (the first four of seven go left),
    // and the role filter only removes cells. So Accounts keeps id 1 on the left and ids 5 and 6
    // on the right, not a two-and-one split. Matching is case-sensitive, so "accounts" keeps none.
    renderContacts(streams, {acme(), k.role});
    std::vector<std::string> lines = util::split(log.str(), '\n');
    ASSERT_GE(lines.size(), 1u) << k.name;
    EXPECT_EQ(lines[0], "\033[33mShowing contacts for client: \033[0mAcme <Widgets> & Co (7)")
        << k.name;
    // Each contact takes five lines (Name, Phone, Mobile, Roles, empty) in its column.
    auto namesIn = [&](bool leftSide) {
      std::vector<std::string> names;
      for (size_t i = 1; i < lines.size(); i += 5) {
        std::string line = lines[i];
        // Searching from byte 20 passes over the left cell's own Name label near the start of the
        // line, so the match found is the right cell's.
        size_t right = line.find("Name", 20);
        std::string cell = leftSide ? line.substr(0, right)
                                    : (right == std::string::npos ? "" : line.substr(right));
        // The first "\033[0m " (five bytes) ends the label and its colon; the first word after it
        // is the first name.
        size_t colon = cell.find("\033[0m ");
        // A cell without Name, such as a column that has run out of contacts, is skipped.
        if (cell.find("Name") == std::string::npos || colon == std::string::npos) continue;
        std::string rest = cell.substr(colon + 5);
        names.push_back(rest.substr(0, rest.find(' ')));
      }
      return names;
    };
    EXPECT_EQ(namesIn(true), k.left) << k.name << "\n" << log.str();
    EXPECT_EQ(namesIn(false), k.right) << k.name << "\n" << log.str();
  }
}

TEST_F(ClientView, ContactTableCell) {
  // Domains keeps ids 2 and 6. Each cell has Name, Phone, Mobile and Roles lines, with "-" for the
  // empty mobile.
  renderContacts(streams, {acme(), std::string("Domains")});
  // Without a terminal the columns print one after the other: Al (left), then Tom (right).
  std::string want =
      "\033[33mShowing contacts for client: \033[0mAcme <Widgets> & Co (7)\n"
      "\033[36m      Name\033[97m:\033[0m Al Brown (al@example.nz) \033[90mid: 2\033[0m\n"
      "\033[36m     Phone\033[97m:\033[0m (+64) 9 5552\n"
      "\033[36m    Mobile\033[97m:\033[0m -\n"
      "\033[36m     Roles\033[97m:\033[0m \033[90mDomains\033[0m\n"
      "\n"
      "\033[36m      Name\033[97m:\033[0m Tom Wilson (tom@example.nz) \033[90mid: 6\033[0m\n";
  EXPECT_EQ(log.str().substr(0, want.size()), want);
  EXPECT_EQ(out.str(), "");
}

TEST_F(ClientView, ContactsJsonHoldsTheShownContacts) {
  struct Case {
    std::optional<std::string> role;
    std::vector<std::string> ids;
  } cases[] = {
      {std::nullopt, {"1", "2", "3", "4", "5", "6", "7"}},
      {"Domains", {"2", "6"}},
      {"accounts", {}},
  };
  for (const Case& c : cases) {
    out.clear();
    renderContactsJson(out, {acme(), c.role});
    // The first line break must be the last byte, so the whole array sits on one line.
    ASSERT_EQ(out.str().find('\n'), out.str().size() - 1) << out.str();
    auto json = nlohmann::json::parse(out.str());
    ASSERT_TRUE(json.is_array()) << out.str();
    std::vector<std::string> ids;
    for (const auto& contact : json) ids.push_back(contact["contact_id"]);
    EXPECT_EQ(ids, c.ids) << c.role.value_or("no role");
  }
  out.clear();
  renderContactsJson(out, {acme(), std::string("Domains")});
  // rfind at position 0 checks that the output begins with the first kept contact's fields in
  // record order.
  EXPECT_EQ(out.str().rfind(R"([{"contact_id":"2","title":"","firstname":"Al",)", 0), 0u)
      << out.str();
}

TEST_F(ClientView, EmailRecipients) {
  struct Case {
    const char* name;
    std::optional<std::string> role;
    std::string recipients;
  } cases[] = {
      {"no role: every contact with a role", std::nullopt,
       "\"Jo Smith\"<jo@example.nz>, \"Al Brown\"<al@example.nz>, \"Mere Ngata\"<mere@example.nz>, "
       "\"Lucy Chen\"<lucy@example.nz>, \"Tom Wilson\"<tom@example.nz>, "
       "\"Priya Singh\"<priya@example.nz>"},
      {"Domains", "Domains", "\"Al Brown\"<al@example.nz>, \"Tom Wilson\"<tom@example.nz>"},
      {"lower case", "accounts", ""},
  };
  // Without a role, only contacts with at least one role are listed, so id 4 is missing. Even with
  // no match, the heading and blank line still go to out, and the copy/paste note always goes to
  // the log.
  for (const Case& k : cases) {
    out.clear();
    log.clear();
    renderEmails(streams, {acme(), k.role});
    EXPECT_EQ(out.str(), "\033[36mEmail Recipients:\033[0m " + k.recipients + "\n\n") << k.name;
    EXPECT_EQ(log.str(),
              "\033[33mShowing email contacts for client: \033[0mAcme <Widgets> & Co (7)\n\n"
              "This output is intended to be copy/pasted into your email client or cerb.\n\n");
  }
}

TEST_F(ClientView, EmailsJsonIsTheListOfRecipients) {
  renderEmailsJson(out, {acme(), std::string("Domains")});
  EXPECT_EQ(out.str(), R"(["\"Al Brown\"\u003cal@example.nz\u003e",)"
                       R"("\"Tom Wilson\"\u003ctom@example.nz\u003e"])"
                       "\n");
  out.clear();
  renderEmailsJson(out, {acme(), std::string("accounts")});
  // No match gives an empty array, not null.
  EXPECT_EQ(out.str(), "[]\n");
}

TEST_F(ClientView, AssumedLine) {
  renderAssumed(streams, acme());
  EXPECT_EQ(log.str(), "\033[33mAssumed client: \033[0mAcme <Widgets> & Co (7)\n");
}

// Outside text in every part of the values: the safe copy shows it visibly, the original
// (what JSON is written from) is untouched.
TEST(ClientViewSafety, HostileTextIsShownVisibly) {
  // The same run of escape sequences, control characters, a NUL and invalid bytes is put into a
  // client name, a contact name and a tag name.
  const std::string hostile =
      "\033]0;owned\a\033]8;;http://x\033\\\033]52;c;Zm9v\a\033[2J\rX\xE2\x80\xAE" +
      std::string(1, '\0') + "\xFF";
  GetClientResponse c = acme();
  c.Name = "Evil" + hostile;
  (*c.Contacts)[0].FirstName = "Jo" + hostile;
  ClientDetail detail{c, {tag("T" + hostile)}};
  // Only the copy is cleaned, so the last check can show that makeTerminalSafe changes just the
  // value it is given.
  ClientDetail safe = detail;
  makeTerminalSafe(safe);
  for (const std::string& text :
       {safe.Client.Name, (*safe.Client.Contacts)[0].FirstName, safe.Tags[0].Name}) {
    EXPECT_EQ(text.find('\033'), std::string::npos) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos) << text;
    EXPECT_EQ(text.find('\a'), std::string::npos) << text;
    EXPECT_EQ(text.find('\0'), std::string::npos) << text;
    EXPECT_EQ(text.find("\xE2\x80\xAE"), std::string::npos) << text;
    // Removed escapes are not silently dropped: ESC shows as the visible "^[" followed by the rest
    // of its sequence.
    EXPECT_NE(text.find("^[]0;owned"), std::string::npos) << text;
  }
  EXPECT_EQ(detail.Client.Name, "Evil" + hostile);

  ClientContacts contacts{c, std::string("Accounts")};
  makeTerminalSafe(contacts);
  // The plain role filter comes out unchanged, while the client held beside it is cleaned.
  EXPECT_EQ(contacts.Role, "Accounts");
  EXPECT_EQ((*contacts.Client.Contacts)[0].FirstName.find('\033'), std::string::npos);
}

TEST(RenderPhone, Table) {
  struct Case {
    const char *country, *area, *local, *want;
  };
  // When area and local are both empty the result is "-", whatever the country. Otherwise a
  // non-empty country adds "(+cc) ", and area and local are joined by one space even when one is
  // empty. So "64", "", "5551234" gives two spaces.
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
  Contact contact;
  contact.PhoneCountry = "64";
  contact.PhoneLocal = "5551234";
  contact.MobileCountry = "1";
  contact.MobileArea = "212";
  contact.MobileLocal = "5550000";
  // GetPhone reads only the phone fields and GetMobile only the mobile fields, each formatted as
  // renderPhone does.
  EXPECT_EQ(GetPhone(contact), "(+64)  5551234");
  EXPECT_EQ(GetMobile(contact), "(+1) 212 5550000");
}

}  // namespace
}  // namespace cvn::views
