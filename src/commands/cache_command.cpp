#include "commands/cache_command.h"

#include <sys/stat.h>

#include <filesystem>

#include "cache/cache.h"
#include "models/primer.h"
#include "output/format.h"

namespace cvn::commands {

using shell::Handler;
using shell::Params;

namespace {

const char* const kPrefix = "\033[38;5;202m> \033[96mCache\033[0m: ";

void say(Handler& handler, const std::string& text) {
  handler.out().write(kPrefix + text + "\n");
}

// Primes the current environment's server list and returns when the pass has stored it.
void primeAndWait(Handler& handler) {
  if (models::Primer* primer = handler.primer()) {
    primer->Prime(handler.env().get("ENV"), handler.PrimeWait());
  }
  handler.PrimeWait().wait();
}

}  // namespace

shell::CompletionItem CacheHandler::Completer(Handler&) {
  return shell::staticItem("cache", {shell::staticItem("flush"), shell::staticItem("refresh"),
                                     shell::staticItem("size")});
}

shell::Help CacheHandler::HelpAll() {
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

void CacheHandler::Run(const std::vector<std::string>& words, Handler& handler) {
  shell::CommandRunner runner;
  runner.Add("cache", helpPage({"cache"}))
      .Add("cache flush", [this](Params& p, Handler& h) { flush(p, h); })
      .Add("cache size", [this](Params& p, Handler& h) { size(p, h); })
      .Add("cache refresh", [this](Params& p, Handler& h) { refresh(p, h); });
  runner.Handle(words, handler);
}

void CacheHandler::flush(Params&, Handler& handler) {
  say(handler, "Removing all cached objects");
  if (cache::Cache* cache = handler.cache()) cache->Flush(handler.env().get("ENV"));
  say(handler, "Priming server cache");
  primeAndWait(handler);
  say(handler, "Complete");
}

void CacheHandler::refresh(Params&, Handler& handler) {
  say(handler, "Refreshing cache");
  primeAndWait(handler);
  say(handler, "Complete");
}

void CacheHandler::size(Params&, Handler& handler) {
  std::string dir = cache::getCacheDbPath(handler.config().ConfigDir);
  output::String(handler.streams(), "Cache Directory", dir);
  output::String(handler.streams(), "Cache Size", output::BytesToSize(directorySize(dir), 2));
}

int64_t directorySize(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  if (ec) return 0;
  int64_t total = 0;
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // The entry itself, not what a link points to.
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    total += st.st_size;
  }
  return total;
}

}  // namespace cvn::commands
