/*
 * Lists the API modules the current key may use by asking the customer info API through the api
 * session.
 */
#include "models/key_modules.h"

#include "api/customer/info.h"

namespace cvn::models {

Result<std::set<std::string>> KeyModules(Context& context) {
  return KeyModules(context.apiContext());
}

Result<std::set<std::string>> KeyModules(const api::Context& api) {
  auto session = api::GetSession(api, "api");
  // Having no api session is not an error: it gives an empty set.
  if (!session) return std::set<std::string>{};
  auto info = api::customer::info::API{*session}.GetInfo();
  if (!info) return info.error();
  std::set<std::string> modules;
  // An answer without a modules list also gives an empty set.
  if (info->Modules) modules.insert(info->Modules->begin(), info->Modules->end());
  return modules;
}

}  // namespace cvn::models
