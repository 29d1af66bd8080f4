#pragma once
// Customer API: a client's DNS zones, records and templates.
#include <string>
#include <vector>

#include "api/record.h"
#include "api/refusals.h"
#include "api/session.h"
#include "util/result.h"

namespace cvn::api::customer::dns {

struct ListDomainsInput {
  std::string ClientID;
  static const RecordInfo& fields();
};

struct ListRecordsInput {
  std::string ClientID;
  std::string Domain;
  static const RecordInfo& fields();
};

struct ListTemplatesInput {
  std::string ClientID;
  static const RecordInfo& fields();
};

// A DNS zone.
struct ListDomainsResponse {
  std::string Name;
  std::string ClientID;
  std::string Pending;
  std::string TemplateID;
  static const RecordInfo& fields();
};

struct ListTemplatesResponse {
  std::string ClientID;
  std::string TemplateID;
  std::string TemplateName;
  std::string DomainCount;
  static const RecordInfo& fields();
};

// A DNS record.
struct Record {
  std::string ID;
  std::string Name;
  std::string RType;
  std::string Content;
  std::string TTL;
  std::string Priority;
  std::string ChangeDate;
  std::string State;
  static const RecordInfo& fields();
};

struct DNS {
  api::Client session;
  // A refusal (or an undecodable reply) is a plain error with the API's message as sent.
  Result<std::vector<ListDomainsResponse>> ListDomains(const std::string& clientId) const;
  // Absent when the reply carries no list (null or no "return"), as opposed to an empty one.
  Result<List<Record>> ListRecords(const std::string& clientId, const std::string& domain) const;
  // Status not examined: an undecodable reply is an empty list (unless refusals are
  // reported).
  Result<std::vector<ListTemplatesResponse>> ListTemplates(
      const std::string& clientId, Refusals refusals = Refusals::AsEmpty) const;
};

}  // namespace cvn::api::customer::dns
