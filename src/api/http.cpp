/*
 * Performs HTTP and HTTPS GET requests with a time limit and an interrupt flag, following
 * redirects and keeping one connection alive per thread. get wraps getOnce, which parses the
 * address, takes the thread's Agent (event loop, resolver, kept connection) and builds one
 * Exchange whose deadline covers every hop. Each hop reuses or opens a connection (open), writes
 * the request and reads the reply (exchange, with streamBody or a whole-body read), then either
 * returns or resolves the Location header with resolveLocation and goes round again. Every
 * asynchronous step goes through Exchange::run, which drives the thread's io_context in short
 * slices so the deadline and the flag are checked while waiting. The TLS context is built once per
 * process and shared by all threads.
 */
#include "api/http.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

#include "util/strings.h"

namespace cvn::api::http {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

// Redirects followed per get; the reason text in getOnce spells out the same count, so the two
// change together.
constexpr int kMaxRedirects = 10;
// Longest single run of the event loop between checks of the interrupt flag and the deadline, so
// an interrupt is seen within about this long.
constexpr auto kPollSlice = std::chrono::milliseconds(50);

// Any scheme but https gets 80; parseUrl lets only http and https through.
std::string defaultPort(const std::string& scheme) {
  return scheme == "https" ? "443" : "80";
}

// The process's TLS settings: the system's trust store, peers verified, TLS 1.2 or later.
// Made on first use, so a run that speaks no HTTPS never loads a certificate.
struct Tls {
  std::unique_ptr<asio::ssl::context> context;
  std::string error;
};

// The function-local static is built once, even with several threads calling at once, and is never
// freed. Each step runs only if the ones before it succeeded. On failure the context stays null
// and every later https open reports the same error text.
const Tls& tls() {
  static Tls* made = [] {
    auto* t = new Tls;
    error_code ec;
    auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
    ctx->set_verify_mode(asio::ssl::verify_peer, ec);
    if (!ec) ctx->set_default_verify_paths(ec);
    if (!ec) SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
    if (ec) {
      t->error = "tls: " + ec.message();
    } else {
      t->context = std::move(ctx);
    }
    return t;
  }();
  return *made;
}

// One open connection: plain or TLS, and what was read past the last reply.
struct Connection {
  // Compared with the key getOnce builds for the next request, so a connection is reused only for
  // the same scheme, host and port.
  std::string key;  // scheme://host:port
  std::unique_ptr<beast::tcp_stream> plain;
  std::unique_ptr<beast::ssl_stream<beast::tcp_stream>> secure;
  // Bytes read past the end of the last reply; it lives with the connection because the next
  // reply's parser starts from what is left here.
  beast::flat_buffer buffer;

  // open sets exactly one of plain and secure; for TLS the TCP layer sits under the ssl_stream.
  beast::tcp_stream& lowest() { return secure ? beast::get_lowest_layer(*secure) : *plain; }
  // Closing the socket makes a pending asynchronous operation finish with an error, which is how
  // Exchange::run cancels connects, writes and reads.
  void close() {
    error_code ignored;
    lowest().socket().close(ignored);
  }
};

// Each thread's event loop and its one kept connection.
struct Agent {
  // Concurrency hint 1: only the owning thread ever runs this loop.
  asio::io_context ioc{1};
  // Made on the first host name lookup; literal addresses never need it.
  std::unique_ptr<tcp::resolver> resolver;
  // At most one reusable connection per thread, held only after a complete keep-alive reply.
  std::unique_ptr<Connection> kept;
};

// thread_local gives each thread its own loop and connection, so nothing here is shared between
// threads.
Agent& threadAgent() {
  thread_local Agent agent;
  return agent;
}

// The words Go's net package uses for the failures of a connect.
std::string connectWords(const error_code& ec) {
  if (ec.category() == boost::system::system_category()) {
    switch (ec.value()) {
      case ECONNREFUSED:
        return "connection refused";
      case ENETUNREACH:
        return "network is unreachable";
      case EHOSTUNREACH:
        return "no route to host";
      case ETIMEDOUT:
        return "connection timed out";
      default:
        break;
    }
  }
  // Any other error keeps the library's message, lowercased.
  return util::toLower(ec.message());
}

std::string endpointText(const tcp::endpoint& e) {
  std::string host = e.address().to_string();
  if (e.address().is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(e.port());
}

// One call of get(): the deadline, the interrupt flag, and how the exchange stopped.
class Exchange {
 public:
  // The deadline is an absolute time, fixed once per get, so resolving, connecting, the handshake,
  // every read and every redirect hop all draw on one budget.
  Exchange(Agent& agent, Clock::time_point deadline, const util::InterruptFlag* interrupt)
      : agent_(agent), deadline_(deadline), interrupt_(interrupt) {}

  enum class Stop { None, Deadline, Interrupt };
  Stop stopped() const { return stopped_; }

  // Runs one asynchronous operation to its end. On the deadline or the interrupt flag the
  // operation is cancelled through `cancel` and its handler is still awaited, so nothing is
  // left running on the connection.
  template <typename Initiate, typename Cancel>
  error_code run(Initiate&& initiate, Cancel&& cancel) {
    // The completion handler only records the error and sets done; every other argument, such as a
    // byte count, is dropped.
    bool done = false;
    error_code result;
    initiate([&](error_code ec, auto&&...) {
      result = ec;
      done = true;
    });
    bool cancelled = false;
    while (!done) {
      // The io_context stops when it runs out of work, and a stopped context must be restarted
      // before it runs again.
      if (agent_.ioc.stopped()) agent_.ioc.restart();
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
      // Each slice is the time left, capped at 50 ms and at least 1 ms: 120 ms left gives 50, 30
      // ms left gives 30, and a passed deadline gives 1.
      auto slice = std::clamp(left, std::chrono::milliseconds(1), kPollSlice);
      agent_.ioc.run_for(slice);
      // After cancelling, the loop only waits for the handler; cancel is called at most once.
      if (done || cancelled) continue;
      if (interrupt_ && interrupt_->raised()) {
        stopped_ = Stop::Interrupt;
      } else if (Clock::now() >= deadline_) {
        stopped_ = Stop::Deadline;
      } else {
        continue;
      }
      cancel();
      cancelled = true;
    }
    // Leaves the context ready for the next run call.
    if (agent_.ioc.stopped()) agent_.ioc.restart();
    return result;
  }

  // Checked between operations. Once set, stopped_ is never put back to None, so later checks keep
  // reporting the first cause.
  bool expired() {
    if (interrupt_ && interrupt_->raised()) {
      stopped_ = Stop::Interrupt;
    } else if (Clock::now() >= deadline_) {
      stopped_ = Stop::Deadline;
    }
    return stopped_ != Stop::None;
  }

 private:
  Agent& agent_;
  Clock::time_point deadline_;
  const util::InterruptFlag* interrupt_;
  Stop stopped_ = Stop::None;
};

// The outcome stays Failed unless open sees a network-unreachable connect error.
struct Failure {
  std::string reason;
  Outcome outcome = Outcome::Failed;
};

// A new connection to the address's host: resolve, connect to each address in turn, and for
// https the handshake with the host name checked.
std::unique_ptr<Connection> open(Agent& agent, Exchange& ex, const Url& url, Failure& failure) {
  std::vector<tcp::endpoint> endpoints;
  // parseUrl admits only ports of 1 to 65535 written in digits, so stoi succeeds and the cast
  // keeps the value.
  unsigned short port = static_cast<unsigned short>(std::stoi(url.port));
  error_code ec;
  // A literal address skips the lookup and later picks IP-based rather than name-based certificate
  // checking.
  asio::ip::address literal = asio::ip::make_address(url.host, ec);
  const bool isAddress = !ec;
  if (isAddress) {
    endpoints.emplace_back(literal, port);
  } else {
    if (!agent.resolver) agent.resolver = std::make_unique<tcp::resolver>(agent.ioc);
    tcp::resolver::results_type results;
    ec = ex.run(
        [&](auto handler) {
          // The inner handler keeps the results before signalling run, since the generic handler
          // given by run ignores everything but the error.
          agent.resolver->async_resolve(url.host, url.port,
                                        [&, handler](error_code e, tcp::resolver::results_type r) {
                                          results = std::move(r);
                                          handler(e);
                                        });
        },
        [&] { agent.resolver->cancel(); });
    // When stopped, failure is left empty; the caller checks ex.stopped() before reading it.
    if (ex.stopped() != Exchange::Stop::None) return nullptr;
    // A lookup error of any kind, or an empty answer, is reported as no such host.
    if (ec || results.empty()) {
      failure.reason = "dial tcp: lookup " + url.host + ": no such host";
      return nullptr;
    }
    for (const auto& entry : results) endpoints.push_back(entry.endpoint());
  }

  auto conn = std::make_unique<Connection>();
  conn->key = url.scheme + "://" + url.hostPort();
  if (url.scheme == "https") {
    const Tls& t = tls();
    if (!t.context) {
      failure.reason = t.error;
      return nullptr;
    }
    conn->secure = std::make_unique<beast::ssl_stream<beast::tcp_stream>>(agent.ioc, *t.context);
  } else {
    conn->plain = std::make_unique<beast::tcp_stream>(agent.ioc);
  }

  error_code last;
  tcp::endpoint tried;
  bool connected = false;
  // Addresses are tried in order; for two addresses where the first refuses and the second
  // accepts, the connect succeeds. The socket is closed before each try so a failed attempt's
  // state is not carried into the next.
  for (const tcp::endpoint& endpoint : endpoints) {
    tried = endpoint;
    auto& socket = conn->lowest().socket();
    error_code ignored;
    socket.close(ignored);
    last = ex.run([&](auto handler) { socket.async_connect(endpoint, handler); },
                  [&] { conn->close(); });
    if (ex.stopped() != Exchange::Stop::None) return nullptr;
    if (!last) {
      connected = true;
      break;
    }
  }
  if (!connected) {
    failure.reason = "dial tcp " + endpointText(tried) + ": connect: " + connectWords(last);
    // The category check keeps a non-system error that shares the number from counting as
    // unreachable.
    if (classifyConnectError(last.value()) == Outcome::Unreachable &&
        last.category() == boost::system::system_category()) {
      failure.outcome = Outcome::Unreachable;
    }
    return nullptr;
  }
  // Turns off small-packet delay; a failure here is ignored and does not fail the request.
  conn->lowest().socket().set_option(tcp::no_delay(true), ec);

  if (conn->secure) {
    SSL* ssl = conn->secure->native_handle();
    // For an address literal the certificate must carry that IP, and no server name is sent.
    if (isAddress) {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), url.host.c_str());
    } else {
      // SNI, and the name the certificate must carry.
      SSL_set_tlsext_host_name(ssl, url.host.c_str());
      SSL_set1_host(ssl, url.host.c_str());
    }
    ec = ex.run(
        [&](auto handler) {
          conn->secure->async_handshake(asio::ssl::stream_base::client, handler);
        },
        [&] { conn->close(); });
    if (ex.stopped() != Exchange::Stop::None) return nullptr;
    if (ec) {
      // The verify result tells a rejected certificate apart from other handshake failures.
      long verify = SSL_get_verify_result(ssl);
      if (verify != X509_V_OK) {
        failure.reason = std::string("tls: failed to verify certificate: x509: ") +
                         X509_verify_cert_error_string(verify);
      } else {
        failure.reason = "tls: handshake failure: " + ec.message();
      }
      return nullptr;
    }
  }
  return conn;
}

// What one request and reply produced on a connection; getOnce turns it into a Response or a
// retry.
struct Exchanged {
  long status = 0;
  std::string body;
  std::string location;
  bool complete = false;
  bool keepAlive = false;
  bool stoppedByReader = false;  // the body's reader gave up
  error_code error;
  // getOnce resends on a new connection only when this holds for a reused one.
  bool nothingRead = true;  // the connection failed before any byte of the reply
};

// Runs one read of the reply on the connection's stream.
template <typename Parser, typename Read>
error_code readOn(Exchange& ex, Connection& conn, Parser& parser, Read&& read) {
  // Reads are cancelled the same way as the connect, by closing the socket.
  auto cancel = [&] { conn.close(); };
  if (conn.secure) {
    return ex.run([&](auto h) { read(*conn.secure, conn.buffer, parser, h); }, cancel);
  }
  return ex.run([&](auto h) { read(*conn.plain, conn.buffer, parser, h); }, cancel);
}

// Reads as far as the parser's current buffer allows; used for streaming the body in pieces.
constexpr auto readSome = [](auto& stream, auto& buffer, auto& parser, auto handler) {
  bhttp::async_read_some(stream, buffer, parser, std::move(handler));
};
// Reads until the message is complete.
constexpr auto readAll = [](auto& stream, auto& buffer, auto& parser, auto handler) {
  bhttp::async_read(stream, buffer, parser, std::move(handler));
};
// Reads only up to the end of the header.
constexpr auto readHeader = [](auto& stream, auto& buffer, auto& parser, auto handler) {
  bhttp::async_read_header(stream, buffer, parser, std::move(handler));
};

// Hands a body to `onBody` piece by piece as it arrives.
void streamBody(Exchange& ex, Connection& conn, bhttp::response_parser<bhttp::buffer_body>& parser,
                const std::function<bool(std::string_view)>& onBody, Exchanged& out) {
  // One 64 KiB buffer is reused for every piece. After a read, body.size is the space left unused,
  // so got is what arrived: with 65536 offered and 64536 left, got is 1000.
  std::array<char, 64 * 1024> piece;
  while (!parser.is_done()) {
    // Each read may end within one poll of the event loop, so the time limit and Ctrl-C are
    // looked at between the pieces as well.
    if (ex.expired()) return;
    auto& body = parser.get().body();
    body.data = piece.data();
    body.size = piece.size();
    out.error = readOn(ex, conn, parser, readSome);
    // need_buffer only means the piece filled up; the loop goes on with a fresh one.
    if (out.error == bhttp::error::need_buffer) out.error = {};
    size_t got = piece.size() - body.size;
    // A piece is handed over only if the read succeeded and the exchange was not stopped; onBody
    // returning false ends the transfer.
    if (got > 0 && !out.error && ex.stopped() == Exchange::Stop::None &&
        !onBody(std::string_view(piece.data(), got))) {
      out.stoppedByReader = true;
      return;
    }
    if (out.error || ex.stopped() != Exchange::Stop::None) return;
  }
}

// Writes the request and reads the whole reply on an open connection.
Exchanged exchange(Exchange& ex, Connection& conn, const Url& url, const Options& options) {
  Exchanged out;
  // A GET over HTTP/1.1 (version 11) with no body; only Host and, if given, User-Agent are sent.
  bhttp::request<bhttp::empty_body> req{bhttp::verb::get, url.target, 11};
  req.set(bhttp::field::host, url.hostHeader());
  if (!options.userAgent.empty()) req.set(bhttp::field::user_agent, options.userAgent);

  auto cancel = [&] { conn.close(); };
  if (conn.secure) {
    out.error = ex.run([&](auto h) { bhttp::async_write(*conn.secure, req, h); }, cancel);
  } else {
    out.error = ex.run([&](auto h) { bhttp::async_write(*conn.plain, req, h); }, cancel);
  }
  if (out.error || ex.stopped() != Exchange::Stop::None) return out;

  // The header first; then the body, into memory or to the reader as it arrives.
  bhttp::response_parser<bhttp::empty_body> head;
  // The body cap; exceeding it ends the read with body_limit, which getOnce reports as a too-large
  // reply.
  head.body_limit(options.maxBody);
  // Counted so a connection closed before any reply byte can be told apart from one that failed
  // mid-reply.
  size_t before = conn.buffer.size();
  out.error = readOn(ex, conn, head, readHeader);
  out.nothingRead = !head.got_some() && conn.buffer.size() == before;
  // Without a whole header there is no status to report.
  if (!head.is_header_done()) return out;
  auto& msg = head.get();
  out.status = msg.result_int();
  if (auto it = msg.find(bhttp::field::location); it != msg.end()) {
    out.location = std::string(it->value());
  }
  out.keepAlive = msg.keep_alive();
  // A header read with an error or a stop still returns the status, location and keep-alive flag.
  if (out.error || ex.stopped() != Exchange::Stop::None) return out;

  // Only a 200 body is streamed; redirects and error replies are read into memory and returned in
  // the Response.
  if (options.onBody && out.status == 200) {
    bhttp::response_parser<bhttp::buffer_body> parser(std::move(head));
    streamBody(ex, conn, parser, options.onBody, out);
    // Complete only if the reader accepted every piece and the parser reached the end of the
    // message.
    out.complete = !out.error && !out.stoppedByReader && parser.is_done();
    return out;
  }
  bhttp::response_parser<bhttp::string_body> parser(std::move(head));
  out.error = readOn(ex, conn, parser, readAll);
  out.body = std::move(parser.get().body());
  out.complete = !out.error && parser.is_done();
  return out;
}

// Exact multiples of a MiB read as MiB: 8388608 gives "8 MiB", 1000000 gives "1000000 bytes", and
// 0 gives "0 MiB".
std::string sizeWords(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1ull << 20;
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// Every way of reaching the end of the stream early reads as EOF; system errors get the connect
// wording after "read: ".
std::string readWords(const error_code& ec) {
  if (ec == bhttp::error::end_of_stream || ec == asio::error::eof ||
      ec == bhttp::error::partial_message) {
    return "EOF";
  }
  if (ec.category() == boost::system::system_category()) return "read: " + connectWords(ec);
  return ec.message();
}

// An interrupt drops any partial body. A timeout keeps it only once a status arrived, so a partial
// body after the headers survives.
Response stoppedResponse(Exchange::Stop stop, Response r) {
  if (stop == Exchange::Stop::Interrupt) {
    r.outcome = Outcome::Interrupted;
    r.reason = "interrupted";
    r.body.clear();
  } else {
    r.outcome = Outcome::Timeout;
    // The time limit covers the whole exchange: a body that stalls after the headers runs
    // out of it as a reply that never comes does.
    r.reason = std::string("context deadline exceeded (Client.Timeout exceeded while ") +
               (r.status == 0 ? "awaiting headers)" : "reading body)");
    if (r.status == 0) r.body.clear();
  }
  return r;
}

// Every exit returns a Response with an outcome and a reason; a parse error keeps the default
// Failed outcome.
Response getOnce(const std::string& address, std::chrono::milliseconds timeout,
                 const util::InterruptFlag* interrupt, const Options& options) {
  Response r;
  if (interrupt && interrupt->raised()) {
    r.outcome = Outcome::Interrupted;
    r.reason = "interrupted";
    return r;
  }
  ParsedUrl parsed = parseUrl(address);
  if (!parsed.url) {
    r.reason = parsed.error;
    return r;
  }
  Url url = *parsed.url;
  Agent& agent = threadAgent();
  Exchange ex(agent, Clock::now() + timeout, interrupt);

  // One pass per URL in the redirect chain; redirects counts the hops already taken.
  for (int redirects = 0;; ++redirects) {
    const std::string key = url.scheme + "://" + url.hostPort();
    // A connection to another origin cannot serve this URL, so it is closed rather than kept.
    if (agent.kept && agent.kept->key != key) {
      agent.kept->close();
      agent.kept.reset();
    }
    Exchanged got;
    // A kept connection the server has meanwhile closed fails before any byte of the reply:
    // the request then goes once more on a new connection.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // A second attempt happens only when the first used a kept connection and nothing came back:
      // a kept connection the server dropped gets one retry on a new one, while a fresh connection
      // that fails does not.
      bool reused = agent.kept != nullptr;
      if (!reused) {
        Failure failure;
        agent.kept = open(agent, ex, url, failure);
        if (!agent.kept) {
          if (ex.stopped() != Exchange::Stop::None) return stoppedResponse(ex.stopped(), r);
          r.outcome = failure.outcome;
          r.reason = failure.reason;
          return r;
        }
      }
      got = exchange(ex, *agent.kept, url, options);
      // The connection is kept only after a complete reply whose server allows keep-alive; any
      // other result closes it.
      if (got.complete && got.keepAlive) break;
      agent.kept->close();
      agent.kept.reset();
      if (got.complete || ex.stopped() != Exchange::Stop::None) break;
      if (!(reused && got.nothingRead)) break;
    }
    r.status = got.status;
    r.body = std::move(got.body);
    if (ex.stopped() != Exchange::Stop::None) return stoppedResponse(ex.stopped(), r);
    if (!got.complete) {
      r.outcome = Outcome::Failed;
      if (got.stoppedByReader) {
        r.reason = "stopped by the reader";
      } else if (got.error == bhttp::error::body_limit) {
        // What came is dropped: it may be a good part of the limit.
        r.reason = "reply body larger than " + sizeWords(options.maxBody);
        r.body.clear();
      } else {
        r.reason = readWords(got.error);
      }
      // Status 0 means no header came, so a partial body means nothing.
      if (r.status == 0) r.body.clear();
      return r;
    }
    // A redirect status without a Location is returned as an ordinary reply. Each hop is sent as a
    // GET whatever the status.
    bool redirect = (got.status == 301 || got.status == 302 || got.status == 303 ||
                     got.status == 307 || got.status == 308) &&
                    !got.location.empty();
    if (!redirect) {
      r.outcome = Outcome::Reply;
      return r;
    }
    // The 11th redirect reply is refused: redirects is then 10, and 10 + 1 exceeds the limit.
    if (redirects + 1 > kMaxRedirects) {
      // Reset so the refused redirect's status and body are not returned.
      r = Response{};
      r.reason = "stopped after 10 redirects";
      return r;
    }
    ParsedUrl next = resolveLocation(url, got.location);
    if (!next.url) {
      r = Response{};
      r.reason = "redirect: " + next.error;
      return r;
    }
    // What went over TLS (an API key in the query, say) never goes on in clear text.
    if (url.scheme == "https" && next.url->scheme != "https") {
      r = Response{};
      r.reason = "refused redirect from https to http";
      return r;
    }
    url = *next.url;
    r = Response{};
    // Time is checked between hops as well, since a hop on a kept connection may do no waiting
    // before its request.
    if (ex.expired()) return stoppedResponse(ex.stopped(), r);
  }
}

}  // namespace

// Only ENETUNREACH counts as unreachable; EHOSTUNREACH and the rest stay Failed.
Outcome classifyConnectError(int osErrno) {
  return osErrno == ENETUNREACH ? Outcome::Unreachable : Outcome::Failed;
}

// Always carries the port, as in example.com:443 or [::1]:8080; used as the connection key.
std::string Url::hostPort() const {
  return (ipv6 ? "[" + host + "]" : host) + ":" + port;
}

// The port appears only when it differs from the scheme's default, so https on 443 sends just the
// host.
std::string Url::hostHeader() const {
  std::string h = ipv6 ? "[" + host + "]" : host;
  if (port != defaultPort(scheme)) h += ":" + port;
  return h;
}

// The scheme is matched without regard to case. The authority runs up to the first '/', '?' or
// '#'; the fragment is dropped, an empty path becomes "/" and a bare query "?a=1" becomes "/?a=1".
// Anything up to the last '@' is removed from the authority.
ParsedUrl parseUrl(const std::string& address) {
  ParsedUrl out;
  size_t sep = address.find("://");
  std::string scheme = sep == std::string::npos ? "" : util::toLower(address.substr(0, sep));
  if (scheme != "http" && scheme != "https") {
    out.error = "unsupported protocol scheme \"" + scheme + "\"";
    return out;
  }
  size_t start = sep + 3;
  size_t end = address.find_first_of("/?#", start);
  std::string authority =
      address.substr(start, end == std::string::npos ? std::string::npos : end - start);
  std::string rest = end == std::string::npos ? "" : address.substr(end);
  if (size_t hash = rest.find('#'); hash != std::string::npos) rest.resize(hash);
  if (rest.empty() || rest[0] != '/') rest = "/" + rest;
  if (size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);

  Url url;
  url.scheme = scheme;
  std::string port;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos) {
      out.error = "missing ']' in host";
      return out;
    }
    url.host = authority.substr(1, close - 1);
    url.ipv6 = true;
    std::string after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') {
        out.error = "invalid port \"" + after + "\" after host";
        return out;
      }
      port = after.substr(1);
    }
  } else {
    // Without a colon the whole authority is the host, as substr with npos takes the rest.
    size_t colon = authority.rfind(':');
    url.host = authority.substr(0, colon);
    if (colon != std::string::npos) port = authority.substr(colon + 1);
  }
  if (url.host.empty()) {
    out.error = "http: no Host in request URL";
    return out;
  }
  // Bytes that would change the request line or a header never reach the wire.
  for (char ch : address) {
    if (static_cast<unsigned char>(ch) <= 0x20 || ch == 0x7f) {
      out.error = "invalid control character in URL";
      return out;
    }
  }
  // An empty port, including "host:", takes the scheme's default.
  if (port.empty()) port = defaultPort(scheme);
  // At most five digits keeps stoi in range; then 0 and anything above 65535 are refused.
  bool digits = port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stoi(port) > 65535 || std::stoi(port) == 0) {
    out.error = "invalid port \":" + port + "\" after host";
    return out;
  }
  url.port = port;
  url.target = rest;
  out.url = url;
  return out;
}

// An absolute location is parsed as is; "//host/path" takes the base scheme; "/path" takes the
// base origin; anything else is joined to the directory of the base path without its query, so
// base "/a/b?x=1" and "c" give "/a/c".
ParsedUrl resolveLocation(const Url& base, const std::string& location) {
  if (location.find("://") != std::string::npos) return parseUrl(location);
  if (location.rfind("//", 0) == 0) return parseUrl(base.scheme + ":" + location);
  std::string origin = base.scheme + "://" + base.hostPort();
  if (!location.empty() && location[0] == '/') return parseUrl(origin + location);
  std::string dir = base.target.substr(0, base.target.find('?'));
  dir = dir.substr(0, dir.rfind('/') + 1);
  return parseUrl(origin + dir + location);
}

// Exceptions from the event loop or the libraries become a Failed response carrying the
// exception's text instead of leaving get.
Response get(const std::string& url, std::chrono::milliseconds timeout,
             const util::InterruptFlag* interrupt, const Options& options) {
  try {
    return getOnce(url, timeout, interrupt, options);
  } catch (const std::exception& e) {
    // The event loop's own failures (out of memory, no descriptors left) end this request,
    // and the thread's connection with it.
    threadAgent().kept.reset();
    Response r;
    r.reason = e.what();
    return r;
  }
}

}  // namespace cvn::api::http
