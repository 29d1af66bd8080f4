/*
 * Maps each server-API record to its JSON keys or query-parameter names, and implements the
 * Servers operations on top of those tables. Each fields() builds its RecordInfo once, in a
 * function-local static, and then returns the same reference on every call. The call, unwrap and
 * Query helpers read these tables to encode requests and decode replies. GetServer and
 * ListVolumeGroups go through call with different decoding strictness. ListServers fills in
 * default sorting and hands the raw body to decodeServerPage. changeState sends on a customer
 * session and reports a refusal as data rather than as an error.
 */
#include "api/admin/server.h"

#include <nlohmann/json.hpp>

#include "api/admin/server_list_decoder.h"
#include "api/call.h"

namespace cvn::api::admin::server {

// The server name goes out as the query parameter "server"; the table is built on the first call,
// and that initialisation is thread-safe under C++11 static rules.
const RecordInfo& GetServerRequest::fields() {
  static const RecordInfo info("GetServerRequest",
                               {field<&GetServerRequest::Server>("Server").param("server")});
  return info;
}

const RecordInfo& ListServersInput::fields() {
  using R = ListServersInput;
  // Every filter is sent as a bracketed "filters[...]" parameter; ClientID and Parent are
  // optionals, while ListServers fills SortDir and SortBy before the request is built.
  static const RecordInfo info("ListServersInput",
                               {
                                   field<&R::ClientID>("ClientID").param("filters[client_id]"),
                                   field<&R::SortDir>("SortDir").param("filters[sort_dir]"),
                                   field<&R::SortBy>("SortBy").param("filters[sort_by]"),
                                   field<&R::Page>("Page").param("filters[page_number]"),
                                   field<&R::PageSize>("PageSize").param("filters[page_size]"),
                                   field<&R::Parent>("Parent").param("filters[parent]"),
                               });
  return info;
}

// Holds the same kind of Server member as GetServerRequest, but here it is sent under the name
// "server_name".
const RecordInfo& ListVolumeGroupsRequest::fields() {
  static const RecordInfo info(
      "ListVolumeGroupsRequest",
      {field<&ListVolumeGroupsRequest::Server>("Server").param("server_name")});
  return info;
}

const RecordInfo& ChangeStateRequest::fields() {
  using R = ChangeStateRequest;
  // ClientID is a plain long long rather than an optional, so it always has a value, 0 unless the
  // caller sets one.
  static const RecordInfo info("ChangeStateRequest",
                               {
                                   field<&R::ClientID>("ClientID").param("client_id"),
                                   field<&R::ServerName>("ServerName").param("name"),
                                   field<&R::State>("State").param("state"),
                               });
  return info;
}

const RecordInfo& ChangeStateResponse::fields() {
  // Password is marked omitEmpty, so an empty password is left out when this record is written as
  // JSON; JobID carries no such mark.
  static const RecordInfo info("ChangeStateResponse",
                               {
                                   field<&ChangeStateResponse::JobID>("job_id"),
                                   field<&ChangeStateResponse::Password>("password").omitEmpty(),
                               });
  return info;
}

const RecordInfo& ListServersReturn::fields() {
  using R = ListServersReturn;
  // Data stays raw JSON here, so the entries of the list are decoded later and separately by
  // decodeServerPage rather than as part of this envelope.
  static const RecordInfo info("ListServersReturn", {
                                                        field<&R::TotalItems>("total_items"),
                                                        field<&R::CurrentItems>("current_items"),
                                                        field<&R::CurrentPage>("current_page"),
                                                        field<&R::TotalPages>("total_pages"),
                                                        field<&R::Data>("data"),
                                                    });
  return info;
}

const RecordInfo& ListServersBaseResponse::fields() {
  using R = ListServersBaseResponse;
  // Reads the envelope keys "msg", "status" and "return"; Return nests the page counters and the
  // raw list above.
  static const RecordInfo info("ListServersBaseResponse", {
                                                              field<&R::Message>("msg"),
                                                              field<&R::Status>("status"),
                                                              field<&R::Return>("return"),
                                                          });
  return info;
}

const RecordInfo& ListServersResponse::fields() {
  using R = ListServersResponse;
  // Keys follow the list API's own spelling; the parent's name and label arrive as "parentname"
  // and "parentlabel", each also given a storage name.
  static const RecordInfo info("ListServersResponse",
                               {
                                   field<&R::ID>("id"),
                                   field<&R::Name>("name"),
                                   field<&R::Label>("label"),
                                   field<&R::PrimaryIP>("primary_ip"),
                                   field<&R::Parent>("parentname").storage("parent_name"),
                                   field<&R::ParentLabel>("parentlabel").storage("parent_label"),
                                   field<&R::State>("state"),
                                   field<&R::Type>("type"),
                                   field<&R::DRBD>("drbd"),
                                   field<&R::Arch>("arch"),
                                   field<&R::Core>("core"),
                                   field<&R::Cores>("cores"),
                                   field<&R::Distribution>("distro"),
                                   field<&R::RAM>("ram"),
                                   field<&R::Attributes>("attributes"),
                                   field<&R::ProductName>("product_name"),
                                   field<&R::ProductCode>("product_code"),
                                   field<&R::ProductType>("product_type"),
                               });
  return info;
}

const RecordInfo& Attributes::fields() {
  static const RecordInfo info("Attributes", {field<&Attributes::Tags>("tags")});
  return info;
}

const RecordInfo& Product::fields() {
  using R = Product;
  // ProductType is read from the key "type", and Attributes nests the Attributes record, whose
  // only key is "tags".
  static const RecordInfo info("Product", {
                                              field<&R::ProductID>("product_id"),
                                              field<&R::GroupID>("group_id"),
                                              field<&R::Code>("code"),
                                              field<&R::ProductType>("type"),
                                              field<&R::Name>("name"),
                                              field<&R::Attributes>("attributes"),
                                          });
  return info;
}

const RecordInfo& IP::fields() {
  using R = IP;
  // Most members are strings; Family is the only numeric member and Primary the only boolean, so
  // their keys decode into those types.
  static const RecordInfo info("IP", {
                                         field<&R::ID>("id"),
                                         field<&R::IPAddress>("ip_addr"),
                                         field<&R::NetworkAddress>("network"),
                                         field<&R::BroadcastAddress>("broadcast"),
                                         field<&R::Netmask>("netmask"),
                                         field<&R::Gateway>("gateway"),
                                         field<&R::IPType>("ip_type"),
                                         field<&R::Family>("addr_family"),
                                         field<&R::Prefix>("prefix"),
                                         field<&R::Primary>("primary"),
                                         field<&R::ReverseDNS>("rdns"),
                                     });
  return info;
}

const RecordInfo& Disk::fields() {
  using R = Disk;
  static const RecordInfo info("Disk", {
                                           field<&R::ID>("id"),
                                           field<&R::Name>("name"),
                                           field<&R::Device>("device"),
                                           field<&R::Mountpoint>("mountpoint"),
                                           field<&R::Size>("size"),
                                           field<&R::FSType>("fstype"),
                                           field<&R::DRBD>("drbd"),
                                           field<&R::Type>("type"),
                                       });
  return info;
}

const RecordInfo& GetServerResponse::fields() {
  using R = GetServerResponse;
  // Disks are read from "partitions", DateAdded from "created" (storage name "date_added"), and
  // Parent from "parent_name"; Notes carries spansLines(), and ClientID is numeric while most
  // members are strings.
  static const RecordInfo info("GetServerResponse",
                               {
                                   field<&R::ID>("id"),
                                   field<&R::Name>("name"),
                                   field<&R::Label>("label"),
                                   field<&R::ClientID>("client_id"),
                                   field<&R::ClientName>("client_name"),
                                   field<&R::VlanID>("vlan_id"),
                                   field<&R::VlanLabel>("vlan_label"),
                                   field<&R::Type>("type"),
                                   field<&R::RAM>("ram"),
                                   field<&R::Core>("core"),
                                   field<&R::Cores>("cores"),
                                   field<&R::DRBD>("drbd"),
                                   field<&R::Distro>("distro"),
                                   field<&R::Rescue>("rescue"),
                                   field<&R::Managed>("managed"),
                                   field<&R::ManagedName>("managed_name"),
                                   field<&R::State>("state"),
                                   field<&R::Notes>("notes").spansLines(),
                                   field<&R::Parent>("parent_name").storage("parent"),
                                   field<&R::PrimaryIP>("primary_ip"),
                                   field<&R::Product>("product"),
                                   field<&R::IPs>("ips"),
                                   field<&R::Disks>("partitions"),
                                   field<&R::Tags>("tags"),
                                   field<&R::Attributes>("attributes"),
                                   field<&R::LiveUpgrade>("live_upgrade"),
                                   field<&R::Hypervisor>("hypervisor"),
                                   field<&R::Locked>("locked"),
                                   field<&R::DataCenter>("datacenter"),
                                   field<&R::Cabinet>("cabinet"),
                                   field<&R::RackUnit>("rack_unit"),
                                   field<&R::DateAdded>("created").storage("date_added"),
                               });
  return info;
}

const RecordInfo& ListVolumeGroupsResponse::fields() {
  using R = ListVolumeGroupsResponse;
  // VGType is read from "type"; every member of this record is a string.
  static const RecordInfo info("ListVolumeGroupsResponse",
                               {
                                   field<&R::ID>("id"),
                                   field<&R::ServerID>("server_id"),
                                   field<&R::VolumeGroup>("volume_group"),
                                   field<&R::VGType>("type"),
                                   field<&R::DiskTotal>("disk_total"),
                                   field<&R::DiskFree>("disk_free"),
                                   field<&R::MdaFree>("mda_free"),
                                   field<&R::MdaCount>("mda_count"),
                                   field<&R::DateUpdated>("date_updated"),
                                   field<&R::AllowBackup>("allow_backup"),
                               });
  return info;
}

namespace {

// A server the API cannot find is ErrServerNotFound; any other refusal is an Error.
Error serverRefusal(const std::string& message) {
  // The match is a case-sensitive substring search: "Server Not Found" yields ErrServerNotFound,
  // while "server not found" falls through to refusalError. Callers can compare with == because
  // ErrServerNotFound is one inline constant.
  if (message.find("Not Found") != std::string::npos) return ErrServerNotFound;
  return refusalError(message);
}

}  // namespace

Result<GetServerResponse> Servers::GetServer(const std::string& name) const {
  // Envelope and payload both decode strictly, so a wrong shape at either level returns the
  // decoder's error instead of a partly filled record; refusals go through serverRefusal.
  return call<GetServerResponse>(
      session, "server/get_server.json", GetServerRequest{name},
      {.refusal = serverRefusal, .envelope = Decoding::Strict, .payload = Decoding::Strict});
}

Result<ServerPage> Servers::ListServers(ListServersInput input) const {
  // input is taken by value, so these defaults never reach the caller's struct; an empty SortDir
  // becomes "asc" and an empty SortBy becomes "name".
  if (input.SortDir.empty()) input.SortDir = "asc";
  if (input.SortBy.empty()) input.SortBy = "name";
  auto body = session.Query("server/list_servers.json", input);
  // A request that failed (for example a time-out) returns its error here, before any decoding is
  // attempted.
  if (!body) return body.error();
  // A wrong-typed field inside an entry is not a garbled page: only a body that is no JSON,
  // or a list that is no list, is.
  return decodeServerPage(*body).page;
}

Result<std::vector<ListVolumeGroupsResponse>> Servers::ListVolumeGroups(
    const std::string& name) const {
  // Uses call's default options, unlike GetServer's strict ones; the declaration's comment states
  // that an undecodable reply gives an empty list.
  return call<std::vector<ListVolumeGroupsResponse>>(session, "server/list_volume_groups.json",
                                                     ListVolumeGroupsRequest{name});
}

Result<StateChange> Servers::changeState(long long clientId, const std::string& name,
                                         const std::string& state) const {
  // Sent on a customer session, whatever flavour this one is.
  auto customer = GetSession(session.context, "api");
  // The lambda captures change by reference, so a refusal is recorded on it while unwrap itself
  // still succeeds.
  StateChange change;
  // Returning an empty ChangeStateResponse makes a refusal a success as far as unwrap is
  // concerned, which is why changeState reports refusals inside StateChange rather than as its
  // error.
  auto refused = [&change](const std::string& message) -> Result<ChangeStateResponse> {
    change.Refusal = message;
    return ChangeStateResponse{};
  };
  // A reply that is no envelope at all (an error page) is no answer: it is the error.
  auto body =
      customer->Query("server/change_state.json", ChangeStateRequest{clientId, name, state});
  // Only the envelope is decoded strictly; a body that is no envelope, such as an error page, or a
  // failed Query fails here.
  auto accepted =
      unwrap<ChangeStateResponse>(body, {.refusal = refused, .envelope = Decoding::Strict});
  // Reached only when the request failed or the envelope did not decode; a refusal never takes
  // this branch.
  if (!accepted) return accepted.error();
  // After a refusal this is the empty response the lambda returned, so Accepted.JobID and
  // Accepted.Password are both empty.
  change.Accepted = std::move(*accepted);
  // Only an accepted change copies the message, so a refused one leaves Message empty. Reading the
  // body again depends on unwrap having already decoded this envelope, which the check above
  // ensures.
  if (!change.Refusal) change.Message = readEnvelope<GenericResponse>(body)->Message;
  return change;
}

}  // namespace cvn::api::admin::server
