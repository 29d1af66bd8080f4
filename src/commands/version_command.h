#pragma once
// The `version` command: the installed and the published version, and the check that installs
// a different published build; and the check that start-up runs in the background.
#include <string>
#include <thread>
#include <vector>

#include "config/settings.h"
#include "models/version.h"
#include "output/sink.h"
#include "shell/command.h"
#include "util/result.h"
#include "util/wait_counter.h"

namespace cvn::commands {

class VersionHandler final : public shell::Helper {
 public:
  // `settings` name the endpoint in the help text; `executable` stands in for the running
  // executable in tests.
  explicit VersionHandler(const config::Settings& settings,
                          models::version::ExecutableLocator executable = {});
};

// What `version check ...` does with its words (the first two are "version" and "check"); its
// lines go to `log`. Only the start-up check passes `backgroundWait`: it alone lowers that
// counter, when its words end in "background". The error of an update that failed.
Status RunVersionCheck(const std::vector<std::string>& words, const models::version::Check& check,
                       output::Sink& log, util::WaitCounter* backgroundWait);

// The start-up check: raises VersionWait and runs "version check background" on a thread of
// its own, which lowers VersionWait once when it ends. Without a version endpoint it does
// nothing. The thread works on a copy of what the
// check needs and writes only to the console log; the destructor waits for it.
class BackgroundVersionCheck {
 public:
  explicit BackgroundVersionCheck(shell::Handler& handler,
                                  models::version::ExecutableLocator executable = {});
  ~BackgroundVersionCheck();
  // Gives up what the check is still doing, because the process is ending: its request or
  // download stops and nothing more is logged; a new build being written beside the
  // executable is put in place first, so on return no file is left half written.
  void abandon();
  // Waits for the thread (at once when VersionWait has fallen to zero).
  void join();
  // Lets the thread go on its own (the process is ending without waiting for it).
  void release();
  BackgroundVersionCheck(const BackgroundVersionCheck&) = delete;
  BackgroundVersionCheck& operator=(const BackgroundVersionCheck&) = delete;

 private:
  update::Abandon abandon_;  // outlives the thread, which watches it
  std::thread thread_;
};

}  // namespace cvn::commands
