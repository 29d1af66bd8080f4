// cvn-sandbox: options, start-up and clean shutdown.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>

#include "sandbox.h"

#ifndef CVN_SANDBOX_DATA
// Fixture directory used when --data is not given; main stores it in the options before parsing,
// so a --data value overrides it.
#define CVN_SANDBOX_DATA "sandbox/data"
#endif

namespace cvn::sandbox {

// Help text that main prints: on standard output for --help or -h, and on standard error after the
// message for any other parse error.
std::string usage() {
  return "usage: cvn-sandbox [options]\n"
         "  --port N                 port to listen on (0, the default, picks a free one)\n"
         "  --bind ADDR              loopback address to bind (default 127.0.0.1)\n"
         "  --api-key KEY            API key the requests must carry (default sandbox-key)\n"
         "  --published-version V    version the version endpoint reports (default 2.9)\n"
         "  --download-file FILE     body served for the published version's download\n"
         "  --wrong-checksum         publish a SHA-256 that does not match the download\n"
         "  --wrong-signature        publish a signature of other bytes than the download\n"
         "  --update-key-file FILE   write the public key the download is signed with (base64,\n"
         "                           for CVN_UPDATE_PUBLIC_KEY); a new key at every start\n"
         "  --data DIR               fixture directory (default: the source tree's data)\n"
         "  --servers N              list N generated servers instead of the fixtures\n"
         "  --latency-ms N           delay every reply by N milliseconds\n"
         "  --rate-limit N           answer the first N API requests as rate-limited\n"
         "  --fail-path PATH=STATUS  answer PATH with that HTTP status (repeatable)\n"
         "  --malformed-path PATH    answer PATH with a malformed body (repeatable)\n"
         "  --hang-path PATH         never answer PATH until shutdown (repeatable)\n"
         "  --stall-body-path PATH   send PATH's status and headers, then a byte of its body\n"
         "                           every 0.5 s, never the last one (repeatable)\n"
         "  --truncated-path PATH    declare PATH's full length, send half its body, close\n"
         "                           (repeatable)\n"
         "  --huge-path PATH         answer PATH with a declared length over 64 MiB and send\n"
         "                           it (repeatable)\n"
         "  --huge-chunked-path PATH answer PATH with a chunked body of more than 64 MiB\n"
         "                           (repeatable)\n"
         "  --spare-path PATH        no fault (rate limit included) touches PATH (repeatable)\n"
         "  --fail-page N[=STATUS]   fail page N of the server list: dropped connection,\n"
         "                           or the given HTTP status (repeatable)\n"
         "  --log-requests           print each request on standard error\n"
         "A PATH of \"*\" names every API path.\n"
         "The first line on standard output is the base URL, e.g. http://127.0.0.1:34567\n";
}

bool isLoopback(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    // s_addr is in network order, so it is converted before the first octet is taken from the top
    // byte.
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

namespace {

// Stores the value in out only when the whole string is consumed, strtol reports no overflow and
// min <= value <= max; on failure out is left unchanged. For example, "80x", "" and "70000" all
// fail as a port.
bool parseNumber(const std::string& text, long min, long max, long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtol reports overflow only through errno, so errno is cleared first to keep an earlier error
  // from rejecting a good number.
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  out = v;
  return true;
}

// The options that name one API path each (or "*" for every one), and the set each adds to.
const std::map<std::string, std::set<std::string> Options::*>& pathOptions() {
  // Maps each repeatable path option to a pointer to the Options set it fills. parseOptions then
  // handles all of them in one branch, and knownValueOption recognises them.
  static const std::map<std::string, std::set<std::string> Options::*> options = {
      {"--malformed-path", &Options::malformedPaths},
      {"--hang-path", &Options::hangPaths},
      {"--stall-body-path", &Options::stallBodyPaths},
      {"--truncated-path", &Options::truncatedPaths},
      {"--huge-path", &Options::hugePaths},
      {"--huge-chunked-path", &Options::hugeChunkedPaths},
      {"--spare-path", &Options::sparePaths},
  };
  return options;
}

// True for every option that takes a value. parseOptions uses this to reject unknown names before
// consuming the next argument as a value.
bool knownValueOption(const std::string& arg) {
  static const std::set<std::string> names = {
      "--port",          "--bind",      "--api-key",   "--published-version",
      "--download-file", "--data",      "--servers",   "--latency-ms",
      "--rate-limit",    "--fail-path", "--fail-page", "--update-key-file"};
  return names.count(arg) > 0 || pathOptions().count(arg) > 0;
}

// The packaged server library listens with a backlog of 5, which drops connections when a
// client opens several at once (the cache priming fetches eight pages in parallel). Listening
// again on the same socket only changes the backlog.
void widenBacklog(int port) {
  // Scans descriptors 3 to 1023 for a socket in the listening state bound to port, and calls
  // listen on it again with a backlog of 256. Descriptors that are not listening sockets fail
  // getsockopt or report 0, and are skipped.
  for (int fd = 3; fd < 1024; ++fd) {
    int listening = 0;
    socklen_t len = sizeof listening;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || !listening) continue;
    sockaddr_storage addr{};
    socklen_t addrLen = sizeof addr;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &addrLen) != 0) continue;
    // Any address family other than IPv4 is read as IPv6.
    int bound = addr.ss_family == AF_INET
                    ? ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port)
                    : ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    if (bound == port) ::listen(fd, 256);
  }
}

}  // namespace

// Fills o from argv. Returns false with an empty error for --help or -h, and false with a message
// for an unknown option, a missing or invalid value, or a non-loopback bind. A later repeat of a
// single-value option overwrites the earlier one.
bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool inlineValue = false;
    // "--name=value" is split at the first '='. So "--fail-path=/x=500" yields the option
    // "--fail-path" and the value "/x=500", which the fail-path branch then splits at its last
    // '='.
    if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      inlineValue = true;
    }
    // Takes the value from the inline part if there is one, otherwise consumes the following
    // argument. A value option given last, with nothing after it, sets the missing-value error.
    auto next = [&](std::string& out) {
      if (inlineValue) {
        out = value;
        return true;
      }
      if (i + 1 >= argc) {
        error = "missing value for " + arg;
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    long n = 0;
    if (arg == "--help" || arg == "-h") {
      error = "";
      return false;
    } else if (arg == "--log-requests") {
      o.logRequests = true;
    } else if (arg == "--wrong-checksum") {
      o.wrongChecksum = true;
    } else if (arg == "--wrong-signature") {
      o.wrongSignature = true;
    } else if (!knownValueOption(arg)) {
      error = "unknown option " + arg;
      return false;
    } else if (!next(v)) {
      return false;
    } else if (arg == "--port") {
      // The comma expression sets error and returns false in a single statement.
      if (!parseNumber(v, 0, 65535, n)) return error = "invalid port: " + v, false;
      o.port = static_cast<int>(n);
    } else if (arg == "--bind") {
      o.bind = v;
    } else if (arg == "--api-key") {
      o.apiKey = v;
    } else if (arg == "--published-version") {
      o.publishedVersion = v;
    } else if (arg == "--update-key-file") {
      o.updateKeyFile = v;
    } else if (arg == "--download-file") {
      o.downloadFile = v;
    } else if (arg == "--data") {
      o.dataDir = v;
    } else if (arg == "--servers") {
      if (!parseNumber(v, 0, 10000000, n)) return error = "invalid server count: " + v, false;
      o.servers = n;
    } else if (arg == "--latency-ms") {
      if (!parseNumber(v, 0, 600000, n)) return error = "invalid latency: " + v, false;
      o.latencyMs = static_cast<int>(n);
    } else if (arg == "--rate-limit") {
      if (!parseNumber(v, 0, 1000000000, n)) return error = "invalid rate limit: " + v, false;
      o.rateLimit = n;
    } else if (arg == "--fail-path") {
      // Splitting at the last '=' lets the path itself contain '='. An empty path (eq 0) or a
      // status outside 100-599 is rejected, and a repeated path keeps the last status given.
      auto eq = v.rfind('=');
      if (eq == std::string::npos || eq == 0 || !parseNumber(v.substr(eq + 1), 100, 599, n)) {
        return error = "--fail-path wants PATH=STATUS (status 100-599): " + v, false;
      }
      o.failPaths[v.substr(0, eq)] = static_cast<int>(n);
    } else if (auto paths = pathOptions().find(arg); paths != pathOptions().end()) {
      (o.*(paths->second)).insert(v);
    } else if (arg == "--fail-page") {
      // Without "=STATUS" the page is stored with status 0. With it, both the page (1 to
      // 100000000) and the status (100-599) must parse.
      auto eq = v.find('=');
      long page = 0;
      long status = 0;
      if (!parseNumber(v.substr(0, eq), 1, 100000000, page) ||
          (eq != std::string::npos && !parseNumber(v.substr(eq + 1), 100, 599, status))) {
        return error = "--fail-page wants N or N=STATUS: " + v, false;
      }
      o.failPages[page] = static_cast<int>(status);
    }
  }
  // Checked after the loop, so the position of --bind among the options does not matter, and the
  // default address is validated as well.
  if (!isLoopback(o.bind)) {
    error = "refusing to bind " + o.bind + ": only loopback addresses are allowed";
    return false;
  }
  return true;
}

}  // namespace cvn::sandbox

// Exit status is 0 after help or a normal end, 2 for bad options, and 1 when loading fails, the
// address cannot be bound or listening fails.
int main(int argc, char** argv) {
  using namespace cvn::sandbox;
  Options options;
  options.dataDir = CVN_SANDBOX_DATA;
  std::string error;
  if (!parseOptions(argc, argv, options, error)) {
    if (error.empty()) {
      std::fputs(usage().c_str(), stdout);
      return 0;
    }
    std::fprintf(stderr, "cvn-sandbox: %s\n%s", error.c_str(), usage().c_str());
    return 2;
  }
  // Rewritten to the literal IPv4 loopback, so the server binds that address and the printed URL
  // names it.
  if (options.bind == "localhost") options.bind = "127.0.0.1";

  Sandbox sandbox(options);
  if (!sandbox.load(error)) {
    std::fprintf(stderr, "cvn-sandbox: %s\n", error.c_str());
    return 1;
  }

  // Signals are taken by one thread with sigwait, so every other thread (including the
  // server's pool, created later) inherits the blocked mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // This must run before the signal thread and the server's pool are created, because new threads
  // copy the calling thread's mask. Otherwise SIGINT or SIGTERM could be delivered to a worker and
  // take its default action instead of reaching sigwait.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // With SIGPIPE ignored, writing to a connection the client has already closed fails with an
  // error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);

  httplib::Server server;
  // Held (--hang-path) requests each keep a worker, so the pool is generous.
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  // An idle keep-alive connection is held for at most 2 seconds, which bounds how long a worker
  // stays on it after its last request.
  server.set_keep_alive_timeout(2);
  // Small replies must not wait for the peer's delayed acknowledgement.
  server.set_tcp_nodelay(true);
  // Every request, whatever its path or method, goes to Sandbox::handle. Returning Handled means
  // no route registered on the server is ever consulted.
  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    sandbox.handle(req, res);
    return httplib::Server::HandlerResponse::Handled;
  });

  int port = options.port;
  if (port == 0) {
    // With port 0 the system picks a free port, and bind_to_any_port returns it; a non-positive
    // result means the bind failed.
    port = server.bind_to_any_port(options.bind);
    if (port <= 0) {
      std::fprintf(stderr, "cvn-sandbox: cannot bind %s\n", options.bind.c_str());
      return 1;
    }
  } else if (!server.bind_to_port(options.bind, port)) {
    std::fprintf(stderr, "cvn-sandbox: cannot bind %s:%d\n", options.bind.c_str(), port);
    return 1;
  }
  // Done once the bound socket exists and before listen_after_bind starts accepting, so waiting
  // clients already get the wider queue.
  widenBacklog(port);
  std::string host =
      options.bind.find(':') != std::string::npos ? "[" + options.bind + "]" : options.bind;
  std::printf("http://%s:%d\n", host.c_str(), port);
  // Flushed at once, so a parent reading the base URL through a pipe does not wait for the buffer
  // to fill.
  std::fflush(stdout);
  std::fprintf(stderr, "cvn-sandbox: %zu servers listed; API key %s; published version %s\n",
               sandbox.listSize(), options.apiKey.c_str(), options.publishedVersion.c_str());
  std::fprintf(stderr, "cvn-sandbox: the download is signed with update key %s\n",
               sandbox.updatePublicKey().c_str());

  // stop() waits for every worker, and a worker whose client keeps an idle connection open
  // sits out the whole keep-alive time; a client that holds its connections (libcurl does)
  // would make each stop take that long. Held requests are answered within the grace time;
  // after it nothing but idle connections is left, so the process leaves without them.
  std::mutex stopMu;
  std::condition_variable stopCv;
  bool listening = true;
  // Waits for SIGINT or SIGTERM, releases every held request through sandbox.shutdown and stops
  // the server. It then gives listen_after_bind 300 ms to return; if it has not, both streams are
  // flushed and _exit ends the process without running destructors or joining threads.
  std::thread signalThread([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    sandbox.shutdown();
    server.stop();
    std::unique_lock lock(stopMu);
    if (!stopCv.wait_for(lock, std::chrono::milliseconds(300), [&] { return !listening; })) {
      std::fflush(stdout);
      std::fflush(stderr);
      _exit(0);
    }
  });

  // Blocks until stop() is called or listening fails. The flag is then cleared under stopMu, so
  // the signal thread's wait predicate sees it.
  bool ok = server.listen_after_bind();
  {
    std::lock_guard lock(stopMu);
    listening = false;
  }
  stopCv.notify_all();
  // When listening ended by itself, wake the signal thread so it can be joined.
  sandbox.shutdown();
  // SIGTERM is blocked in every thread, so it stays pending until the signal thread's sigwait
  // takes it. If that thread already took a signal, it is waiting on stopCv, and that wait returns
  // at once because listening is now false.
  pthread_kill(signalThread.native_handle(), SIGTERM);
  signalThread.join();
  return ok ? 0 : 1;
}
