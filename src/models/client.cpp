/*
 * Resolves what the operator typed into a client id and fetches that client from the admin API,
 * falling back to the cache. It also builds panel addresses and opens them. Typed names carry
 * spaces as U+00A0 so they stay one word, and nbspToSpaces turns them back before lookup.
 * ClientNameCandidates does the reverse while filling the same name-to-id index that
 * clientNameToID reads, and Fetch writes each good answer back to the cache under the current
 * environment.
 */
#include "models/client.h"

#include <algorithm>
#include <cctype>

#include "api/admin/tag.h"
#include "api/session.h"
#include "cache/cache.h"
#include "cache/client_record_store.h"
#include "models/cache_errors.h"
#include "models/client_names.h"
#include "output/terminal_safe.h"
#include "util/process.h"
#include "util/strings.h"

namespace cvn::models::client {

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
    // pos moves past the whole kNbsp sequence, whatever its byte length.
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
  // scratch lives in the caller's frame, so without a cache the names learned in one call are lost
  // when it returns.
  return context.cache ? context.cache->GetCache() : scratch;
}

// The client's tags; none when they cannot be had.
std::vector<views::FindTagsResponse> fetchTags(Context& context, const std::string& clientId) {
  auto session = api::GetSession(context.apiContext(), "admin");
  if (!session) return {};
  auto tags = api::admin::tag::Tags{*session}.FindTags(clientId, "clients");
  return tags ? std::move(tags).value() : std::vector<views::FindTagsResponse>{};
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
  // Any other word primes the index with the name. Only a name the index then holds counts as
  // found; otherwise the result is an empty id and false.
  CachePrime(context.apiContext(), lookup, name);
  auto it = lookup.ClientIDs.find(name);
  if (it == lookup.ClientIDs.end()) return {"", false};
  return {it->second, true};
}

Result<GetClientResponse> Fetch(Context& context, const std::string& typed) {
  std::string id = clientNameToID(context, typed).first;
  if (id.empty()) return ErrClientNotFound;

  // A read that failed is told on the console log: it is no answer for a script.
  std::optional<GetClientResponse> cached;
  // The cached record is read before the API call, so it can stand in if the call fails.
  if (context.cache) cached = found(context.log, context.cache->cl().Get(context.environment, id));

  // Without an admin session the fetch counts as failed with this error, and a cached record can
  // still answer.
  Result<GetClientResponse> fetched = Error("no admin session");
  if (auto session = api::GetSession(context.apiContext(), "admin")) {
    fetched = api::admin::client::New(*session).GetClient(id);
  }
  // An answer without an id is no client; nothing is kept under an empty id.
  if (fetched && fetched->ClientID.empty()) fetched = ErrClientNotFound;
  if (fetched) {
    if (context.cache)
      logStoreError(context.log, context.cache->cl().Add(context.environment, *fetched));
    return fetched;
  }
  // With no usable cached record the API's error is returned. Otherwise that error is logged in a
  // terminal-safe form, and the cached record is returned as success.
  if (!cached || cached->ClientID.empty()) return fetched.error();
  context.log.write("ERROR: " + output::terminalSafe(fetched.error().display()) + "\n");
  return std::move(*cached);
}

Result<views::ClientDetail> FetchDetail(Context& context, const std::string& typed) {
  auto record = Fetch(context, typed);
  if (!record) return record.error();
  views::ClientDetail detail{.Client = std::move(*record)};
  detail.Tags = fetchTags(context, detail.Client.ClientID);
  return detail;
}

std::string panelURL(const config::Settings& settings, const std::string& clientId,
                     const std::string& panel) {
  if (panel == "admin") {
    return settings.AdminPanelURL + "/clients/clientDetails/clientId/" +
           util::percentEncode(clientId);
  }
  return settings.CustomerPanelURL +
         "/index/enterSubAccount/?subaccount_id=" + util::percentEncode(clientId);
}

Status Open(Context& context, const std::string& clientId, const std::string& panel) {
  if (clientId.empty()) return ErrClientNotFound;
  std::string address = panelURL(context.settings, clientId, panel);
  // Held-back start-up lines are shown before the open program runs, so its output cannot come
  // ahead of them.
  context.showHeldBack();
  auto ran = util::runCapture(context.settings.OpenProgram, {address}, context.interrupt);
  if (!ran) return ran.error();
  return Status::Ok();
}

Status Assume(Context& context, const GetClientResponse& client) {
  if (client.ClientID.empty()) return ErrClientNotFound;
  context.clientId = client.ClientID;
  return Status::Ok();
}

}  // namespace cvn::models::client

namespace cvn::models {

std::vector<std::string> ClientNameCandidates(Context& context, const std::string& typed) {
  // Fewer than two characters asks nothing of the API, and every later failure also gives no
  // candidates.
  if (typed.size() < 2) return {};
  auto session = api::GetSession(context.apiContext(), "admin");
  if (!session) return {};
  api::admin::client::ListClientsInput input;
  input.Name = client::nbspToSpaces(typed);
  auto clients = api::admin::client::New(*session).ListClients(input);
  if (!clients) return {};
  cache::LookupCache scratch;
  cache::LookupCache& lookup = client::lookupOf(context, scratch);
  std::vector<std::string> names;
  names.reserve(clients->size());
  for (const auto& c : *clients) {
    names.push_back(util::spacesToNbsp(c.Name, 100));
    // The index is keyed by the plain name, the form nbspToSpaces gives back, so clientNameToID
    // can find a completed name there.
    lookup.ClientIDs[c.Name] = c.ClientID;
  }
  return names;
}

}  // namespace cvn::models
