#pragma once
// The configuration file ~/.cvn-console/config.yml and its record.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "output/streams.h"
#include "util/env.h"

namespace cvn::config {

struct EnvironmentConfig {
  std::string URL;     // "url"
  std::string APIKey;  // "api-key"
};

struct Config {
  long long Version = 0;                                 // "version"
  std::string SSHKey;                                    // "ssh-key"
  std::optional<bool> AutoUpdate;                        // "auto-update"
  std::optional<bool> HideBanner;                        // "hide-banner"
  std::string ConfigDir;                                 // not stored
  std::map<std::string, EnvironmentConfig> Environments;  // "environments"

  // Names of all configured environments.
  std::vector<std::string> GetStages() const;
};

}  // namespace cvn::config
