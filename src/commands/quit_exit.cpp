#include "commands/quit_exit.h"

#include <cstdio>
#include <cstdlib>

namespace cvn::commands {

namespace {

shell::Help leaveHelp(const std::string& word) {
  return shell::Help{.Commands = {{.Command = word,
                                   .FullCommand = word,
                                   .CommandParams = word,
                                   .Description = "Exit the application",
                                   .LongDescription = "Exits the application."}}};
}

}  // namespace

void exitProcess(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

shell::Help QuitHandler::HelpAll() {
  return leaveHelp("quit");
}

shell::CompletionItem QuitHandler::Completer(shell::Handler&) {
  return shell::staticItem("quit");
}

void QuitHandler::Run(const std::vector<std::string>&, shell::Handler& handler) {
  handler.PrimeWait().wait();
  exit_(0);
}

shell::Help ExitHandler::HelpAll() {
  return leaveHelp("exit");
}

shell::CompletionItem ExitHandler::Completer(shell::Handler&) {
  return shell::staticItem("exit");
}

void ExitHandler::Run(const std::vector<std::string>&, shell::Handler& handler) {
  handler.PrimeWait().wait();
  handler.VersionWait().wait();
  exit_(0);
}

}  // namespace cvn::commands
