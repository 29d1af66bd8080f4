#pragma once
// The lookup model of one IP address: what the provider's address database says about it
// (reverse DNS, allocation, the servers using it, its network and VLAN; views/ip_lookup.h),
// and the detail of the server that uses it (views/server_detail.h).
#include <string>

#include "api/admin/ip.h"
#include "models/context.h"
#include "models/server_detail.h"
#include "util/result.h"

namespace cvn::models::ip {

using api::admin::ip::GetIPInfoResponse;

// What ServerDetail reports for an address nobody uses.
inline const Error ErrNotInUse("IP Address is not in use");
// What ServerDetail reports for an address marked used whose record names no server.
inline const Error ErrNoServerListed("IP Address is in use but lists no server");
// What New reports when the typed text resolves to no address.
inline const Error ErrUnresolved("Unable to resolve ip address");

// Owned by the command that built it; `context` must outlive it.
class IP {
 public:
  GetIPInfoResponse IPAddress;

  // Resolves the text (an address, address/prefix or host name) and fetches its record.
  static Result<IP> New(Context& context, const std::string& text);

  Status get(const std::string& text);
  // The detail of the first server using the address; its model's error when it cannot be
  // built.
  Result<views::ServerDetail> ServerDetail(server::Gather gather) const;

  Context& context() const { return *context_; }

 private:
  Context* context_ = nullptr;
};

// An address typed as a dotted quad comes back unchanged, a host name as its first address;
// a failed resolution is printed to standard output and gives "".
std::string LookupHostname(Context& context, const std::string& text);

}  // namespace cvn::models::ip
