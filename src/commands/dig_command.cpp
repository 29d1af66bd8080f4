/*
 * Implements the `dig` command. A type, a domain and optional nameservers are routed to the
 * models' lookup; every other line goes to the help page. The help text is built from the
 * settings' nameserver groups and provider domain, so it follows whatever groups are configured.
 * Completers offer record types, echo the domain being typed, and list the resolver group names.
 * Results go through the shared presenter in both text and script modes. The outcome depends on
 * whether the lookup as a whole failed and whether any nameserver answered.
 */
#include "commands/dig_command.h"

#include <optional>

#include "models/dig.h"
#include "output/colours.h"
#include "output/terminal_safe.h"
#include "shell/handler.h"
#include "shell/present.h"
#include "util/format.h"
#include "util/strings.h"
#include "views/dig.h"

namespace cvn::commands {

using shell::Handler;
using shell::Params;
namespace colours = output::colours;
namespace dig = models::dig;

namespace {

Outcome lookup(Params& params, Handler& handler);
Outcome helpPage(Params& params, Handler& handler);

// Candidates come from the models for the partial type word. The tests show "A" offering A and
// AAAA, and "A,M" completing to "A,MX".
std::vector<std::string> typeNames(Handler&, const Params& words) {
  return dig::TypeCandidates(shell::word(words, "type"));
}

// Offers the domain being typed, so completion can move on to the nameservers.
std::vector<std::string> domainEcho(Handler&, const Params& words) {
  return {shell::word(words, "domain")};
}

std::vector<std::string> groupNames(Handler& handler, const Params&) {
  return dig::resolverGroupNames(handler.context().settings);
}

// Groups are matched by exact name, first match wins. An unknown group returns a function-local
// static empty list, so the returned reference stays valid after the call.
const std::vector<std::string>& serversOf(const config::Settings& settings,
                                          const std::string& group) {
  static const std::vector<std::string> none;
  for (const auto& g : settings.NameserverGroups) {
    if (g.name == group) return g.servers;
  }
  return none;
}

// Gives an empty string for an empty list, so the help still builds when a group has no servers.
std::string firstOf(const std::vector<std::string>& list) {
  return list.empty() ? "" : list[0];
}

// Host names of one domain as "ns1/ns2/ns3.example.net"; anything else joined with " + ".
std::string shortNames(const std::vector<std::string>& names) {
  std::string domain;
  std::vector<std::string> hosts;
  for (const std::string& name : names) {
    size_t dot = name.find('.');
    // Falls back to " + " joining as soon as a name has no dot, or its suffix from the first dot
    // differs from the one seen before. Example: ns1.corvane.net, ns2.corvane.net and
    // ns3.corvane.net give hosts ns1, ns2, ns3 and domain .corvane.net, giving
    // "ns1/ns2/ns3.corvane.net". An empty list gives "".
    if (dot == std::string::npos || (!domain.empty() && name.substr(dot) != domain)) {
      return util::join(names, " + ");
    }
    domain = name.substr(dot);
    hosts.push_back(name.substr(0, dot));
  }
  return util::join(hosts, "/") + domain;
}

}  // namespace

// Collects the page as a vector of lines, then appends a newline to each. With the five default
// groups this yields the 29 lines the test counts; each extra group adds one line.
std::string digLongDescription(const config::Settings& settings) {
  const auto& google = serversOf(settings, "@google");
  const auto& cloudflare = serversOf(settings, "@cloudflare");
  const std::string firstNameserver = firstOf(serversOf(settings, "@corvane"));
  const std::string& domain = settings.ProviderDomain;
  auto key = [](const std::string& text) { return colours::Brown + text + colours::Reset; };
  auto title = [](const std::string& text) { return colours::White + text + colours::Reset; };

  std::vector<std::string> publicResolvers = google;
  publicResolvers.insert(publicResolvers.end(), cloudflare.begin(), cloudflare.end());
  publicResolvers.push_back(firstNameserver);

  std::vector<std::string> lines = {
      "Bulk DNS Resolution tools.",
      "",
      "This dns lookup tool allows you to compare results across many nameservers with some "
      "pre-defined sets to make",
      "things easier.",
      "",
      title("Parameters:"),
      "",
      key("        type:") + " The type can be one or more RR Types eg: A or A,AAAA,... etc",
      "",
      key("      domain:") + " The domain name to lookup",
      "",
      key(" nameservers:") + " You can use one of the built in " + title("Resolver Groups") +
          " which are @local, @corvane,",
      "              @corvane-resolvers, @google, @cloudflare. You may also specify a list",
      "              of name servers to use eg: @" + firstOf(google) + "," + firstNameserver,
      "",
      "              The @local group will use the name servers you have in /etc/resolv.conf.",
      "",
      title("Resolver Groups:"),
  };
  // One line per group, in the order the models list them. @local is described in words, @corvane
  // uses the shortened host form, and every other group lists its servers joined with " + ".
  for (const std::string& group : dig::resolverGroupNames(settings)) {
    std::string description;
    if (group == dig::kLocalGroup)
      description = "Your machines local resolvers";
    else if (group == "@corvane")
      description = shortNames(serversOf(settings, group));
    else
      description = util::join(serversOf(settings, group), " + ");
    // %-21s pads the group name to 21 columns after the three-space indent, so the descriptions
    // line up. For example, "@local" becomes "   @local" followed by fifteen spaces.
    lines.push_back(colours::Brown + util::sprintf("   %-21s", group) + colours::Reset +
                    description);
  }
  lines.insert(lines.end(), {
                                "",
                                title("Examples:"),
                                " dig A " + domain + " @corvane",
                                " dig SOA,A,MX " + domain + " @google",
                                " dig SOA,NS " + domain + " @" + util::join(publicResolvers, ","),
                                "",
                            });
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

namespace {

Outcome lookup(Params& params, Handler& handler) {
  std::optional<std::string> nameservers;
  // A missing nameservers word stays nullopt rather than an empty string. The tests show that such
  // a lookup asks the local resolvers from the resolver file.
  if (auto it = params.find("nameservers"); it != params.end()) nameservers = it->second;
  auto result = dig::Lookup(handler.context(), params.at("type"), params.at("domain"), nameservers);
  // The model can turn down the arguments, as the tests show for "google" without an @ and for
  // "@,". The help page is printed and the outcome is a usage error.
  if (result.showHelp) {
    handler.RenderHelp({"dig"});
    return Outcome::Usage();
  }
  // A port setting that is not a port stops the lookup before any question goes out. Its text
  // comes from the setting, so it passes through terminalSafe before reaching the error stream.
  if (result.badPort) {
    handler.err().write("*** error: " + output::terminalSafe(result.badPort->text()) + "\n");
    return Outcome::Failed();
  }
  // What the nameservers said is outside text in both modes.
  shell::presentTextAlways(handler, result.lookup, views::renderDigLookup);
  // An error on the lookup as a whole fails regardless of any replies; the tests show an
  // unreadable resolver file and an interrupt ending here.
  if (result.lookup.error) return Outcome::Failed();
  // Nameservers that did not answer show their error lines among the others' answers; only
  // a lookup that no nameserver answered at all has failed.
  return Outcome::From(dig::anyReply(result.lookup));
}

// "dig" alone asks for the help page; any other line the lookup routes do not take gets the
// page too, as a usage error.
Outcome helpPage(Params& params, Handler& handler) {
  // The page is printed first in every case. The remainder is empty only for "dig" and "dig ",
  // which therefore count as a request for help.
  handler.RenderHelp({"dig"});
  return params["remainder"].empty() ? Outcome::Done() : Outcome::Usage();
}

}  // namespace

// The three-word and four-word routes share one function. The <...> route takes the lines neither
// of them matches. The long description is computed once here from the settings passed in.
DigHandler::DigHandler(const config::Settings& settings)
    : Helper({.word = "dig",
              .routes = {{"dig <type> <domain>", lookup},
                         {"dig <type> <domain> <nameservers>", lookup},
                         {"dig <...>", helpPage}},
              .help =
                  shell::Help{
                      .Commands = {{.Command = "dig",
                                    .FullCommand = "dig",
                                    .CommandParams = "dig <type> <domain> [@nameservers]",
                                    .Description = "Perform concurrent DNS lookups on one or many "
                                                   "record types on one or many nameservers.",
                                    .LongDescription = digLongDescription(settings)}}},
              .completers = {
                  {"type", typeNames}, {"domain", domainEcho}, {"nameservers", groupNames}}}) {}

}  // namespace cvn::commands
