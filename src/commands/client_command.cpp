#include "commands/client_command.h"

#include <optional>

#include "models/client.h"
#include "models/dns_zone.h"
#include "models/registry.h"
#include "shell/handler.h"
#include "util/strings.h"

namespace cvn::commands {

using shell::Handler;
using shell::Params;
using shell::staticItem;
namespace client = models::client;

namespace {

void show(Params& params, Handler& handler);
void open(Params& params, Handler& handler);
void openAdmin(Params& params, Handler& handler);
void listDNS(Params& params, Handler& handler);
void dns(Params& params, Handler& handler);
void srs(Params& params, Handler& handler);
void listContacts(Params& params, Handler& handler);
void listEmails(Params& params, Handler& handler);
void listServers(Params& params, Handler& handler);
void listSrs(Params& params, Handler& handler);
void listSubAccounts(Params& params, Handler& handler);
void assume(Params& params, Handler& handler);
std::vector<std::string> zoneNames(Handler& handler, const std::string& line);
std::vector<std::string> domainNames(Handler& handler, const std::string& line);

const std::string kRoles = "\n\nAvailable roles: Accounts, Domains, Technical";

shell::Help entry(std::string command, std::string full, std::string usage, std::string description,
                  std::string longDescription, std::vector<shell::Help> commands = {}) {
  return {std::move(command),         std::move(full),    std::move(usage), std::move(description),
          std::move(longDescription), std::move(commands)};
}

shell::Help help() {
  shell::Help list = entry(
      "list", "client list", "",
      "List clients servers / dns domains / srs domains and sub accounts", "",
      {entry("contacts", "client list contacts", "client <name|id> list contacts [role]",
             "List clients Contacts",
             "Lists ALL the clients Contacts.\n\nThis command is intended to show either ALL "
             "contacts, or contacts with a specific role for the client." +
                 kRoles),
       entry("emails", "client list emails", "client <name|id> list emails [role]",
             "List clients contact emails",
             "Lists ALL the clients contact emails.\n\nThis command is intended for quickly "
             "creating To: or CC: parameters for new emails so you can quickly generate a\nlist "
             "of recipients for a particular client." +
                 kRoles),
       entry("dns", "client list dns", "client <name|id> list dns", "List clients DNS Zones",
             "Lists ALL the clients DNS zones with information about which DNS templates each "
             "zone is using."),
       entry("servers", "client list servers", "client <name|id> list servers",
             "List clients Servers",
             "Lists ALL the clients Servers. This command has a summary of basic information "
             "about the server."),
       entry("srs", "client list srs", "client <name|id> list srs", "List clients SRS Domains",
             "Lists ALL the clients SRS Domains. This command has a summary of basic information "
             "about each domain."),
       entry("sub-accounts", "client list sub-accounts", "client <name|id> list sub-accounts",
             "List clients Sub Accounts", "Lists ALL the clients Sub Accounts.")});
  shell::Help clientHelp = entry(
      "client", "", "", "Commands for getting information about clients", "",
      {entry("assume", "client assume", "client <name|id> assume", "Assume the current client",
             "This command is used primarily for the DNS and SRS commands, since there's no "
             "AdminAPI endpoints to get all\nDNS Zones or SRS Domains you must assume the client "
             "you wish to use these commands on.\n\nAlternatively you can do this through the "
             "\033[90massume\033[0m command."),
       entry("dns", "client dns", "client <name|id> dns <zone>", "Show DNS Zones",
             "Shows the DNS Zone for a domain. This command outputs all of the records with color "
             "coded\nrecord types to make them easier to identify."),
       entry("srs", "client srs", "client <name|id> srs <domain>", "Show SRS Domains",
             "Shows the SRS whois information for a domain."),
       entry("show", "client show", "client <name|id> show", "Show clients details",
             "Shows useful information about a client. This includes Address information and "
             "Contact information."),
       entry("open", "client open", "client <name|id> open [admin]",
             "Show clients details in control panel or admin cp.",
             "Opens the clients page in your default browser. "),
       list});
  return shell::Help{.Commands = {clientHelp}};
}

// The words after a client name, in the order the operator is offered them.
shell::CompletionItem completion(Handler& handler) {
  auto words = [](std::vector<std::string> names) {
    std::vector<shell::CompletionItem> items;
    for (std::string& name : names) items.push_back(staticItem(std::move(name)));
    return items;
  };
  auto dynamic = [&handler](std::vector<std::string> (*names)(Handler&, const std::string&)) {
    return shell::dynamicItem(
        [&handler, names](const std::string& line) { return names(handler, line); });
  };
  std::vector<std::string> roles = {"Accounts", "Domains", "Technical"};
  std::vector<shell::CompletionItem> actions = {
      staticItem("dns", {dynamic(zoneNames)}),
      staticItem("srs", {dynamic(domainNames)}),
      staticItem("show"),
      staticItem("open", {staticItem("admin")}),
      staticItem("list", {staticItem("contacts", words(roles)), staticItem("emails", words(roles)),
                          staticItem("dns"), staticItem("servers"), staticItem("srs"),
                          staticItem("sub-accounts")}),
      // Routed although the original tree left it out: the help describes it.
      staticItem("assume"),
  };
  // The API matches the typed text anywhere in a name and without regard to case.
  return staticItem("client", {shell::searchItem(
                                  [&handler](const std::string& line) {
                                    return models::ClientNameCandidates(handler.context(), line);
                                  },
                                  std::move(actions))});
}

}  // namespace

ClientHandler::ClientHandler()
    : Helper({.word = "client",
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
              .completion = completion}) {}

namespace {

client::Client build(Params& params, Handler& handler) {
  return client::Client::New(handler.context(), params["client"]);
}

std::optional<std::string> role(Params& params) {
  auto it = params.find("role");
  if (it == params.end()) return std::nullopt;
  return it->second;
}

void show(Params& params, Handler& handler) {
  client::Client c = build(params, handler);
  client::Render(c, handler.context().script);
}

void open(Params& params, Handler& handler) {
  client::Open(build(params, handler), "");
}

void openAdmin(Params& params, Handler& handler) {
  client::Open(build(params, handler), "admin");
}

void listDNS(Params& params, Handler& handler) {
  client::renderDNS(build(params, handler));
}

void dns(Params& params, Handler& handler) {
  client::Client c = build(params, handler);
  auto zone = models::dns::DNS::New(handler.context(), params["zone"], c.Client.ClientID);
  if (!zone) {
    shell::renderError(handler, "DNS Zone not found", zone.error());
    return;
  }
  models::dns::Render(*zone, handler.context().script);
}

void srs(Params& params, Handler& handler) {
  client::Client c = build(params, handler);
  auto domain = models::srs::SRS::New(handler.context(), params["domain"], c.Client.ClientID);
  if (!domain) {
    shell::renderError(handler, "Domain not found", domain.error());
    return;
  }
  models::srs::Render(*domain, handler.context().script);
}

void listContacts(Params& params, Handler& handler) {
  client::RenderContacts(build(params, handler), role(params), true, false);
}

void listEmails(Params& params, Handler& handler) {
  client::RenderContactEmails(build(params, handler), role(params));
}

void listServers(Params& params, Handler& handler) {
  client::renderServers(build(params, handler));
}

void listSrs(Params& params, Handler& handler) {
  client::renderSRS(build(params, handler));
}

void listSubAccounts(Params& params, Handler& handler) {
  client::renderSubAccounts(build(params, handler));
}

void assume(Params& params, Handler& handler) {
  client::Client c = build(params, handler);
  if (Status assumed = client::Assume(handler.context(), c); !assumed) {
    shell::renderError(handler, "Client not found", assumed.error());
  }
}

// The client named by the line's second word, fetched afresh, and the fourth word typed so
// far.
std::pair<std::string, std::string> clientAndTyped(Handler& handler, const std::string& line) {
  std::vector<std::string> words = util::split(line, ' ');
  if (words.size() < 2) return {};
  client::Client c = client::Client::New(handler.context(), words[1]);
  return {c.Client.ClientID, words.size() > 3 ? words[3] : ""};
}

std::vector<std::string> zoneNames(Handler& handler, const std::string& line) {
  auto [clientId, typed] = clientAndTyped(handler, line);
  return models::dns::ZoneNames(handler.context(), clientId, typed);
}

std::vector<std::string> domainNames(Handler& handler, const std::string& line) {
  auto [clientId, typed] = clientAndTyped(handler, line);
  return models::srs::DomainNames(handler.context(), clientId, typed);
}

}  // namespace

}  // namespace cvn::commands
