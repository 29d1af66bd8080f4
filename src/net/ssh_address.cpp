/*
 * Checks the host and user strings before they are handed to ssh or the other programs. An address
 * passes when inet_pton reads it as IPv4 or IPv6, or when it splits on dots into labels of ASCII
 * letters, digits and inner hyphens within the length limits. A user passes when it does not begin
 * with "-" and holds no white space, control byte, DEL or shell metacharacter. Each refusal quotes
 * the rejected text after passing it through output::terminalSafe.
 */
#include "net/ssh_address.h"

#include <arpa/inet.h>

#include <cctype>

#include "output/terminal_safe.h"

namespace cvn::net {

namespace {

// The unsigned char cast is needed because std::isalnum is undefined for negative values other
// than EOF, and bytes at or above 0x80 are negative as a plain char on many platforms.
bool isLabel(std::string_view label) {
  if (label.empty() || label.size() > 63) return false;
  if (label.front() == '-' || label.back() == '-') return false;
  for (char c : label) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  }
  return true;
}

// Characters a shell (or ssh's remote command line) gives a meaning of its own.
bool isShellMetacharacter(char c) {
  static constexpr std::string_view kMeta = "$`;|&<>(){}[]*?!'\"\\#~";
  return kMeta.find(c) != std::string_view::npos;
}

}  // namespace

bool isIPAddress(std::string_view text) {
  // inet_pton needs a NUL-terminated string, which a string_view does not promise, so the text is
  // copied first. The buffer is sized for in6_addr, which is large enough for either family.
  std::string s(text);
  unsigned char buf[sizeof(in6_addr)];
  return ::inet_pton(AF_INET, s.c_str(), buf) == 1 || ::inet_pton(AF_INET6, s.c_str(), buf) == 1;
}

bool isHostName(std::string_view text) {
  // Only one trailing dot is stripped. For "web1.." this leaves "web1.", whose empty last label
  // then fails. The 253 limit is counted after stripping, so 253 characters plus a final dot still
  // pass.
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  if (text.empty() || text.size() > 253) return false;
  // Walks the labels in order. For "a.b": dot=1 and "a" is checked, then the rest is "b", find
  // gives npos, substr(0, npos) is the whole "b", and once it passes the loop returns true.
  while (true) {
    size_t dot = text.find('.');
    if (!isLabel(text.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

Status checkAddress(const std::string& address) {
  if (isIPAddress(address) || isHostName(address)) return Status::Ok();
  return Error("refusing to connect to \"" + output::terminalSafe(address) +
               "\": not an IP address or host name");
}

Status checkUser(const std::string& user) {
  if (!user.empty() && user[0] == '-') {
    return Error("the user name \"" + output::terminalSafe(user) +
                 "\" begins with \"-\": ssh would take it for an option");
  }
  for (char c : user) {
    auto u = static_cast<unsigned char>(c);
    // isspace catches tab and newline, u < 0x20 catches the other control bytes, and 0x7f is DEL.
    // Bytes from 0x80 up pass this check.
    if (std::isspace(u) || u < 0x20 || u == 0x7f || isShellMetacharacter(c)) {
      return Error("the user name \"" + output::terminalSafe(user) +
                   "\" holds white space, a control character or a shell metacharacter");
    }
  }
  return Status::Ok();
}

}  // namespace cvn::net
