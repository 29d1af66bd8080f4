#include "commands/ip_command.h"

#include "models/ip_info.h"
#include "models/ip_lookup.h"
#include "models/vlan.h"
#include "shell/handler.h"
#include "shell/present.h"
#include "util/strings.h"
#include "views/ip_lookup.h"
#include "views/server_detail.h"

namespace cvn::commands {

using shell::Handler;
using shell::Params;

namespace {

void info(Params& params, Handler& handler);
void addNote(Params& params, Handler& handler);
Outcome lookup(Params& params, Handler& handler);
Outcome lookupServer(Params& params, Handler& handler);
void listVlans(Params& params, Handler& handler);
void lookupVlan(Params& params, Handler& handler);
void lookupNetwork(Params& params, Handler& handler);

// The service whose geolocation data the info view shows.
const std::string kGeolocationService = "ipinfo.io";

shell::Help help() {
  const std::string infoText = "Get information about an IP address from " + kGeolocationService;
  shell::Help addNoteHelp{"add-note", "ip info add-note",
                          "ip info <ip|hostname> add-note <the note text>",
                          "Add a note for the ip address", "Add a note for the ip address"};
  shell::Help infoHelp{"info",   "ip info",      "ip info <ip|hostname>",
                       infoText, infoText + ".", {addNoteHelp}};
  shell::Help serverHelp{
      "server", "ip lookup server", "ip lookup <ip|hostname> server",
      "Show server details for an IP address (if allocated)",
      "Lookup an ip address in the system and show the allocated servers details."};
  shell::Help lookupHelp{"lookup",
                         "ip lookup",
                         "ip lookup <ip|hostname>",
                         "Lookup an IP address",
                         "Lookup an ip address in the system.",
                         {serverHelp}};
  shell::Help showHelp{
      "show", "ip vlan network show", "ip vlan <vlan> network <network> show",
      "Show details about a Network in a VLAN",
      "Show details about a Network in a VLAN.\n\nThe vlan parameter can be an ID or Code."};
  shell::Help networkHelp{
      "network", "ip vlan network", "", "Show details about a Network in a VLAN", "", {showHelp}};
  shell::Help vlanHelp{
      "vlan", "ip vlan", "ip vlan", "List VLAN's", "Lists all VLAN's in the system", {networkHelp}};
  shell::Help ipHelp{"ip", "",
                     "",   "Commands for getting information on IP addresses / VLAN's.",
                     "",   {infoHelp, lookupHelp, vlanHelp}};
  return shell::Help{.Commands = {ipHelp}};
}

// Offers the address being typed, so completion can move on to the words after it.
std::vector<std::string> echoAddress(Handler&, const Params& words) {
  return {shell::word(words, "ip")};
}

std::vector<std::string> vlans(Handler& handler, const Params&) {
  return models::vlan::VLANCandidates(handler.context());
}

std::vector<std::string> networks(Handler& handler, const Params& words) {
  return models::vlan::CompleterNetwork(handler.context(), shell::word(words, "vlan"));
}

}  // namespace

IPHandler::IPHandler()
    : Helper({.word = "ip",
              .routes = {{"ip", shell::helpPage({"ip"})},
                         {"ip info", shell::helpPage({"ip", "info"})},
                         {"ip info <ip>", info},
                         {"ip info <ip> add-note <...>", addNote},
                         {"ip lookup", shell::helpPage({"ip", "lookup"})},
                         {"ip lookup <ip>", lookup},
                         {"ip lookup <ip> server", lookupServer},
                         {"ip vlan", listVlans},
                         {"ip vlan <vlan>", lookupVlan},
                         {"ip vlan <vlan> network", shell::helpPage({"ip", "vlan", "network"})},
                         {"ip vlan <vlan> network <network>", lookupNetwork}},
              .help = help(),
              .completers = {{"ip", echoAddress}, {"vlan", vlans}, {"network", networks}}}) {}

namespace {

bool script(Handler& handler) {
  return handler.context().script;
}

std::string resolve(Handler& handler, const std::string& text) {
  return models::ip::LookupHostname(handler.context(), text);
}

void showInfo(const models::ip::Info& model, Handler& handler) {
  if (script(handler)) {
    model.RenderJSON();
  } else {
    model.Render();
  }
}

void info(Params& params, Handler& handler) {
  auto model = models::ip::Info::NewInfo(handler.context(), resolve(handler, params["ip"]));
  if (!model) {
    shell::renderError(handler, "IP Address not found", model.error());
    return;
  }
  showInfo(*model, handler);
}

void addNote(Params& params, Handler& handler) {
  std::string address = resolve(handler, params["ip"]);
  const std::string& note = params["remainder"];
  if (note.empty()) {
    shell::renderError(handler, "No note provided", Error::Plain("no note provided"));
    return;
  }
  auto model = models::ip::Info::NewInfo(handler.context(), address);
  if (!model) {
    shell::renderError(handler, "IP Address not found", model.error());
    return;
  }
  if (Status added = model->AddNote(note); !added) {
    shell::renderError(handler, "Unable to add Note", added.error());
    return;
  }
  showInfo(*model, handler);
}

Outcome lookup(Params& params, Handler& handler) {
  auto model = models::ip::IP::New(handler.context(), params["ip"]);
  if (!model) {
    shell::renderError(handler, "IP Address not found", model.error());
    return Outcome::NotFound();
  }
  shell::present(handler, model->IPAddress, views::renderIPLookup, views::renderIPLookupJson);
  return Outcome::Done();
}

// The detail of the server using the address: its record alone in script mode.
Outcome lookupServer(Params& params, Handler& handler) {
  auto model = models::ip::IP::New(handler.context(), params["ip"]);
  if (!model) {
    shell::renderError(handler, "IP Address not found", model.error());
    return Outcome::NotFound();
  }
  auto gather = handler.HasScript() ? models::server::Gather::Record : models::server::Gather::View;
  auto detail = model->ServerDetail(gather);
  if (!detail) {
    shell::renderError(handler, "Server not found", detail.error());
    return Outcome::NotFound();
  }
  shell::present(handler, *detail, views::renderServerDetail, views::renderServerDetailJson);
  if (!detail->server) return Outcome::NotFound();
  return detail->incomplete ? Outcome::Failed() : Outcome::Done();
}

void listVlans(Params&, Handler& handler) {
  models::vlan::RenderList(handler.context());
}

// The VLAN named on the line; the failure is reported.
std::optional<models::vlan::VLAN> buildVlan(Params& params, Handler& handler) {
  auto model = models::vlan::VLAN::New(handler.context(), params["vlan"]);
  if (!model) {
    shell::renderError(handler, "VLAN not found", model.error());
    return std::nullopt;
  }
  return std::move(*model);
}

void lookupVlan(Params& params, Handler& handler) {
  if (auto model = buildVlan(params, handler)) model->Render(script(handler));
}

void lookupNetwork(Params& params, Handler& handler) {
  if (auto model = buildVlan(params, handler)) model->RenderNetwork(params["network"]);
}

}  // namespace

}  // namespace cvn::commands
