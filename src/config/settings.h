#pragma once
// Built-in settings: values the console needs but the configuration file does not hold.
// Each has one default here and may be overridden by the process environment variable of
// the same name (all are listed in the README).
#include <string>
#include <vector>

#include "util/env.h"

namespace cvn::config {

// A named set of nameservers the bulk DNS lookup can ask at once ("@google").
struct NameserverGroup {
  std::string name;                  // with its leading "@"
  std::vector<std::string> servers;  // host names or IP addresses
};

struct Settings {
  std::string VersionURL;        // CVN_VERSION_URL; empty turns the start-up check off
  std::string CustomerPanelURL;  // CVN_CUSTOMER_PANEL_URL
  std::string AdminPanelURL;     // CVN_ADMIN_PANEL_URL
  std::string SSHProgram;        // CVN_SSH_PROGRAM
  std::string SSHKeygenProgram;  // CVN_SSH_KEYGEN_PROGRAM
  std::string OpenProgram;       // CVN_OPEN_PROGRAM
  // CVN_DNS_PORT as written; the lookup checks it is a port before asking anyone.
  std::string DNSPort = "53";
  std::string ResolvConf;  // CVN_RESOLV_CONF: the nameservers of the "@local" group
  int JobPollMs = 5000;    // CVN_JOB_POLL_MS
  // CVN_UPDATE_PUBLIC_KEY: base64 of the Ed25519 public key whose signature a downloaded
  // build must carry; empty: the published checksum is the only check. Its default is the
  // build's (the CMake option of the same name).
  std::string UpdatePublicKey;
  // Defaults only:
  // In the order completion offers them; "@local" is not among them (it is read from
  // ResolvConf at every lookup).
  std::vector<NameserverGroup> NameserverGroups;
  std::string ProviderDomain;  // the provider's own domain, for examples
  std::vector<std::string> ProductionHosts;
  std::vector<std::string> AllowedSourceAddresses;
  std::string ExampleProductionURL;
  std::string ExampleStagingURL;
  std::string ExampleDevelopmentURL;
  std::string Maintainer;
  std::vector<std::string> ExampleHosts;  // shown by `env add`

  // Defaults with the overrides of `env` applied.
  static Settings Load(const util::Environment& env);
  static Settings Defaults();
};

}  // namespace cvn::config
