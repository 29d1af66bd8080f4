#pragma once
// Replacing the running executable with the build published at a download address. The image
// is streamed into a file beside the executable and installed only when it is a plausible
// build (image.h) and, with an update key, carries the maker's signature (the download
// address followed by ".sig", 64 raw bytes of Ed25519); without a key, when it matches the
// SHA-256 digest published beside it (".sha256", the hex digest as its first word). Progress
// and failures are written to the console log; the running program keeps its old code.
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "output/sink.h"
#include "update/image.h"
#include "update/version_check.h"
#include "util/interrupt.h"
#include "util/result.h"

namespace cvn::update {

// Finds the file to replace; the running executable unless a test names another.
using ExecutableLocator = std::function<Result<std::string>()>;

// Lets a process that is ending give up an update running on another thread. Once
// abandon() has returned, the update's requests are stopping (when they watch flag()), no new
// image is begun beside the executable, one being downloaded is removed and one that was being
// put in place is in place; the process may then end without leaving a file behind.
class Abandon {
 public:
  void abandon() {
    flag_.raise();
    std::lock_guard wait(writing_);  // a piece being written or a rename is finished first
    if (!pending_.empty()) ::unlink(pending_.c_str());
    pending_.clear();
  }
  bool abandoned() const { return flag_.raised(); }
  // What the update's requests are to watch.
  const util::InterruptFlag* flag() const { return &flag_; }

  // Runs `write` (which puts an image in place or removes it) unless abandoned; gives
  // whether it ran.
  template <typename Write>
  bool unlessAbandoned(Write&& write) {
    std::lock_guard hold(writing_);
    if (abandoned()) return false;
    write();
    return true;
  }
  // Names the file an update is writing beside the executable (empty: none), which
  // abandon() removes. Called from within unlessAbandoned.
  void pending(std::string path) { pending_ = std::move(path); }

 private:
  util::InterruptFlag flag_;
  std::mutex writing_;
  std::string pending_;  // guarded by writing_
};

struct Updater {
  output::Sink* log = nullptr;
  // The configuration's auto-update; absent counts as on.
  std::optional<bool> autoUpdate;
  ExecutableLocator executable;  // empty: Executable()
  const util::InterruptFlag* interrupt = nullptr;
  // Set for an update the process may give up when it ends (the start-up check).
  Abandon* abandon = nullptr;
  std::chrono::milliseconds timeout = kDownloadTimeout;  // of the download and of its checksum
  // The setting CVN_UPDATE_PUBLIC_KEY: base64 of the maker's Ed25519 public key. Empty: the
  // published checksum is the only check.
  std::string publicKey;
  ImageLimits limits;
};

// The error of an update given up because the process is ending.
inline constexpr const char* kAbandoned = "abandoned: the console is ending";

// Downloads the build at `address` (the agent header carries `agentVersion`) and installs it
// over the executable. Unless `forced`, does nothing when automatic updating is off.
Status doUpdate(const std::string& address, const std::string& agentVersion, bool forced,
                const Updater& updater);

// Logs `text` as an update that did not happen ("Upgrade: ..." in red).
void logUpgradeFailure(output::Sink& log, const std::string& text);

// The digest in a published checksum file: its first word, when that is 64 hex digits (given
// back in lower case).
std::optional<std::string> publishedDigest(const std::string& checksumFile);

}  // namespace cvn::update
