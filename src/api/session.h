#pragma once
// The API session (`Client`) and the one way every request reaches the provider's API:
// `Query`, an HTTP GET of url/version/path with the request record's parameters and the key.
// Query owns the back-off after the API stopped answering and the retry on rate limiting; it
// never decodes the reply and never prints: what the operator should hear of goes to the
// context's notice callback.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "api/query.h"
#include "api/record.h"
#include "config/config.h"
#include "util/interrupt.h"
#include "util/result.h"

namespace cvn::api {

class State;

// What sessions need from the process, bundled so that callers pass one thing.
struct Context {
  const config::Config* config = nullptr;  // environments: URL and key by name
  std::string environment;                 // the environment sessions are made for
  // The client the operator assumed: customer requests that name no client act for it.
  std::string clientId;
  State* state = nullptr;  // back-off and job followers; none: no back-off
  // Notices for the operator ("Timeout", "Network unreachable"), one line each without its
  // newline; the caller routes them to the console log. Unset: not told.
  std::function<void(std::string_view)> notice;
  // The operator's Ctrl-C; background tasks leave it unset.
  const util::InterruptFlag* interrupt = nullptr;
  std::chrono::milliseconds timeout{15000};         // total time of one exchange
  std::chrono::milliseconds rateLimitPause{500};    // before retrying a rate-limited request
  std::chrono::milliseconds jobPollInterval{5000};  // CVN_JOB_POLL_MS
};

inline constexpr std::string_view kRateLimitMessage =
    "You have exceeded the number of requests per second for this key";

// The API session: base URL of the flavour, key, API version and API type. Made per use.
struct Client {
  std::string url;  // environment URL, plus "/Admin" for the admin flavour
  std::string key;
  std::string version;  // "1.0" (admin) or "1.1" (customer)
  std::string apiType;  // "admin" or "api"
  Context context;
  // False when the configuration has no entry for context.environment: every request then
  // fails, naming the environment.
  bool configured = true;

  // Sends one operation and returns the raw reply body. Errors: the offline window is still
  // running, the exchange failed, the request was interrupted, every attempt was
  // rate-limited. A reply with any HTTP status is returned as body (the envelope tells).
  Result<std::string> Query(const std::string& path) const { return query(path, nullptr, nullptr); }
  template <typename R>
  Result<std::string> Query(const std::string& path, const R& request) const {
    return query(path, &R::fields(), &request);
  }

  // The query string a request would carry (apikey last; the assumed client added).
  std::string queryString(const RecordInfo* info, const void* request) const;
  template <typename R>
  std::string queryString(const R& request) const {
    return queryString(&R::fields(), &request);
  }

  Result<std::string> query(const std::string& path, const RecordInfo* info,
                            const void* request) const;
};

// "api" gives the customer flavour, "admin" the admin flavour, anything else nothing. URL and
// key come from the environment named by context.environment; for a name the configuration
// does not hold, requests fail with an error naming it.
std::optional<Client> GetSession(const Context& context, std::string_view apiType);

}  // namespace cvn::api
