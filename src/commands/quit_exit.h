#pragma once
// The `quit` and `exit` commands. Both end the process with status 0; `quit` waits only for
// a running cache-priming pass, `exit` also for the background version check, for at most a
// short while (what the check is still doing then is given up as the process ends). Ctrl-C
// ends either wait. Further words are ignored.
#include <functional>

#include "shell/command.h"

namespace cvn::commands {

// Ends the process with the given status. Tests pass one that records the call.
using ExitFunction = std::function<void(int status)>;

// Flushes the C streams and ends the process at once. Background tasks may still be running
// (a `quit` does not wait for the version check), so static destructors must not run under
// them.
void exitProcess(int status);

class QuitHandler final : public shell::Helper {
 public:
  explicit QuitHandler(ExitFunction exit = exitProcess);
};

class ExitHandler final : public shell::Helper {
 public:
  explicit ExitHandler(ExitFunction exit = exitProcess);
};

}  // namespace cvn::commands
