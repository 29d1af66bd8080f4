#pragma once
// The client model: one customer account, named by id or by name. Every build asks the admin
// API for the record with its contacts, keeps the `cl` store in step and falls back to the
// cached record when the API cannot answer; a client that cannot be had at all gives a model
// with an empty record, which the views still draw.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/admin/client.h"
#include "api/admin/tag.h"
#include "models/context.h"
#include "util/result.h"

namespace cvn::models::client {

using api::admin::client::Contact;
using api::admin::client::GetClientResponse;
using api::admin::tag::FindTagsResponse;

// Owned by the command that built it; `context` must outlive it.
class Client {
 public:
  // The record; empty when it could be neither fetched nor found in `cl`.
  GetClientResponse Client;
  // The client's tags, once fetched (see getTags).
  std::vector<FindTagsResponse> Tags;
  bool hasTags = false;

  // Builds the model for `typed` (an id, or a name with U+00A0 for its spaces) and fetches it
  // with get. Reports nothing back: failures are on the console log.
  static class Client New(Context& context, const std::string& typed);

  // Resolves `typed`, asks the API and keeps `cl` in step; on failure "ERROR: " and the
  // error's text on the console log, and the cached record (if any) is kept.
  void get(const std::string& typed);

  // The tags of the client, asked of the API until one answer succeeds.
  const std::vector<FindTagsResponse>& getTags();

  Context& context() const { return *context_; }

 private:
  Context* context_ = nullptr;
};

// The client id `typed` stands for and whether there is one. Text with a decimal digit is an
// id as it is, unless it carries U+00A0 or is a name this run already recorded (so that a
// name such as "Studio 54 Design" still resolves); otherwise U+00A0 becomes a space and the
// name is looked up in the client-name index, after CachePrime.
std::pair<std::string, bool> clientNameToID(Context& context, const std::string& typed);

// With `script`, the record as one JSON line on standard output; otherwise renderClient.
void Render(Client& client, bool script);
// The details view: name, parent, address, tags and the compact contact list.
void renderClient(Client& client);
// The contacts: with `compact`, one line each under a "Contacts" label; otherwise a
// two-column table (positions count every contact, so a role filter keeps them in place),
// with `header` the "Showing contacts" line first. `role` compares exactly.
void RenderContacts(const Client& client, const std::optional<std::string>& role, bool header,
                    bool compact);
// The "Email Recipients:" line on standard output: every contact with a role (`role` when
// given) as "First Last"<address>.
void RenderContactEmails(const Client& client, const std::optional<std::string>& role);

// The list views. A failed API call leaves the heading alone.
void renderDNS(const Client& client);
void renderServers(const Client& client);
void renderSRS(const Client& client);
void renderSubAccounts(const Client& client);

// The page of `clientId` in the admin control panel ("admin") or the customer one (any other
// panel), the id percent-encoded.
std::string panelURL(const config::Settings& settings, const std::string& clientId,
                     const std::string& panel);
// Runs the opener program (CVN_OPEN_PROGRAM) with panelURL as its only argument, without a
// shell, and waits for it; its output is dropped. A failure's text goes to standard output
// without a line break.
void Open(const Client& client, const std::string& panel);

// Makes the client the one customer-API requests of this run act for (CLIENT_ID) and says
// so on the console log. A client without an id changes nothing and is the error.
Status Assume(Context& context, const Client& client);

// The coloured roles of a contact ("Accounts", "Domains", "Technical"; others left out),
// joined with ", ".
std::string rolesText(const Contact& contact);

}  // namespace cvn::models::client

namespace cvn::models {

// Client names for completion: the second word of `line` (U+00A0 for spaces) as a name
// filter of the admin client list, each name offered with U+00A0 for its spaces and recorded
// in the client-name index. Nothing for fewer than two bytes or a failed request. The request
// is the operator's: Ctrl-C abandons it.
std::vector<std::string> ClientNameCandidates(Context& context, const std::string& line);

}  // namespace cvn::models
