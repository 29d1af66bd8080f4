/*
 * Fetches the info record of one IP address, or adds a staff note to it, through the admin IP API
 * of the admin session; both calls refuse an empty address before any session is made and pair the
 * API's answer with the address asked for.
 */
#include "models/ip_info.h"

#include "api/admin/ip.h"
#include "api/session.h"
#include "models/ip_lookup.h"

namespace cvn::models::ip {

namespace {

// Shared by both calls: the admin IP API for this context, or an error when no admin session can
// be had.
Result<api::admin::ip::Addresses> addresses(Context& context) {
  auto session = api::GetSession(context.apiContext(), "admin");
  if (!session) return Error("no admin session");
  return api::admin::ip::New(*session);
}

}  // namespace

Result<views::IpInfo> FetchInfo(Context& context, const std::string& address) {
  // Checked before the session is made, so an empty address sends no request.
  if (address.empty()) return ErrUnresolved;
  auto api = addresses(context);
  if (!api) return api.error();
  auto info = api->Info(address);
  if (!info) return info.error();
  return views::IpInfo{address, std::move(info).value()};
}

Result<views::IpInfo> AddNote(Context& context, const std::string& address,
                              const std::string& note) {
  if (address.empty()) return ErrUnresolved;
  auto api = addresses(context);
  if (!api) return api.error();
  auto info = api->AddNote(address, note);
  if (!info) return info.error();
  return views::IpInfo{address, std::move(info).value()};
}

}  // namespace cvn::models::ip
