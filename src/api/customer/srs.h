#pragma once
// Customer API: the domain registry (a client's domains and whois).
#include <string>
#include <vector>

#include "api/record.h"
#include "api/refusals.h"
#include "api/session.h"
#include "util/result.h"

namespace cvn::api::customer::srs {

struct ListDomainsInput {
  std::string ClientID;
  std::string SortBy;
  std::string SortDir;
  static const RecordInfo& fields();
};

struct WhoisInput {
  std::string ClientID;
  std::string Domain;
  static const RecordInfo& fields();
};

// A registered domain.
struct ListDomainsResponse {
  std::string ID;
  std::string Domain;
  std::string State;
  std::string API;
  std::string DateRegistered;
  std::string DateModified;
  std::string DateBilledUntil;
  std::string DateCancelled;
  std::string DateLocked;
  static const RecordInfo& fields();
};

struct WhoisNameServer {
  std::string FQDN;
  std::string IP4Addr;
  std::string IP6Addr;
  static const RecordInfo& fields();
};

struct WhoisContact {
  std::string Name;
  std::string Email;
  static const RecordInfo& fields();
};

struct WhoisResponse {
  std::string Domain;
  std::string State;
  std::string Delegate;
  std::string DateRegistered;
  std::string DateModified;
  std::string DateBilledUntil;
  List<WhoisNameServer> Nameservers;
  WhoisContact Registrant;
  WhoisContact Technical;
  WhoisContact Admin;
  static const RecordInfo& fields();
};

struct SRS {
  api::Client session;
  // Status not examined: an undecodable reply is an empty list (unless refusals are
  // reported).
  Result<std::vector<ListDomainsResponse>> ListDomains(const std::string& clientId,
                                                       const std::string& sortBy,
                                                       const std::string& sortDir,
                                                       Refusals refusals = Refusals::AsEmpty) const;
  // A refusal (or an undecodable reply) is an Error with the API's message.
  Result<WhoisResponse> Whois(const std::string& clientId, const std::string& domain) const;
};

}  // namespace cvn::api::customer::srs
