#pragma once
// For tests and benchmarks: a real nameserver (NSD from Debian) serving a small zone on
// loopback addresses at one free port, started from a temporary directory as the current
// user (no chroot, no privilege drop), and a silent address on the same port that takes
// queries and never answers. Nothing here sends a packet off this machine.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "util/temp_dir.h"

namespace cvn::net::testing {

// The zone every test asks about.
inline constexpr const char* kZone = "example.test";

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
         "hostile IN TXT \"\\027]0;owned\\007\\027[2J\" \"safe\\013EVIL\\226\\128\\174\"\n";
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

}  // namespace cvn::net::testing
