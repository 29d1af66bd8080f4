/*
 * Renders a registry whois record joined with the provider's own domain-list entry for it.
 * makeTerminalSafe cleans both halves before use. The console view reads the record for state,
 * dates, nameservers and contacts, and adds the client block only when the list entry has one. The
 * script form first copies both halves into the flat WhoisLine, whose registered field order sets
 * the JSON key order.
 */
#include "views/registry.h"

#include "output/colours.h"
#include "output/format.h"
#include "output/json_line.h"
#include "util/format.h"

namespace cvn::views {

namespace colours = output::colours;
using api::customer::srs::WhoisContact;
using api::customer::srs::WhoisNameServer;
using api::customer::srs::WhoisResponse;
using DomainEntry = api::admin::domain::ListDomainsResponse;

namespace {

// The script-mode form of a whois: the registration record's fields around the whois ones.
struct WhoisLine {
  std::string DomainID;
  std::string DomainName;
  std::string Status;
  std::string ClientName;
  std::string ClientID;
  std::string API;
  std::string Delegate;
  std::string RegisteredDate;
  std::string ModifiedDate;
  std::string BilledUntil;
  api::List<WhoisNameServer> Nameservers;
  WhoisContact RegistrantContact;
  WhoisContact TechnicalContact;
  WhoisContact AdminContact;
  // Lists the members with their JSON key names, in the order the keys are written.
  static const api::RecordInfo& fields();
};

const api::RecordInfo& WhoisLine::fields() {
  using api::field;
  using W = WhoisLine;
  // Built once on the first call. The order of the field<> entries is the key order in the output
  // line, so reordering them changes what scripts receive.
  static const api::RecordInfo info("WhoisLine",
                                    {
                                        field<&W::DomainID>("DomainID"),
                                        field<&W::DomainName>("DomainName"),
                                        field<&W::Status>("Status"),
                                        field<&W::ClientName>("ClientName"),
                                        field<&W::ClientID>("ClientID"),
                                        field<&W::API>("API"),
                                        field<&W::Delegate>("Delegate"),
                                        field<&W::RegisteredDate>("RegisteredDate"),
                                        field<&W::ModifiedDate>("ModifiedDate"),
                                        field<&W::BilledUntil>("BilledUntil"),
                                        field<&W::Nameservers>("Nameservers"),
                                        field<&W::RegistrantContact>("RegistrantContact"),
                                        field<&W::TechnicalContact>("TechnicalContact"),
                                        field<&W::AdminContact>("AdminContact"),
                                    });
  return info;
}

WhoisLine lineOf(const Whois& whois) {
  const WhoisResponse& w = whois.Record;
  const DomainEntry& d = whois.Domain;
  // DomainID, ClientName, ClientID and API come from the list entry and are empty strings for an
  // unlisted domain. DomainName and Status come from the whois record (w.Domain, w.State).
  return {.DomainID = d.DomainID,
          .DomainName = w.Domain,
          .Status = w.State,
          .ClientName = d.ClientName,
          .ClientID = d.ClientID,
          .API = d.API,
          .Delegate = w.Delegate,
          .RegisteredDate = w.DateRegistered,
          .ModifiedDate = w.DateModified,
          .BilledUntil = w.DateBilledUntil,
          .Nameservers = w.Nameservers,
          .RegistrantContact = w.Registrant,
          .TechnicalContact = w.Technical,
          .AdminContact = w.Admin};
}

std::string grey(const std::string& text) {
  return colours::Grey + text + colours::Reset;
}

// The glue addresses behind a nameserver's name.
std::string glue(const WhoisNameServer& ns) {
  if (!ns.IP4Addr.empty() && !ns.IP6Addr.empty()) {
    return grey(util::sprintf(" ip: %-15s / ip6: %s", ns.IP4Addr, ns.IP6Addr));
  }
  if (!ns.IP4Addr.empty()) return grey(" ip: " + ns.IP4Addr);
  if (!ns.IP6Addr.empty()) return grey(" ip6: " + ns.IP6Addr);
  // With no glue the nameserver line shows just its FQDN.
  return "";
}

}  // namespace

void makeTerminalSafe(Whois& whois) {
  api::makeTerminalSafe(whois.Record);
  api::makeTerminalSafe(whois.Domain);
}

void renderWhoisJson(output::Sink& out, const Whois& whois) {
  output::writeJsonLine(out, api::toJson(lineOf(whois)));
}

void renderWhois(const output::Streams& streams, const Whois& whois, const output::Clock& now) {
  const WhoisResponse& w = whois.Record;
  const DomainEntry& d = whois.Domain;

  // The width 16 is written into the shared settings and stays after this view.
  streams.format->LabelWidth = 16;
  output::Heading(streams, "Whois Details");
  streams.format->LabelColour = colours::Cyan;
  output::String(streams, "Domain",
                 w.Domain + (d.DomainID.empty() ? "" : grey(" domain_id: " + d.DomainID)));
  output::String(streams, "State", w.State);
  // An available domain has nothing more to show; the view ends after a blank line.
  if (w.State == "Available") {
    output::NewLine(streams);
    return;
  }

  // Computed before the remaining sections are written, so any parse error ParseTime writes to the
  // log comes before the client block. With now at 2026-12-15 12:00, "2028-03-14 00:00:00" gives
  // "1 year, 2 months, 29 days". An unparseable date shows "expired".
  std::string left = output::TimeDifference(output::ParseTime(streams, w.DateBilledUntil), now);

  // The client block depends on ClientID, so an empty list entry skips it.
  if (!d.ClientID.empty()) {
    output::NewLine(streams);
    output::String(streams, "Client", d.ClientName + grey(" client_id: " + d.ClientID));
    output::String(streams, "API", d.API);
  }

  output::NewLine(streams);
  output::String(streams, "Registered", w.DateRegistered);
  output::String(streams, "Modified", w.DateModified);
  output::String(streams, "Billed Until", w.DateBilledUntil + " (" + left + ")");

  output::NewLine(streams);
  // The title line has an empty value; the numbered rows follow it.
  output::String(streams, "Nameservers", "");
  if (w.Nameservers) {
    int position = 0;
    for (const WhoisNameServer& ns : *w.Nameservers) {
      // The pre-increment numbers the rows ns1, ns2 and so on from 1.
      output::String(streams, util::sprintf("ns%d", ++position), ns.FQDN + glue(ns));
    }
  }

  output::NewLine(streams);
  renderContact(streams, "Registrant", w.Registrant.Name, w.Registrant.Email);
  output::NewLine(streams);
  renderContact(streams, "Technical", w.Technical.Name, w.Technical.Email);
  output::NewLine(streams);
  renderContact(streams, "Admin", w.Admin.Name, w.Admin.Email);
  output::NewLine(streams);
}

void renderContact(const output::Streams& streams, const std::string& title,
                   const std::string& name, const std::string& email) {
  // Unlike renderWhois, this function tolerates a null format. It leaves the label colour cyan for
  // later output.
  if (streams.format) streams.format->LabelColour = colours::Green;
  output::String(streams, title + " Contact", "");
  if (streams.format) streams.format->LabelColour = colours::Cyan;
  output::String(streams, "Name", name);
  output::String(streams, "Email", email);
}

}  // namespace cvn::views
