#pragma once
// The HTTP layer under Query: one GET with a total time limit, classified by what went wrong.
// Each thread keeps its own connection, so a run of requests to one host reuses it (and its
// TLS session); nothing else carries over between requests.
#include <chrono>
#include <optional>
#include <string>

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

// Only http and https are spoken; proxies are not used; redirects are followed (at most 10,
// http and https only). HTTPS verifies the certificate chain against the system's trust store
// (or SSL_CERT_FILE / SSL_CERT_DIR when set) and the host name, and sends the name as SNI. A
// non-empty `userAgent` is sent as the User-Agent header; otherwise none is sent.
Response get(const std::string& url, std::chrono::milliseconds timeout,
             const util::InterruptFlag* interrupt, const std::string& userAgent = "");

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
