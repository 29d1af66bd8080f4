#pragma once
// Customer API: what the key may use.
#include <string>

#include "api/record.h"
#include "api/session.h"
#include "util/result.h"

namespace cvn::api::customer::info {

struct GetInfoResponse {
  std::string ClientID;
  std::string ContactID;
  List<std::string> Modules;
  static const RecordInfo& fields();

  // True when the module list holds exactly this name (case and length must match).
  bool HasModule(const std::string& name) const;
};

struct API {
  api::Client session;
  // Neither the status nor decoding errors are examined: a refusal or an undecodable reply
  // gives empty ids and no modules. Only a failed request is an error.
  Result<GetInfoResponse> GetInfo() const;
};

}  // namespace cvn::api::customer::info
