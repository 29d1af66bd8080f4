#pragma once
// Admin API: DNS zones.
#include <string>
#include <vector>

#include "api/record.h"
#include "api/refusals.h"
#include "api/session.h"
#include "util/result.h"

namespace cvn::api::admin::dns {

struct ListDomainsInput {
  std::string ClientID;
  std::string Domain;
  static const RecordInfo& fields();
};

// A DNS zone.
struct ListDomainsResponse {
  std::string Zone;
  std::string ClientID;
  std::string ClientName;
  std::string TemplateID;
  std::string Pending;
  bool IsRegistrar = false;
  static const RecordInfo& fields();
};

struct Zones {
  api::Client session;
  // Status not examined: an undecodable reply is an empty list (unless refusals are
  // reported).
  Result<std::vector<ListDomainsResponse>> ListDomains(const std::string& clientId,
                                                       const std::string& zone,
                                                       Refusals refusals = Refusals::AsEmpty) const;
};

inline Zones New(api::Client session) {
  return Zones{std::move(session)};
}

}  // namespace cvn::api::admin::dns
