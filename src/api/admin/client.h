#pragma once
// Admin API: client accounts and their contacts.
#include <string>
#include <vector>

#include "api/record.h"
#include "api/refusals.h"
#include "api/session.h"
#include "util/result.h"

namespace cvn::api::admin::client {

struct GetClientInput {
  std::string ClientID;
  static const RecordInfo& fields();
};

struct ListClientsContactsRequest {
  std::string ClientID;
  static const RecordInfo& fields();
};

struct GetClientContactInput {
  std::string ContactID;
  static const RecordInfo& fields();
};

struct ListClientsInput {
  std::string Name;
  std::string ClientID;
  std::string ParentID;
  long long Closed = 0;  // always sent, 0 included
  std::string SortDir;
  std::string SortBy;
  static const RecordInfo& fields();
};

struct ListClientsResponse {
  std::string ClientID;
  std::string Name;
  static const RecordInfo& fields();
};

// A contact as the client's contact list gives it.
struct GetClientContact {
  std::string ContactID;
  std::string Title;
  std::string FirstName;
  std::string LastName;
  std::string Username;
  std::string Email;
  std::string DefaultContact;
  bool RoleAccounts = false;
  bool RoleDomains = false;
  bool RoleTechnical = false;
  static const RecordInfo& fields();
};

// A contact in full.
struct Contact {
  std::string ContactID;
  std::string Title;
  std::string FirstName;
  std::string LastName;
  std::string Username;
  std::string Email;
  std::string DefaultContact;
  bool RoleAccounts = false;
  bool RoleDomains = false;
  bool RoleTechnical = false;
  std::string PhoneCountry;
  std::string PhoneArea;
  std::string PhoneLocal;
  std::string MobileCountry;
  std::string MobileArea;
  std::string MobileLocal;
  List<std::string> Roles;
  static const RecordInfo& fields();
};

struct GetClientResponse {
  std::string ClientID;
  std::string Name;
  std::string PostalAddress;
  std::string Suburb;
  std::string City;
  std::string PostCode;
  std::string Country;
  std::string Website;
  std::string Parent;
  std::string ParentName;
  List<Contact> Contacts;
  static const RecordInfo& fields();
};

// The client operations of the admin API.
struct Clients {
  api::Client session;

  // The client with its contacts (each fetched in full, roles from the contact list). A
  // refusal is an Error with the API's message; failures fetching contacts leave them out.
  Result<GetClientResponse> GetClient(const std::string& clientId) const;
  // Status not examined: an undecodable reply is an empty list (unless refusals are
  // reported).
  Result<std::vector<ListClientsResponse>> ListClients(const ListClientsInput& input,
                                                       Refusals refusals = Refusals::AsEmpty) const;
};

inline Clients New(api::Client session) {
  return Clients{std::move(session)};
}

}  // namespace cvn::api::admin::client
