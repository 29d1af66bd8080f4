#pragma once
// The client model: one customer account, named by id or by name. It asks the admin API for
// the record with its contacts, keeps the `cl` store in step and falls back to the cached
// record when the API cannot answer; and it gathers what each client view shows (details
// with tags, contacts, lists) into one value. It draws nothing.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/admin/client.h"
#include "models/context.h"
#include "util/result.h"
#include "views/client.h"
#include "views/client_lists.h"

namespace cvn::models::client {

using api::admin::client::GetClientResponse;

// What a client that cannot be had is, when the API has not said anything of its own (an
// unknown name is never asked for).
inline const Error ErrClientNotFound("Client not found");

// The client id `typed` stands for and whether there is one. Text with a decimal digit is an
// id as it is, unless it carries U+00A0 or is a name this run already recorded (so that a
// name such as "Studio 54 Design" still resolves); otherwise U+00A0 becomes a space and the
// name is looked up in the client-name index, after CachePrime.
std::pair<std::string, bool> clientNameToID(Context& context, const std::string& typed);

// The record of the client `typed` names (an id, or a name with U+00A0 for its spaces),
// always with its id. Asked of the API and kept in `cl`; when the API cannot answer, the
// cached copy, with "ERROR: " and the API's error on the console log. Neither: the API's
// error, or ErrClientNotFound for a name that resolves to no id (nothing is asked then).
Result<GetClientResponse> Fetch(Context& context, const std::string& typed);

// The details view's value: the record and its tags (none when they cannot be had).
Result<views::ClientDetail> FetchDetail(Context& context, const std::string& typed);

// The lists of a client whose record was fetched (its id is never empty): every failure of
// the API, a refusal included, is an error, never an empty list.
Result<views::ClientZones> FetchZones(Context& context, const std::string& clientId);
Result<views::ServerList> FetchServers(Context& context, const std::string& clientId);
Result<views::DomainList> FetchDomains(Context& context, const std::string& clientId);
Result<views::SubAccountList> FetchSubAccounts(Context& context, const std::string& clientId);

// The page of `clientId` in the admin control panel ("admin") or the customer one (any other
// panel), the id percent-encoded.
std::string panelURL(const config::Settings& settings, const std::string& clientId,
                     const std::string& panel);
// Runs the opener program (CVN_OPEN_PROGRAM) with panelURL as its only argument, without a
// shell, and waits for it; its output is dropped. Its failure is the error.
Status Open(Context& context, const std::string& clientId, const std::string& panel);

// Makes the client the one customer-API requests of this run act for (CLIENT_ID). A record
// without an id changes nothing and is the error.
Status Assume(Context& context, const GetClientResponse& client);

}  // namespace cvn::models::client

namespace cvn::models {

// Client names for completion: `typed` (U+00A0 for spaces) as a name filter of the admin
// client list, each name offered with U+00A0 for its spaces and recorded in the client-name
// index. Nothing for fewer than two bytes or a failed request. The request is the
// operator's: Ctrl-C abandons it.
std::vector<std::string> ClientNameCandidates(Context& context, const std::string& typed);

}  // namespace cvn::models
