#pragma once
// One DNS question asked of one nameserver over UDP: the query carries the recursion-desired
// flag, a random id and an EDNS0 offer of a 1232-byte answer; an answer truncated even so is
// asked for again over TCP on the same port. The reply's answer section comes back as
// presentation text. The sockets are our own (not the DNS library's resolver) so that a
// refused port fails at once, a silent server times out cleanly and Ctrl-C is noticed within
// a few milliseconds.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/interrupt.h"
#include "util/result.h"

namespace cvn::net {

struct DnsQuestion {
  std::string nameserver;  // host name, IPv4 or IPv6 address (no port, no brackets)
  int port = 53;
  std::string domain;  // made fully qualified when it lacks the final "."
  uint16_t type = 1;   // record type number (class is always IN)
};

// The time limits of one query: finding and connecting to the server, sending, and waiting
// for the answer.
struct DnsLimits {
  std::chrono::milliseconds dial{2000};
  std::chrono::milliseconds write{2000};
  std::chrono::milliseconds read{2000};
};

struct DnsReply {
  int rcode = 0;                     // 0: success
  std::vector<std::string> answers;  // answer records, standard presentation text, one each
};

struct DnsOutcome {
  // The reply, or why there is none: "read udp 127.0.0.1:40312->127.0.0.1:53: i/o timeout",
  // "dial udp: lookup ns9.example.invalid: no such host", "interrupted", "truncated answer
  // over udp, then dial tcp 127.0.0.1:53: connect: connection refused".
  Result<DnsReply> reply;
  // From just before sending until the reply was read (or the wait gave up), over TCP too
  // when it was asked again there; zero when the query never went out.
  std::chrono::nanoseconds rtt{0};
};

// A port number written as decimal digits only, from 1 to 65535; nothing otherwise.
std::optional<int> parsePort(std::string_view text);

// The address the query goes to: "host:port", with an IPv6 address in brackets.
std::string serverAddress(const std::string& nameserver, int port);

// A reply in wire form: its rcode and its answer section, one line of presentation text per
// record; an error when the bytes are no DNS message.
Result<DnsReply> decodeReply(const uint8_t* data, size_t size);

// Asks the question and waits for its reply within `limits`. A raised `stop` ends the wait
// early with the error "interrupted". Safe to call from several threads at once.
DnsOutcome exchange(const DnsQuestion& question, const util::InterruptFlag* stop = nullptr,
                    const DnsLimits& limits = {});

}  // namespace cvn::net
