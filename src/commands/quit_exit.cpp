/*
 * Builds the `quit` and `exit` commands on the shell's Helper, each with one route whose trailing
 * `<...>` takes any further words. Each waits on the context's PrimeWait counter unless the
 * interrupt flag ends the wait, then calls the injected exit function with status 0. `exit` also
 * calls the version check's leaving wait, but only when the priming wait was not cut short. Both
 * share one help entry built by leaveHelp.
 */
#include "commands/quit_exit.h"

#include <cstdio>
#include <cstdlib>

#include "models/version.h"
#include "shell/handler.h"

namespace cvn::commands {

namespace {

// One entry whose command, full command and parameters are all the bare word, so help shows no
// arguments for it.
shell::Help leaveHelp(const std::string& word) {
  return shell::Help{.Commands = {{.Command = word,
                                   .FullCommand = word,
                                   .CommandParams = word,
                                   .Description = "Exit the application",
                                   .LongDescription = "Exits the application."}}};
}

}  // namespace

void exitProcess(int status) {
  // A null argument flushes every open C output stream; _Exit skips atexit handlers and static
  // destructors, so buffered output would otherwise be lost.
  std::fflush(nullptr);
  std::_Exit(status);
}

QuitHandler::QuitHandler(ExitFunction exit)
    : Helper({.word = "quit",
              .routes = {{"quit <...>",
                          [exit](shell::Params&, shell::Handler& handler) {
                            auto& context = handler.context();
                            // Ctrl-C ends the wait for the background work, not the leaving.
                            (void)context.PrimeWait.waitUnless(context.interrupt);
                            exit(0);
                            return Outcome::Done();  // only where `exit` returns (tests)
                          }}},
              .help = leaveHelp("quit")}) {}

ExitHandler::ExitHandler(ExitFunction exit)
    : Helper({.word = "exit",
              .routes = {{"exit <...>",
                          [exit](shell::Params&, shell::Handler& handler) {
                            auto& context = handler.context();
                            // A false result means Ctrl-C ended the priming wait; the version wait
                            // is then skipped as well, so one keypress leaves at once.
                            if (context.PrimeWait.waitUnless(context.interrupt)) {
                              (void)models::version::WaitBeforeLeaving(context);
                            }
                            exit(0);
                            return Outcome::Done();  // only where `exit` returns (tests)
                          }}},
              .help = leaveHelp("exit")}) {}

}  // namespace cvn::commands
