#pragma once
// Asking the maker's version endpoint which version is current. The endpoint lies outside
// the provider's API: a check address that answers {"version": "..."} and one download
// address per version and platform.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "api/http.h"
#include "util/interrupt.h"
#include "util/result.h"

namespace cvn::update {

struct VersionResponse {
  std::string Version;  // "version"
};

// The question which version is current is small and only informative: it has a short time
// of its own, so an endpoint that stalls never holds a command or the leaving of the console.
// A download (and its checksum) has the time of a whole build.
inline constexpr std::chrono::milliseconds kCheckTimeout{2000};
inline constexpr std::chrono::milliseconds kDownloadTimeout{30000};

// Where the endpoint is, and what a request may be stopped by. An empty base means there is
// no endpoint: nothing is asked.
struct Endpoint {
  std::string base;
  const util::InterruptFlag* interrupt = nullptr;
  std::chrono::milliseconds timeout = kCheckTimeout;  // of the version question
};

// base + "/version/<installed>/<unix time>/<host>/check.json"; each inserted part is escaped
// as one path segment.
std::string checkAddress(const std::string& base, const std::string& installed, int64_t unixTime,
                         const std::string& host);
// base + "/<version>/linux/console", the version escaped as one path segment (it comes from
// the endpoint's answer and must not reach another path).
std::string downloadAddress(const std::string& base, const std::string& version);
// Percent-encodes everything but RFC 3986's unreserved characters.
std::string escapeSegment(const std::string& text);
// The machine's host name; empty when it cannot be read.
std::string hostName();

// The most the endpoint's small answers (the version, a checksum, a signature, an error page)
// may hold.
inline constexpr std::uint64_t kMaxSmallReply = 1ull << 20;

// One GET with a total time-out (30 seconds unless given) and
// "User-Agent: cvn-console/<version>". A reply is returned whatever its status; a failed
// exchange, a body that broke off, stalled or was longer than kMaxSmallReply included, is an
// error worded like `Get "<address>": <reason>`.
Result<api::http::Response> httpGet(const std::string& address, const std::string& version,
                                    const util::InterruptFlag* interrupt = nullptr,
                                    std::chrono::milliseconds timeout = kDownloadTimeout);

// One GET like httpGet whose body, when the status is 200, goes to `onBody` piece by piece as
// it arrives instead of into the reply (a reply of another status keeps its body, within
// kMaxSmallReply). `onBody` returning false stops the exchange, which then fails; `onBody`
// is to refuse a body longer than `maxBody` itself (the exchange stops only past it).
Result<api::http::Response> httpStream(const std::string& address, const std::string& version,
                                       const util::InterruptFlag* interrupt,
                                       std::chrono::milliseconds timeout, std::uint64_t maxBody,
                                       const std::function<bool(std::string_view)>& onBody);

// Whether the endpoint's answer names a version: not empty, not "." or "..", no "/" and no
// control character (the text becomes part of a download address and is shown).
bool isVersionText(const std::string& text);

// Orders two versions as dot-separated parts: two parts of digits compare as numbers, any
// other pair as text; a missing part counts as "0" (so 2.9 and 2.9.0 are equal). Negative when
// `a` is older than `b`, zero when they are the same, positive when `a` is newer.
int compareVersions(const std::string& a, const std::string& b);

// The current version as the endpoint reports it; absent without an endpoint, when the
// exchange fails (within the endpoint's time) or does not answer 200, or when the answer
// names no version (see isVersionText).
std::optional<VersionResponse> getLatest(const Endpoint& endpoint, const std::string& installed);

}  // namespace cvn::update
