#pragma once
// Admin API: IP addresses (lookup, information, staff notes), networks and VLANs.
#include <string>
#include <vector>

#include "api/record.h"
#include "api/session.h"
#include "util/result.h"

namespace cvn::api::admin::ip {

struct GetIPInfoInput {
  std::string IPAddress;
  static const RecordInfo& fields();
};

struct InfoInput {
  std::string IPAddress;
  static const RecordInfo& fields();
};

struct AddInput {
  std::string IPAddress;
  std::string Note;
  static const RecordInfo& fields();
};

struct GetNetworkInput {
  std::string NetworkAddress;
  std::string Prefix;
  static const RecordInfo& fields();
};

struct GetVLANInput {
  std::string VlanID;
  static const RecordInfo& fields();
};

struct ListVLANsInput {
  static const RecordInfo& fields();
};

// A server an address belongs to.
struct Server {
  std::string ServerID;
  std::string Name;
  std::string Label;
  static const RecordInfo& fields();
};

struct Network {
  std::string NetworkID;
  std::string Label;
  std::string NetworkAddress;
  std::string GatewayAddress;
  std::string AllocationSize;
  std::string TotalAvailable;
  std::string DataCenter;
  static const RecordInfo& fields();
};

// The VLAN of an address.
struct VLAN {
  std::string VlanID;
  std::string Label;
  std::string Code;
  static const RecordInfo& fields();
};

struct GetIPInfoResponse {
  std::string Address;
  std::string RDNS;
  bool Allocated = false;
  std::string ClientID;
  std::string ClientName;
  bool Used = false;
  bool Reserved = false;
  List<ip::Server> Server;
  ip::Network Network;
  ip::VLAN VLAN;
  static const RecordInfo& fields();
};

struct MyCvnData {
  std::string Status;
  std::string NetworkLabel;
  std::string NetworkAddr;
  std::string VlanLabel;
  std::string VlanId;
  std::string ReverseDns;
  bool Reserved = false;
  std::string ClientId;
  std::string ClientName;
  List<ip::Server> Servers;
  static const RecordInfo& fields();
};

struct InfoData {
  std::string Country;
  std::string Region;
  std::string City;
  std::string Organization;
  std::string Hostname;
  std::string Timezone;
  static const RecordInfo& fields();
};

struct Note {
  std::string Id;
  std::string IpAddrBin;
  std::string Note;
  std::string CreatedBy;
  std::string DateAdded;
  std::string DateUpdated;
  static const RecordInfo& fields();
};

struct InfoResponse {
  MyCvnData MyCvn;
  InfoData IpInfo;
  List<ip::Note> Notes;
  static const RecordInfo& fields();
};

// One allocation in a network.
struct GetNetworkResponse {
  std::string ID;
  std::string NetworkAddress;
  std::string Prefix;
  std::string NetworkID;
  std::string AddressFamily;
  std::string ClientName;
  std::string ClientID;
  std::string AssignedClientID;
  std::string ServerID;
  std::string ServerName;
  std::string ServerLabel;
  std::string Comment;
  std::string NotePrivate;
  std::string NotePublic;
  std::string DateAllocated;
  static const RecordInfo& fields();
};

struct ListVLANsResponse {
  std::string ID;
  std::string VlanID;
  std::string ClientID;
  std::string Public;
  std::string AllowProvision;
  std::string OS;
  std::string Label;
  std::string Code;
  std::string DisplayOrder;
  std::string ClientName;
  static const RecordInfo& fields();
};

struct ProductGroup {
  std::string GroupID;
  std::string GroupName;
  static const RecordInfo& fields();
};

struct VLANNetwork {
  std::string ID;
  std::string VlanID;
  std::string SuperblockID;
  std::string NetworkAddr;
  std::string Prefix;
  std::string Gateway;
  std::string Label;
  std::string TotalAvailable;
  std::string AddressFamily;
  std::string AllocationSize;
  std::string Datacenter;
  static const RecordInfo& fields();
};

struct SaltMaster {
  std::string ID;
  std::string Name;
  static const RecordInfo& fields();
};

struct GetVLANResponse {
  std::string ID;
  std::string VlanID;
  std::string NativeVlan;
  std::string ClientID;
  std::string Public;
  std::string AllowProvision;
  std::string OS;
  std::string Label;
  std::string Code;
  List<std::string> Capabilities;
  std::string DisplayOrder;
  List<ProductGroup> ProductGroups;
  List<std::string> AvailableArchitectures;
  List<VLANNetwork> Networks;
  IntStringMap Hypervisors;  // JSON object keyed by decimal numbers
  ip::SaltMaster SaltMaster;
  static const RecordInfo& fields();
};

// The IP address, network and VLAN operations of the admin API.
struct Addresses {
  api::Client session;

  // A refusal (or an undecodable reply) is an Error with the API's message.
  Result<GetIPInfoResponse> GetInfo(const std::string& address) const;
  // An undecodable envelope returns the decoder's error; a refusal an Error with the message.
  Result<InfoResponse> Info(const std::string& address) const;
  // Adds a staff note; answers with the address's information after the note was added.
  Result<InfoResponse> AddNote(const std::string& address, const std::string& note) const;
  // A refusal (or an undecodable reply) is the Error "Not found", whatever the API said.
  Result<std::vector<GetNetworkResponse>> GetNetwork(const std::string& networkAddress,
                                                     const std::string& prefix) const;
  Result<GetVLANResponse> GetVLAN(const std::string& vlan) const;
  // A refusal (or an undecodable reply) is an Error with the API's message.
  Result<std::vector<ListVLANsResponse>> ListVLANs() const;
};

inline Addresses New(api::Client session) {
  return Addresses{std::move(session)};
}

}  // namespace cvn::api::admin::ip
