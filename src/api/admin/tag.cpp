#include "api/admin/tag.h"

#include "api/response.h"

namespace cvn::api::admin::tag {

const RecordInfo& FindTagsInput::fields() {
  static const RecordInfo info(
      "FindTagsInput", {
                           field<&FindTagsInput::EntityID>("EntityID").param("entity_id"),
                           field<&FindTagsInput::Entity>("Entity").param("entity_table_name"),
                       });
  return info;
}

const RecordInfo& FindTagsResponse::fields() {
  static const RecordInfo info("FindTagsResponse",
                               {
                                   field<&FindTagsResponse::ID>("id"),
                                   field<&FindTagsResponse::ClientID>("client_id"),
                                   field<&FindTagsResponse::Name>("name"),
                                   field<&FindTagsResponse::Annotation>("annotation"),
                               });
  return info;
}

Result<std::vector<FindTagsResponse>> Group::FindTags(const std::string& entityId,
                                                      const std::string& entity) const {
  auto body = session.Query("tag/find_tags.json", FindTagsInput{entityId, entity});
  if (!body) return body.error();
  GenericResponse envelope;
  (void)decode(*body, envelope);
  if (!envelope.Status) return refusalError(envelope.Message);
  std::vector<FindTagsResponse> out;
  (void)decode(envelope.Return, out);
  return out;
}

}  // namespace cvn::api::admin::tag
