#pragma once
// The registry whois of a domain: the whois record from the customer registry endpoint and
// the provider's own registration record (id, owning client, registry API) from the admin
// domain list. The view shows the state, dates with the time left until the billed-until
// date, nameservers with their glue addresses and the three contacts; with the script flag,
// one line of JSON.
#include <string>
#include <vector>

#include "api/admin/domain.h"
#include "api/customer/srs.h"
#include "models/context.h"
#include "output/time_format.h"
#include "util/result.h"

namespace cvn::models::srs {

using api::customer::srs::WhoisResponse;
using DomainEntry = api::admin::domain::ListDomainsResponse;

// Owned by the command that built it; the context must outlive it.
class SRS {
 public:
  WhoisResponse Whois;
  // The admin list's entry of exactly this domain; empty when the list has none.
  DomainEntry Domain;

  // Builds and fetches the model; see get.
  static Result<SRS> New(Context& context, const std::string& domain, const std::string& clientId);

  // The whois record for `clientId` (empty: the session's assumed client), then the first
  // page of the admin list searched for the domain. Either request's error is passed on
  // unchanged; a domain missing from the list is no error.
  Status get(const std::string& domain, const std::string& clientId);

  Context& context() const { return *context_; }

 private:
  Context* context_ = nullptr;
};

// The JSON line on standard output with the script flag, else renderDomain.
void Render(const SRS& model, bool script);

// The whois view on the console log; the time left is counted from `now`.
void renderDomain(const SRS& model, const output::Clock& now = output::systemNow);

// One contact block: the title in green, then its name and e-mail address.
void renderContact(const output::Streams& streams, const std::string& title,
                   const std::string& name, const std::string& email);

// Domain names for completion: the first page of the admin domain list filtered by client
// and domain text, in answer order. Nothing when both are empty or the list cannot be read.
std::vector<std::string> DomainNames(Context& context, const std::string& clientId,
                                     const std::string& typed);

}  // namespace cvn::models::srs
