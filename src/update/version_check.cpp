/*
 * Builds the version check and download addresses, makes GET exchanges that carry the console's
 * version as user agent, and judges and orders version text. getLatest ties these together: it
 * puts the installed version, the current unix time and the host name into the check address, asks
 * with the short check time, and takes the version from a 200 JSON object, refusing text that
 * isVersionText rejects. compareVersions lets a caller decide whether that answer is newer than
 * the installed build.
 */
#include "update/version_check.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "util/strings.h"

namespace cvn::update {

namespace {

// Removes every trailing slash, so "base/" and "base//" join the path with exactly one.
std::string withoutTrailingSlash(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace

std::string escapeSegment(const std::string& text) {
  return util::percentEncode(text);
}

// An empty host leaves an empty segment, giving "//check.json", rather than dropping a segment and
// shifting the path.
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
  // Passing one byte less than the zeroed buffer keeps its last byte zero, so the result is
  // terminated even when a long name is cut; a failed call gives the empty name.
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

namespace {

// Works on its own copy of the options to set the agent; the status is not judged here, so a 404
// is a reply, while any outcome that is not a reply, such as a refused connection or a stalled or
// overlong body, becomes one error naming the address.
Result<api::http::Response> exchange(const std::string& address, const std::string& version,
                                     const util::InterruptFlag* interrupt,
                                     std::chrono::milliseconds timeout,
                                     api::http::Options options) {
  options.userAgent = "cvn-console/" + version;
  api::http::Response r = api::http::get(address, timeout, interrupt, options);
  if (r.outcome != api::http::Outcome::Reply) {
    return Error::Plain("Get \"" + address + "\": " + r.reason);
  }
  return r;
}

}  // namespace

Result<api::http::Response> httpGet(const std::string& address, const std::string& version,
                                    const util::InterruptFlag* interrupt,
                                    std::chrono::milliseconds timeout) {
  return exchange(address, version, interrupt, timeout, {.maxBody = kMaxSmallReply});
}

// For example, a maxBody of 100 MiB gives the exchange a limit of 101 MiB, while a maxBody of 10
// bytes still gives 2 MiB, so an error page of up to kMaxSmallReply always fits and onBody meets
// its own limit first.
Result<api::http::Response> httpStream(const std::string& address, const std::string& version,
                                       const util::InterruptFlag* interrupt,
                                       std::chrono::milliseconds timeout, std::uint64_t maxBody,
                                       const std::function<bool(std::string_view)>& onBody) {
  // Other replies than 200 keep their bodies: an error page needs no more than a small reply.
  // The reader sees a build's body piece by piece and keeps its own, exact limit; the
  // exchange's limit lies beyond it.
  return exchange(
      address, version, interrupt, timeout,
      {.maxBody = std::max(maxBody, kMaxSmallReply) + kMaxSmallReply, .onBody = onBody});
}

// Bytes from 0x80 up pass, so UTF-8 text is accepted; only whole "." or ".." is refused, so "..1"
// passes.
bool isVersionText(const std::string& text) {
  if (text.empty() || text == "." || text == "..") return false;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '/' || byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

namespace {

// An empty part counts as not digits, so "2..1" compares its middle part as text.
bool allDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// An all-zero part is stripped to empty because the npos from find_first_not_of is capped at the
// size, so "00" equals "0". After stripping, "09" against "10" gives lengths 1 and 2, so -1; digit
// strings of equal length fall through to text order, which is numeric order for them.
int comparePart(std::string_view a, std::string_view b) {
  if (allDigits(a) && allDigits(b)) {
    // As numbers of any length: without leading zeros, the longer is the larger.
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  }
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

// Padding with "0" makes "2.9" against "2.9.0" compare "0" with "0" in the last place and come out
// equal; "DEVELOPMENT" against "2" is a text pair and is newer because 'D' sorts after '2'.
int compareVersions(const std::string& a, const std::string& b) {
  std::vector<std::string> left = util::split(a, '.');
  std::vector<std::string> right = util::split(b, '.');
  size_t parts = std::max(left.size(), right.size());
  left.resize(parts, "0");
  right.resize(parts, "0");
  for (size_t i = 0; i < parts; ++i) {
    if (int c = comparePart(left[i], right[i]); c != 0) return c;
  }
  return 0;
}

std::optional<VersionResponse> getLatest(const Endpoint& endpoint, const std::string& installed) {
  // Without a base nothing is sent at all.
  if (endpoint.base.empty()) return std::nullopt;
  int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  auto reply = httpGet(checkAddress(endpoint.base, installed, now, hostName()), installed,
                       endpoint.interrupt, endpoint.timeout);
  if (!reply || reply->status != 200) return std::nullopt;
  // Parsing without exceptions turns malformed or cut-off JSON into a discarded value instead of a
  // throw.
  nlohmann::json body = nlohmann::json::parse(reply->body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return std::nullopt;
  // Keys are matched without regard to case, as for every record the console decodes.
  for (const auto& [key, value] : body.items()) {
    if (util::toLower(key) != "version") continue;
    if (!value.is_string() || !isVersionText(value.get<std::string>())) return std::nullopt;
    return VersionResponse{value.get<std::string>()};
  }
  return std::nullopt;
}

}  // namespace cvn::update
