/*
 * Fills a Settings value with built-in defaults and then lets process environment variables
 * replace them. Defaults sets every field, and Load starts from Defaults before applying the
 * overrides one variable at a time. A set-but-empty string variable empties its field, except for
 * the DNS port and the update key, where an empty value is ignored. A number replaces its default
 * only when the whole value is a decimal integer from 1 to 999999999.
 */
#include "config/settings.h"

#include <cstdlib>

#include "update_key.h"

namespace cvn::config {

Settings Settings::Defaults() {
  Settings s;
  s.VersionURL = "https://downloads.corvane.net/cvn-console";
  s.CustomerPanelURL = "https://my.corvane.net";
  s.AdminPanelURL = "https://admin.corvane.net";
  s.SSHProgram = "/usr/bin/ssh";
  s.SSHKeygenProgram = "ssh-keygen";
  s.OpenProgram = "xdg-open";
  s.DNSPort = "53";
  s.ResolvConf = "/etc/resolv.conf";
  s.JobPollMs = 5000;
  // The update key's default comes from a generated header, not from a literal in this file.
  s.UpdatePublicKey = generated::kUpdatePublicKey;
  s.NameserverGroups = {
      {"@corvane", {"ns1.corvane.net", "ns2.corvane.net", "ns3.corvane.net"}},
      {"@corvane-resolvers", {"203.0.113.53", "203.0.113.54"}},
      {"@google", {"8.8.8.8", "8.8.4.4"}},
      {"@cloudflare", {"1.1.1.1"}},
  };
  s.ProviderDomain = "corvane.net";
  s.ProductionHosts = {"my.corvane.net", "api.corvane.net"};
  s.AllowedSourceAddresses = {"203.0.113.10", "203.0.113.11"};
  s.ExampleProductionURL = "https://api.corvane.net";
  s.ExampleStagingURL = "https://api.staging.corvane.net";
  s.ExampleDevelopmentURL = "https://dev-instance.corvane.net";
  s.Maintainer = "Corvane Platform Team <platform@corvane.net>";
  s.ExampleHosts = {"api.corvane.net", "api.staging.corvane.net"};
  return s;
}

namespace {

void overrideString(const util::Environment& env, const char* name, std::string& field) {
  // A variable that is set but empty still replaces the field, leaving it empty.
  if (auto v = env.lookup(name)) field = *v;
}

void overrideInt(const util::Environment& env, const char* name, int& field) {
  auto v = env.lookup(name);
  if (!v || v->empty()) return;
  char* end = nullptr;
  // "250" sets 250. "0", "-5", "12ms" and "1e3" leave the default in place, and so does an
  // overflow, since strtol's LONG_MAX fails the upper bound.
  long n = std::strtol(v->c_str(), &end, 10);
  if (end && *end == '\0' && n > 0 && n < 1000000000) field = static_cast<int>(n);
}

}  // namespace

Settings Settings::Load(const util::Environment& env) {
  // Defaults come first so that any variable left unset keeps its built-in value.
  Settings s = Defaults();
  overrideString(env, "CVN_VERSION_URL", s.VersionURL);
  overrideString(env, "CVN_CUSTOMER_PANEL_URL", s.CustomerPanelURL);
  overrideString(env, "CVN_ADMIN_PANEL_URL", s.AdminPanelURL);
  overrideString(env, "CVN_SSH_PROGRAM", s.SSHProgram);
  overrideString(env, "CVN_SSH_KEYGEN_PROGRAM", s.SSHKeygenProgram);
  overrideString(env, "CVN_OPEN_PROGRAM", s.OpenProgram);
  // Set but empty is as if unset, as for the numbers.
  if (auto v = env.lookup("CVN_DNS_PORT"); v && !v->empty()) s.DNSPort = *v;
  overrideString(env, "CVN_RESOLV_CONF", s.ResolvConf);
  overrideInt(env, "CVN_JOB_POLL_MS", s.JobPollMs);
  // Set but empty keeps the build's key: an empty variable never turns signatures off.
  if (auto v = env.lookup("CVN_UPDATE_PUBLIC_KEY"); v && !v->empty()) s.UpdatePublicKey = *v;
  return s;
}

}  // namespace cvn::config
