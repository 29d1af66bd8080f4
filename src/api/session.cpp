#include "api/session.h"

#include "api/http.h"
#include "api/state.h"
#include "util/duration.h"
#include "util/format.h"
#include "util/strings.h"

namespace cvn::api {

namespace {

void notify(const Context& c, std::string_view line) {
  if (c.notice) c.notice(line);
}

// The request's address for messages, with the key taken out: it travels in the query
// string and must never reach a log line or the screen.
std::string redact(std::string text, const std::string& key) {
  if (key.empty()) return text;
  const std::string escaped = "apikey=" + queryEscape(key);
  text = util::replaceAll(text, escaped, "apikey=REDACTED");
  // A key long enough not to be mistaken for ordinary words is scrubbed wherever it shows.
  if (key.size() >= 8) {
    text = util::replaceAll(text, queryEscape(key), "REDACTED");
    text = util::replaceAll(text, key, "REDACTED");
  }
  return text;
}

// The scheme of an address ("" when it has none).
std::string schemeOf(const std::string& url) {
  size_t colon = url.find("://");
  if (colon == std::string::npos) return "";
  return util::toLower(url.substr(0, colon));
}

}  // namespace

std::string Client::queryString(const RecordInfo* info, const void* request) const {
  OrderedQueryString q;
  if (info) q.addRecord(*info, request, "");
  q.Add("apikey", key);
  // Customer requests that name no client act for the client the operator assumed.
  if (apiType == "api" && q.get("client_id").empty() && q.get("client").empty()) {
    q.setFirst("client_id", context.clientId);
  }
  return q.Encode();
}

Result<std::string> Client::query(const std::string& path, const RecordInfo* info,
                                  const void* request) const {
  const Context& c = context;
  if (!configured) {
    return Error::Plain("environment " + c.environment + " is not in the configuration file");
  }
  if (c.state) {
    if (auto left = c.state->offlineRemaining(c.environment)) {
      return Error::Plain(
          "API is offline: will retry in: " +
          util::formatDuration(std::chrono::duration_cast<std::chrono::nanoseconds>(*left)));
    }
  }

  std::string base = util::sprintf("%s/%s/%s", url, version, path);
  std::string scheme = schemeOf(base);
  std::string address = base + "?" + queryString(info, request);
  auto failure = [&](const std::string& reason) {
    return Error::Plain(redact("Get \"" + address + "\": " + reason, key));
  };
  if (scheme != "http" && scheme != "https") {
    return failure("unsupported protocol scheme \"" + scheme + "\"");
  }

  constexpr int kAttempts = 4;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    http::Response r = http::get(address, c.timeout, c.interrupt);
    if (r.outcome == http::Outcome::Interrupted) return Error::Plain("interrupted");
    // A reply whose body broke off still reached the API: its failure is one of reading.
    // A body that stalled until the time ran out is a time-out like a reply that never came.
    if (r.status > 0 && r.outcome != http::Outcome::Reply && r.outcome != http::Outcome::Timeout) {
      if (r.status == 200) {
        if (c.state) c.state->markOnline(c.environment);
        return failure(r.reason);
      }
      r.outcome = http::Outcome::Reply;
    }
    switch (r.outcome) {
      case http::Outcome::Timeout:
        notify(c, "Timeout");
        if (c.state) c.state->markOffline(c.environment);
        return failure(r.reason);
      case http::Outcome::Unreachable:
        notify(c, "Network unreachable");
        if (c.state) c.state->markOffline(c.environment);
        return failure(r.reason);
      case http::Outcome::Interrupted:
        return Error::Plain("interrupted");
      case http::Outcome::Failed:
        return failure(r.reason);
      case http::Outcome::Reply:
        break;
    }
    if (c.state) c.state->markOnline(c.environment);
    if (r.status == 200) return std::move(r.body);
    if (r.body.find(kRateLimitMessage) == std::string::npos) return std::move(r.body);
    if (attempt < kAttempts && !util::sleepUnless(c.rateLimitPause, c.interrupt)) {
      return Error::Plain("interrupted");
    }
  }
  // Saying nothing here would hand the wrappers an empty body, which most of them read as
  // an empty answer; the operator is better told.
  return Error::Plain("API rate limit exceeded");
}

std::optional<Client> GetSession(const Context& context, std::string_view apiType) {
  config::EnvironmentConfig environment;
  bool configured = true;
  if (context.config) {
    auto it = context.config->Environments.find(context.environment);
    if (it != context.config->Environments.end()) {
      environment = it->second;
    } else {
      configured = false;
    }
  }
  if (apiType == "api") {
    return Client{environment.URL, environment.APIKey, "1.1", "api", context, configured};
  }
  if (apiType == "admin") {
    return Client{
        environment.URL + "/Admin", environment.APIKey, "1.0", "admin", context, configured};
  }
  return std::nullopt;
}

}  // namespace cvn::api
