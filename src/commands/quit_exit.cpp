#include "commands/quit_exit.h"

#include <cstdio>
#include <cstdlib>

#include "shell/handler.h"

namespace cvn::commands {

namespace {

shell::Help leaveHelp(const std::string& word) {
  return shell::singleHelp(word, word, "Exit the application", "Exits the application.");
}

}  // namespace

void exitProcess(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

QuitHandler::QuitHandler(ExitFunction exit)
    : Helper({.word = "quit",
              .routes = {{"quit <...>",
                          [exit](shell::Params&, shell::Handler& handler) {
                            handler.context().PrimeWait.wait();
                            exit(0);
                          }}},
              .help = leaveHelp("quit")}) {}

ExitHandler::ExitHandler(ExitFunction exit)
    : Helper({.word = "exit",
              .routes = {{"exit <...>",
                          [exit](shell::Params&, shell::Handler& handler) {
                            handler.context().PrimeWait.wait();
                            handler.context().VersionWait.wait();
                            exit(0);
                          }}},
              .help = leaveHelp("exit")}) {}

}  // namespace cvn::commands
