/*
 * Decodes the key's client and contact ids and its module list with no refusal rule, and tests
 * whether a module is in that list.
 */
#include "api/customer/info.h"

#include <algorithm>

#include "api/call.h"

namespace cvn::api::customer::info {

const RecordInfo& GetInfoResponse::fields() {
  static const RecordInfo info("GetInfoResponse",
                               {
                                   field<&GetInfoResponse::ClientID>("client_id"),
                                   field<&GetInfoResponse::ContactID>("contact_id"),
                                   field<&GetInfoResponse::Modules>("modules"),
                               });
  return info;
}

bool GetInfoResponse::HasModule(const std::string& name) const {
  // An absent list holds no module; otherwise a linear search by string equality, so "DNS" or
  // "clou" never match "dns" or "cloud".
  return Modules && std::find(Modules->begin(), Modules->end(), name) != Modules->end();
}

Result<GetInfoResponse> API::GetInfo() const {
  return call<GetInfoResponse>(session, "api/get_info.json");
}

}  // namespace cvn::api::customer::info
