#pragma once
// The HTTP layer under Query: one GET with a total time limit, classified by what went wrong.
// Each thread keeps its own connection, so a run of requests to one host reuses it (and its
// TLS session); nothing else carries over between requests.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/interrupt.h"

namespace cvn::api::http {

enum class Outcome {
  Reply,        // an HTTP reply, whatever its status
  Timeout,      // the total time ran out
  Unreachable,  // the network is unreachable
  Interrupted,  // the interrupt flag was raised
  Failed,       // anything else: refused, unknown host, bad certificate, ...
};

struct Response {
  Outcome outcome = Outcome::Failed;
  // The HTTP status once a reply's headers arrived, even when reading its body failed
  // afterwards (then `outcome` tells why and `body` holds what came). A body still coming
  // when the time runs out is a Timeout like a reply that never came.
  long status = 0;
  std::string body;
  // Why the exchange failed, worded like "dial tcp 127.0.0.1:9: connect: connection refused".
  // Never contains the URL.
  std::string reason;
};

// The most an API reply may hold; the largest real page is about 100 KB.
inline constexpr std::uint64_t kMaxReplyBody = 64ull << 20;

struct Options {
  // Sent as the User-Agent header when not empty; otherwise none is sent.
  std::string userAgent;
  // A longer body fails the exchange: Outcome::Failed, reason "reply body larger than <n> MiB"
  // (or "... <n> bytes" for a limit that is no whole number of MiB).
  std::uint64_t maxBody = kMaxReplyBody;
  // When set, the body of a reply with status 200 goes here piece by piece as it arrives
  // instead of into Response::body (the bodies of other replies still fill Response::body,
  // within maxBody). Returning false stops the exchange: Outcome::Failed, reason "stopped by
  // the reader".
  std::function<bool(std::string_view piece)> onBody;
};

// Only http and https are spoken; proxies are not used; redirects are followed (at most 10,
// http and https only, never from https to http: that fails with "refused redirect from
// https to http"). HTTPS verifies the certificate chain against the system's trust store
// (or SSL_CERT_FILE / SSL_CERT_DIR when set) and the host name, and sends the name as SNI.
Response get(const std::string& url, std::chrono::milliseconds timeout,
             const util::InterruptFlag* interrupt, const Options& options);
inline Response get(const std::string& url, std::chrono::milliseconds timeout,
                    const util::InterruptFlag* interrupt, const std::string& userAgent = "") {
  return get(url, timeout, interrupt, Options{.userAgent = userAgent});
}

// The system error of a failed connect, sorted into an outcome.
Outcome classifyConnectError(int osErrno);

// The parts of an absolute http or https address.
struct Url {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // without the brackets of an IPv6 literal
  std::string port;    // always set: the scheme's default when the address names none
  std::string target;  // path and query, beginning with "/"
  bool ipv6 = false;

  // host:port as it goes in messages, IPv6 literals in brackets.
  std::string hostPort() const;
  // The Host header: the port only when it is not the scheme's default.
  std::string hostHeader() const;
};

// The address parsed, or the reason it cannot be requested ("unsupported protocol scheme
// \"ftp\"", "missing host", ...).
struct ParsedUrl {
  std::optional<Url> url;
  std::string error;
};
ParsedUrl parseUrl(const std::string& address);

// Where a redirect's Location leads from `base`: absolute, scheme-relative, absolute path or
// relative path.
ParsedUrl resolveLocation(const Url& base, const std::string& location);

}  // namespace cvn::api::http
