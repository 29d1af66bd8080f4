#pragma once
// Reading the three layouts of the configuration file and writing the saved form. Unknown
// keys are ignored; a value of the wrong kind is an error that names its line, and the
// reading goes on so that every such value is reported at once.
#include <map>
#include <string>

#include "config/config.h"
#include "util/result.h"

namespace cvn::config {

// The current layout (also the first look at a file of any layout).
Result<Config> decodeConfig(const std::string& text);
// The older layout: environment names mapped to url, apikey and client.
Result<std::map<std::string, EnvironmentConfigOld>> decodeOldEnvironments(const std::string& text);
// The oldest layout: url and api-key at the top level.
Result<EnvironmentConfig> decodeSingleEnvironment(const std::string& text);

}  // namespace cvn::config
