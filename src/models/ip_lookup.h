#pragma once
// The lookup model of one IP address: what the provider's address database says about it
// (reverse DNS, allocation, the servers using it, its network and VLAN), the view of that,
// and the detail view of the server that uses it.
#include <string>

#include "api/admin/ip.h"
#include "models/context.h"
#include "util/result.h"

namespace cvn::models::ip {

using api::admin::ip::GetIPInfoResponse;

// What RenderServer reports for an address nobody uses.
inline const Error ErrNotInUse("IP Address is not in use");
// What RenderServer reports for an address marked used whose record names no server.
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
  // The lookup view on the console log.
  void Render() const;
  // The server model's view of the first server using the address.
  Status RenderServer(bool script) const;

  Context& context() const { return *context_; }

 private:
  Context* context_ = nullptr;
};

// An address typed as a dotted quad comes back unchanged, a host name as its first address;
// a failed resolution is printed to standard output and gives "".
std::string LookupHostname(Context& context, const std::string& text);

// The lookup view: address, reverse DNS, allocation, servers, network and VLAN.
void renderIP(const IP& model);

// The script-mode form: {"IPAddress": record} on one line of standard output.
void RenderJSON(const IP& model);

}  // namespace cvn::models::ip
