#pragma once
// The info of one IP address: its control-panel record, the geolocation the API holds for it
// and the staff notes attached to it, and adding a note.
#include <string>

#include "models/context.h"
#include "util/result.h"
#include "views/ip_info.h"

namespace cvn::models::ip {

// The info record of `address` as the API answers it. An empty address is not asked for:
// the error is ErrUnresolved of the lookup model.
Result<views::IpInfo> FetchInfo(Context& context, const std::string& address);

// Adds a staff note to `address`; the record is the one the API answers with, after the
// note was added.
Result<views::IpInfo> AddNote(Context& context, const std::string& address,
                              const std::string& note);

}  // namespace cvn::models::ip
