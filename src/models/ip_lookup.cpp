/*
 * Builds the lookup model of an address: the typed text is cut at a slash, resolved, logged, and
 * the admin API's record for it is kept; ServerDetail then hands the first listed server's name to
 * the server detail model.
 */
#include "models/ip_lookup.h"

#include "api/session.h"
#include "net/host_lookup.h"
#include "output/colours.h"
#include "util/format.h"

namespace cvn::models::ip {

namespace colours = output::colours;

Result<IP> IP::New(Context& context, const std::string& text) {
  IP model;
  model.context_ = &context;
  if (Status fetched = model.get(text); !fetched) return fetched.error();
  return model;
}

Status IP::get(const std::string& text) {
  Context& ctx = *context_;
  // address/prefix looks up the network address.
  std::string input = text.substr(0, text.find('/'));
  std::string resolved = LookupHostname(ctx, input);
  // The resolved address is shown in parentheses only when it differs from the typed text, so a
  // dotted quad is logged bare.
  std::string suffix = resolved != input ? util::sprintf(" (%s)", resolved) : "";
  // An empty result means resolution failed; it stops the lookup before anything is logged or
  // requested.
  if (resolved.empty()) return ErrUnresolved;
  ctx.log.write(colours::Yellow + "Looking up IP: " + colours::Reset + input + suffix + "\n");

  auto session = api::GetSession(ctx.apiContext(), "admin");
  if (!session) return Error("no admin session");
  auto record = api::admin::ip::New(*session).GetInfo(resolved);
  if (!record) return record.error();
  IPAddress = std::move(record).value();
  return Status::Ok();
}

Result<views::ServerDetail> IP::ServerDetail(server::Gather gather) const {
  // Checked in this order: an address not in use never looks at its server list.
  if (!IPAddress.Used) return ErrNotInUse;
  // The API can mark an address used while listing nobody; there is no name to show then.
  if (!IPAddress.Server || IPAddress.Server->empty()) return ErrNoServerListed;
  return server::FetchDetail(*context_, IPAddress.Server->front().Name, gather);
}

std::string LookupHostname(Context& context, const std::string& text) {
  return net::LookupHostname(context.streams(), text);
}

}  // namespace cvn::models::ip
