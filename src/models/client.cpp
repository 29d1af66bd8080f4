#include "models/client.h"

#include <algorithm>
#include <cctype>

#include "api/session.h"
#include "cache/cache.h"
#include "cache/client_record_store.h"
#include "models/cache_errors.h"
#include "models/client_names.h"
#include "output/colours.h"
#include "util/process.h"
#include "util/strings.h"

namespace cvn::models::client {

namespace colours = output::colours;

namespace {

// Names travel as one word; at most this many of their spaces are carried as U+00A0.
constexpr int kMostSpaces = 100;

std::string nbspToSpaces(const std::string& text) {
  std::string out;
  size_t pos = 0;
  for (int n = 0; n < kMostSpaces; ++n) {
    size_t at = text.find(util::kNbsp, pos);
    if (at == std::string::npos) break;
    out.append(text, pos, at - pos);
    out += ' ';
    pos = at + util::kNbsp.size();
  }
  out.append(text, pos, std::string::npos);
  return out;
}

bool hasDigit(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The run's client-name index; without a cache (tests) one that lasts the call.
cache::LookupCache& lookupOf(Context& context, cache::LookupCache& scratch) {
  return context.cache ? context.cache->GetCache() : scratch;
}

}  // namespace

std::pair<std::string, bool> clientNameToID(Context& context, const std::string& typed) {
  cache::LookupCache scratch;
  cache::LookupCache& lookup = lookupOf(context, scratch);
  std::string name = nbspToSpaces(typed);
  // Ids never hold a space, so a word carrying one is a name whatever digits it has.
  if (hasDigit(typed) && typed.find(util::kNbsp) == std::string::npos) {
    auto known = lookup.ClientIDs.find(name);
    if (known != lookup.ClientIDs.end()) return {known->second, true};
    return {typed, true};
  }
  CachePrime(context.apiContext(), lookup, name);
  auto it = lookup.ClientIDs.find(name);
  if (it == lookup.ClientIDs.end()) return {"", false};
  return {it->second, true};
}

Client Client::New(Context& context, const std::string& typed) {
  class Client model;
  model.context_ = &context;
  model.get(typed);
  return model;
}

void Client::get(const std::string& typed) {
  Context& ctx = *context_;
  std::string id = clientNameToID(ctx, typed).first;

  // Nothing is kept under an empty id: asking would only print the id's conversion error.
  std::optional<GetClientResponse> cached;
  if (ctx.cache && !id.empty()) cached = found(*ctx.out, ctx.cache->cl().Get(ctx.environment, id));

  Result<GetClientResponse> fetched = Error("no admin session");
  if (auto session = api::GetSession(ctx.apiContext(), "admin")) {
    fetched = api::admin::client::New(*session).GetClient(id);
  }
  if (fetched.ok()) {
    if (ctx.cache) logStoreError(ctx.log, ctx.cache->cl().Add(ctx.environment, *fetched));
    Client = std::move(fetched).value();
    return;
  }
  ctx.log.write("ERROR: " + fetched.error().text() + "\n");
  Client = cached ? std::move(*cached) : GetClientResponse{};
}

const std::vector<FindTagsResponse>& Client::getTags() {
  static const std::vector<FindTagsResponse> kNone;
  if (hasTags) return Tags;
  auto session = api::GetSession(context_->apiContext(), "admin");
  if (!session) return kNone;
  auto tags = api::admin::tag::Tags{*session}.FindTags(Client.ClientID, "clients");
  if (!tags) return kNone;
  Tags = std::move(tags).value();
  hasTags = true;
  return Tags;
}

std::string panelURL(const config::Settings& settings, const std::string& clientId,
                     const std::string& panel) {
  if (panel == "admin") {
    return settings.AdminPanelURL + "/clients/clientDetails/clientId/" + util::percentEncode(clientId);
  }
  return settings.CustomerPanelURL +
         "/index/enterSubAccount/?subaccount_id=" + util::percentEncode(clientId);
}

void Open(const Client& client, const std::string& panel) {
  Context& ctx = client.context();
  std::string address = panelURL(ctx.settings, client.Client.ClientID, panel);
  auto ran = util::runCapture(ctx.settings.OpenProgram, {address}, ctx.interrupt);
  if (!ran) ctx.out->write(ran.error().text());
}

Status Assume(Context& context, const Client& client) {
  const std::string& id = client.Client.ClientID;
  if (id.empty()) return Error("no client to assume");
  context.clientId = id;
  context.log.write(colours::Yellow + "Assumed client: " + colours::Reset + client.Client.Name +
                    " (" + id + ")\n");
  return Status::Ok();
}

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

}  // namespace cvn::models::client

namespace cvn::models {

std::vector<std::string> ClientNameCandidates(Context& context, const std::string& line) {
  std::vector<std::string> words = util::split(line, ' ');
  if (words.size() < 2 || words[1].size() < 2) return {};
  auto session = api::GetSession(context.apiContext(), "admin");
  if (!session) return {};
  api::admin::client::ListClientsInput input;
  input.Name = client::nbspToSpaces(words[1]);
  auto clients = api::admin::client::New(*session).ListClients(input);
  if (!clients) return {};
  cache::LookupCache scratch;
  cache::LookupCache& lookup = client::lookupOf(context, scratch);
  std::vector<std::string> names;
  names.reserve(clients->size());
  for (const auto& c : *clients) {
    names.push_back(util::spacesToNbsp(c.Name, 100));
    lookup.ClientIDs[c.Name] = c.ClientID;
  }
  return names;
}

}  // namespace cvn::models
