/*
 * Runs the `ip` command: a route table maps each word pattern either to a help page or to an
 * action below. Each action fetches through the models layer with the handler's context. On
 * failure it renders an error under a title and picks the outcome with `failedFetch`. On success
 * it passes the result to `shell::present` with a text and a JSON renderer. The help tree from
 * `help()` feeds the pages and the help listings. The completers fill the `<ip>`, `<vlan>` and
 * `<network>` words from the typed text or from the API.
 */
#include "commands/ip_command.h"

#include "models/ip_info.h"
#include "models/ip_lookup.h"
#include "models/vlan.h"
#include "shell/handler.h"
#include "shell/present.h"
#include "util/strings.h"
#include "views/ip_info.h"
#include "views/ip_lookup.h"
#include "views/server_detail.h"
#include "views/vlan.h"

namespace cvn::commands {

using shell::Handler;
using shell::Params;

namespace {

// Declared ahead so that the route table in the constructor can name the actions defined after it.
Outcome info(Params& params, Handler& handler);
Outcome addNote(Params& params, Handler& handler);
Outcome lookup(Params& params, Handler& handler);
Outcome lookupServer(Params& params, Handler& handler);
Outcome listVlans(Params& params, Handler& handler);
Outcome lookupVlan(Params& params, Handler& handler);
Outcome lookupNetwork(Params& params, Handler& handler);

// The service whose geolocation data the info view shows.
const std::string kGeolocationService = "ipinfo.io";

// Builds the tree bottom-up: each inner entry is made first and then copied into its parent. The
// top "ip" entry has no FullCommand or CommandParams, so the help list shows only its children.
// The "network" entry has no CommandParams, so its page has no usage block. The info page adds a
// final period to the shared text.
shell::Help help() {
  const std::string infoText = "Get information about an IP address from " + kGeolocationService;
  shell::Help addNoteHelp{.Command = "add-note",
                          .FullCommand = "ip info add-note",
                          .CommandParams = "ip info <ip|hostname> add-note <the note text>",
                          .Description = "Add a note for the ip address",
                          .LongDescription = "Add a note for the ip address"};
  shell::Help infoHelp{.Command = "info",
                       .FullCommand = "ip info",
                       .CommandParams = "ip info <ip|hostname>",
                       .Description = infoText,
                       .LongDescription = infoText + ".",
                       .Commands = {addNoteHelp}};
  shell::Help serverHelp{
      .Command = "server",
      .FullCommand = "ip lookup server",
      .CommandParams = "ip lookup <ip|hostname> server",
      .Description = "Show server details for an IP address (if allocated)",
      .LongDescription =
          "Lookup an ip address in the system and show the allocated servers details."};
  shell::Help lookupHelp{.Command = "lookup",
                         .FullCommand = "ip lookup",
                         .CommandParams = "ip lookup <ip|hostname>",
                         .Description = "Lookup an IP address",
                         .LongDescription = "Lookup an ip address in the system.",
                         .Commands = {serverHelp}};
  shell::Help showHelp{
      .Command = "show",
      .FullCommand = "ip vlan network show",
      .CommandParams = "ip vlan <vlan> network <network> show",
      .Description = "Show details about a Network in a VLAN",
      .LongDescription =
          "Show details about a Network in a VLAN.\n\nThe vlan parameter can be an ID or Code."};
  shell::Help networkHelp{.Command = "network",
                          .FullCommand = "ip vlan network",
                          .Description = "Show details about a Network in a VLAN",
                          .Commands = {showHelp}};
  shell::Help vlanHelp{.Command = "vlan",
                       .FullCommand = "ip vlan",
                       .CommandParams = "ip vlan",
                       .Description = "List VLAN's",
                       .LongDescription = "Lists all VLAN's in the system",
                       .Commands = {networkHelp}};
  return shell::Help{
      .Commands = {{.Command = "ip",
                    .Description = "Commands for getting information on IP addresses / VLAN's.",
                    .Commands = {infoHelp, lookupHelp, vlanHelp}}}};
}

// Offers the address being typed, so completion can move on to the words after it.
std::vector<std::string> echoAddress(Handler&, const Params& words) {
  return {shell::word(words, "ip")};
}

// Offers both VLAN IDs and codes. The tests see the list fetched once across repeated completions.
std::vector<std::string> vlans(Handler& handler, const Params&) {
  return models::vlan::VLANCandidates(handler.context());
}

std::vector<std::string> networks(Handler& handler, const Params& words) {
  return models::vlan::CompleterNetwork(handler.context(), shell::word(words, "vlan"));
}

}  // namespace

// `<ip>`, `<vlan>` and `<network>` capture a word under that name in the params. `<...>` takes the
// rest of the line as "remainder", which `addNote` reads. A bare stem opens its help page. The
// forms with and without "show" reach the same action. A word past a leaf ends Usage without any
// request. Completers are keyed by the same placeholder names.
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
                         {"ip vlan <vlan> network <network>", lookupNetwork},
                         {"ip vlan <vlan> network <network> show", lookupNetwork}},
              .help = help(),
              .completers = {{"ip", echoAddress}, {"vlan", vlans}, {"network", networks}}}) {}

namespace {

// Whatever it returns for a name is handed to the fetch. The tests show that a name that does not
// resolve ends NotFound with no API request made.
std::string resolve(Handler& handler, const std::string& text) {
  return models::ip::LookupHostname(handler.context(), text);
}

// How a fetch that failed ends the command: when the API answered no (an error carrying its
// message), as `refusal` says; when no usable answer came (a plain error, passed on from the
// HTTP layer or the decoder), as a failure.
Outcome failedFetch(const Error& error, Outcome refusal) {
  // The refusal outcome depends on the caller: NotFound for lookups, Refused for adding a note or
  // listing VLANs. A 404 or 500 envelope with a message counts as a refusal, while an HTML 502 or
  // an unreachable API gives Failed.
  return error.plain ? Outcome::Failed() : refusal;
}

// Shared by `info` and `addNote`, so the record returned after a note is added is shown exactly
// like a plain info view.
void showInfo(Handler& handler, const views::IpInfo& info) {
  shell::present(handler, info, views::renderIpInfo, views::renderIpInfoJson);
}

Outcome info(Params& params, Handler& handler) {
  // The raw word goes through `resolve` first, so a hostname is looked up before any fetch.
  auto info = models::ip::FetchInfo(handler.context(), resolve(handler, params["ip"]));
  if (!info) {
    shell::renderError(handler, "IP Address not found", info.error());
    return failedFetch(info.error(), Outcome::NotFound());
  }
  showInfo(handler, *info);
  return Outcome::Done();
}

// Checks happen in this order: an empty note ends Usage before any request. Then the address must
// be known, and a failure there is reported under "IP Address not found" with NotFound. Only after
// that is the note sent.
Outcome addNote(Params& params, Handler& handler) {
  std::string address = resolve(handler, params["ip"]);
  // Script mode keeps each argument one word with no-break spaces; the note is free text.
  const std::string note = util::nbspToSpaces(params["remainder"]);
  if (note.empty()) {
    shell::renderError(handler, "No note provided", Error::Plain("no note provided"));
    return Outcome::Usage();
  }
  if (auto known = models::ip::FetchInfo(handler.context(), address); !known) {
    shell::renderError(handler, "IP Address not found", known.error());
    return failedFetch(known.error(), Outcome::NotFound());
  }
  auto added = models::ip::AddNote(handler.context(), address, note);
  if (!added) {
    shell::renderError(handler, "Unable to add Note", added.error());
    return failedFetch(added.error(), Outcome::Refused());
  }
  showInfo(handler, *added);
  return Outcome::Done();
}

Outcome lookup(Params& params, Handler& handler) {
  // Takes the raw word, not `resolve`'s result. Only the `IPAddress` part of the model is
  // presented.
  auto model = models::ip::IP::New(handler.context(), params["ip"]);
  if (!model) {
    shell::renderError(handler, "IP Address not found", model.error());
    return failedFetch(model.error(), Outcome::NotFound());
  }
  shell::present(handler, model->IPAddress, views::renderIPLookup, views::renderIPLookupJson);
  return Outcome::Done();
}

// The detail of the server using the address: its record alone in script mode.
Outcome lookupServer(Params& params, Handler& handler) {
  auto model = models::ip::IP::New(handler.context(), params["ip"]);
  if (!model) {
    shell::renderError(handler, "IP Address not found", model.error());
    return failedFetch(model.error(), Outcome::NotFound());
  }
  // The gatherer the model uses to collect the server detail.
  auto gather = models::server::gatherFor(handler.context());
  auto detail = model->ServerDetail(gather);
  if (!detail) {
    shell::renderError(handler, "Server not found", detail.error());
    return failedFetch(detail.error(), Outcome::NotFound());
  }
  shell::present(handler, *detail, views::renderServerDetail, views::renderServerDetailJson);
  // A detail without a server is still presented before ending NotFound. An incomplete detail is
  // shown too, and then ends Failed.
  if (!detail->server) return Outcome::NotFound();
  return detail->incomplete ? Outcome::Failed() : Outcome::Done();
}

Outcome listVlans(Params&, Handler& handler) {
  auto list = models::vlan::FetchList(handler.context());
  if (!list) {
    shell::renderError(handler, "Unable to list VLANs", list.error());
    return failedFetch(list.error(), Outcome::Refused());
  }
  shell::present(handler, *list, views::renderVlanList, views::renderVlanListJson);
  return Outcome::Done();
}

Outcome lookupVlan(Params& params, Handler& handler) {
  // The JSON form is the record alone: its salt master's server is fetched for the text only.
  auto detail = models::vlan::FetchDetail(handler.context(), params["vlan"], !handler.HasScript());
  if (!detail) {
    shell::renderError(handler, "VLAN not found", detail.error());
    return failedFetch(detail.error(), Outcome::NotFound());
  }
  shell::present(handler, *detail, views::renderVlanDetail, views::renderVlanDetailJson);
  return Outcome::Done();
}

Outcome lookupNetwork(Params& params, Handler& handler) {
  // Always fetched without the extra server, since only the VLAN's numeric ID is needed. This lets
  // a code such as AKL-PUB-1 reach the network fetch as "100".
  auto vlan = models::vlan::FetchDetail(handler.context(), params["vlan"], false);
  if (!vlan) {
    shell::renderError(handler, "VLAN not found", vlan.error());
    return failedFetch(vlan.error(), Outcome::NotFound());
  }
  auto network =
      models::vlan::FetchNetwork(handler.context(), vlan->VLAN.VlanID, params["network"]);
  if (!network) {
    // Both lines go to standard output, as the view itself does.
    if (network.error() == models::vlan::ErrInvalidNetwork) {
      handler.out().write(network.error().display() + "\n");
      return Outcome::Usage();
    }
    handler.out().write("Network Not Found\n");
    return failedFetch(network.error(), Outcome::NotFound());
  }
  // The text view is used even in script mode: the tests find "Unallocated" in both modes.
  shell::presentTextAlways(handler, *network, views::renderVlanNetwork);
  return Outcome::Done();
}

}  // namespace

}  // namespace cvn::commands
