/*
 * Implements the `dns` command. The bare word prints the help page. A zone name, with or without a
 * trailing `show`, fetches that zone from the models and presents it as a coloured view, or as a
 * JSON line in script mode. A zone that is not found is reported on the error stream with a
 * NotFound outcome; any other fetch failure is rendered as an API error and fails. Completion
 * offers the zone names holding the typed word.
 */
#include "commands/dns_command.h"

#include "models/dns_zone.h"
#include "shell/handler.h"
#include "shell/present.h"
#include "views/dns_zone.h"

namespace cvn::commands {

using shell::Handler;
using shell::Params;
namespace dns = models::dns;

namespace {

Outcome showZone(Params& params, Handler& handler);

// Shared by the parent entry and the show entry so both carry the same note; its embedded newline
// sets where the help page breaks the line.
const std::string kAssume =
    "Uses the client_id in the prompt to perform these request, You can assume\nthe client to "
    "see zones from specific accounts.";

// The parent entry has no CommandParams of its own; the show entry carries the full syntax, and
// its FullCommand is what the help page lists.
shell::Help help() {
  shell::Help show{.Command = "show",
                   .FullCommand = "dns show",
                   .CommandParams = "dns <domain> show",
                   .Description = "*Display the DNS Zone for a domain",
                   .LongDescription =
                       "Show the full DNS zone for this domain. This command outputs all of the "
                       "records with color coded\nrecord types to make them easier to "
                       "identify.\n\n" +
                       kAssume};
  return shell::Help{.Commands = {{.Command = "dns",
                                   .Description = "DNS related commands",
                                   .LongDescription = kAssume,
                                   .Commands = {show}}}};
}

// Zones whose name holds the word typed.
std::vector<std::string> zoneNames(Handler& handler, const Params& words) {
  // The tests show "exa" offering both example.nz and example.nz.test.
  return dns::ZoneNames(handler.context(), "", shell::word(words, "zone"));
}

}  // namespace

DNSHandler::DNSHandler()
    : Helper({.word = "dns",
              .routes = {{"dns", shell::helpPage({"dns"})},
                         {"dns <zone>", showZone},
                         {"dns <zone> show", showZone}},
              .help = help(),
              .completers = {{"zone", zoneNames}}}) {}

namespace {

Outcome showZone(Params& params, Handler& handler) {
  auto zone = dns::Fetch(handler.context(), params["zone"], "");
  // Only the not-found error gets this short message and outcome. The tests show that a name
  // inside a zone, a trailing dot, an unknown zone, and a records reply that is a refusal or not
  // JSON all end here.
  if (!zone && zone.error() == dns::ErrDomainNotFound) {
    // Where a script hears it too.
    handler.err().write("DNS Zone not found\n");
    return Outcome::NotFound();
  }
  if (!zone) {
    // The zone list could not be had: no answer on whether the zone exists.
    shell::renderError(handler, "Unable to list DNS zones", zone.error());
    return Outcome::Failed();
  }
  // present picks the renderer by mode: the zone view in text mode, the JSON line in script mode.
  shell::present(handler, *zone, views::renderZone, views::renderZoneJson);
  return Outcome::Done();
}

}  // namespace

}  // namespace cvn::commands
