#include "api/customer/info.h"

#include <algorithm>

#include "api/response.h"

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
  return Modules && std::find(Modules->begin(), Modules->end(), name) != Modules->end();
}

Result<GetInfoResponse> API::GetInfo() const {
  auto body = session.Query("api/get_info.json");
  if (!body) return body.error();
  GenericResponse envelope;
  (void)decode(*body, envelope);
  GetInfoResponse out;
  (void)decode(envelope.Return, out);
  return out;
}

}  // namespace cvn::api::customer::info
