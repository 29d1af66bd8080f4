#pragma once
// What the console hands to ssh (and the other programs it starts) as the place to connect
// to and the user to connect as. The address usually comes from the API and the user from
// the operator's line; either must be read by the program as exactly that, never as an
// option and never as anything a shell or ssh's own expansions would act on.
#include <string>
#include <string_view>

#include "util/result.h"

namespace cvn::net {

// An IPv4 address in dotted form or an IPv6 address.
bool isIPAddress(std::string_view text);

// A host name by the usual rules: dot-separated labels of letters, digits and hyphens, none
// empty, longer than 63 characters or beginning or ending with a hyphen, at most 253
// characters in all; one trailing dot is allowed.
bool isHostName(std::string_view text);

// Refuses an address that is neither of the above: 'refusing to connect to "<address>": not
// an IP address or host name', the address shown terminal-safe.
Status checkAddress(const std::string& address);

// Refuses a user name that ssh would take for an option (a leading "-") or that holds white
// space, a control character or a shell metacharacter.
Status checkUser(const std::string& user);

}  // namespace cvn::net
