// A nameserver's reply in wire form turned into the lines `dig` shows: bytes that are no DNS
// message are an error; a message gives at most one line per answer record, each a single
// line of text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/dns_lookup.h"

namespace {

[[noreturn]] void fault(const char* what, const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", what, line.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto reply = cvn::net::decodeReply(data, size);
  if (!reply) {
    if (reply.error().text().empty()) fault("refused without a reason", "");
    return 0;
  }
  size_t answers = size >= 8 ? static_cast<size_t>((data[6] << 8) | data[7]) : 0;
  if (reply->answers.size() > answers) fault("more lines than answer records", "");
  if (reply->rcode < 0 || reply->rcode > 15)
    fault("rcode out of range", std::to_string(reply->rcode));
  for (const std::string& line : reply->answers) {
    if (line.empty()) fault("empty answer line", line);
    if (line.find('\n') != std::string::npos) fault("answer spans lines", line);
  }
  return 0;
}
