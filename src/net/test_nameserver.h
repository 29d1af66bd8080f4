#pragma once
// For tests and benchmarks: a real nameserver (NSD from Debian) serving a small zone on
// loopback addresses at one free port, started from a temporary directory as the current
// user (no chroot, no privilege drop), and a silent address on the same port that takes
// queries and never answers; and a stand-in whose UDP answers are always truncated, for the
// retry over TCP. Nothing here sends a packet off this machine.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "util/temp_dir.h"

namespace cvn::net::testing {

// The zone every test asks about.
inline constexpr const char* kZone = "example.test";

// The names whose answers do not fit a 512-byte message: three TXT records of 220
// characters each (about 700 bytes: fits the EDNS buffer), and 100 A records (about 1,650
// bytes: truncated over UDP even with EDNS, whole over TCP).
inline std::string bigText(int i) {
  return std::string(220, static_cast<char>('a' + i));
}
inline constexpr int kBigTexts = 3;
inline std::string manyAddress(int i) {
  return "198.51.100." + std::to_string(i + 1);
}
inline constexpr int kManyAddresses = 100;

inline std::string largeNames() {
  std::string text;
  for (int i = 0; i < kBigTexts; ++i) text += "big IN TXT \"" + bigText(i) + "\"\n";
  for (int i = 0; i < kManyAddresses; ++i) text += "many IN A " + manyAddress(i) + "\n";
  return text;
}

inline std::string zoneText() {
  return "$ORIGIN example.test.\n"
         "$TTL 3600\n"
         "@ IN SOA ns1.example.test. hostmaster.example.test. 2024010101 7200 3600 1209600 300\n"
         "@ IN NS ns1.example.test.\n"
         "@ IN NS ns2.example.test.\n"
         "@ IN MX 10 mail.example.test.\n"
         "@ IN A 192.0.2.10\n"
         "@ IN AAAA 2001:db8::10\n"
         "@ IN TXT \"v=spf1 -all\"\n"
         "www IN CNAME example.test.\n"
         "_sip._udp IN SRV 10 60 5060 sip.example.test.\n"
         "ptr IN PTR host.example.test.\n"
         "ns1 IN A 192.0.2.1\n"
         "ns2 IN A 192.0.2.2\n"
         "mail IN A 192.0.2.25\n"
         // Text that would take over a terminal: a title (OSC 0), a clear screen (CSI 2J), a
         // carriage return and a bidi override, in zone-file escapes.
         "hostile IN TXT \"\\027]0;owned\\007\\027[2J\" \"safe\\013EVIL\\226\\128\\174\"\n" +
         largeNames();
}

// A bound socket, closed when this goes.
struct BoundSocket {
  int fd = -1;
  BoundSocket() = default;
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;
  BoundSocket(BoundSocket&& other) noexcept : fd(other.fd) { other.fd = -1; }
  BoundSocket& operator=(BoundSocket&& other) noexcept {
    std::swap(fd, other.fd);
    return *this;
  }
  ~BoundSocket() {
    if (fd >= 0) ::close(fd);
  }
};

// Binds `address` (IPv4 or IPv6 text) at `port` (0: any); fd -1 when that fails.
inline BoundSocket bindSocket(const std::string& address, int port, int type) {
  BoundSocket s;
  sockaddr_storage storage{};
  socklen_t size = 0;
  if (address.find(':') != std::string::npos) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) != 1) return s;
    size = sizeof *v6;
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) != 1) return s;
    size = sizeof *v4;
  }
  s.fd = ::socket(storage.ss_family, type | SOCK_CLOEXEC, 0);
  if (s.fd < 0) return s;
  if (::bind(s.fd, reinterpret_cast<sockaddr*>(&storage), size) != 0) {
    ::close(s.fd);
    s.fd = -1;
  }
  return s;
}

inline int boundPort(int fd) {
  sockaddr_storage local{};
  socklen_t size = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
  if (local.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
}

// Whether `address` answers a SOA question for the zone at `port` within `wait`.
inline bool answersSoa(const std::string& address, int port, std::chrono::milliseconds wait) {
  BoundSocket s =
      bindSocket(address.find(':') != std::string::npos ? "::1" : "127.0.0.1", 0, SOCK_DGRAM);
  if (s.fd < 0) return false;
  sockaddr_storage to{};
  socklen_t size = 0;
  if (address.find(':') != std::string::npos) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&to);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr);
    size = sizeof *v6;
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&to);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &v4->sin_addr);
    size = sizeof *v4;
  }
  // id 0x4242, RD, one question: example.test. SOA IN
  const unsigned char query[] = {0x42, 0x42, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 7,    'e',  'x',  'a',  'm',  'p',  'l',  'e',
                                 4,    't',  'e',  's',  't',  0,    0x00, 0x06, 0x00, 0x01};
  if (::sendto(s.fd, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&to), size) < 0) {
    return false;
  }
  pollfd p{s.fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
  unsigned char reply[512];
  ssize_t n = ::recv(s.fd, reply, sizeof reply, 0);
  return n >= 12 && reply[0] == 0x42 && reply[1] == 0x42;
}

class Nameserver {
 public:
  // NSD answering on each of `addresses` (loopback IPv4/IPv6 texts), plus a silent socket
  // on `silentAddress` (empty: none), all at one free port. Check ok() / skipReason().
  explicit Nameserver(std::vector<std::string> addresses = {"127.0.0.1", "::1"},
                      std::string silentAddress = "127.0.0.2")
      : addresses_(std::move(addresses)), silentAddress_(std::move(silentAddress)) {
    std::string nsd = findNsd();
    if (nsd.empty()) {
      reason_ = "nsd is not installed (scripts/install-deps installs it)";
      return;
    }
    if (dir_.path().empty()) {
      reason_ = "no temporary directory for nsd";
      return;
    }
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
      if (!choosePort()) continue;
      writeFiles();
      if (start(nsd)) return;
    }
    if (reason_.empty()) reason_ = "nsd did not start: " + log();
  }

  ~Nameserver() { stop(); }
  Nameserver(const Nameserver&) = delete;
  Nameserver& operator=(const Nameserver&) = delete;

  bool ok() const { return pid_ > 0; }
  const std::string& skipReason() const { return reason_; }
  int port() const { return port_; }
  const std::string& silentAddress() const { return silentAddress_; }
  std::string log() const {
    std::ifstream in(dir_.path() + "/nsd.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void stop() {
    if (pid_ <= 0) return;
    // nsd stops its server and transfer processes itself; its own process group is the
    // fall-back should it hang.
    ::kill(pid_, SIGTERM);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
  }

 private:
  static std::string findNsd() {
    for (const char* path : {"/usr/sbin/nsd", "/usr/local/sbin/nsd"}) {
      if (::access(path, X_OK) == 0) return path;
    }
    return "";
  }

  // A port free for UDP and TCP on every address; the silent socket keeps its hold on it.
  bool choosePort() {
    silent_ = BoundSocket();
    port_ = 0;
    if (!silentAddress_.empty()) {
      silent_ = bindSocket(silentAddress_, 0, SOCK_DGRAM);
      if (silent_.fd < 0) {
        reason_ = "cannot bind the silent address " + silentAddress_;
        return false;
      }
      port_ = boundPort(silent_.fd);
    } else {
      BoundSocket probe = bindSocket(addresses_.front(), 0, SOCK_DGRAM);
      if (probe.fd < 0) return false;
      port_ = boundPort(probe.fd);
    }
    for (const std::string& address : addresses_) {
      for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
        if (bindSocket(address, port_, type).fd < 0) return false;
      }
    }
    return port_ > 0;
  }

  void writeFiles() {
    const std::string& d = dir_.path();
    std::ofstream(d + "/example.test.zone") << zoneText();
    std::ofstream conf(d + "/nsd.conf");
    conf << "server:\n";
    for (const std::string& address : addresses_) conf << "  ip-address: " << address << "\n";
    conf << "  port: " << port_ << "\n"
         << "  username: \"\"\n"
         << "  chroot: \"\"\n"
         << "  zonesdir: \"" << d << "\"\n"
         << "  database: \"\"\n"
         << "  zonelistfile: \"" << d << "/zone.list\"\n"
         << "  xfrdfile: \"" << d << "/xfrd.state\"\n"
         << "  xfrdir: \"" << d << "\"\n"
         << "  pidfile: \"" << d << "/nsd.pid\"\n"
         << "  logfile: \"" << d << "/nsd.log\"\n"
         << "  server-count: 1\n"
         << "  hide-version: yes\n"
         << "  reuseport: no\n"
         << "remote-control:\n"
         << "  control-enable: no\n"
         << "zone:\n"
         << "  name: example.test\n"
         << "  zonefile: example.test.zone\n";
  }

  bool start(const std::string& nsd) {
    const std::string conf = dir_.path() + "/nsd.conf";
    pid_t child = ::fork();
    if (child < 0) {
      reason_ = "cannot fork for nsd";
      return false;
    }
    if (child == 0) {
      ::setpgid(0, 0);
      int devnull = ::open("/dev/null", O_RDWR);
      ::dup2(devnull, STDIN_FILENO);
      ::dup2(devnull, STDOUT_FILENO);
      ::dup2(devnull, STDERR_FILENO);
      ::execl(nsd.c_str(), nsd.c_str(), "-d", "-c", conf.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::setpgid(child, child);
    pid_ = child;
    // Started on a loaded machine it may take a few seconds to load the zone.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        reason_ = "nsd exited at start: " + log();
        return false;
      }
      bool all = true;
      for (const std::string& address : addresses_) {
        all = all && answersSoa(address, port_, std::chrono::milliseconds(200));
      }
      if (all) return true;
    }
    stop();
    reason_ = "nsd did not answer within 20 s: " + log();
    return false;
  }

  std::vector<std::string> addresses_;
  std::string silentAddress_;
  util::TempDir dir_{"cvn-nsd"};
  BoundSocket silent_;
  int port_ = 0;
  pid_t pid_ = -1;
  std::string reason_;
};

// A stand-in nameserver on 127.0.0.1 whose UDP answers always have the truncation flag set
// and no records, so that the question must be asked again over TCP on the same port. There
// it answers with `texts` TXT records of 220 characters (bigText) for whatever name was
// asked, refuses the connection, or takes it and never answers. The questions it got are
// kept for the test to look at.
class TruncatingServer {
 public:
  enum class Tcp { Answers, Refused, Silent };

  explicit TruncatingServer(Tcp tcp = Tcp::Answers, int texts = kBigTexts)
      : tcp_(tcp), texts_(texts) {
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
      udp_ = bindSocket("127.0.0.1", 0, SOCK_DGRAM);
      if (udp_.fd < 0) continue;
      int port = boundPort(udp_.fd);
      // Bound but not listening, a TCP port refuses connections (and stays ours).
      tcpListen_ = bindSocket("127.0.0.1", port, SOCK_STREAM);
      if (tcpListen_.fd < 0) continue;
      if (tcp_ != Tcp::Refused && ::listen(tcpListen_.fd, 8) != 0) continue;
      port_ = port;
    }
    if (port_ == 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
      port_ = 0;
      return;
    }
    thread_ = std::thread([this] { serve(); });
  }

  ~TruncatingServer() {
    if (thread_.joinable()) {
      [[maybe_unused]] ssize_t n = ::write(stopPipe_[1], "x", 1);
      thread_.join();
    }
    for (int fd : stopPipe_) {
      if (fd >= 0) ::close(fd);
    }
  }
  TruncatingServer(const TruncatingServer&) = delete;
  TruncatingServer& operator=(const TruncatingServer&) = delete;

  bool ok() const { return port_ > 0; }
  int port() const { return port_; }
  int udpQuestions() const { return udpQuestions_; }
  int tcpQuestions() const { return tcpQuestions_; }
  // Waits until a truncated answer has been sent; false when none was within `wait`.
  bool waitForUdpAnswer(std::chrono::milliseconds wait) const {
    std::unique_lock lock(mu_);
    return udpAnswered_.wait_for(lock, wait, [this] { return udpAnswers_ > 0; });
  }
  // The last question that came over UDP, as sent.
  std::vector<uint8_t> lastUdpQuestion() const {
    std::lock_guard lock(mu_);
    return lastUdp_;
  }

 private:
  // The end of the question section (one question) of a message; 0 when malformed.
  static size_t questionEnd(const std::vector<uint8_t>& query) {
    size_t at = 12;
    while (at < query.size() && query[at] != 0) at += 1 + query[at];
    at += 1 + 4;  // the root label, type and class
    return at <= query.size() ? at : 0;
  }

  // The answer to `query`: its id and question, the response flag, and `records` TXT records
  // (none and the truncation flag when `truncated`).
  std::vector<uint8_t> answer(const std::vector<uint8_t>& query, bool truncated) const {
    size_t end = questionEnd(query);
    if (end == 0) return {};
    std::vector<uint8_t> reply(query.begin(), query.begin() + static_cast<long>(end));
    reply[2] = static_cast<uint8_t>(0x84 | (query[2] & 0x01) | (truncated ? 0x02 : 0));
    reply[3] = 0;
    const int records = truncated ? 0 : texts_;
    reply[4] = 0, reply[5] = 1;
    reply[6] = 0, reply[7] = static_cast<uint8_t>(records);
    for (int i = 8; i < 12; ++i) reply[i] = 0;
    for (int i = 0; i < records; ++i) {
      const std::string text = bigText(i);
      const uint8_t record[] = {0xc0,
                                0x0c,  // the question's name
                                0x00,
                                0x10,
                                0x00,
                                0x01,  // TXT, IN
                                0x00,
                                0x00,
                                0x0e,
                                0x10,  // 3600
                                0x00,
                                static_cast<uint8_t>(text.size() + 1),
                                static_cast<uint8_t>(text.size())};
      reply.insert(reply.end(), std::begin(record), std::end(record));
      reply.insert(reply.end(), text.begin(), text.end());
    }
    return reply;
  }

  void serve() {
    while (true) {
      pollfd p[3] = {{stopPipe_[0], POLLIN, 0}, {udp_.fd, POLLIN, 0}, {-1, POLLIN, 0}};
      if (tcp_ == Tcp::Answers) p[2].fd = tcpListen_.fd;
      if (::poll(p, 3, -1) < 0) continue;
      if (p[0].revents) return;
      if (p[1].revents & POLLIN) answerUdp();
      if (p[2].revents & POLLIN) answerTcp();
    }
  }

  void answerUdp() {
    std::vector<uint8_t> query(65535);
    sockaddr_storage from{};
    socklen_t size = sizeof from;
    ssize_t n = ::recvfrom(udp_.fd, query.data(), query.size(), 0,
                           reinterpret_cast<sockaddr*>(&from), &size);
    if (n < 12) return;
    query.resize(static_cast<size_t>(n));
    ++udpQuestions_;
    {
      std::lock_guard lock(mu_);
      lastUdp_ = query;
    }
    std::vector<uint8_t> reply = answer(query, true);
    ::sendto(udp_.fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
    {
      std::lock_guard lock(mu_);
      ++udpAnswers_;
    }
    udpAnswered_.notify_all();
  }

  // One question per connection, read within a few seconds.
  void answerTcp() {
    BoundSocket client;
    client.fd = ::accept4(tcpListen_.fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client.fd < 0) return;
    timeval wait{5, 0};
    ::setsockopt(client.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    auto readAll = [&](uint8_t* into, size_t size) {
      for (size_t got = 0; got < size;) {
        ssize_t n = ::recv(client.fd, into + got, size - got, 0);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
      }
      return true;
    };
    uint8_t length[2];
    if (!readAll(length, 2)) return;
    std::vector<uint8_t> query(static_cast<size_t>((length[0] << 8) | length[1]));
    if (!readAll(query.data(), query.size()) || query.size() < 12) return;
    ++tcpQuestions_;
    std::vector<uint8_t> reply = answer(query, false);
    std::vector<uint8_t> framed = {static_cast<uint8_t>(reply.size() >> 8),
                                   static_cast<uint8_t>(reply.size() & 0xff)};
    framed.insert(framed.end(), reply.begin(), reply.end());
    ::send(client.fd, framed.data(), framed.size(), MSG_NOSIGNAL);
  }

  Tcp tcp_;
  int texts_;
  BoundSocket udp_;
  BoundSocket tcpListen_;
  int port_ = 0;
  int stopPipe_[2] = {-1, -1};
  std::atomic<int> udpQuestions_{0};
  std::atomic<int> tcpQuestions_{0};
  mutable std::mutex mu_;
  mutable std::condition_variable udpAnswered_;
  std::vector<uint8_t> lastUdp_;
  int udpAnswers_ = 0;
  std::thread thread_;
};

}  // namespace cvn::net::testing
