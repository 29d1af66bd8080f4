/*
 * Defines the srs command, which shows the registry whois of a domain. A bare "srs" prints the
 * help page, and "srs <domain>" or "srs <domain> whois" both run whois. whois fetches the domain
 * with the context's clientId and presents it as text or JSON. Domain words complete through
 * domainNames, which looks up registered names holding the typed word.
 */
#include "commands/srs_command.h"

#include "models/registry.h"
#include "shell/handler.h"
#include "shell/present.h"
#include "views/registry.h"

namespace cvn::commands {

using shell::Handler;
using shell::Params;
namespace srs = models::srs;

namespace {

// Declared ahead because the constructor below names whois before its definition.
Outcome whois(Params& params, Handler& handler);

// whois is nested under srs, so HelpAll returns one srs record holding one child command.
shell::Help help() {
  shell::Help whois{.Command = "whois",
                    .FullCommand = "srs whois",
                    .CommandParams = "srs <domain> whois",
                    .Description = "Display the public whois information for a domain",
                    .LongDescription =
                        "Performs a public WHOIS on the domain, showing all the usual information "
                        "like when the domain\nwas registered, when its billed until, and all the "
                        "contact information.\n"};
  return shell::Help{
      .Commands = {
          {.Command = "srs",
           .FullCommand = "srs",
           .Description = "Commands for SRS Domains",
           .LongDescription = "Allows us to perform a whois on any domain in our database.",
           .Commands = {whois}}}};
}

// Registered domains whose name holds the word typed.
std::vector<std::string> domainNames(Handler& handler, const Params& words) {
  return srs::DomainNames(handler.context(), "", shell::word(words, "domain"));
}

}  // namespace

// Both domain routes lead to the same action, so the trailing "whois" is optional.
SRSHandler::SRSHandler()
    : Helper({.word = "srs",
              .routes = {{"srs", shell::helpPage({"srs"})},
                         {"srs <domain>", whois},
                         {"srs <domain> whois", whois}},
              .help = help(),
              .completers = {{"domain", domainNames}}}) {}

namespace {

void whoisText(const output::Streams& streams, const views::Whois& whois) {
  views::renderWhois(streams, whois);
}

Outcome whois(Params& params, Handler& handler) {
  // The client assumed for the run (CLIENT_ID), as the whois request names it.
  auto domain = srs::Fetch(handler.context(), params["domain"], handler.context().clientId);
  // Any failure from Fetch is reported the same way, as "Domain not found" with a NotFound
  // outcome; the tests cover refusals and unparsable replies.
  if (!domain) {
    shell::renderError(handler, "Domain not found", domain.error());
    return Outcome::NotFound();
  }
  // present picks between the text view and the JSON line; the tests show script mode printing
  // JSON.
  shell::present(handler, *domain, whoisText, views::renderWhoisJson);
  return Outcome::Done();
}

}  // namespace

}  // namespace cvn::commands
