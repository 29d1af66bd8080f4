/*
 * Builds, once on first call, the field table for each of the provider's envelope types. Each
 * table is a function-local static RecordInfo that names the type and pairs each JSON key with a
 * member.
 */
#include "api/response.h"

namespace cvn::api {

const RecordInfo& GenericResponse::fields() {
  static const RecordInfo info("GenericResponse", {
                                                      field<&GenericResponse::Message>("msg"),
                                                      field<&GenericResponse::Status>("status"),
                                                      field<&GenericResponse::Return>("return"),
                                                  });
  return info;
}

const RecordInfo& ReturnBlock::fields() {
  static const RecordInfo info("ReturnBlock", {field<&ReturnBlock::Data>("data")});
  return info;
}

// Same keys as GenericResponse, but "return" maps to a ReturnBlock, so the payload is that block's
// "data" member.
const RecordInfo& GenericReturnResponse::fields() {
  static const RecordInfo info("GenericReturnResponse",
                               {
                                   field<&GenericReturnResponse::Message>("msg"),
                                   field<&GenericReturnResponse::Status>("status"),
                                   field<&GenericReturnResponse::Return>("return"),
                               });
  return info;
}

}  // namespace cvn::api
