/*
 * Declares the admin listing of DNS zones: an input with two optional filters, the record read for
 * each zone, and ListDomains, which sends the filters in one list call.
 */
#include "api/admin/dns.h"

#include "api/call.h"

namespace cvn::api::admin::dns {

const RecordInfo& ListDomainsInput::fields() {
  // The Domain member goes out as filters[name], the key the reply also uses for the zone.
  static const RecordInfo info(
      "ListDomainsInput",
      {
          field<&ListDomainsInput::ClientID>("ClientID").param("filters[client_id],omitempty"),
          field<&ListDomainsInput::Domain>("Domain").param("filters[name],omitempty"),
      });
  return info;
}

const RecordInfo& ListDomainsResponse::fields() {
  using R = ListDomainsResponse;
  // Zone is read from name and ClientID from account.
  static const RecordInfo info("ListDomainsResponse",
                               {
                                   field<&R::Zone>("name"),
                                   field<&R::ClientID>("account"),
                                   field<&R::ClientName>("client_name"),
                                   field<&R::TemplateID>("template_id"),
                                   field<&R::Pending>("pending"),
                                   field<&R::IsRegistrar>("is_corvane_registrar"),
                               });
  return info;
}

Result<std::vector<ListDomainsResponse>> Zones::ListDomains(const std::string& clientId,
                                                            const std::string& zone,
                                                            Refusals refusals) const {
  using T = std::vector<ListDomainsResponse>;
  // The braces fill ClientID then Domain in declaration order, so swapping the arguments would
  // filter by the wrong field.
  return call<T, GenericReturnResponse>(session, "dns/list_zones.json",
                                        ListDomainsInput{clientId, zone}, listRule<T>(refusals));
}

}  // namespace cvn::api::admin::dns
