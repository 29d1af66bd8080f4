/*
 * Registers each console command with the shell handler, in the fixed order below. Dig and Version
 * handlers are given the settings held in the handler's context, and Quit and Exit are given the
 * same exit function, so both words end the process the same way.
 */
#include "commands/all_commands.h"

#include <memory>
#include <utility>

#include "commands/cache_command.h"
#include "commands/changelog.h"
#include "commands/client_command.h"
#include "commands/config_command.h"
#include "commands/dig_command.h"
#include "commands/dns_command.h"
#include "commands/env_command.h"
#include "commands/help_command.h"
#include "commands/ip_command.h"
#include "commands/server_command.h"
#include "commands/shortcuts.h"
#include "commands/srs_command.h"
#include "commands/ssh_command.h"
#include "commands/version_command.h"

namespace cvn::commands {

void registerAll(shell::Handler& handler, ExitFunction exit) {
  handler.Register(std::make_unique<CacheHandler>());
  handler.Register(std::make_unique<ChangelogHandler>());
  handler.Register(std::make_unique<ClientHandler>());
  handler.Register(std::make_unique<ConfigHandler>());
  // The settings are read from handler.context() here, at registration, so the context must
  // already hold them when registerAll runs.
  handler.Register(std::make_unique<DigHandler>(handler.context().settings));
  handler.Register(std::make_unique<DNSHandler>());
  handler.Register(std::make_unique<EnvHandler>());
  handler.Register(std::make_unique<IPHandler>());
  handler.Register(std::make_unique<ServerHandler>());
  handler.Register(std::make_unique<ShortcutsHandler>());
  handler.Register(std::make_unique<SRSHandler>());
  handler.Register(std::make_unique<SSHHandler>());
  handler.Register(std::make_unique<HelpHandler>());
  // QuitHandler and ExitHandler take the same `exit`, so the two words behave alike.
  handler.Register(std::make_unique<QuitHandler>(exit));
  handler.Register(std::make_unique<ExitHandler>(exit));
  handler.Register(std::make_unique<VersionHandler>(handler.context().settings));
}

}  // namespace cvn::commands
