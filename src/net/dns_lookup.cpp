#include "net/dns_lookup.h"

#include <ldns/ldns.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "net/host_lookup.h"

namespace cvn::net {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks at the stop flag: a signal handler can only raise it, not wake us.
constexpr auto kLook = std::chrono::milliseconds(20);

// The answer size offered to the server over UDP: what passes most paths unfragmented.
// Larger answers come back truncated and are asked for again over TCP.
constexpr uint16_t kUdpBufferSize = 1232;

using AddressList = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string errnoText(int err) {
  std::string text = std::strerror(err);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// "host:port" of a socket address, IPv6 in brackets.
std::string endpointText(const sockaddr* address) {
  int port = 0;
  if (address->sa_family == AF_INET) {
    port = ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
  } else if (address->sa_family == AF_INET6) {
    port = ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
  }
  return serverAddress(addressText(address), port);
}

std::string localEndpoint(int fd) {
  sockaddr_storage local{};
  socklen_t size = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) return "";
  return endpointText(reinterpret_cast<const sockaddr*>(&local));
}

int pollMillis(Clock::duration left) {
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::min<Clock::duration>(left, kLook));
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(ms.count(), 1));
}

bool stopped(const util::InterruptFlag* stop) {
  return stop && stop->raised();
}

// A name lookup handed to a thread of its own, so that a slow system resolver costs at most
// the dial limit and Ctrl-C is noticed while it works. A lookup given up on is left to its
// thread, which frees what it finds.
struct PendingLookup {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  bool abandoned = false;
  int rc = 0;
  addrinfo* found = nullptr;
};

// Names go through the system resolver on a thread of their own (see PendingLookup);
// addresses resolve at once.
Result<AddressList> resolve(const std::string& host, int port, Clock::time_point deadline,
                            const util::InterruptFlag* stop) {
  const std::string lookupFailed = "dial udp: lookup " + host + ": ";
  if (host.find('\0') != std::string::npos) return Error::Plain(lookupFailed + "no such host");

  const std::string service = std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;

  addrinfo* found = nullptr;
  int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc == 0) return AddressList(found, freeaddrinfo);
  if (rc != EAI_NONAME) return Error::Plain(lookupFailed + resolverError(rc));

  hints.ai_flags = AI_NUMERICSERV;
  auto pending = std::make_shared<PendingLookup>();
  try {
    std::thread([pending, host, service, hints] {
      addrinfo* result = nullptr;
      int code = getaddrinfo(host.c_str(), service.c_str(), &hints, &result);
      std::lock_guard lock(pending->mu);
      if (pending->abandoned) {
        if (result) freeaddrinfo(result);
      } else {
        pending->rc = code;
        pending->found = result;
      }
      pending->done = true;
      pending->cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return Error::Plain(lookupFailed + "no thread for the lookup");
  }

  std::unique_lock lock(pending->mu);
  while (!pending->done) {
    auto now = Clock::now();
    if (now >= deadline || stopped(stop)) break;
    pending->cv.wait_for(lock, std::min<Clock::duration>(deadline - now, kLook));
  }
  if (!pending->done) {
    pending->abandoned = true;
    if (stopped(stop)) return Error::Plain("interrupted");
    return Error::Plain(lookupFailed + "i/o timeout");
  }
  if (pending->rc != 0) return Error::Plain(lookupFailed + resolverError(pending->rc));
  return AddressList(pending->found, freeaddrinfo);
}

// The query message in wire form.
Result<std::vector<uint8_t>> buildQuery(const DnsQuestion& question, uint16_t id) {
  std::string name = question.domain;
  if (name.empty() || name.back() != '.') name += '.';
  const Error bad = Error::Plain("dns: bad domain name");
  if (name.find('\0') != std::string::npos) return bad;
  ldns_rdf* owner = ldns_dname_new_frm_str(name.c_str());
  if (!owner) return bad;
  // The packet owns `owner` from here on.
  std::unique_ptr<ldns_pkt, decltype(&ldns_pkt_free)> packet(
      ldns_pkt_query_new(owner, static_cast<ldns_rr_type>(question.type), LDNS_RR_CLASS_IN,
                         LDNS_RD),
      ldns_pkt_free);
  if (!packet) return bad;
  ldns_pkt_set_id(packet.get(), id);
  // A size above 512 is what makes the OPT record go out.
  ldns_pkt_set_edns_udp_size(packet.get(), kUdpBufferSize);
  uint8_t* wire = nullptr;
  size_t size = 0;
  ldns_status status = ldns_pkt2wire(&wire, packet.get(), &size);
  std::unique_ptr<uint8_t, decltype(&std::free)> owned(wire, std::free);
  if (status != LDNS_STATUS_OK || !wire) {
    return Error::Plain(std::string("dns: ") + ldns_get_errorstr_by_id(status));
  }
  return std::vector<uint8_t>(wire, wire + size);
}

uint16_t randomId() {
  uint16_t id = 0;
  if (getrandom(&id, sizeof id, 0) != sizeof id) {
    id = static_cast<uint16_t>(Clock::now().time_since_epoch().count());
  }
  return id;
}

// The first address that a UDP socket connects to.
Result<int> connectTo(const addrinfo* addresses, const std::string& server) {
  int lastError = EADDRNOTAVAIL;
  for (const addrinfo* ai = addresses; ai; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return fd;
    lastError = errno;
    ::close(fd);
  }
  return Error::Plain("dial udp " + server + ": connect: " + errnoText(lastError));
}

// Whether a datagram is the reply to our query: right id and the response flag set. Anything
// else (a late reply to an earlier query, a stray packet) is skipped, as the wait goes on.
bool isReplyTo(const uint8_t* data, size_t size, uint16_t id) {
  if (size < 12) return false;
  uint16_t got = static_cast<uint16_t>((data[0] << 8) | data[1]);
  return got == id && (data[2] & 0x80) != 0;
}

// Whether a reply says its answer did not fit and was cut short.
bool isTruncated(const uint8_t* data, size_t size) {
  return size >= 12 && (data[2] & 0x02) != 0;
}

enum class Wait { Ready, TimedOut, Stopped };

// Waits until `fd` is ready for `events`, the time is `by`, or `stop` is raised.
Wait waitFor(int fd, short events, Clock::time_point by, const util::InterruptFlag* stop) {
  while (true) {
    if (stopped(stop)) return Wait::Stopped;
    auto now = Clock::now();
    if (now >= by) return Wait::TimedOut;
    pollfd p{fd, events, 0};
    if (::poll(&p, 1, pollMillis(by - now)) > 0) return Wait::Ready;
  }
}

// The question asked again over TCP of the server that gave a truncated answer over UDP:
// each phase (connecting, sending, reading) within its own limit.
Result<DnsReply> askOverTcp(const sockaddr* server, socklen_t serverSize,
                            const std::vector<uint8_t>& query, uint16_t id, const DnsLimits& limits,
                            const util::InterruptFlag* stop) {
  const Error interrupted = Error::Plain("interrupted");
  // What went wrong says which try it was: the UDP answer was cut short, then TCP failed.
  auto failed = [](const std::string& why) {
    return Error::Plain("truncated answer over udp, then " + why);
  };
  const std::string address = endpointText(server);
  Fd socket{::socket(server->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP)};
  if (socket.fd < 0) return failed("dial tcp " + address + ": socket: " + errnoText(errno));

  if (::connect(socket.fd, server, serverSize) != 0) {
    if (errno != EINPROGRESS) {
      return failed("dial tcp " + address + ": connect: " + errnoText(errno));
    }
    switch (waitFor(socket.fd, POLLOUT, Clock::now() + limits.dial, stop)) {
      case Wait::Stopped:
        return interrupted;
      case Wait::TimedOut:
        return failed("dial tcp " + address + ": i/o timeout");
      case Wait::Ready:
        break;
    }
    int err = 0;
    socklen_t size = sizeof err;
    if (::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0) err = errno;
    if (err != 0) return failed("dial tcp " + address + ": connect: " + errnoText(err));
  }
  const std::string endpoints = localEndpoint(socket.fd) + "->" + address;

  // On a stream every message goes after its length in two bytes.
  std::vector<uint8_t> framed = {static_cast<uint8_t>(query.size() >> 8),
                                 static_cast<uint8_t>(query.size() & 0xff)};
  framed.insert(framed.end(), query.begin(), query.end());
  const auto writeBy = Clock::now() + limits.write;
  for (size_t sent = 0; sent < framed.size();) {
    ssize_t n = ::send(socket.fd, framed.data() + sent, framed.size() - sent, MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return failed("write tcp " + endpoints + ": write: " + errnoText(errno));
    }
    switch (waitFor(socket.fd, POLLOUT, writeBy, stop)) {
      case Wait::Stopped:
        return interrupted;
      case Wait::TimedOut:
        return failed("write tcp " + endpoints + ": i/o timeout");
      case Wait::Ready:
        break;
    }
  }

  const auto readBy = Clock::now() + limits.read;
  std::vector<uint8_t> buffer(2 + 65535);
  size_t have = 0;
  auto wanted = [&] { return have < 2 ? size_t{2} : 2 + ((size_t{buffer[0]} << 8) | buffer[1]); };
  while (have < wanted()) {
    ssize_t n = ::recv(socket.fd, buffer.data() + have, wanted() - have, 0);
    if (n > 0) {
      have += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return failed("read tcp " + endpoints + ": connection closed");
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return failed("read tcp " + endpoints + ": read: " + errnoText(errno));
    }
    switch (waitFor(socket.fd, POLLIN, readBy, stop)) {
      case Wait::Stopped:
        return interrupted;
      case Wait::TimedOut:
        return failed("read tcp " + endpoints + ": i/o timeout");
      case Wait::Ready:
        break;
    }
  }
  // The connection is this question's alone: anything but its reply is a broken server.
  if (!isReplyTo(buffer.data() + 2, have - 2, id)) {
    return failed("read tcp " + endpoints + ": the reply is not to the question asked");
  }
  return decodeReply(buffer.data() + 2, have - 2);
}

}  // namespace

Result<DnsReply> decodeReply(const uint8_t* data, size_t size) {
  ldns_pkt* raw = nullptr;
  ldns_status status = ldns_wire2pkt(&raw, data, size);
  if (status != LDNS_STATUS_OK) {
    return Error::Plain(std::string("dns: ") + ldns_get_errorstr_by_id(status));
  }
  std::unique_ptr<ldns_pkt, decltype(&ldns_pkt_free)> packet(raw, ldns_pkt_free);
  DnsReply reply;
  reply.rcode = ldns_pkt_get_rcode(packet.get());
  const ldns_rr_list* answers = ldns_pkt_answer(packet.get());
  for (size_t i = 0; answers && i < ldns_rr_list_rr_count(answers); ++i) {
    char* text = ldns_rr2str_fmt(ldns_output_format_nocomments, ldns_rr_list_rr(answers, i));
    if (!text) continue;
    std::string line = text;
    std::free(text);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    reply.answers.push_back(std::move(line));
  }
  return reply;
}

std::optional<int> parsePort(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
    if (port > 65535) return std::nullopt;
  }
  if (port < 1) return std::nullopt;
  return port;
}

std::string serverAddress(const std::string& nameserver, int port) {
  if (nameserver.find(':') != std::string::npos) {
    return "[" + nameserver + "]:" + std::to_string(port);
  }
  return nameserver + ":" + std::to_string(port);
}

DnsOutcome exchange(const DnsQuestion& question, const util::InterruptFlag* stop,
                    const DnsLimits& limits) {
  const std::string server = serverAddress(question.nameserver, question.port);
  if (stopped(stop)) return {Error::Plain("interrupted")};

  const uint16_t id = randomId();
  auto query = buildQuery(question, id);
  if (!query) return {query.error()};

  auto addresses = resolve(question.nameserver, question.port, Clock::now() + limits.dial, stop);
  if (!addresses) return {addresses.error()};
  auto connected = connectTo(addresses->get(), server);
  if (!connected) return {connected.error()};
  Fd socket{*connected};
  const std::string endpoints = localEndpoint(socket.fd) + "->" + server;

  const auto start = Clock::now();
  const auto writeBy = start + limits.write;
  while (::send(socket.fd, query->data(), query->size(), 0) < 0) {
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return {Error::Plain("write udp " + endpoints + ": write: " + errnoText(errno))};
    }
    auto now = Clock::now();
    if (stopped(stop)) return {Error::Plain("interrupted")};
    if (now >= writeBy) return {Error::Plain("write udp " + endpoints + ": i/o timeout")};
    pollfd p{socket.fd, POLLOUT, 0};
    ::poll(&p, 1, pollMillis(writeBy - now));
  }

  const auto readBy = Clock::now() + limits.read;
  std::vector<uint8_t> buffer(65535);
  while (true) {
    auto now = Clock::now();
    if (stopped(stop)) return {Error::Plain("interrupted"), now - start};
    if (now >= readBy)
      return {Error::Plain("read udp " + endpoints + ": i/o timeout"), now - start};
    pollfd p{socket.fd, POLLIN, 0};
    if (::poll(&p, 1, pollMillis(readBy - now)) <= 0) continue;
    ssize_t n = ::recv(socket.fd, buffer.data(), buffer.size(), 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return {Error::Plain("read udp " + endpoints + ": read: " + errnoText(errno)),
              Clock::now() - start};
    }
    const auto size = static_cast<size_t>(n);
    if (!isReplyTo(buffer.data(), size, id)) continue;
    if (!isTruncated(buffer.data(), size))
      return {decodeReply(buffer.data(), size), Clock::now() - start};
    break;
  }

  // The answer did not fit: the same question over TCP to the server that said so.
  sockaddr_storage peer{};
  socklen_t peerSize = sizeof peer;
  if (::getpeername(socket.fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
    return {Error::Plain("truncated answer over udp, then getpeername: " + errnoText(errno)),
            Clock::now() - start};
  }
  auto answer =
      askOverTcp(reinterpret_cast<const sockaddr*>(&peer), peerSize, *query, id, limits, stop);
  return {std::move(answer), Clock::now() - start};
}

}  // namespace cvn::net
