#pragma once
// Admin API: tags of an entity (a client, ...).
#include <string>
#include <vector>

#include "api/record.h"
#include "api/session.h"
#include "util/result.h"

namespace cvn::api::admin::tag {

struct FindTagsInput {
  std::string EntityID;
  std::string Entity;
  static const RecordInfo& fields();
};

struct FindTagsResponse {
  std::string ID;
  std::string ClientID;
  std::string Name;
  std::string Annotation;
  static const RecordInfo& fields();
};

// The tag operations of the admin API.
struct Tags {
  api::Client session;
  // A refusal (or an undecodable reply) is an Error with the API's message.
  Result<std::vector<FindTagsResponse>> FindTags(const std::string& entityId,
                                                 const std::string& entity) const;
};

}  // namespace cvn::api::admin::tag
