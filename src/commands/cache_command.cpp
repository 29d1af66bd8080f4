/*
 * Implements the cache command's three subcommands and its help tree. CacheHandler routes the bare
 * word to its help page and each subcommand line to flush, refresh or size. Flush empties the
 * cache through the models layer, reports a damaged database it set aside and any logged failures,
 * and stops when setting aside failed; otherwise it ends on the same prime-and-report path as
 * refresh. Size fetches the cache's size and presents it as text or JSON. Status lines go through
 * say, each carrying a coloured "Cache" prefix.
 */
#include "commands/cache_command.h"

#include "models/cache_control.h"
#include "models/cache_errors.h"
#include "output/colours.h"
#include "shell/handler.h"
#include "shell/present.h"
#include "views/cache_size.h"

namespace cvn::commands {

using shell::Handler;
using shell::Params;
namespace colours = output::colours;

namespace {

// Declared ahead because the CacheHandler constructor names them before their definitions further
// down.
Outcome flush(Params& params, Handler& handler);
Outcome refresh(Params& params, Handler& handler);
Outcome size(Params& params, Handler& handler);

// One "cache" entry whose three children carry the same text for FullCommand and CommandParams.
shell::Help help() {
  shell::Help flush{.Command = "flush",
                    .FullCommand = "cache flush",
                    .CommandParams = "cache flush",
                    .Description = "Flush the cache",
                    .LongDescription =
                        "Flushes the cache in the application. This will remove "
                        "all cached objects and \nprime the server cache."};
  shell::Help refresh{.Command = "refresh",
                      .FullCommand = "cache refresh",
                      .CommandParams = "cache refresh",
                      .Description = "Refresh the cache",
                      .LongDescription =
                          "Refreshes cache in the application. API requests are "
                          "cached in a database, this command \nwill update the "
                          "database."};
  shell::Help size{.Command = "size",
                   .FullCommand = "cache size",
                   .CommandParams = "cache size",
                   .Description = "Shows the amount of disk used by the cache",
                   .LongDescription = "Shows how much space is being used by the cache."};
  return shell::Help{
      .Commands = {{.Command = "cache",
                    .FullCommand = "cache",
                    .Description = "Cache control commands",
                    .LongDescription =
                        "You can use the `cache refresh` command to update our internal database "
                        "with remote, This will refresh the following information:\n\nClients, "
                        "SRS Domains, DNS Domains, VLANs, VLAN Networks and Servers\n",
                    .Commands = {flush, refresh, size}}}};
}

}  // namespace

// Routes match whole lines, so "cache size extra" matches none and gives the usage.
CacheHandler::CacheHandler()
    : Helper({.word = "cache",
              .routes = {{"cache", shell::helpPage({"cache"})},
                         {"cache flush", flush},
                         {"cache size", size},
                         {"cache refresh", refresh}},
              .help = help()}) {}

namespace {

// Status lines go to standard output, not the log.
void say(Handler& handler, const std::string& text) {
  handler.out().write(colours::Orange + "> " + colours::BrightCyan + "Cache" + colours::Reset +
                      ": " + text + "\n");
}

// Primes the current environment and says how the pass ended. A failed pass has logged its
// failure lines on the console log; with SCRIPT=1 that log is silent, so the first of them
// goes to standard error.
Outcome primeAndReport(Handler& handler) {
  // Blocks until the pass ends or the operator interrupts the wait; the kind says which.
  models::PrimeEnd end = models::PrimeAndWait(handler.context());
  switch (end.kind) {
    case models::PrimeEnd::Kind::Complete:
      say(handler, "Complete");
      return Outcome::Done();
    case models::PrimeEnd::Kind::Failed:
      // In script mode the failure always goes to standard error; otherwise it is written to the
      // log only when the pass has not logged it already, so it never shows twice.
      if (handler.HasScript()) {
        handler.err().write(end.failure + "\n");
      } else if (!end.logged) {
        handler.log().write(end.failure + "\n");
      }
      say(handler, "Failed");
      return Outcome::Failed();
    // Falls out of the switch to the Failed return below.
    case models::PrimeEnd::Kind::Interrupted:
      break;
  }
  // The operator stopped waiting: the pass goes on, and nothing says it was stored.
  return Outcome::Failed();
}

Outcome flush(Params&, Handler& handler) {
  say(handler, "Removing all cached objects");
  // The report carries an optional set-aside path, failures to log, and an optional error from
  // setting the damaged file aside.
  cache::FlushReport flushed = models::FlushCache(handler.context());
  if (flushed.setAside) say(handler, "Damaged cache database set aside as " + *flushed.setAside);
  // Logged before the error check, so they reach the log whether or not the flush goes on.
  models::logCreateFailures(handler.log(), flushed.failures);
  if (flushed.error) {
    std::string line =
        "ERROR: Unable to set aside the damaged cache database: " + flushed.error->text() + "\n";
    (handler.HasScript() ? handler.err() : handler.log()).write(line);
    say(handler, "Failed");
    return Outcome::Failed();
  }
  // Reached only when no set-aside error occurred, so a flush that cannot replace the database
  // never primes.
  say(handler, "Priming server cache");
  return primeAndReport(handler);
}

Outcome refresh(Params&, Handler& handler) {
  say(handler, "Refreshing cache");
  return primeAndReport(handler);
}

Outcome size(Params&, Handler& handler) {
  // present picks the text renderer interactively and the JSON one in script mode.
  shell::present(handler, models::FetchCacheSize(handler.context()), views::renderCacheSize,
                 views::renderCacheSizeJson);
  return Outcome::Done();
}

}  // namespace

}  // namespace cvn::commands
