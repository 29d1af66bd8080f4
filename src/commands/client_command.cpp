/*
 * Implements the client command: every route takes a client name or id as its second word, then
 * shows the client, opens it in a browser, shows or lists its DNS zones and SRS domains, lists its
 * contacts, emails, servers or sub accounts, or assumes it for later requests. The route table in
 * clientDeclaration drives the handler, and tab completion is derived from a copy with the
 * contacts shortcuts removed. Most actions resolve the client through fetchClient first, which
 * writes the error to standard error and yields nothing when it cannot. The zone and domain
 * completers fetch the client again to learn its id.
 */
#include "commands/client_command.h"

#include <algorithm>
#include <optional>

#include "models/client.h"
#include "models/dns_zone.h"
#include "models/registry.h"
#include "output/terminal_safe.h"
#include "shell/handler.h"
#include "shell/present.h"
#include "views/client.h"
#include "views/client_lists.h"
#include "views/dns_zone.h"
#include "views/registry.h"

namespace cvn::commands {

using shell::Handler;
using shell::Params;
namespace client = models::client;

namespace {

// Declared ahead because help and clientDeclaration name these actions before their definitions
// below.
Outcome show(Params& params, Handler& handler);
Outcome open(Params& params, Handler& handler);
Outcome openAdmin(Params& params, Handler& handler);
Outcome listDNS(Params& params, Handler& handler);
Outcome dns(Params& params, Handler& handler);
Outcome srs(Params& params, Handler& handler);
Outcome listContacts(Params& params, Handler& handler);
Outcome listEmails(Params& params, Handler& handler);
Outcome listServers(Params& params, Handler& handler);
Outcome listSrs(Params& params, Handler& handler);
Outcome listSubAccounts(Params& params, Handler& handler);
Outcome assume(Params& params, Handler& handler);
std::vector<std::string> clientNames(Handler& handler, const Params& words);
std::vector<std::string> roles(Handler& handler, const Params& words);
std::vector<std::string> zoneNames(Handler& handler, const Params& words);
std::vector<std::string> domainNames(Handler& handler, const Params& words);

// Appended to the contacts and emails descriptions; the same three words roles() offers.
const std::string kRoles = "\n\nAvailable roles: Accounts, Domains, Technical";

// A "client" entry with six children: assume, dns, srs, show, open and a nested list entry, which
// itself holds six.
shell::Help help() {
  shell::Help list{
      .Command = "list",
      .FullCommand = "client list",
      .Description = "List clients servers / dns domains / srs domains and sub accounts",
      .Commands = {
          {.Command = "contacts",
           .FullCommand = "client list contacts",
           .CommandParams = "client <name|id> list contacts [role]",
           .Description = "List clients Contacts",
           .LongDescription = "Lists ALL the clients Contacts.\n\nThis command is intended to show "
                              "either ALL contacts, or contacts with a specific role for the "
                              "client." +
                              kRoles},
          {.Command = "emails",
           .FullCommand = "client list emails",
           .CommandParams = "client <name|id> list emails [role]",
           .Description = "List clients contact emails",
           .LongDescription =
               "Lists ALL the clients contact emails.\n\nThis command is intended for quickly "
               "creating To: or CC: parameters for new emails so you can quickly generate a\nlist "
               "of recipients for a particular client." +
               kRoles},
          {.Command = "dns",
           .FullCommand = "client list dns",
           .CommandParams = "client <name|id> list dns",
           .Description = "List clients DNS Zones",
           .LongDescription = "Lists ALL the clients DNS zones with information about which DNS "
                              "templates each zone is using."},
          {.Command = "servers",
           .FullCommand = "client list servers",
           .CommandParams = "client <name|id> list servers",
           .Description = "List clients Servers",
           .LongDescription = "Lists ALL the clients Servers. This command has a summary of basic "
                              "information about the server."},
          {.Command = "srs",
           .FullCommand = "client list srs",
           .CommandParams = "client <name|id> list srs",
           .Description = "List clients SRS Domains",
           .LongDescription = "Lists ALL the clients SRS Domains. This command has a summary of "
                              "basic information about each domain."},
          {.Command = "sub-accounts",
           .FullCommand = "client list sub-accounts",
           .CommandParams = "client <name|id> list sub-accounts",
           .Description = "List clients Sub Accounts",
           .LongDescription = "Lists ALL the clients Sub Accounts."},
      }};
  shell::Help clientHelp{
      .Command = "client",
      .Description = "Commands for getting information about clients",
      .Commands = {
          {.Command = "assume",
           .FullCommand = "client assume",
           .CommandParams = "client <name|id> assume",
           .Description = "Assume the current client",
           .LongDescription =
               "This command is used primarily for the DNS and SRS commands, since there's no "
               "AdminAPI endpoints to get all\nDNS Zones or SRS Domains you must assume the client "
               "you wish to use these commands on.\n\nAlternatively you can do this through the "
               "\033[90massume\033[0m command."},
          {.Command = "dns",
           .FullCommand = "client dns",
           .CommandParams = "client <name|id> dns <zone>",
           .Description = "Show DNS Zones",
           .LongDescription = "Shows the DNS Zone for a domain. This command outputs all of the "
                              "records with color coded\nrecord types to make them easier to "
                              "identify."},
          {.Command = "srs",
           .FullCommand = "client srs",
           .CommandParams = "client <name|id> srs <domain>",
           .Description = "Show SRS Domains",
           .LongDescription = "Shows the SRS whois information for a domain."},
          {.Command = "show",
           .FullCommand = "client show",
           .CommandParams = "client <name|id> show",
           .Description = "Show clients details",
           .LongDescription = "Shows useful information about a client. This includes Address "
                              "information and Contact information."},
          {.Command = "open",
           .FullCommand = "client open",
           .CommandParams = "client <name|id> open [admin]",
           .Description = "Show clients details in control panel or admin cp.",
           .LongDescription = "Opens the clients page in your default browser. "},
          list,
      }};
  return shell::Help{.Commands = {clientHelp}};
}

// "client <client> contacts [role]" is a shorter way to type "list contacts"; completion
// offers only the one form, so these routes stay out of the tree.
bool isContactsShortcut(const shell::Cmd& route) {
  // rfind at position 0 is a prefix test: it matches "client <client> contacts" and its "<role>"
  // form, but not "client <client> list contacts".
  return route.format.rfind("client <client> contacts", 0) == 0;
}

// Declared ahead because completion builds from it while clientDeclaration names completion.
shell::Declaration clientDeclaration();

// Derived from the routes, less the shortcuts above.
shell::CompletionItem completion(Handler& handler) {
  // Works on a fresh copy, so the handler's own routes keep the shortcuts: they still run, and
  // only completion leaves them out.
  shell::Declaration offered = clientDeclaration();
  std::erase_if(offered.routes, isContactsShortcut);
  return shell::deriveCompletion(offered, handler);
}

shell::Declaration clientDeclaration() {
  return {.word = "client",
          .routes = {{"client", shell::helpPage({"client"})},
                     {"client <client>", show},
                     {"client <client> show", show},
                     {"client <client> open", open},
                     {"client <client> open admin", openAdmin},
                     {"client <client> dns", listDNS},
                     {"client <client> dns <zone>", dns},
                     {"client <client> srs <domain>", srs},
                     {"client <client> contacts", listContacts},
                     {"client <client> contacts <role>", listContacts},
                     {"client <client> list contacts", listContacts},
                     {"client <client> list contacts <role>", listContacts},
                     {"client <client> list", shell::helpPage({"client", "list"})},
                     {"client <client> list dns", listDNS},
                     {"client <client> list emails", listEmails},
                     {"client <client> list emails <role>", listEmails},
                     {"client <client> list servers", listServers},
                     {"client <client> list srs", listSrs},
                     {"client <client> list sub-accounts", listSubAccounts},
                     // Described by the help: the client customer-API requests act for.
                     {"client <client> assume", assume}},
          .help = help(),
          .completers = {{"client", clientNames},
                         {"role", roles},
                         {"zone", zoneNames},
                         {"domain", domainNames}},
          // The API matches the typed text anywhere in a name and without regard to case.
          .searches = {"client"},
          .completion = completion};
}

}  // namespace

ClientHandler::ClientHandler() : Helper(clientDeclaration()) {}

namespace {

// The client the line names; when it cannot be had, its report goes where a script hears it.
std::optional<client::GetClientResponse> fetchClient(Params& params, Handler& handler) {
  auto record = client::Fetch(handler.context(), params["client"]);
  if (record) return std::move(*record);
  // The error text passes through terminalSafe before it is written.
  handler.err().write("ERROR: " + output::terminalSafe(record.error().display()) + "\n");
  return std::nullopt;
}

// nullopt when the line gave no role; the contacts and emails views receive it as it is.
std::optional<std::string> role(Params& params) {
  auto it = params.find("role");
  if (it == params.end()) return std::nullopt;
  return it->second;
}

// Uses FetchDetail, not fetchClient, but reports a failure the same way and returns NotFound.
Outcome show(Params& params, Handler& handler) {
  auto detail = client::FetchDetail(handler.context(), params["client"]);
  if (!detail) {
    handler.err().write("ERROR: " + output::terminalSafe(detail.error().display()) + "\n");
    return Outcome::NotFound();
  }
  shell::present(handler, *detail, views::renderClientDetail, views::renderClientDetailJson);
  return Outcome::Done();
}

Outcome openPanel(Params& params, Handler& handler, const std::string& panel) {
  auto record = fetchClient(params, handler);
  if (!record) return Outcome::NotFound();
  // The panel is "" for the control panel and "admin" for the admin cp, going by the help.
  if (Status opened = client::Open(handler.context(), record->ClientID, panel); !opened) {
    // As the opener has always told it: its text on standard output, no line break.
    handler.out().write(opened.error().text());
    return Outcome::Failed();
  }
  return Outcome::Done();
}

Outcome open(Params& params, Handler& handler) {
  return openPanel(params, handler, "");
}

Outcome openAdmin(Params& params, Handler& handler) {
  return openPanel(params, handler, "admin");
}

Outcome dns(Params& params, Handler& handler) {
  auto record = fetchClient(params, handler);
  if (!record) return Outcome::NotFound();
  auto zone = models::dns::Fetch(handler.context(), params["zone"], record->ClientID);
  // A missing zone gives NotFound under "DNS Zone not found"; any other failure is Failed under a
  // listing message.
  if (!zone && zone.error() == models::dns::ErrDomainNotFound) {
    shell::renderError(handler, "DNS Zone not found", zone.error());
    return Outcome::NotFound();
  }
  if (!zone) {
    shell::renderError(handler, "Unable to list DNS zones", zone.error());
    return Outcome::Failed();
  }
  shell::present(handler, *zone, views::renderZone, views::renderZoneJson);
  return Outcome::Done();
}

// Wraps renderWhois as a plain function to hand to present.
void whoisText(const output::Streams& streams, const views::Whois& whois) {
  views::renderWhois(streams, whois);
}

Outcome srs(Params& params, Handler& handler) {
  auto record = fetchClient(params, handler);
  if (!record) return Outcome::NotFound();
  auto domain = models::srs::Fetch(handler.context(), params["domain"], record->ClientID);
  // Every failure to fetch the domain is reported as not found.
  if (!domain) {
    shell::renderError(handler, "Domain not found", domain.error());
    return Outcome::NotFound();
  }
  shell::present(handler, *domain, whoisText, views::renderWhoisJson);
  return Outcome::Done();
}

Outcome listContacts(Params& params, Handler& handler) {
  auto record = fetchClient(params, handler);
  if (!record) return Outcome::NotFound();
  // Contacts and emails share this view: the record is moved in along with the optional role.
  views::ClientContacts contacts{std::move(*record), role(params)};
  shell::present(handler, contacts, views::renderContacts, views::renderContactsJson);
  return Outcome::Done();
}

Outcome listEmails(Params& params, Handler& handler) {
  auto record = fetchClient(params, handler);
  if (!record) return Outcome::NotFound();
  views::ClientContacts contacts{std::move(*record), role(params)};
  shell::present(handler, contacts, views::renderEmails, views::renderEmailsJson);
  return Outcome::Done();
}

// One of the client's lists: fetched whole, then shown; a list that cannot be had is an
// error line under `failure`, never an empty list.
template <typename Value, typename Text, typename Json>
Outcome showList(Params& params, Handler& handler,
                 Result<Value> (*fetch)(models::Context&, const std::string&),
                 const std::string& failure, Text text, Json json) {
  auto record = fetchClient(params, handler);
  if (!record) return Outcome::NotFound();
  // fetch gets the client's id rather than the typed name; for listDNS it is client::FetchZones.
  Result<Value> list = fetch(handler.context(), record->ClientID);
  if (!list) {
    shell::renderError(handler, failure, list.error());
    return Outcome::Failed();
  }
  shell::present(handler, *list, text, json);
  return Outcome::Done();
}

Outcome listDNS(Params& params, Handler& handler) {
  // Each list action only supplies the fetcher, its failure heading and the two renderers.
  return showList(params, handler, client::FetchZones, "Unable to list DNS zones",
                  views::renderClientZones, views::renderClientZonesJson);
}

Outcome listServers(Params& params, Handler& handler) {
  return showList(params, handler, client::FetchServers, "Unable to list servers",
                  views::renderClientServers, views::renderClientServersJson);
}

Outcome listSrs(Params& params, Handler& handler) {
  return showList(params, handler, client::FetchDomains, "Unable to list SRS domains",
                  views::renderClientDomains, views::renderClientDomainsJson);
}

Outcome listSubAccounts(Params& params, Handler& handler) {
  return showList(params, handler, client::FetchSubAccounts, "Unable to list sub accounts",
                  views::renderSubAccounts, views::renderSubAccountsJson);
}

Outcome assume(Params& params, Handler& handler) {
  auto record = fetchClient(params, handler);
  if (!record) return Outcome::NotFound();
  // A failed assume is reported as the client not being found.
  if (Status assumed = client::Assume(handler.context(), *record); !assumed) {
    shell::renderError(handler, "Client not found", assumed.error());
    return Outcome::NotFound();
  }
  // Text only: this presenter takes no JSON renderer.
  shell::presentText(handler, *record, views::renderAssumed);
  return Outcome::Done();
}

std::vector<std::string> clientNames(Handler& handler, const Params& words) {
  // The partly typed client word is passed on to the candidate search.
  return models::ClientNameCandidates(handler.context(), shell::word(words, "client"));
}

// Stored roles compare exactly, so they are offered as stored.
std::vector<std::string> roles(Handler&, const Params&) {
  return {"Accounts", "Domains", "Technical"};
}

// The id of the client the line names, fetched afresh; empty when it cannot be had.
std::string clientIdOf(Handler& handler, const Params& words) {
  auto record = client::Fetch(handler.context(), shell::word(words, "client"));
  // An empty string stands for failure, which the completers below test for.
  return record ? record->ClientID : "";
}

// A client that cannot be had offers nothing: without its id every client's would be asked.
std::vector<std::string> zoneNames(Handler& handler, const Params& words) {
  std::string id = clientIdOf(handler, words);
  if (id.empty()) return {};
  // The partly typed zone word is passed along with the id.
  return models::dns::ZoneNames(handler.context(), id, shell::word(words, "zone"));
}

std::vector<std::string> domainNames(Handler& handler, const Params& words) {
  std::string id = clientIdOf(handler, words);
  // Same rule as zoneNames: an unknown client offers no domains.
  if (id.empty()) return {};
  return models::srs::DomainNames(handler.context(), id, shell::word(words, "domain"));
}

}  // namespace

}  // namespace cvn::commands
