#pragma once
// Customer API: cloud container stacks (also reached with an admin session, which sends the
// same path to the admin flavour).
#include <string>
#include <vector>

#include "api/client.h"
#include "api/record.h"
#include "util/result.h"

namespace cvn::api::customer::cloud {

struct ListAllInput {
  long long ClientID = 0;  // client_id, always sent (0 included)
  std::string ServerName;  // filters[server_name]
  static const RecordInfo& fields();
};

struct Container {
  std::string Name;
  std::string ContainerID;
  std::string State;
  std::string Size;
  bool SSLEnabled = false;
  bool Backups = false;
  bool Monitored = false;
  static const RecordInfo& fields();
};

// A stack.
struct ListAllResponse {
  std::string ClientID;
  std::string ServerID;
  std::string Name;
  std::string Label;
  std::string Dockerfile;  // the compose document
  std::string DateAdded;
  std::string DateUpdated;
  std::string Pending;
  std::string IsMissing;
  std::string ServerName;
  std::string ServerLabel;
  bool ServerOwner = false;
  std::string IPAddress;
  List<Container> Containers;
  static const RecordInfo& fields();
};

struct Cloud {
  api::Client session;
  // Undecodable envelope or payload: the decoder's error; a refusal: an Error with the
  // API's message.
  Result<std::vector<ListAllResponse>> ListAll(long long clientId,
                                               const std::string& serverName) const;
};

}  // namespace cvn::api::customer::cloud
