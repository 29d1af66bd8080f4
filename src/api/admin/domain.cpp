/*
 * Describes the admin listing of registered domains and runs it, filling in sort and paging
 * defaults before the single request.
 */
#include "api/admin/domain.h"

#include "api/call.h"

namespace cvn::api::admin::domain {

const RecordInfo& ListDomainsInput::fields() {
  using R = ListDomainsInput;
  // Unlike the two filters, the sort and page parameters carry no omitempty flag; ListDomains
  // never leaves them empty.
  static const RecordInfo info(
      "ListDomainsInput", {
                              field<&R::ClientID>("ClientID").param("filters[client_id],omitempty"),
                              field<&R::Domain>("Domain").param("filters[domain],omitempty"),
                              field<&R::SortDir>("SortDir").param("filters[sort_dir]"),
                              field<&R::SortBy>("SortBy").param("filters[sort_by]"),
                              field<&R::PageNumber>("PageNumber").param("filters[page_number]"),
                              field<&R::PageSize>("PageSize").param("filters[page_size]"),
                          });
  return info;
}

const RecordInfo& ListDomainsResponse::fields() {
  using R = ListDomainsResponse;
  // Every field, Locked and Private included, is read into a string.
  static const RecordInfo info("ListDomainsResponse",
                               {
                                   field<&R::DomainID>("domain_id"),
                                   field<&R::ClientID>("client_id"),
                                   field<&R::Domain>("domain"),
                                   field<&R::State>("state"),
                                   field<&R::API>("api"),
                                   field<&R::Locked>("locked"),
                                   field<&R::Private>("private"),
                                   field<&R::Pending>("pending"),
                                   field<&R::RegistrantName>("registrant_name"),
                                   field<&R::ClientName>("client_name"),
                               });
  return info;
}

Result<std::vector<ListDomainsResponse>> Domains::ListDomains(ListDomainsInput input,
                                                              Refusals refusals) const {
  // input is taken by value, so the defaults change only this copy. An input with only PageNumber
  // "3" is sent sorted ASC by domain_id, 100 per page, page 3; a PageSize the caller set is kept.
  if (input.SortDir.empty()) input.SortDir = "ASC";
  if (input.SortBy.empty()) input.SortBy = "domain_id";
  if (input.PageSize.empty()) input.PageSize = "100";
  if (input.PageNumber.empty()) input.PageNumber = "1";
  using T = std::vector<ListDomainsResponse>;
  // Only one page is fetched; later results need another call with a higher PageNumber.
  return call<T, GenericReturnResponse>(session, "domain/list_domains.json", input,
                                        listRule<T>(refusals));
}

}  // namespace cvn::api::admin::domain
