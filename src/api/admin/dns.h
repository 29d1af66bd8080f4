#pragma once
// Admin API: DNS zones.
#include <string>
#include <vector>

#include "api/client.h"
#include "api/record.h"
#include "util/result.h"

namespace cvn::api::admin::dns {

struct ListDomainsInput {
  std::string ClientID;  // filters[client_id],omitempty
  std::string Domain;    // filters[name],omitempty
  static const RecordInfo& fields();
};

// A DNS zone.
struct ListDomainsResponse {
  std::string Zone;        // "name"
  std::string ClientID;    // "account"
  std::string ClientName;  // "client_name"
  std::string TemplateID;
  std::string Pending;
  bool IsRegistrar = false;  // "is_corvane_registrar"
  static const RecordInfo& fields();
};

struct Group {
  api::Client session;
  // Status not examined: an undecodable reply is an empty list.
  Result<std::vector<ListDomainsResponse>> ListDomains(const std::string& clientId,
                                                       const std::string& zone) const;
};

inline Group New(api::Client session) {
  return Group{std::move(session)};
}

}  // namespace cvn::api::admin::dns
