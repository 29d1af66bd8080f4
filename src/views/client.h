#pragma once
// The views of one client: its details with tags and the compact contact list, the contact
// table (filtered by role), the e-mail recipients line, and the line that says a client was
// assumed. Each draws a value the client model gathered; nothing here asks for anything.
#include <optional>
#include <string>
#include <vector>

#include "api/admin/client.h"
#include "api/admin/tag.h"
#include "output/sink.h"
#include "output/streams.h"

namespace cvn::views {

using api::admin::client::Contact;
using api::admin::client::GetClientResponse;
using api::admin::tag::FindTagsResponse;

// The details view's value: the record with its contacts, and the client's tags (empty when
// they could not be had).
struct ClientDetail {
  GetClientResponse Client;
  std::vector<FindTagsResponse> Tags;
};
void makeTerminalSafe(ClientDetail& detail);

// "Showing client", the "Client Details" heading, name, parent, website, address, the tags
// (when there are any) and the contacts in compact form, on the console log.
void renderClientDetail(const output::Streams& streams, const ClientDetail& detail);
// The record as one JSON line (contacts under "Contacts"); the tags are not part of it.
void renderClientDetailJson(output::Sink& out, const ClientDetail& detail);

// The contacts of a client, all of them, and the role asked for (none: every contact).
struct ClientContacts {
  GetClientResponse Client;
  std::optional<std::string> Role;
};
void makeTerminalSafe(ClientContacts& contacts);

// Whether a contact is shown for `role`: without a role every contact is; with one, a contact
// one of whose roles equals it exactly.
bool contactShown(const Contact& contact, const std::optional<std::string>& role);

// The "Showing contacts for client" line and the two-column contact table on the console log.
// Positions count every contact, so a role filter leaves each shown contact in its place.
void renderContacts(const output::Streams& streams, const ClientContacts& contacts);
// The contacts shown for the role, as the JSON array of their records.
void renderContactsJson(output::Sink& out, const ClientContacts& contacts);

// The e-mail recipients: "First Last"<address> of every contact that has a role (the asked
// one, when given), in order.
std::vector<std::string> emailRecipients(const ClientContacts& contacts);
// The two lines of explanation on the console log and the "Email Recipients:" line on
// standard output.
void renderEmails(const output::Streams& streams, const ClientContacts& contacts);
// The recipients as a JSON array of strings.
void renderEmailsJson(output::Sink& out, const ClientContacts& contacts);

// "Assumed client: Name (id)" on the console log.
void renderAssumed(const output::Streams& streams, const GetClientResponse& client);

// The coloured roles of a contact ("Accounts", "Domains", "Technical"; others left out),
// joined with ", ".
std::string rolesText(const Contact& contact);

// A phone number from country code, area code and local number: "-" when area and local
// are both empty, else "a l" or, with a country code, "(+c) a l" (an empty part keeps its
// blank).
std::string renderPhone(const std::string& country, const std::string& area,
                        const std::string& local);
// The contact's phone and mobile numbers, by renderPhone.
std::string GetPhone(const Contact& contact);
std::string GetMobile(const Contact& contact);

}  // namespace cvn::views
