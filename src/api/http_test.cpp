// The HTTP client against real servers on loopback: addresses, redirects, connection reuse,
// and TLS against a throw-away certificate authority.
#include "api/http.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/query.h"
#include "api/test_server.h"
#include "util/temp_dir.h"

namespace cvn::api::http {
namespace {

using namespace std::chrono_literals;

TEST(Url, Parsed) {
  struct Case {
    const char* name;
    const char* address;
    const char* hostPort;  // empty when the address is refused
    const char* target;
    const char* hostHeader;
    const char* error;
  };
  const Case cases[] = {
      {"default port", "http://api.example/1.0/x.json?a=1", "api.example:80", "/1.0/x.json?a=1",
       "api.example", ""},
      {"https default", "HTTPS://api.example", "api.example:443", "/", "api.example", ""},
      {"own port", "http://127.0.0.1:8080/a", "127.0.0.1:8080", "/a", "127.0.0.1:8080", ""},
      {"query without path", "http://h?x=1", "h:80", "/?x=1", "h", ""},
      {"fragment dropped", "http://h/p#frag", "h:80", "/p", "h", ""},
      {"user info dropped", "http://u:p@h:81/", "h:81", "/", "h:81", ""},
      {"ipv6", "http://[::1]:9/", "[::1]:9", "/", "[::1]:9", ""},
      {"no scheme", "/1.1/x", "", "", "", "unsupported protocol scheme \"\""},
      {"ftp", "ftp://h/", "", "", "", "unsupported protocol scheme \"ftp\""},
      {"no host", "http:///x", "", "", "", "http: no Host in request URL"},
      {"bad port", "http://h:99999/", "", "", "", "invalid port \":99999\" after host"},
      {"letters in port", "http://h:8o/", "", "", "", "invalid port \":8o\" after host"},
      {"space", "http://h/a b", "", "", "", "invalid control character in URL"},
      {"line break", "http://h/a\r\nX: y", "", "", "", "invalid control character in URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParsedUrl p = parseUrl(c.address);
    if (*c.error) {
      EXPECT_FALSE(p.url);
      EXPECT_EQ(p.error, c.error);
      continue;
    }
    // ASSERT rather than EXPECT, because the lines below dereference p.url; the parse error is
    // printed when it fails.
    ASSERT_TRUE(p.url) << p.error;
    EXPECT_EQ(p.url->hostPort(), c.hostPort);
    EXPECT_EQ(p.url->target, c.target);
    EXPECT_EQ(p.url->hostHeader(), c.hostHeader);
  }
}

// The base has its own port 8443 and a directory /dir/, so each resolution kind shows what it
// inherits. "//cdn.example/f" keeps https but takes port 443, not 8443. "next.json" replaces
// page.json within /dir/ and drops the base's query x=1.
TEST(Url, RedirectTargets) {
  Url base = *parseUrl("https://api.example:8443/dir/page.json?x=1").url;
  struct Case {
    const char* location;
    const char* want;  // scheme://host:port + target
  };
  const Case cases[] = {
      {"http://other/a", "http://other:80/a"},
      {"//cdn.example/f", "https://cdn.example:443/f"},
      {"/root?q=2", "https://api.example:8443/root?q=2"},
      {"next.json", "https://api.example:8443/dir/next.json"},
  };
  for (const Case& c : cases) {
    ParsedUrl p = resolveLocation(base, c.location);
    ASSERT_TRUE(p.url) << c.location;
    EXPECT_EQ(p.url->scheme + "://" + p.url->hostPort() + p.url->target, c.want);
  }
  // A Location with an unsupported scheme is refused with the same wording parseUrl uses.
  EXPECT_EQ(resolveLocation(base, "ftp://x/").error, "unsupported protocol scheme \"ftp\"");
}

// Runs an httplib server on 127.0.0.1 (any free port) on a thread of its own until destroyed.
class ServerThread {
 public:
  // Binds before starting the thread, so port() is known at once. The constructor then spins until
  // the listen loop reports running, so a request made right after construction finds the server
  // accepting.
  explicit ServerThread(httplib::Server& server) : server_(server) {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  // stop() makes listen_after_bind return; without it, join() would block forever.
  ~ServerThread() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  // Held by reference: the owning class must keep the server alive longer than this object, which
  // is why its running_ member is declared last.
  httplib::Server& server_;
  std::thread thread_;
  int port_ = 0;
};

// A plain server on loopback that keeps connections alive and notes the client port of each
// request, so a test can tell one connection from several.
class KeepAliveServer {
 public:
  // `idle` becomes the server's keep-alive timeout in seconds. Handlers run on the server's worker
  // threads while the test reads ports_ and agents_ from its own thread, hence the mutex.
  explicit KeepAliveServer(std::chrono::seconds idle = 1s) {
    server_.set_keep_alive_timeout(idle.count());
    server_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu_);
        ports_.push_back(req.remote_port);
        agents_.push_back(req.get_header_value("User-Agent"));
      }
      // A relative redirect, resolved against this server by the client.
      if (req.path == "/redirect") {
        res.set_redirect("/landing?from=redirect");
      } else if (req.path == "/loop") {
        res.set_redirect("/loop");
      } else if (req.path == "/to-ftp") {
        res.set_redirect("ftp://127.0.0.1/x");
      } else if (req.path == "/big") {
        res.set_content(std::string(9 << 20, 'x'), "text/plain");
      } else if (req.path == "/endless") {
        // The provider never ends the body: each call writes another 64 KiB, so the body only ends
        // when the client gives up.
        res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
          static const std::string piece(64 * 1024, 'z');
          return sink.write(piece.data(), piece.size());
        });
      } else if (req.path == "/slow") {
        std::this_thread::sleep_for(3s);
        res.set_content("late", "text/plain");
      } else {
        // Any other path echoes its target, query included, so a test can tell which request was
        // answered; /missing gets the same body with status 404.
        res.status = req.path == "/missing" ? 404 : 200;
        res.set_content("ok " + req.target, "text/plain");
      }
    });
    // Started only after the handler is registered, so the server never listens without its
    // routes.
    running_.emplace(server_);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(running_->port()) + path;
  }
  std::vector<int> ports() const {
    std::lock_guard lock(mu_);
    return ports_;
  }
  std::vector<std::string> agents() const {
    std::lock_guard lock(mu_);
    return agents_;
  }

 private:
  httplib::Server server_;
  mutable std::mutex mu_;
  std::vector<int> ports_;
  std::vector<std::string> agents_;
  std::optional<ServerThread> running_;  // last: stops before the rest goes
};

// A 404 is still Outcome::Reply: the status is the caller's to judge, not a failure.
TEST(Http, RepliesWhateverTheirStatus) {
  KeepAliveServer server;
  Response ok = get(server.url("/a?b=c"), 5s, nullptr);
  EXPECT_EQ(ok.outcome, Outcome::Reply);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "ok /a?b=c");
  Response missing = get(server.url("/missing"), 5s, nullptr);
  EXPECT_EQ(missing.outcome, Outcome::Reply);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "ok /missing");
  // Large bodies arrive whole.
  Response big = get(server.url("/big"), 10s, nullptr);
  EXPECT_EQ(big.outcome, Outcome::Reply) << big.reason;
  EXPECT_EQ(big.body.size(), size_t{9} << 20);
}

// Five requests from one thread all arrive from the same client port, which means one kept-alive
// connection served them all.
TEST(Http, OneConnectionServesARunOfRequests) {
  KeepAliveServer server;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(get(server.url("/n"), 5s, nullptr).status, 200);
  std::vector<int> ports = server.ports();
  ASSERT_EQ(ports.size(), 5u);
  EXPECT_EQ(std::set<int>(ports.begin(), ports.end()).size(), 1u);
  // Only a given agent is sent.
  EXPECT_EQ(server.agents()[0], "");
  (void)get(server.url("/n"), 5s, nullptr, "cvn-console/2.9");
  EXPECT_EQ(server.agents().back(), "cvn-console/2.9");
}

// The server drops the connection after 1 s idle. The client must notice that its kept connection
// is dead and open a new one, which shows up as a second client port.
TEST(Http, ConnectionClosedWhileIdleIsOpenedAgain) {
  KeepAliveServer server(1s);
  ASSERT_EQ(get(server.url("/first"), 5s, nullptr).status, 200);
  std::this_thread::sleep_for(2500ms);  // the server drops the idle connection after 1 s
  Response again = get(server.url("/second"), 5s, nullptr);
  EXPECT_EQ(again.outcome, Outcome::Reply) << again.reason;
  EXPECT_EQ(again.body, "ok /second");
  std::vector<int> ports = server.ports();
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_NE(ports[0], ports[1]);
}

// The plain redirect takes two requests: /redirect and then /landing.
TEST(Http, RedirectsFollowedWithinLimits) {
  KeepAliveServer server;
  Response r = get(server.url("/redirect"), 5s, nullptr);
  EXPECT_EQ(r.outcome, Outcome::Reply) << r.reason;
  EXPECT_EQ(r.body, "ok /landing?from=redirect");

  Response loop = get(server.url("/loop"), 5s, nullptr);
  EXPECT_EQ(loop.outcome, Outcome::Failed);
  EXPECT_EQ(loop.reason, "stopped after 10 redirects");
  // The 2 requests from the first redirect, plus /loop itself and its 10 followed redirects, make
  // 13. The 11th redirect is refused without being requested.
  EXPECT_EQ(server.ports().size(), 2u + 11u);

  Response ftp = get(server.url("/to-ftp"), 5s, nullptr);
  EXPECT_EQ(ftp.outcome, Outcome::Failed);
  // The parse error of the Location is prefixed with "redirect: ".
  EXPECT_EQ(ftp.reason, "redirect: unsupported protocol scheme \"ftp\"");
}

// 300 s leaves room for the 64 MiB case, so each case is ended by the size limit and not by the
// time.
TEST(Http, RepliesLongerThanTheLimitFail) {
  KeepAliveServer server;
  constexpr std::uint64_t kMiB = 1 << 20;
  struct Case {
    const char* name;
    const char* path;
    std::uint64_t limit;
    const char* reason;  // empty: the reply arrives whole
  };
  // 9 MiB against an 8 MiB limit fails, while exactly 9 MiB is allowed, so the check is strictly
  // "larger than". The limit of 1000 bytes is no whole number of MiB, so it is worded in bytes.
  const Case cases[] = {
      {"a declared length over the limit", "/big", 8 * kMiB, "reply body larger than 8 MiB"},
      {"a declared length at the limit", "/big", 9 * kMiB, ""},
      {"an endless chunked body", "/endless", 3 * kMiB, "reply body larger than 3 MiB"},
      {"a limit in bytes", "/endless", 1000, "reply body larger than 1000 bytes"},
      {"the API's own limit", "/endless", kMaxReplyBody, "reply body larger than 64 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Response r = get(server.url(c.path), 300s, nullptr, Options{.maxBody = c.limit});
    if (*c.reason == 0) {
      EXPECT_EQ(r.outcome, Outcome::Reply) << r.reason;
      EXPECT_EQ(r.body.size(), c.limit);
      continue;
    }
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(r.reason, c.reason);
    // A failed reply keeps none of what it read.
    EXPECT_TRUE(r.body.empty());
  }
  // The connection that was given up is not used again.
  EXPECT_EQ(get(server.url("/after"), 5s, nullptr).body, "ok /after");
}

// The reader accepts a piece only while it is all 'x', which is true of every piece /big sends.
TEST(Http, BodyHandedToTheReaderAsItArrives) {
  KeepAliveServer server;
  size_t pieces = 0, bytes = 0;
  Options streamed{.onBody = [&](std::string_view piece) {
    ++pieces;
    bytes += piece.size();
    return piece.find_first_not_of('x') == std::string_view::npos;
  }};
  Response big = get(server.url("/big"), 10s, nullptr, streamed);
  EXPECT_EQ(big.outcome, Outcome::Reply) << big.reason;
  EXPECT_EQ(big.status, 200);
  EXPECT_TRUE(big.body.empty());
  EXPECT_EQ(bytes, size_t{9} << 20);
  // More than 100 pieces shows that the 9 MiB reached the reader in many pieces as it arrived, not
  // in one buffer at the end.
  EXPECT_GT(pieces, 100u);

  // Another status keeps its body for the caller.
  bytes = 0;
  // A 404 bypasses the reader: bytes stays 0 and the body lands in Response::body.
  Response missing = get(server.url("/missing"), 5s, nullptr, streamed);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "ok /missing");
  EXPECT_EQ(bytes, 0u);

  // The reader may stop a body; and the limit holds for what it takes as well.
  struct Case {
    const char* name;
    std::uint64_t limit;
    size_t stopAt;  // the reader gives up once it has this many bytes
    const char* reason;
  };
  // Case one: the reader gives up at 4 MiB under a 64 MiB limit. Case two: a 4 MiB limit ends the
  // body long before the reader would.
  const Case cases[] = {
      {"stopped by the reader", 64 << 20, 4 << 20, "stopped by the reader"},
      {"over the limit", 4 << 20, 64 << 20, "reply body larger than 4 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bytes = 0;
    Options until{.maxBody = c.limit, .onBody = [&](std::string_view piece) {
                    bytes += piece.size();
                    return bytes < c.stopAt;
                  }};
    Response stopped = get(server.url("/endless"), 10s, nullptr, until);
    EXPECT_EQ(stopped.outcome, Outcome::Failed);
    EXPECT_EQ(stopped.reason, c.reason);
    // The reader may overshoot stopAt by one 64 KiB server piece but must never be handed more
    // than the limit. Case one: min(64 MiB, 4 MiB + 64 KiB) = 4 MiB + 64 KiB. Case two: min(4 MiB,
    // 64 MiB + 64 KiB) = 4 MiB.
    EXPECT_LE(bytes, std::min<size_t>(c.limit, c.stopAt + (64 << 10)));
    // After each stopped exchange, a new request must still be answered.
    EXPECT_EQ(get(server.url("/after"), 5s, nullptr).body, "ok /after");
  }
}

TEST(Http, TimeLimitAndInterruptHoldWhileABodyKeepsComing) {
  KeepAliveServer server;
  // A limit of 2^40 bytes, so only the time or the interrupt can end the endless body.
  const std::uint64_t kNoLimit = std::uint64_t{1} << 40;
  Options taking{.maxBody = kNoLimit, .onBody = [](std::string_view) { return true; }};
  Response late = get(server.url("/endless"), 300ms, nullptr, taking);
  EXPECT_EQ(late.outcome, Outcome::Timeout);
  // The reason names the phase the time ran out in: here the body, since the headers had already
  // arrived.
  EXPECT_EQ(late.reason, "context deadline exceeded (Client.Timeout exceeded while reading body)");

  util::InterruptFlag flag;
  size_t bytes = 0;
  Options interrupted{.maxBody = kNoLimit, .onBody = [&](std::string_view piece) {
                        bytes += piece.size();
                        // The flag is raised from inside the reader, on the requesting thread
                        // itself, once 1 MiB has arrived. Stopping below 2 MiB shows the flag is
                        // checked while the body keeps coming.
                        if (bytes >= (size_t{1} << 20)) flag.raise();
                        return true;
                      }};
  Response stopped = get(server.url("/endless"), 60s, &flag, interrupted);
  EXPECT_EQ(stopped.outcome, Outcome::Interrupted);
  EXPECT_LT(bytes, size_t{2} << 20);
}

TEST(Http, TimeLimitAndInterruptEndTheWait) {
  KeepAliveServer server;
  auto start = std::chrono::steady_clock::now();
  Response late = get(server.url("/slow"), 300ms, nullptr);
  EXPECT_EQ(late.outcome, Outcome::Timeout);
  EXPECT_NE(late.reason.find("Client.Timeout exceeded"), std::string::npos);
  // The 2 s bound is well below /slow's 3 s sleep, so the client must give up without waiting for
  // the reply.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

  util::InterruptFlag flag;
  // The flag is raised from another thread 200 ms in, while get is waiting for headers.
  std::thread raiser([&] {
    std::this_thread::sleep_for(200ms);
    flag.raise();
  });
  start = std::chrono::steady_clock::now();
  Response stopped = get(server.url("/slow"), 10s, &flag);
  raiser.join();
  EXPECT_EQ(stopped.outcome, Outcome::Interrupted);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  // The thread's next request goes out on a connection of its own.
  EXPECT_EQ(get(server.url("/after"), 5s, nullptr).body, "ok /after");
}

TEST(Http, BodyThatStallsAfterTheHeadersRunsOutOfTheSameTime) {
  api::testing::TestServer server;
  // A byte keeps coming every 20 ms: the limit is on the whole exchange, not on silence.
  server.trickle("/stall", std::string(1000, 'x'));
  server.hang("/hang");
  auto start = std::chrono::steady_clock::now();
  // 1000 bytes at one per 20 ms would take 20 s. A 300 ms limit on the whole exchange must end it
  // long before 8 s, even though bytes never stop arriving.
  Response stalled = get(server.url() + "/stall", 300ms, nullptr);
  // The whole body would take 20 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
  EXPECT_EQ(stalled.outcome, Outcome::Timeout);
  // The headers came, so the status is kept even though the outcome is Timeout.
  EXPECT_EQ(stalled.status, 200);
  EXPECT_EQ(stalled.reason,
            "context deadline exceeded (Client.Timeout exceeded while reading body)");

  Response silent = get(server.url() + "/hang", 300ms, nullptr);
  EXPECT_EQ(silent.outcome, Outcome::Timeout);
  // No headers ever came, so the status stays 0 and the reason names the wait for headers.
  EXPECT_EQ(silent.status, 0);
  EXPECT_EQ(silent.reason,
            "context deadline exceeded (Client.Timeout exceeded while awaiting headers)");
}

TEST(Http, FailuresWorded) {
  // A port nobody listens on.
  Response refused = get("http://127.0.0.1:9/x", 5s, nullptr);
  EXPECT_EQ(refused.outcome, Outcome::Failed);
  EXPECT_EQ(refused.reason, "dial tcp 127.0.0.1:9: connect: connection refused");
  // The .invalid top-level name never resolves, so the lookup fails before any connection is
  // tried.
  Response unknown = get("http://nosuch.invalid/x", 5s, nullptr);
  EXPECT_EQ(unknown.outcome, Outcome::Failed);
  EXPECT_EQ(unknown.reason, "dial tcp: lookup nosuch.invalid: no such host");
}

// --- TLS ---------------------------------------------------------------------------------

struct Key {
  // A fresh EC P-256 key per instance, freed with the instance.
  EVP_PKEY* pkey = nullptr;
  Key() : pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")) {}
  ~Key() { EVP_PKEY_free(pkey); }
};

struct Cert {
  X509* x = nullptr;
  Cert() : x(X509_new()) {}
  ~Cert() { X509_free(x); }
  // Not copyable, so the X509 is freed exactly once.
  Cert(const Cert&) = delete;
};

// The context carries both issuer and subject, so extensions derived from either can be built. The
// ASSERT only returns from this helper; the caller carries on with the certificate it has.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  ASSERT_NE(ext, nullptr);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `key`, signed by the issuer (itself when none), valid from `fromDays` to
// `toDays` around now.
void makeCert(Cert& cert, const Key& key, const std::string& commonName, const char* altNames,
              const Cert* issuer, const Key& issuerKey, long fromDays, long toDays, bool ca) {
  // Shared by every certificate made in the process, so each one gets a different serial number.
  static std::atomic<long> serial{1};
  X509* x = cert.x;
  // Version values count from zero, so 2 makes an X.509 v3 certificate, needed for the extensions.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
  // Days are turned into seconds from now. For example, -1 and 30 give a certificate valid from a
  // day ago for 30 days, while -10 and -1 give one that expired a day ago.
  X509_gmtime_adj(X509_getm_notBefore(x), fromDays * 86400);
  X509_gmtime_adj(X509_getm_notAfter(x), toDays * 86400);
  X509_set_pubkey(x, key.pkey);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  // With no issuer the certificate is self-signed: its issuer name is its own subject, and the
  // caller passes its own key as issuerKey.
  X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer->x) : name);
  X509* signer = issuer ? issuer->x : x;
  // A CA may sign certificates. A leaf is barred from signing and carries the subject alternative
  // names that host and address checks are made against.
  if (ca) {
    addExtension(x, signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(x, signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(x, signer, NID_subject_alt_name, altNames);
  }
  ASSERT_GT(X509_sign(x, issuerKey.pkey, EVP_sha256()), 0);
}

// An HTTPS server on 127.0.0.1 with the given certificate, noting the SNI name it was sent.
class TlsServer {
 public:
  // Keep-alive is 1 s, so idle connections do not pile up across cases. The handler notes the SNI
  // name of each request; a `to` parameter turns the reply into a redirect there, so each test
  // picks its own target.
  TlsServer(const Cert& cert, const Key& key) : server_(cert.x, key.pkey) {
    server_.set_keep_alive_timeout(1);
    server_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu_);
        const char* sni = SSL_get_servername(req.ssl, TLSEXT_NAMETYPE_host_name);
        sni_ = sni ? sni : "";
      }
      if (req.has_param("to")) {
        res.set_redirect(req.get_param_value("to"));
        return;
      }
      res.set_content("secure " + req.path, "text/plain");
    });
    running_.emplace(server_);
  }
  // `host` decides which name the client connects with and checks the certificate against; the
  // path is always /hello.
  std::string url(const std::string& host) const {
    return "https://" + host + ":" + std::to_string(running_->port()) + "/hello";
  }
  std::string sni() const {
    std::lock_guard lock(mu_);
    return sni_;
  }

 private:
  httplib::SSLServer server_;
  mutable std::mutex mu_;
  std::string sni_;
  std::optional<ServerThread> running_;  // last: stops before the rest goes
};

class Tls : public ::testing::Test {
 protected:
  // The test CA becomes the trust store of this process; each test runs in a process of its
  // own, before the client's TLS settings are first made.
  static void SetUpTestSuite() {
    dir_ = new util::TempDir();
    // The CA's own key is passed as both key and issuerKey, making it self-signed, valid from a
    // day ago for 30 days.
    makeCert(ca_, caKey_, "Test CA", nullptr, nullptr, caKey_, -1, 30, true);
    // The CA is written as PEM into a temporary directory, and both environment variables point
    // the client's trust store there.
    std::string path = dir_->path() + "/ca.pem";
    FILE* f = std::fopen(path.c_str(), "w");
    PEM_write_X509(f, ca_.x);
    std::fclose(f);
    ::setenv("SSL_CERT_FILE", path.c_str(), 1);
    ::setenv("SSL_CERT_DIR", dir_->path().c_str(), 1);
  }
  static void TearDownTestSuite() { delete dir_; }

  // Inline statics: the CA key is generated before any test runs, and the CA certificate is filled
  // in by SetUpTestSuite.
  static inline util::TempDir* dir_ = nullptr;
  static inline Key caKey_;
  static inline Cert ca_;
  // A new leaf key for each test.
  Key key_;
};

TEST_F(Tls, TrustedCertificateAnswers) {
  Cert leaf;
  makeCert(leaf, key_, "localhost", "DNS:localhost,IP:127.0.0.1", &ca_, caKey_, -1, 30, false);
  TlsServer server(leaf, key_);
  Response byName = get(server.url("localhost"), 5s, nullptr);
  EXPECT_EQ(byName.outcome, Outcome::Reply) << byName.reason;
  EXPECT_EQ(byName.body, "secure /hello");
  EXPECT_EQ(server.sni(), "localhost");
  Response byAddress = get(server.url("127.0.0.1"), 5s, nullptr);
  EXPECT_EQ(byAddress.outcome, Outcome::Reply) << byAddress.reason;
}

TEST_F(Tls, RedirectToPlainHttpRefused) {
  Cert leaf;
  makeCert(leaf, key_, "localhost", "DNS:localhost,IP:127.0.0.1", &ca_, caKey_, -1, 30, false);
  TlsServer server(leaf, key_);
  KeepAliveServer plain;
  const std::string secure = server.url("localhost");
  struct Case {
    const char* name;
    std::string to;
    const char* reason;  // empty: followed
  };
  // The upper-case case rewrites "http" into "HTTP", so the https-to-http check must ignore case.
  // The "to https" case strips /hello from the secure URL and appends /next.
  const Case cases[] = {
      {"absolute http", plain.url("/landing?key=secret"), "refused redirect from https to http"},
      {"upper-case scheme", "HTTP" + plain.url("/landing").substr(4),
       "refused redirect from https to http"},
      {"to https", secure.substr(0, secure.rfind('/')) + "/next", ""},
      {"relative", "/next", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The target travels escaped in the query and is used as the Location of the redirect.
    Response r = get(secure + "?to=" + queryEscape(c.to), 5s, nullptr);
    if (*c.reason == 0) {
      EXPECT_EQ(r.outcome, Outcome::Reply) << r.reason;
      EXPECT_EQ(r.body, "secure /next");
    } else {
      EXPECT_EQ(r.outcome, Outcome::Failed);
      EXPECT_EQ(r.reason, c.reason);
    }
  }
  // Nothing of the request ever reached the plain server.
  EXPECT_TRUE(plain.ports().empty());
}

TEST_F(Tls, CertificatesThatMustBeRefused) {
  Key otherCaKey;
  Cert otherCa;
  // A second CA that is not in the trust store.
  makeCert(otherCa, otherCaKey, "Other CA", nullptr, nullptr, otherCaKey, -1, 30, true);
  Cert untrusted, wrongHost, expired;
  makeCert(untrusted, key_, "localhost", "DNS:localhost,IP:127.0.0.1", &otherCa, otherCaKey, -1, 30,
           false);
  makeCert(wrongHost, key_, "other.example", "DNS:other.example", &ca_, caKey_, -1, 30, false);
  makeCert(expired, key_, "localhost", "DNS:localhost,IP:127.0.0.1", &ca_, caKey_, -10, -1, false);
  struct Case {
    const char* name;
    const Cert& cert;
    const char* host;
    const char* reason;
  };
  const Case cases[] = {
      {"untrusted", untrusted, "localhost",
       "tls: failed to verify certificate: x509: unable to get local issuer certificate"},
      {"wrong host name", wrongHost, "localhost",
       "tls: failed to verify certificate: x509: hostname mismatch"},
      {"wrong address", wrongHost, "127.0.0.1",
       "tls: failed to verify certificate: x509: IP address mismatch"},
      {"expired", expired, "localhost",
       "tls: failed to verify certificate: x509: certificate has expired"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case, stopped when the iteration ends.
    TlsServer server(c.cert, key_);
    Response r = get(server.url(c.host), 5s, nullptr);
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_TRUE(r.body.empty());
  }
}

}  // namespace
}  // namespace cvn::api::http
