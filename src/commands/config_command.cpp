#include "commands/config_command.h"

#include "config/config_help.h"

namespace cvn::commands {

namespace {
const char* const kBrown = "\033[38;5;130m";
}  // namespace

shell::CompletionItem ConfigHandler::Completer(shell::Handler&) {
  return shell::staticItem("config");
}

shell::Help ConfigHandler::HelpAll() {
  return shell::Help{.Commands = {{.Command = "config",
                                   .FullCommand = "config",
                                   .CommandParams = "config",
                                   .Description = "Configuration help + examples"}}};
}

void ConfigHandler::Run(const std::vector<std::string>& words, shell::Handler& handler) {
  shell::CommandRunner runner;
  runner.Add("config", [this](shell::Params& p, shell::Handler& h) { showConfig(p, h); });
  runner.Handle(words, handler);
}

void ConfigHandler::showConfig(shell::Params&, shell::Handler& handler) {
  output::Sink& out = handler.out();
  const config::Settings& settings = handler.settings();
  out.write("\033[38;5;202mConsole Configuration File\n\033[0m\n");
  config::PrintConfigurationHelp(out, settings, kBrown, 0);
  out.write("\n");
  out.write(std::string(kBrown) + "Environment Variables:\033[0m\n\n");
  render(handler, "ENV", "Which environment to switch to on startup eg: staging or production.");
  render(handler, "CLIENT_ID", "The client_id to assume on startup.");
  config::PrintExampleConfig(out, settings, kBrown, 0);
  out.write("\n");
  config::PrintAPIHelp(out, settings, kBrown);
}

}  // namespace cvn::commands
