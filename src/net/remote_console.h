#pragma once
// Creating an API key on a control-panel instance by running its console program over SSH.
#include <string>
#include <vector>

#include "config/settings.h"
#include "output/sink.h"
#include "util/interrupt.h"
#include "util/result.h"

namespace cvn::net {

// The remote command line: every argument quoted for the remote shell.
std::string remoteConsoleLine(const std::string& command, const std::vector<std::string>& args);

struct NewKey {
  std::string ResellerID;
  std::string APIKey;
  long long ClientID = 0;
};

// Creates a reseller key on `host` for `contactID` and grants it the admin permissions.
// `createdReseller` (when given) receives the reseller's id as soon as it exists on the host,
// so that a later failure can name it.
Result<NewKey> AddEnvironment(const config::Settings& settings, const std::string& name,
                              const std::string& host, const std::string& contactID,
                              output::Sink& out, const util::InterruptFlag* interrupt = nullptr,
                              std::string* createdReseller = nullptr);

// The reseller id and key in the output of the create command.
Result<NewKey> parseCreatedKey(const std::string& output);

}  // namespace cvn::net
