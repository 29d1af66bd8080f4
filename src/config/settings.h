#pragma once
// Built-in settings: values the console needs but the configuration file does not hold.
// Each has one default here and may be overridden by the process environment variable of
// the same name (all are listed in the README).
#include <string>
#include <vector>

#include "util/env.h"

namespace cvn::config {

struct NameserverGroup {
  std::string name;
  std::vector<std::string> servers;  // "host" or "host@address"
};

struct Settings {
  std::string VersionURL;        // CVN_VERSION_URL; empty turns the start-up check off
  std::string CustomerPanelURL;  // CVN_CUSTOMER_PANEL_URL
  std::string AdminPanelURL;     // CVN_ADMIN_PANEL_URL
  std::string SSHProgram;        // CVN_SSH_PROGRAM
  std::string SSHKeygenProgram;  // CVN_SSH_KEYGEN_PROGRAM
  std::string OpenProgram;       // CVN_OPEN_PROGRAM
  int DNSPort = 53;              // CVN_DNS_PORT
  int JobPollMs = 5000;          // CVN_JOB_POLL_MS
  // Defaults only:
  std::vector<NameserverGroup> NameserverGroups;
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
