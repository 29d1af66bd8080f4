#pragma once
// The HTTP layer under Query: one GET with a total time limit, classified by what went wrong.
// Each thread keeps its own libcurl handles, so connections and TLS sessions are reused from
// one request to the next; nothing else carries over between requests.
#include <chrono>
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
  // afterwards (then `outcome` tells why and `body` holds what came).
  long status = 0;
  std::string body;
  // Why the exchange failed, worded like "dial tcp 127.0.0.1:9: connect: connection refused".
  // Never contains the URL.
  std::string reason;
};

// Only http and https are spoken; proxies from the environment are ignored; redirects are
// followed (at most 10, http and https only). A non-empty `userAgent` is sent as the
// User-Agent header; otherwise none is sent.
Response get(const std::string& url, std::chrono::milliseconds timeout,
             const util::InterruptFlag* interrupt, const std::string& userAgent = "");

// libcurl's result code and the system error of a failed connect, sorted into an outcome.
Outcome classify(int curlCode, long osErrno);

}  // namespace cvn::api::http
