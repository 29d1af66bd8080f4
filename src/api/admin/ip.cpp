/*
 * Describes the admin address, network and VLAN requests and replies as field tables, and maps
 * each Addresses method to one endpoint. Inputs send their members as request parameters; replies
 * read their keys, nested ones such as servers, network, networks or salt_master included, through
 * the same kind of table. The methods differ mainly in how a refusal is reported: with the API's
 * message, as the fixed "Not found" error, or through the Strict reply rule that Info and AddNote
 * share. Each table is built on first use and then reused.
 */
#include "api/admin/ip.h"

#include "api/call.h"

namespace cvn::api::admin::ip {

const RecordInfo& GetIPInfoInput::fields() {
  static const RecordInfo info("GetIPInfoInput",
                               {field<&GetIPInfoInput::IPAddress>("IPAddress").param("ip_addr")});
  return info;
}

// GetIPInfoInput and InfoInput send the same single parameter, ip_addr, to different endpoints.
const RecordInfo& InfoInput::fields() {
  static const RecordInfo info("InfoInput",
                               {field<&InfoInput::IPAddress>("IPAddress").param("ip_addr")});
  return info;
}

// Used by AddNote; the address and the note text go out together in one request.
const RecordInfo& AddInput::fields() {
  static const RecordInfo info("AddInput",
                               {
                                   field<&AddInput::IPAddress>("IPAddress").param("ip_addr"),
                                   field<&AddInput::Note>("Note").param("note"),
                               });
  return info;
}

// Address and prefix are two separate parameters; GetNetwork takes the prefix as text.
const RecordInfo& GetNetworkInput::fields() {
  static const RecordInfo info(
      "GetNetworkInput",
      {
          field<&GetNetworkInput::NetworkAddress>("NetworkAddress").param("network_addr"),
          field<&GetNetworkInput::Prefix>("Prefix").param("prefix"),
      });
  return info;
}

// The VLAN is picked by the vlan_id parameter; GetVLAN passes on whatever text the caller gives.
const RecordInfo& GetVLANInput::fields() {
  static const RecordInfo info("GetVLANInput",
                               {field<&GetVLANInput::VlanID>("VlanID").param("vlan_id")});
  return info;
}

// An empty table, so ListVLANs sends no parameters from this record.
const RecordInfo& ListVLANsInput::fields() {
  static const RecordInfo info("ListVLANsInput", {});
  return info;
}

// The server's id key is read into ServerID.
const RecordInfo& Server::fields() {
  static const RecordInfo info("Server", {
                                             field<&Server::ServerID>("id"),
                                             field<&Server::Name>("name"),
                                             field<&Server::Label>("label"),
                                         });
  return info;
}

// The gateway key lands in GatewayAddress and dc in DataCenter; VLANNetwork reads the same dc key
// into Datacenter.
const RecordInfo& Network::fields() {
  using R = Network;
  static const RecordInfo info("Network", {
                                              field<&R::NetworkID>("id"),
                                              field<&R::Label>("label"),
                                              field<&R::NetworkAddress>("network_addr"),
                                              field<&R::GatewayAddress>("gateway"),
                                              field<&R::AllocationSize>("allocation_size"),
                                              field<&R::TotalAvailable>("total_available"),
                                              field<&R::DataCenter>("dc"),
                                          });
  return info;
}

// Only three keys, vlan_id, label and code; GetVLANResponse reads the fuller set.
const RecordInfo& VLAN::fields() {
  static const RecordInfo info("VLAN", {
                                           field<&VLAN::VlanID>("vlan_id"),
                                           field<&VLAN::Label>("label"),
                                           field<&VLAN::Code>("code"),
                                       });
  return info;
}

// The reply of ip/get_info.json; the plural servers key is read into the member named Server.
const RecordInfo& GetIPInfoResponse::fields() {
  using R = GetIPInfoResponse;
  static const RecordInfo info("GetIPInfoResponse", {
                                                        field<&R::Address>("ip_addr"),
                                                        field<&R::RDNS>("rdns"),
                                                        field<&R::Allocated>("allocated"),
                                                        field<&R::ClientID>("client_id"),
                                                        field<&R::ClientName>("client_name"),
                                                        field<&R::Used>("used"),
                                                        field<&R::Reserved>("reserved"),
                                                        field<&R::Server>("servers"),
                                                        field<&R::Network>("network"),
                                                        field<&R::VLAN>("vlan"),
                                                    });
  return info;
}

// The mycvn_data part of the info reply; client, VLAN and network appear here as flat keys rather
// than nested records.
const RecordInfo& MyCvnData::fields() {
  using R = MyCvnData;
  static const RecordInfo info("MyCvnData", {
                                                field<&R::Status>("status"),
                                                field<&R::NetworkLabel>("network_label"),
                                                field<&R::NetworkAddr>("network_addr"),
                                                field<&R::VlanLabel>("vlan_label"),
                                                field<&R::VlanId>("vlan_id"),
                                                field<&R::ReverseDns>("reverse_dns"),
                                                field<&R::Reserved>("reserved"),
                                                field<&R::ClientId>("client_id"),
                                                field<&R::ClientName>("client_name"),
                                                field<&R::Servers>("servers"),
                                            });
  return info;
}

// The ipinfo_data part of the info reply, read as six plain keys.
const RecordInfo& InfoData::fields() {
  using R = InfoData;
  static const RecordInfo info("InfoData", {
                                               field<&R::Country>("country"),
                                               field<&R::Region>("region"),
                                               field<&R::City>("city"),
                                               field<&R::Organization>("organization"),
                                               field<&R::Hostname>("hostname"),
                                               field<&R::Timezone>("timezone"),
                                           });
  return info;
}

// ip::Note is written in full because inside this struct the plain name Note finds the member of
// that name, not the type. Note is the only field in this file marked spansLines.
const RecordInfo& Note::fields() {
  using R = ip::Note;
  static const RecordInfo info("Note", {
                                           field<&R::Id>("id"),
                                           field<&R::IpAddrBin>("ip_addr_bin"),
                                           field<&R::Note>("note").spansLines(),
                                           field<&R::CreatedBy>("created_by"),
                                           field<&R::DateAdded>("date_added"),
                                           field<&R::DateUpdated>("date_updated"),
                                       });
  return info;
}

// Shared by Info and AddNote, so a note request is answered with the whole info record, notes
// included.
const RecordInfo& InfoResponse::fields() {
  static const RecordInfo info("InfoResponse", {
                                                   field<&InfoResponse::MyCvn>("mycvn_data"),
                                                   field<&InfoResponse::IpInfo>("ipinfo_data"),
                                                   field<&InfoResponse::Notes>("notes"),
                                               });
  return info;
}

// One network record; GetNetwork reads a list of these.
const RecordInfo& GetNetworkResponse::fields() {
  using R = GetNetworkResponse;
  static const RecordInfo info("GetNetworkResponse",
                               {
                                   field<&R::ID>("id"),
                                   field<&R::NetworkAddress>("network_addr"),
                                   field<&R::Prefix>("prefix"),
                                   field<&R::NetworkID>("network_id"),
                                   field<&R::AddressFamily>("addr_family"),
                                   field<&R::ClientName>("client_name"),
                                   field<&R::ClientID>("client_id"),
                                   field<&R::AssignedClientID>("assigned_client_id"),
                                   field<&R::ServerID>("server_id"),
                                   field<&R::ServerName>("server_name"),
                                   field<&R::ServerLabel>("server_label"),
                                   field<&R::Comment>("comment"),
                                   field<&R::NotePrivate>("note_private"),
                                   field<&R::NotePublic>("note_public"),
                                   field<&R::DateAllocated>("date_allocated"),
                               });
  return info;
}

// A row of ip/list_vlans.json: a subset of GetVLANResponse's keys plus client_name, which the
// single VLAN reply does not read.
const RecordInfo& ListVLANsResponse::fields() {
  using R = ListVLANsResponse;
  static const RecordInfo info("ListVLANsResponse",
                               {
                                   field<&R::ID>("id"),
                                   field<&R::VlanID>("vlan_id"),
                                   field<&R::ClientID>("client_id"),
                                   field<&R::Public>("public"),
                                   field<&R::AllowProvision>("allow_provision"),
                                   field<&R::OS>("os"),
                                   field<&R::Label>("label"),
                                   field<&R::Code>("code"),
                                   field<&R::DisplayOrder>("display_order"),
                                   field<&R::ClientName>("client_name"),
                               });
  return info;
}

// The group's id and name, read from group_id and group_name.
const RecordInfo& ProductGroup::fields() {
  static const RecordInfo info("ProductGroup", {
                                                   field<&ProductGroup::GroupID>("group_id"),
                                                   field<&ProductGroup::GroupName>("group_name"),
                                               });
  return info;
}

// Networks under a VLAN carry their own vlan_id and superblock_id besides the address keys that
// Network also reads.
const RecordInfo& VLANNetwork::fields() {
  using R = VLANNetwork;
  static const RecordInfo info("VLANNetwork", {
                                                  field<&R::ID>("id"),
                                                  field<&R::VlanID>("vlan_id"),
                                                  field<&R::SuperblockID>("superblock_id"),
                                                  field<&R::NetworkAddr>("network_addr"),
                                                  field<&R::Prefix>("prefix"),
                                                  field<&R::Gateway>("gateway"),
                                                  field<&R::Label>("label"),
                                                  field<&R::TotalAvailable>("total_available"),
                                                  field<&R::AddressFamily>("addr_family"),
                                                  field<&R::AllocationSize>("allocation_size"),
                                                  field<&R::Datacenter>("dc"),
                                              });
  return info;
}

// Just an id and a name, read for the VLAN's salt_master key.
const RecordInfo& SaltMaster::fields() {
  static const RecordInfo info("SaltMaster", {
                                                 field<&SaltMaster::ID>("id"),
                                                 field<&SaltMaster::Name>("name"),
                                             });
  return info;
}

// Holds the list row's keys except client_name, plus nested groups, networks, hypervisors and the
// salt master; available_archs is read into AvailableArchitectures.
const RecordInfo& GetVLANResponse::fields() {
  using R = GetVLANResponse;
  static const RecordInfo info("GetVLANResponse",
                               {
                                   field<&R::ID>("id"),
                                   field<&R::VlanID>("vlan_id"),
                                   field<&R::NativeVlan>("native_vlan"),
                                   field<&R::ClientID>("client_id"),
                                   field<&R::Public>("public"),
                                   field<&R::AllowProvision>("allow_provision"),
                                   field<&R::OS>("os"),
                                   field<&R::Label>("label"),
                                   field<&R::Code>("code"),
                                   field<&R::Capabilities>("capabilities"),
                                   field<&R::DisplayOrder>("display_order"),
                                   field<&R::ProductGroups>("product_groups"),
                                   field<&R::AvailableArchitectures>("available_archs"),
                                   field<&R::Networks>("networks"),
                                   field<&R::Hypervisors>("hypervisors"),
                                   field<&R::SaltMaster>("salt_master"),
                               });
  return info;
}

namespace {

// Given by GetNetwork and GetVLAN in place of the API's refusal message, so callers of both see
// the same text whatever the API said.
const Error kNotFound("Not found");
// Only Info and AddNote set the envelope decoding, to Strict; refusals still keep the API's
// message as with refusalError elsewhere.
const Unwrap<InfoResponse> kInfoReply{.refusal = refusalError, .envelope = Decoding::Strict};

}  // namespace

// A refusal comes back as an Error with the API's message; the reply is decoded straight into the
// record.
Result<GetIPInfoResponse> Addresses::GetInfo(const std::string& address) const {
  return call<GetIPInfoResponse>(session, "ip/get_info.json", GetIPInfoInput{address},
                                 {.refusal = refusalError});
}

Result<InfoResponse> Addresses::Info(const std::string& address) const {
  return call<InfoResponse>(session, "ip/info.json", InfoInput{address}, kInfoReply);
}

// Answered and decoded like Info, so the caller gets the whole info record back rather than just
// the new note.
Result<InfoResponse> Addresses::AddNote(const std::string& address, const std::string& note) const {
  return call<InfoResponse>(session, "ip/add_note.json", AddInput{address, note}, kInfoReply);
}

// The reply is decoded as a list, so one address and prefix may yield several records; a refusal
// becomes kNotFound.
Result<std::vector<GetNetworkResponse>> Addresses::GetNetwork(const std::string& networkAddress,
                                                              const std::string& prefix) const {
  return call<std::vector<GetNetworkResponse>>(session, "ip/get_network.json",
                                               GetNetworkInput{networkAddress, prefix},
                                               {.refusal = refusalAs(kNotFound)});
}

// A refusal becomes kNotFound, the same error GetNetwork gives.
Result<GetVLANResponse> Addresses::GetVLAN(const std::string& vlan) const {
  return call<GetVLANResponse>(session, "ip/get_vlan.json", GetVLANInput{vlan},
                               {.refusal = refusalAs(kNotFound)});
}

// Decoded through GenericReturnResponse like the list calls, but a refusal is an Error with the
// API's message instead of going through listRule.
Result<std::vector<ListVLANsResponse>> Addresses::ListVLANs() const {
  return call<std::vector<ListVLANsResponse>, GenericReturnResponse>(
      session, "ip/list_vlans.json", ListVLANsInput{}, {.refusal = refusalError});
}

}  // namespace cvn::api::admin::ip
