/*
 * Defines how the tag lookup's request parameters and reply keys map to API names, and sends the
 * lookup through call with the refusal-as-Error rule.
 */
#include "api/admin/tag.h"

#include "api/call.h"

namespace cvn::api::admin::tag {

const RecordInfo& FindTagsInput::fields() {
  // Built once on first use and returned by reference; param names the query parameter each member
  // is sent as, here entity_id and entity_table_name.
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

Result<std::vector<FindTagsResponse>> Tags::FindTags(const std::string& entityId,
                                                     const std::string& entity) const {
  // Envelope and payload stay lenient: a refusal becomes refusalError of the message, an
  // unreadable reply gives the decoder's error, and a payload that fails to decode gives whatever
  // did decode.
  return call<std::vector<FindTagsResponse>>(
      session, "tag/find_tags.json", FindTagsInput{entityId, entity}, {.refusal = refusalError});
}

}  // namespace cvn::api::admin::tag
