/*
 * Draws one client's details, contacts and e-mail recipients as coloured console text or as JSON
 * lines. The makeTerminalSafe overloads rewrite the record, the tags and the typed role before
 * drawing. The text views change the shared FormatSettings label colour and width as they go, so
 * later output inherits what was last set here. Role filtering goes through contactShown, which
 * the contact table, the contact JSON and the recipient list all use; phone text comes from
 * renderPhone.
 */
#include "views/client.h"

#include <nlohmann/json.hpp>

#include "api/record.h"
#include "output/colours.h"
#include "output/format.h"
#include "output/json_line.h"
#include "output/table.h"
#include "output/terminal_safe.h"
#include "util/format.h"
#include "util/strings.h"

namespace cvn::views {

namespace colours = output::colours;

namespace {

// Contacts is optional. A missing list reads as a static empty vector, so callers iterate without
// a check and the returned reference stays valid.
const std::vector<Contact>& contactsOf(const GetClientResponse& client) {
  static const std::vector<Contact> kNone;
  return client.Contacts ? *client.Contacts : kNone;
}

// A contact whose role list is absent or empty is left out of the e-mail recipients.
bool hasRoles(const Contact& contact) {
  return contact.Roles && !contact.Roles->empty();
}

// Leaves the grey colour open; callers append colours::Reset after their own text.
std::string nameAndEmail(const Contact& contact) {
  return contact.FirstName + " " + contact.LastName + " (" + contact.Email + ") " + colours::Grey +
         "id: " + contact.ContactID;
}

std::string nameAndId(const GetClientResponse& client) {
  return client.Name + " (" + client.ClientID + ")";
}

// One line each under a green "Contacts" label, every contact included.
void renderCompactContacts(const output::Streams& streams, const GetClientResponse& client) {
  streams.format->LabelColour = colours::Green;
  output::String(streams, "Contacts", "");
  for (const Contact& contact : contactsOf(client)) {
    // The empty label lines each contact up under "Contacts". No role filter applies in this
    // compact list.
    output::String(streams, "",
                   nameAndEmail(contact) + " / roles: " + rolesText(contact) + colours::Reset);
  }
}

}  // namespace

void makeTerminalSafe(ClientDetail& detail) {
  api::makeTerminalSafe(detail.Client);
  api::makeTerminalSafe(detail.Tags);
}

void renderClientDetail(const output::Streams& streams, const ClientDetail& detail) {
  const GetClientResponse& c = detail.Client;
  output::FormatSettings& format = *streams.format;
  streams.log->write(colours::Yellow + "Showing client: " + colours::Reset + nameAndId(c) + "\n");
  std::vector<std::string> tags;
  for (const FindTagsResponse& tag : detail.Tags) tags.push_back(tag.Name);

  output::Heading(streams, "Client Details");
  // Cyan labels 14 wide for the detail lines. The tag line switches to bright red and back, so
  // later labels stay cyan.
  format.LabelColour = colours::Cyan;
  format.LabelWidth = 14;
  output::String(streams, "Name",
                 c.Name + " " + colours::Grey + "id: " + c.ClientID + colours::Reset);
  output::String(streams, "Parent",
                 c.ParentName + " " + colours::Grey + "id: " + c.Parent + colours::Reset);
  output::String(streams, "Website", c.Website);
  output::NewLine(streams);
  output::String(streams, "Address", c.PostalAddress);
  output::String(streams, "Suburb", c.Suburb);
  output::String(streams, "City", c.City + " " + c.PostCode);
  output::String(streams, "Country", c.Country);
  output::NewLine(streams);
  if (!tags.empty()) {
    format.LabelColour = colours::BrightRed;
    output::String(streams, "Tags", util::join(tags, ", "));
    format.LabelColour = colours::Cyan;
    output::NewLine(streams);
  }
  renderCompactContacts(streams, c);
}

void renderClientDetailJson(output::Sink& out, const ClientDetail& detail) {
  output::writeJsonLine(out, api::toJson(detail.Client));
}

void makeTerminalSafe(ClientContacts& contacts) {
  api::makeTerminalSafe(contacts.Client);
  // Filtered after the roles were made safe, the typed role must be too.
  if (contacts.Role) *contacts.Role = output::terminalSafe(*contacts.Role);
}

bool contactShown(const Contact& contact, const std::optional<std::string>& role) {
  if (!role) return true;
  // Asking for a role hides a contact that has no role list at all. Matching compares whole
  // strings, so case and spelling must agree.
  return contact.Roles && util::FindInSlice(*contact.Roles, *role);
}

void renderContacts(const output::Streams& streams, const ClientContacts& contacts) {
  const GetClientResponse& c = contacts.Client;
  streams.log->write(colours::Yellow + "Showing contacts for client: " + colours::Reset +
                     nameAndId(c) + "\n");
  output::Table table(streams, 75);
  output::Row& row = table.AddRow();
  output::Column& left = row.AddColumn(10);
  output::Column& right = row.AddColumn(10);

  const std::vector<Contact>& all = contactsOf(c);
  // The left column takes the first half, rounded up: with 5 contacts, indices 0 to 2 go left and
  // 3 and 4 go right. The split counts all contacts, not just the shown ones, so a filter can
  // leave one column shorter or empty.
  const size_t leftCount = (all.size() + 1) / 2;
  for (size_t i = 0; i < all.size(); ++i) {
    const Contact& contact = all[i];
    if (!contactShown(contact, contacts.Role)) continue;
    output::Column& column = i < leftCount ? left : right;
    // Set again for each contact, because the label colour is shared state that other drawing may
    // have changed.
    streams.format->LabelColour = colours::Cyan;
    column.String("Name", nameAndEmail(contact) + colours::Reset);
    column.String("Phone", GetPhone(contact));
    column.String("Mobile", GetMobile(contact));
    column.String("Roles", rolesText(contact));
    column.NewLine();
  }
  table.Render();
}

void renderContactsJson(output::Sink& out, const ClientContacts& contacts) {
  std::vector<Contact> shown;
  for (const Contact& contact : contactsOf(contacts.Client)) {
    if (contactShown(contact, contacts.Role)) shown.push_back(contact);
  }
  output::writeJsonLine(out, api::toJson(shown));
}

std::vector<std::string> emailRecipients(const ClientContacts& contacts) {
  std::vector<std::string> recipients;
  for (const Contact& contact : contactsOf(contacts.Client)) {
    // A contact needs at least one role to be a recipient, even when no role filter is given.
    if (!hasRoles(contact) || !contactShown(contact, contacts.Role)) continue;
    recipients.push_back("\"" + contact.FirstName + " " + contact.LastName + "\"<" + contact.Email +
                         ">");
  }
  return recipients;
}

void renderEmails(const output::Streams& streams, const ClientContacts& contacts) {
  streams.log->write(colours::Yellow + "Showing email contacts for client: " + colours::Reset +
                     nameAndId(contacts.Client) + "\n\n");
  streams.log->write(
      "This output is intended to be copy/pasted into your email client or cerb.\n\n");
  // Only this line goes to standard output, so it can be piped or copied apart from the
  // explanations on the log.
  streams.out->write(colours::Cyan + "Email Recipients:" + colours::Reset + " " +
                     util::join(emailRecipients(contacts), ", ") + "\n\n");
}

void renderEmailsJson(output::Sink& out, const ClientContacts& contacts) {
  // An explicit array, so an empty recipient list prints as [] and not null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const std::string& recipient : emailRecipients(contacts)) list.push_back(recipient);
  output::writeJsonLine(out, list);
}

void renderAssumed(const output::Streams& streams, const GetClientResponse& client) {
  streams.log->write(colours::Yellow + "Assumed client: " + colours::Reset + nameAndId(client) +
                     "\n");
}

// Only the three known roles are kept, each in its own colour. Any other role is dropped, so a
// contact with only unknown roles gets empty text.
std::string rolesText(const Contact& contact) {
  std::vector<std::string> pieces;
  if (contact.Roles) {
    for (const std::string& role : *contact.Roles) {
      const std::string* colour = nullptr;
      if (role == "Accounts") colour = &colours::BrightBlue;
      if (role == "Domains") colour = &colours::Grey;
      if (role == "Technical") colour = &colours::Magenta;
      if (colour) pieces.push_back(*colour + role + colours::Reset);
    }
  }
  return util::join(pieces, ", ");
}

std::string renderPhone(const std::string& country, const std::string& area,
                        const std::string& local) {
  // ("64", "9", "555") gives "(+64) 9 555"; ("", "9", "555") gives "9 555"; ("64", "", "") gives
  // "-", since a country code alone is not enough.
  if (area.empty() && local.empty()) return "-";
  if (country.empty()) return util::sprintf("%s %s", area, local);
  return util::sprintf("(+%s) %s %s", country, area, local);
}

std::string GetPhone(const Contact& contact) {
  return renderPhone(contact.PhoneCountry, contact.PhoneArea, contact.PhoneLocal);
}

std::string GetMobile(const Contact& contact) {
  return renderPhone(contact.MobileCountry, contact.MobileArea, contact.MobileLocal);
}

}  // namespace cvn::views
