#pragma once
// The texts that describe the configuration file: the missing-file help shown at start-up
// and the pieces the `config` command prints.
#include <string>

#include "config/settings.h"
#include "output/sink.h"

namespace cvn::config {

void PrintConfigurationHelp(output::Sink& out, const Settings& settings, const std::string& colour,
                            int indent);
void PrintExampleConfig(output::Sink& out, const Settings& settings, const std::string& colour,
                        int indent);
void PrintAPIHelp(output::Sink& out, const Settings& settings, const std::string& colour);

// Full banner, where to create the file and everything it should hold.
void configMissing(output::Sink& out, const Settings& settings, const std::string& version,
                   const std::string& path);

}  // namespace cvn::config
