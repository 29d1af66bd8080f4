/*
 * Registers the `config` word with one route that takes no further words, and prints a fixed help
 * page. The page is a heading, then the file structure, then the two environment variables read at
 * startup, then an example file, then the API key requirements. Each section comes from the config
 * help functions, fed the handler's loaded settings and the brown heading colour. All of it is
 * written to the handler's output sink in that order.
 */
#include "commands/config_command.h"

#include "config/config_help.h"
#include "output/colours.h"
#include "shell/handler.h"

namespace cvn::commands {

namespace colours = output::colours;

namespace {

Outcome showConfig(shell::Params& params, shell::Handler& handler);

}  // namespace

ConfigHandler::ConfigHandler()
    : Helper(
          {.word = "config",
           .routes = {{"config", showConfig}},
           .help = shell::Help{.Commands = {{.Command = "config",
                                             .FullCommand = "config",
                                             .CommandParams = "config",
                                             .Description = "Configuration help + examples"}}}}) {}

namespace {

// The params are unused because the route has no placeholders. The order of writes matters: the
// test builds the same page from the same helpers and compares it byte for byte.
Outcome showConfig(shell::Params&, shell::Handler& handler) {
  output::Sink& out = handler.out();
  const config::Settings& settings = handler.context().settings;
  out.write(colours::Orange + "Console Configuration File\n" + colours::Reset + "\n");
  config::PrintConfigurationHelp(out, settings, colours::Brown, 0);
  out.write("\n");
  out.write(colours::Brown + "Environment Variables:" + colours::Reset + "\n\n");
  // render lays the name out in a padded column before the description, as the expected lines in
  // the test show.
  shell::render(handler, "ENV",
                "Which environment to switch to on startup eg: staging or production.");
  shell::render(handler, "CLIENT_ID", "The client_id to assume on startup.");
  config::PrintExampleConfig(out, settings, colours::Brown, 0);
  out.write("\n");
  config::PrintAPIHelp(out, settings, colours::Brown);
  // Done is returned unconditionally, because none of the writes reports a failure here.
  return Outcome::Done();
}

}  // namespace

}  // namespace cvn::commands
