#include "update/version_check.h"

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <nlohmann/json.hpp>

#include "util/strings.h"

namespace cvn::update {

namespace {

std::string withoutTrailingSlash(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace

std::string escapeSegment(const std::string& text) {
  return util::percentEncode(text);
}

std::string checkAddress(const std::string& base, const std::string& installed, int64_t unixTime,
                         const std::string& host) {
  return withoutTrailingSlash(base) + "/version/" + escapeSegment(installed) + "/" +
         std::to_string(unixTime) + "/" + escapeSegment(host) + "/check.json";
}

std::string downloadAddress(const std::string& base, const std::string& version) {
  return withoutTrailingSlash(base) + "/" + escapeSegment(version) + "/linux/console";
}

std::string hostName() {
  char buf[256] = {0};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

Result<api::http::Response> httpGet(const std::string& address, const std::string& version,
                                    const util::InterruptFlag* interrupt,
                                    std::chrono::milliseconds timeout) {
  // A whole build may be larger than an API reply.
  api::http::Response r = api::http::get(
      address, timeout, interrupt,
      api::http::Options{.userAgent = "cvn-console/" + version, .maxBody = 512ull << 20});
  if (r.outcome != api::http::Outcome::Reply) {
    return Error::Plain("Get \"" + address + "\": " + r.reason);
  }
  return r;
}

std::optional<VersionResponse> getLatest(const Endpoint& endpoint, const std::string& installed) {
  if (endpoint.base.empty()) return std::nullopt;
  int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  auto reply = httpGet(checkAddress(endpoint.base, installed, now, hostName()), installed,
                       endpoint.interrupt, endpoint.timeout);
  if (!reply || reply->status != 200) return std::nullopt;
  nlohmann::json body = nlohmann::json::parse(reply->body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return std::nullopt;
  // Keys are matched without regard to case, as for every record the console decodes.
  for (const auto& [key, value] : body.items()) {
    std::string lowered = key;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lowered != "version") continue;
    if (!value.is_string() || value.get<std::string>().empty()) return std::nullopt;
    return VersionResponse{value.get<std::string>()};
  }
  return std::nullopt;
}

}  // namespace cvn::update
