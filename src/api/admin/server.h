#pragma once
// Admin API: servers, the paged server list, volume groups and state changes.
#include <optional>
#include <string>
#include <vector>

#include "api/record.h"
#include "api/session.h"
#include "util/result.h"

namespace cvn::api::admin::server {

// GetServer's answer when the API says the server does not exist (compare with ==).
inline const Error ErrServerNotFound("Server not found");

struct GetServerRequest {
  std::string Server;
  static const RecordInfo& fields();
};

struct ListServersInput {
  std::optional<std::string> ClientID;
  std::string SortDir;  // "asc" when empty
  std::string SortBy;   // "name" when empty
  long long Page = 0;
  long long PageSize = 0;
  std::optional<std::string> Parent;
  static const RecordInfo& fields();
};

struct ListVolumeGroupsRequest {
  std::string Server;
  static const RecordInfo& fields();
};

struct ChangeStateRequest {
  long long ClientID = 0;  // always sent
  std::string ServerName;
  std::string State;
  static const RecordInfo& fields();
};

struct ChangeStateResponse {
  std::string JobID;
  std::string Password;  // left out of JSON when empty
  static const RecordInfo& fields();
};

struct ListServersReturn {
  long long TotalItems = 0;
  long long CurrentItems = 0;
  long long CurrentPage = 0;
  long long TotalPages = 0;
  RawJson Data;
  static const RecordInfo& fields();
};

// The paged envelope of the server list.
struct ListServersBaseResponse {
  std::string Message;
  bool Status = false;
  ListServersReturn Return;
  static const RecordInfo& fields();
};

struct ListServersResponse {
  std::string ID;
  std::string Name;
  std::string Label;
  std::string PrimaryIP;
  std::string Parent;
  std::string ParentLabel;
  std::string State;
  std::string Type;
  std::string DRBD;
  std::string Arch;
  std::string Core;
  std::string Cores;
  std::string Distribution;
  std::string RAM;
  List<std::string> Attributes;
  std::string ProductName;
  std::string ProductCode;
  std::string ProductType;
  static const RecordInfo& fields();
};

struct Attributes {
  List<std::string> Tags;
  static const RecordInfo& fields();
};

struct Product {
  std::string ProductID;
  std::string GroupID;
  std::string Code;
  std::string ProductType;
  std::string Name;
  server::Attributes Attributes;
  static const RecordInfo& fields();
};

struct IP {
  std::string ID;
  std::string IPAddress;
  std::string NetworkAddress;
  std::string BroadcastAddress;
  std::string Netmask;
  std::string Gateway;
  std::string IPType;
  long long Family = 0;
  std::string Prefix;
  bool Primary = false;
  std::string ReverseDNS;
  static const RecordInfo& fields();
};

struct Disk {
  std::string ID;
  std::string Name;
  std::string Device;
  std::string Mountpoint;
  std::string Size;
  std::string FSType;
  std::string DRBD;
  std::string Type;
  static const RecordInfo& fields();
};

struct GetServerResponse {
  std::string ID;
  std::string Name;
  std::string Label;
  long long ClientID = 0;
  std::string ClientName;
  std::string VlanID;
  std::string VlanLabel;
  std::string Type;
  std::string RAM;
  std::string Core;
  std::string Cores;
  std::string DRBD;
  std::string Distro;
  std::string Rescue;
  std::string Managed;
  std::string ManagedName;
  std::string State;
  std::string Notes;
  std::string Parent;
  std::string PrimaryIP;
  server::Product Product;
  List<IP> IPs;
  List<Disk> Disks;
  List<std::string> Tags;
  List<std::string> Attributes;
  bool LiveUpgrade = false;
  std::string Hypervisor;
  std::string Locked;
  std::string DataCenter;
  std::string Cabinet;
  std::string RackUnit;
  std::string DateAdded;
  static const RecordInfo& fields();
};

struct ListVolumeGroupsResponse {
  std::string ID;
  std::string ServerID;
  std::string VolumeGroup;
  std::string VGType;
  std::string DiskTotal;
  std::string DiskFree;
  std::string MdaFree;
  std::string MdaCount;
  std::string DateUpdated;
  std::string AllowBackup;
  static const RecordInfo& fields();
};

// One page of the server list. The status is not examined here, but what the reply said is
// kept for callers that must not take a refusal or a garbled reply for an empty page.
struct ServerPage {
  std::vector<ListServersResponse> Servers;
  long long CurrentPage = 0;
  long long TotalPages = 0;
  long long TotalItems = 0;
  bool Status = false;           // the envelope's status
  std::string Message;           // the envelope's message
  std::optional<Error> Garbled;  // why the reply or its list did not decode
};

// What the API made of a state change: refused with a message, or accepted (a job to follow
// unless its id is empty, and a temporary password unless empty). An accepted change without
// a job is one the API found nothing to do for; its message says why.
struct StateChange {
  std::optional<std::string> Refusal;
  ChangeStateResponse Accepted;
  std::string Message;  // the API's message with an accepted change
};

// The server operations of the admin API.
struct Servers {
  api::Client session;

  // An undecodable envelope or payload returns the decoder's error; a refusal whose message
  // contains "Not Found" is ErrServerNotFound, any other an Error with the message.
  Result<GetServerResponse> GetServer(const std::string& name) const;
  // Status not examined; a missing or undecodable page is empty.
  Result<ServerPage> ListServers(ListServersInput input) const;
  // Status not examined: an undecodable reply is an empty list.
  Result<std::vector<ListVolumeGroupsResponse>> ListVolumeGroups(const std::string& name) const;
  // Asks for a state change on a customer session made from this session's context. The
  // error is the failed request's (a time-out or an unreachable network has been noticed by
  // Query) or, for a reply that is no envelope, the decoder's. Prints nothing and follows no
  // job: that is for the caller (see api/job.h).
  Result<StateChange> changeState(long long clientId, const std::string& name,
                                  const std::string& state) const;
};

}  // namespace cvn::api::admin::server
