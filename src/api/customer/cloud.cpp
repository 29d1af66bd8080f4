/*
 * Maps the cloud stack listing's parameters and its stack and container records to API names, then
 * lists stacks with everything strict. The GenericReturnResponse envelope and the payload must
 * both decode, and a refusal becomes refusalError of the API's message. Each stack carries its
 * containers as a List of Container records, decoded along with it.
 */
#include "api/customer/cloud.h"

#include "api/call.h"

namespace cvn::api::customer::cloud {

const RecordInfo& ListAllInput::fields() {
  // ClientID is a number sent as client_id; the server name travels in the filters[server_name]
  // parameter.
  static const RecordInfo info(
      "ListAllInput",
      {
          field<&ListAllInput::ClientID>("ClientID").param("client_id"),
          field<&ListAllInput::ServerName>("ServerName").param("filters[server_name]"),
      });
  return info;
}

const RecordInfo& Container::fields() {
  using R = Container;
  static const RecordInfo info("Container", {
                                                field<&R::Name>("name"),
                                                field<&R::ContainerID>("container_id"),
                                                field<&R::State>("state"),
                                                field<&R::Size>("size"),
                                                field<&R::SSLEnabled>("ssl_enabled"),
                                                field<&R::Backups>("backups"),
                                                field<&R::Monitored>("monitored"),
                                            });
  return info;
}

const RecordInfo& ListAllResponse::fields() {
  using R = ListAllResponse;
  // The keys are the API's; server_owner must be a JSON boolean, because with a strict payload a
  // string there, such as "yes", fails the whole list.
  static const RecordInfo info("ListAllResponse",
                               {
                                   field<&R::ClientID>("client_id"),
                                   field<&R::ServerID>("server_id"),
                                   field<&R::Name>("name"),
                                   field<&R::Label>("label"),
                                   field<&R::Dockerfile>("docker_file").spansLines(),
                                   field<&R::DateAdded>("date_added"),
                                   field<&R::DateUpdated>("date_updated"),
                                   field<&R::Pending>("pending"),
                                   field<&R::IsMissing>("is_missing"),
                                   field<&R::ServerName>("server_name"),
                                   field<&R::ServerLabel>("server_label"),
                                   field<&R::ServerOwner>("server_owner"),
                                   field<&R::IPAddress>("ip_addr_server"),
                                   field<&R::Containers>("containers"),
                               });
  return info;
}

Result<std::vector<ListAllResponse>> Cloud::ListAll(long long clientId,
                                                    const std::string& serverName) const {
  // With a strict payload, one bad field anywhere in the list is an error naming that field, not a
  // partial list; a reply that is not JSON fails on the strict envelope with the decoder's error.
  return call<std::vector<ListAllResponse>, GenericReturnResponse>(
      session, "cloud/stack/list_all.json", ListAllInput{clientId, serverName},
      {.refusal = refusalError, .envelope = Decoding::Strict, .payload = Decoding::Strict});
}

}  // namespace cvn::api::customer::cloud
