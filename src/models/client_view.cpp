/*
 * Turns a fetched client into terminal output: in script mode one JSON line of the record on the
 * output stream, otherwise a details block followed by the contacts. Labels and values go through
 * the context's streams and its format settings; these functions change the label colour and width
 * and leave them changed. Contacts appear in two table columns, one per line in compact form, or
 * as an email recipient list, each with an optional role filter.
 */
#include "models/client_view.h"

#include "api/record.h"
#include "models/client.h"
#include "output/colours.h"
#include "output/format.h"
#include "output/json_line.h"
#include "output/table.h"
#include "util/format.h"
#include "util/strings.h"

namespace cvn::models {

// Gives "-" only when both area and local are empty. Country 64, area 9 and local 5551 give "(+64)
// 9 5551"; without a country the same number gives "9 5551".
std::string renderPhone(const std::string& country, const std::string& area,
                        const std::string& local) {
  if (area.empty() && local.empty()) return "-";
  if (country.empty()) return util::sprintf("%s %s", area, local);
  return util::sprintf("(+%s) %s %s", country, area, local);
}

std::string GetPhone(const api::admin::client::Contact& contact) {
  return renderPhone(contact.PhoneCountry, contact.PhoneArea, contact.PhoneLocal);
}

std::string GetMobile(const api::admin::client::Contact& contact) {
  return renderPhone(contact.MobileCountry, contact.MobileArea, contact.MobileLocal);
}

}  // namespace cvn::models

namespace cvn::models::client {

namespace colours = output::colours;

namespace {

// A contact whose role list is absent has no role at all.
bool hasRole(const Contact& contact, const std::string& role) {
  return contact.Roles && util::FindInSlice(*contact.Roles, role);
}

bool hasRoles(const Contact& contact) {
  return contact.Roles && !contact.Roles->empty();
}

// A contact without roles is shown only when no role was asked for.
bool shown(const Contact& contact, const std::optional<std::string>& role) {
  if (!role) return true;
  return hasRole(contact, *role);
}

std::string nameAndEmail(const Contact& contact) {
  // The grey is left open; callers append colours::Reset, after the roles in the compact form.
  return contact.FirstName + " " + contact.LastName + " (" + contact.Email + ") " + colours::Grey +
         "id: " + contact.ContactID;
}

}  // namespace

void Render(Client& client, bool script) {
  if (script) {
    output::writeJsonLine(*client.context().out, api::toJson(client.Client));
    return;
  }
  renderClient(client);
}

void renderClient(Client& client) {
  Context& ctx = client.context();
  const GetClientResponse& c = client.Client;
  output::Streams streams = ctx.streams();
  // The title line goes to the log stream, while the details go through the output streams.
  ctx.log.write(colours::Yellow + "Showing client: " + colours::Reset + c.Name + " (" + c.ClientID +
                ")\n");
  std::vector<std::string> tags;
  for (const FindTagsResponse& tag : client.getTags()) tags.push_back(tag.Name);

  output::Heading(streams, "Client Details");
  // Labels are cyan and 14 wide for the details; the tags label switches to bright red and then
  // back to cyan.
  ctx.format.LabelColour = colours::Cyan;
  ctx.format.LabelWidth = 14;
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
    ctx.format.LabelColour = colours::BrightRed;
    output::String(streams, "Tags", util::join(tags, ", "));
    ctx.format.LabelColour = colours::Cyan;
    output::NewLine(streams);
  }
  // Compact, with no role filter and no header, so a green "Contacts" label follows the details.
  RenderContacts(client, std::nullopt, false, true);
}

void RenderContacts(const Client& client, const std::optional<std::string>& role, bool header,
                    bool compact) {
  Context& ctx = client.context();
  const GetClientResponse& c = client.Client;
  output::Streams streams = ctx.streams();
  if (header) {
    ctx.log.write(colours::Yellow + "Showing contacts for client: " + colours::Reset + c.Name +
                  " (" + c.ClientID + ")\n");
  } else {
    ctx.format.LabelColour = colours::Green;
    output::String(streams, "Contacts", "");
  }
  output::Table table(streams, 75);
  output::Row& row = table.AddRow();
  output::Column& left = row.AddColumn(10);
  output::Column& right = row.AddColumn(10);

  // An absent contact list renders as an empty table through this static empty vector.
  static const std::vector<Contact> kNone;
  const std::vector<Contact>& contacts = c.Contacts ? *c.Contacts : kNone;
  // The left column takes the first half by position, rounded up: seven contacts put indexes 0 to
  // 3 on the left and 4 to 6 on the right.
  const size_t leftCount = (contacts.size() + 1) / 2;
  for (size_t i = 0; i < contacts.size(); ++i) {
    const Contact& contact = contacts[i];
    if (!shown(contact, role)) continue;
    std::string roles = rolesText(contact);
    // The compact form writes one line per contact straight to the streams instead of the table
    // columns.
    if (compact) {
      output::String(streams, "", nameAndEmail(contact) + " / roles: " + roles + colours::Reset);
      continue;
    }
    output::Column& column = i < leftCount ? left : right;
    ctx.format.LabelColour = colours::Cyan;
    column.String("Name", nameAndEmail(contact) + colours::Reset);
    column.String("Phone", GetPhone(contact));
    column.String("Mobile", GetMobile(contact));
    column.String("Roles", roles);
    column.NewLine();
  }
  table.Render();
}

void RenderContactEmails(const Client& client, const std::optional<std::string>& role) {
  Context& ctx = client.context();
  const GetClientResponse& c = client.Client;
  ctx.log.write(colours::Yellow + "Showing email contacts for client: " + colours::Reset + c.Name +
                " (" + c.ClientID + ")\n\n");
  ctx.log.write("This output is intended to be copy/pasted into your email client or cerb.\n\n");
  std::vector<std::string> recipients;
  if (c.Contacts) {
    for (const Contact& contact : *c.Contacts) {
      // Unlike RenderContacts, a contact without roles is never a recipient, even when no role
      // filter is given.
      if (!hasRoles(contact)) continue;
      if (role && !hasRole(contact, *role)) continue;
      recipients.push_back("\"" + contact.FirstName + " " + contact.LastName + "\"<" +
                           contact.Email + ">");
    }
  }
  // Only this line goes to the output stream; with no recipients it still prints the label.
  ctx.out->write(colours::Cyan + "Email Recipients:" + colours::Reset + " " +
                 util::join(recipients, ", ") + "\n\n");
}

}  // namespace cvn::models::client
