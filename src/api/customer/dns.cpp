/*
 * Maps the DNS listings' parameters and the zone, template and record types to API names, then
 * sends three listings, each unwrapped by its own rule. Zones come back through a ReturnBlock
 * whose Data is decoded on its own. Records keep an absent list apart from an empty one. Templates
 * follow listRule, so by default the status is not examined.
 */
#include "api/customer/dns.h"

#include "api/call.h"

namespace cvn::api::customer::dns {

const RecordInfo& ListDomainsInput::fields() {
  static const RecordInfo info("ListDomainsInput",
                               {field<&ListDomainsInput::ClientID>("ClientID").param("client_id")});
  return info;
}

const RecordInfo& ListRecordsInput::fields() {
  static const RecordInfo info(
      "ListRecordsInput", {
                              field<&ListRecordsInput::ClientID>("ClientID").param("client_id"),
                              field<&ListRecordsInput::Domain>("Domain").param("domain"),
                          });
  return info;
}

const RecordInfo& ListTemplatesInput::fields() {
  static const RecordInfo info(
      "ListTemplatesInput", {field<&ListTemplatesInput::ClientID>("ClientID").param("client_id")});
  return info;
}

const RecordInfo& ListDomainsResponse::fields() {
  using R = ListDomainsResponse;
  static const RecordInfo info("ListDomainsResponse", {
                                                          field<&R::Name>("name"),
                                                          field<&R::ClientID>("client_id"),
                                                          field<&R::Pending>("pending"),
                                                          field<&R::TemplateID>("template_id"),
                                                      });
  return info;
}

const RecordInfo& ListTemplatesResponse::fields() {
  using R = ListTemplatesResponse;
  static const RecordInfo info("ListTemplatesResponse",
                               {
                                   field<&R::ClientID>("client_id"),
                                   field<&R::TemplateID>("template_id"),
                                   field<&R::TemplateName>("template_name"),
                                   field<&R::DomainCount>("domain_count"),
                               });
  return info;
}

const RecordInfo& Record::fields() {
  using R = Record;
  static const RecordInfo info("Record", {
                                             field<&R::ID>("id"),
                                             field<&R::Name>("name"),
                                             field<&R::RType>("type"),
                                             field<&R::Content>("content"),
                                             field<&R::TTL>("ttl"),
                                             field<&R::Priority>("prio"),
                                             field<&R::ChangeDate>("change_date"),
                                             field<&R::State>("state"),
                                         });
  return info;
}

Result<std::vector<ListDomainsResponse>> DNS::ListDomains(const std::string& clientId) const {
  // The refusal rule is refusalPlain: the API's message as sent, with no capital or full stop
  // added, and an empty message stays empty.
  auto block = call<ReturnBlock>(session, "dns/list_domains.json", ListDomainsInput{clientId},
                                 {.refusal = refusalPlain});
  // A refusal, a failed request or an unreadable reply ends here; an unreadable reply reads as a
  // refusal without message, so the error is the decoder's.
  if (!block) return block.error();
  std::vector<ListDomainsResponse> out;
  (void)decode(block->Data, out);
  return out;
}

Result<List<Record>> DNS::ListRecords(const std::string& clientId,
                                      const std::string& domain) const {
  // The payload stays lenient and a List can be unset: a null, missing or non-list return leaves
  // it absent, while [] gives an empty list.
  return call<List<Record>>(session, "dns/list_records.json", ListRecordsInput{clientId, domain},
                            {.refusal = refusalPlain});
}

Result<std::vector<ListTemplatesResponse>> DNS::ListTemplates(const std::string& clientId,
                                                              Refusals refusals) const {
  using T = std::vector<ListTemplatesResponse>;
  // Under Refusals::AsEmpty, listRule sets no refusal, so a status false reply still yields any
  // templates in return and an unreadable one an empty list; Reported makes the envelope strict
  // and a refusal the plain message.
  return call<T>(session, "dns/domain_templates/list_templates.json", ListTemplatesInput{clientId},
                 listRule<T>(refusals));
}

}  // namespace cvn::api::customer::dns
