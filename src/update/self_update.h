#pragma once
// Replacing the running executable with the build published at a download address. The image
// is installed only when it matches the SHA-256 digest the endpoint publishes beside it (the
// download address followed by ".sha256", the hex digest as its first word). Progress and
// failures are written to the console log; the running program keeps its old code.
#include <functional>
#include <optional>
#include <string>

#include "output/sink.h"
#include "util/interrupt.h"
#include "util/result.h"

namespace cvn::update {

// Finds the file to replace; the running executable unless a test names another.
using ExecutableLocator = std::function<Result<std::string>()>;

struct Updater {
  output::Sink* log = nullptr;
  // The configuration's auto-update; absent counts as on.
  std::optional<bool> autoUpdate;
  ExecutableLocator executable;  // empty: Executable()
  const util::InterruptFlag* interrupt = nullptr;
};

// Downloads the build at `address` (the agent header carries `agentVersion`) and installs it
// over the executable. Unless `forced`, does nothing when automatic updating is off.
Status doUpdate(const std::string& address, const std::string& agentVersion, bool forced,
                const Updater& updater);

// The digest in a published checksum file: its first word, when that is 64 hex digits (given
// back in lower case).
std::optional<std::string> publishedDigest(const std::string& checksumFile);

}  // namespace cvn::update
