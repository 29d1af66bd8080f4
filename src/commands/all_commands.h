#pragma once
// Every command the console offers, registered in one place: the console itself and the
// manual-page generator both take their commands (and so their help records) from here.
#include "commands/quit_exit.h"
#include "shell/handler.h"

namespace cvn::commands {

// Registers every command with `handler`; `quit` and `exit` end the process with `exit`.
void registerAll(shell::Handler& handler, ExitFunction exit);

}  // namespace cvn::commands
