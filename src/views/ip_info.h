#pragma once
// The info view of one IP address: its control-panel record, the geolocation the API holds
// for it and the staff notes attached to it.
#include <string>

#include "api/admin/ip.h"
#include "output/sink.h"
#include "output/streams.h"

namespace cvn::views {

struct IpInfo {
  // The address the record was asked for.
  std::string Address;
  api::admin::ip::InfoResponse Data;
};

void makeTerminalSafe(IpInfo& info);

// The heading, then a table of the MyCvn section, the geolocation and the notes (only when
// there are any), on the console log. Leaves the label colour cyan and the label width 16.
void renderIpInfo(const output::Streams& streams, const IpInfo& info);
// Data as one JSON line.
void renderIpInfoJson(output::Sink& out, const IpInfo& info);

// Word wrapping for notes: the words (split at any white space) joined by single spaces, a
// new line started before a word that would take the line past `width`. The joining space
// is not counted, so a line can reach width + 1; a longer word stands alone, unbroken. A
// width of 0 or less, or text without words, gives the text back unchanged.
std::string wrapString(const std::string& text, int width);

}  // namespace cvn::views
