#pragma once
// Admin API: tags of an entity (a client, ...).
#include <string>
#include <vector>

#include "api/client.h"
#include "api/record.h"
#include "util/result.h"

namespace cvn::api::admin::tag {

struct FindTagsInput {
  std::string EntityID;  // entity_id
  std::string Entity;    // entity_table_name
  static const RecordInfo& fields();
};

struct FindTagsResponse {
  std::string ID;
  std::string ClientID;
  std::string Name;
  std::string Annotation;
  static const RecordInfo& fields();
};

struct Group {
  api::Client session;
  // A refusal (or an undecodable reply) is an Error with the API's message.
  Result<std::vector<FindTagsResponse>> FindTags(const std::string& entityId,
                                                 const std::string& entity) const;
};

}  // namespace cvn::api::admin::tag
