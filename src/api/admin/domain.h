#pragma once
// Admin API: domains registered through the provider.
#include <string>
#include <vector>

#include "api/record.h"
#include "api/refusals.h"
#include "api/session.h"
#include "util/result.h"

namespace cvn::api::admin::domain {

struct ListDomainsInput {
  std::string ClientID;
  std::string Domain;
  std::string SortDir;     // "ASC" when empty
  std::string SortBy;      // "domain_id" when empty
  std::string PageNumber;  // "1" when empty
  std::string PageSize;    // "100" when empty
  static const RecordInfo& fields();
};

// A registered domain.
struct ListDomainsResponse {
  std::string DomainID;
  std::string ClientID;
  std::string Domain;
  std::string State;
  std::string API;
  std::string Locked;
  std::string Private;
  std::string Pending;
  std::string RegistrantName;
  std::string ClientName;
  static const RecordInfo& fields();
};

struct Domains {
  api::Client session;
  // One page (at most 100) of domains; the empty sort and page fields get their defaults.
  // Status not examined: an undecodable reply is an empty list (unless refusals are
  // reported).
  Result<std::vector<ListDomainsResponse>> ListDomains(ListDomainsInput input,
                                                       Refusals refusals = Refusals::AsEmpty) const;
};

inline Domains New(api::Client session) {
  return Domains{std::move(session)};
}

}  // namespace cvn::api::admin::domain
