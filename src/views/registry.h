#pragma once
// The registry whois view: state, the provider's registration (client, registry API), dates
// with the time left until the billed-until date, nameservers with their glue addresses and
// the three contacts; and its JSON line for scripts.
#include <string>

#include "api/admin/domain.h"
#include "api/customer/srs.h"
#include "output/sink.h"
#include "output/streams.h"
#include "output/time_format.h"

namespace cvn::views {

// The whois record and the admin domain list's entry of exactly this domain (empty when the
// list has none).
struct Whois {
  api::customer::srs::WhoisResponse Record;
  api::admin::domain::ListDomainsResponse Domain;
};
void makeTerminalSafe(Whois& whois);

// The whois view on the console log; the time left is counted from `now`. The label width
// becomes 16.
void renderWhois(const output::Streams& streams, const Whois& whois,
                 const output::Clock& now = output::systemNow);
// The registration's and the whois record's fields as one JSON line.
void renderWhoisJson(output::Sink& out, const Whois& whois);

// One contact block: the title in green, then its name and e-mail address.
void renderContact(const output::Streams& streams, const std::string& title,
                   const std::string& name, const std::string& email);

}  // namespace cvn::views
