#include "commands/cache_command.h"

#include "models/cache_control.h"
#include "output/colours.h"
#include "output/format.h"
#include "shell/handler.h"
#include "util/filesystem.h"

namespace cvn::commands {

using shell::Handler;
using shell::Params;
namespace colours = output::colours;

namespace {

void flush(Params& params, Handler& handler);
void refresh(Params& params, Handler& handler);
void size(Params& params, Handler& handler);

shell::Help help() {
  shell::Help cache;
  cache.Command = "cache";
  cache.FullCommand = "cache";
  cache.Description = "Cache control commands";
  cache.LongDescription =
      "You can use the `cache refresh` command to update our internal database with remote, "
      "This will refresh the following information:\n\nClients, SRS Domains, DNS Domains, "
      "VLANs, VLAN Networks and Servers\n";
  cache.Commands = {
      {"flush",
       "cache flush",
       "cache flush",
       "Flush the cache",
       "Flushes the cache in the application. This will remove all cached objects and \nprime "
       "the server cache.",
       {}},
      {"refresh",
       "cache refresh",
       "cache refresh",
       "Refresh the cache",
       "Refreshes cache in the application. API requests are cached in a database, this command "
       "\nwill update the database.",
       {}},
      {"size",
       "cache size",
       "cache size",
       "Shows the amount of disk used by the cache",
       "Shows how much space is being used by the cache.",
       {}},
  };
  shell::Help outer;
  outer.Commands = {cache};
  return outer;
}

}  // namespace

CacheHandler::CacheHandler()
    : Helper({.word = "cache",
              .routes = {{"cache", shell::helpPage({"cache"})},
                         {"cache flush", flush},
                         {"cache size", size},
                         {"cache refresh", refresh}},
              .help = help()}) {}

namespace {

void say(Handler& handler, const std::string& text) {
  handler.out().write(colours::Orange + "> " + colours::BrightCyan + "Cache" + colours::Reset +
                      ": " + text + "\n");
}

void flush(Params&, Handler& handler) {
  say(handler, "Removing all cached objects");
  models::FlushCache(handler.context());
  say(handler, "Priming server cache");
  if (models::PrimeAndWait(handler.context())) say(handler, "Complete");
}

void refresh(Params&, Handler& handler) {
  say(handler, "Refreshing cache");
  if (models::PrimeAndWait(handler.context())) say(handler, "Complete");
}

void size(Params&, Handler& handler) {
  std::string dir = models::CacheDirectory(handler.context());
  output::String(handler.streams(), "Cache Directory", dir);
  output::String(handler.streams(), "Cache Size", output::BytesToSize(util::directorySize(dir), 2));
}

}  // namespace

}  // namespace cvn::commands
