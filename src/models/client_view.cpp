#include "models/client_view.h"

#include "util/format.h"

namespace cvn::models {

std::string renderPhone(const std::string& country, const std::string& area,
                        const std::string& local) {
  if (area.empty() && local.empty()) return "-";
  if (country.empty()) return util::sprintf("%s %s", area, local);
  return util::sprintf("(+%s) %s %s", country, area, local);
}

std::string GetPhone(const api::admin::client::Contact& contact) {
  return renderPhone(contact.PhoneCountry, contact.PhoneArea, contact.PhoneLocal);
}

std::string GetMobile(const api::admin::client::Contact& contact) {
  return renderPhone(contact.MobileCountry, contact.MobileArea, contact.MobileLocal);
}

}  // namespace cvn::models
