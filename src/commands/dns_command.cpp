#include "commands/dns_command.h"

#include "models/dns_zone.h"
#include "shell/handler.h"
#include "util/strings.h"

namespace cvn::commands {

using shell::Handler;
using shell::Params;
namespace dns = models::dns;

namespace {

void showZone(Params& params, Handler& handler);

const std::string kAssume =
    "Uses the client_id in the prompt to perform these request, You can assume\nthe client to "
    "see zones from specific accounts.";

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

void showZone(Params& params, Handler& handler) {
  auto zone = dns::DNS::New(handler.context(), params["zone"], "");
  if (!zone) {
    handler.log().write("DNS Zone not found\n");
    return;
  }
  dns::Render(*zone, handler.context().script);
}

}  // namespace

}  // namespace cvn::commands
