/*
 * Maps the registry's domain listing and whois lookup to API names and sends both through call.
 * The listing reads a GenericReturnResponse envelope and follows listRule, so by default neither
 * the status nor a decoding error fails it. Whois uses the default envelope with refusalError. Its
 * reply holds name servers as a List and three contacts as WhoisContact records decoded inside
 * WhoisResponse.
 */
#include "api/customer/srs.h"

#include "api/call.h"

namespace cvn::api::customer::srs {

const RecordInfo& ListDomainsInput::fields() {
  // The sort field and direction travel as filters[sort_by] and filters[sort_dir].
  static const RecordInfo info(
      "ListDomainsInput",
      {
          field<&ListDomainsInput::ClientID>("ClientID").param("client_id"),
          field<&ListDomainsInput::SortBy>("SortBy").param("filters[sort_by]"),
          field<&ListDomainsInput::SortDir>("SortDir").param("filters[sort_dir]"),
      });
  return info;
}

const RecordInfo& WhoisInput::fields() {
  static const RecordInfo info("WhoisInput",
                               {
                                   field<&WhoisInput::ClientID>("ClientID").param("client_id"),
                                   field<&WhoisInput::Domain>("Domain").param("domain"),
                               });
  return info;
}

const RecordInfo& ListDomainsResponse::fields() {
  using R = ListDomainsResponse;
  // The member ID reads the API's domain_id key, and the date keys are all lower case with no
  // separators.
  static const RecordInfo info("ListDomainsResponse",
                               {
                                   field<&R::ID>("domain_id"),
                                   field<&R::Domain>("domain"),
                                   field<&R::State>("state"),
                                   field<&R::API>("api"),
                                   field<&R::DateRegistered>("dateregistered"),
                                   field<&R::DateModified>("datemodified"),
                                   field<&R::DateBilledUntil>("datebilleduntil"),
                                   field<&R::DateCancelled>("datecancelled"),
                                   field<&R::DateLocked>("datelocked"),
                               });
  return info;
}

const RecordInfo& WhoisNameServer::fields() {
  static const RecordInfo info("WhoisNameServer", {
                                                      field<&WhoisNameServer::FQDN>("FQDN"),
                                                      field<&WhoisNameServer::IP4Addr>("IP4Addr"),
                                                      field<&WhoisNameServer::IP6Addr>("IP6Addr"),
                                                  });
  return info;
}

const RecordInfo& WhoisContact::fields() {
  static const RecordInfo info("WhoisContact", {
                                                   field<&WhoisContact::Name>("Name"),
                                                   field<&WhoisContact::Email>("Email"),
                                               });
  return info;
}

const RecordInfo& WhoisResponse::fields() {
  using R = WhoisResponse;
  // Whois keys are CamelCase and differ from the member names (DomainName to Domain, Status to
  // State, RegisteredDate to DateRegistered); as the KeysInAnyCase test shows, they also match
  // when the reply writes them in another case.
  static const RecordInfo info("WhoisResponse", {
                                                    field<&R::Domain>("DomainName"),
                                                    field<&R::State>("Status"),
                                                    field<&R::Delegate>("Delegate"),
                                                    field<&R::DateRegistered>("RegisteredDate"),
                                                    field<&R::DateModified>("ModifiedDate"),
                                                    field<&R::DateBilledUntil>("BilledUntil"),
                                                    field<&R::Nameservers>("Nameservers"),
                                                    field<&R::Registrant>("RegistrantContact"),
                                                    field<&R::Technical>("TechnicalContact"),
                                                    field<&R::Admin>("AdminContact"),
                                                });
  return info;
}

Result<std::vector<ListDomainsResponse>> SRS::ListDomains(const std::string& clientId,
                                                          const std::string& sortBy,
                                                          const std::string& sortDir,
                                                          Refusals refusals) const {
  using T = std::vector<ListDomainsResponse>;
  // Under the default AsEmpty, a status false reply or an HTML reply is an empty, successful list;
  // under Reported, the envelope must decode and a refusal is an error carrying the API's message
  // unchanged.
  return call<T, GenericReturnResponse>(session, "srs/list_domains.json",
                                        ListDomainsInput{clientId, sortBy, sortDir},
                                        listRule<T>(refusals));
}

Result<WhoisResponse> SRS::Whois(const std::string& clientId, const std::string& domain) const {
  // Envelope and payload stay lenient; a refusal becomes refusalError, which capitalises the
  // message and appends a full stop, and an unreadable reply, having no message, yields the
  // decoder's error.
  return call<WhoisResponse>(session, "srs/whois.json", WhoisInput{clientId, domain},
                             {.refusal = refusalError});
}

}  // namespace cvn::api::customer::srs
