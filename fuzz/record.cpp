// Record decoding: the first byte picks one of the records the API's replies and the cache
// rows are decoded into, the rest is the JSON text. Whatever decodes must encode and decode
// again to the same record (compared through its encoding), under JSON keys and under cache
// storage keys, and the encoded form must decode without a type error.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "api/admin/client.h"
#include "api/admin/dns.h"
#include "api/admin/domain.h"
#include "api/admin/ip.h"
#include "api/admin/server.h"
#include "api/admin/tag.h"
#include "api/customer/cloud.h"
#include "api/customer/dns.h"
#include "api/customer/info.h"
#include "api/customer/job.h"
#include "api/customer/srs.h"
#include "api/record.h"
#include "api/response.h"

namespace {

using namespace cvn;
using namespace cvn::api;
using nlohmann::json;
using nlohmann::ordered_json;

[[noreturn]] void fault(const char* what, const RecordInfo& info, std::string_view text,
                        const std::string& a, const std::string& b) {
  std::fprintf(stderr, "%s (%s)\n text: %.*s\n first:  %s\n second: %s\n", what,
               info.name().c_str(), static_cast<int>(text.size()), text.data(), a.c_str(),
               b.c_str());
  std::abort();
}

std::string dump(const ordered_json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::strict);
}

template <typename R>
void roundTrip(std::string_view text, Keys keys) {
  const RecordInfo& info = R::fields();
  auto raw = parseJson(text);
  if (!raw) return;
  R first;
  (void)decodeRecord(info, &first, *raw->value(), keys, raw->shared());
  std::string once = dump(encodeRecord(info, &first, keys));

  // The encoded text read back, as a cache row or a script's JSON would be.
  auto again = parseJson(once);
  if (!again) fault("encoded record does not parse", info, text, once, again.error().text());
  R second;
  Status s = decodeRecord(info, &second, *again->value(), keys, again->shared());
  if (!s) fault("encoded record has a type error", info, text, once, s.error().text());
  std::string twice = dump(encodeRecord(info, &second, keys));
  if (once != twice) fault("round trip changes the record", info, text, once, twice);

  // The record made terminal-safe still encodes.
  makeTerminalSafe(info, &second);
  (void)dump(encodeRecord(info, &second, keys));
}

using Decoder = void (*)(std::string_view, Keys);

template <typename... R>
constexpr Decoder kRecords[] = {&roundTrip<R>...};

constexpr auto& kTable = kRecords<
    admin::client::ListClientsResponse, admin::client::GetClientResponse, admin::client::Contact,
    admin::client::GetClientContact, admin::dns::ListDomainsResponse,
    admin::domain::ListDomainsResponse, admin::ip::GetIPInfoResponse, admin::ip::InfoResponse,
    admin::ip::GetNetworkResponse, admin::ip::ListVLANsResponse, admin::ip::GetVLANResponse,
    admin::server::ChangeStateResponse, admin::server::ListServersBaseResponse,
    admin::server::ListServersResponse, admin::server::Disk,
    admin::server::ListVolumeGroupsResponse, admin::tag::FindTagsResponse,
    customer::cloud::ListAllResponse, customer::cloud::Container,
    customer::dns::ListDomainsResponse, customer::dns::ListTemplatesResponse, customer::dns::Record,
    customer::info::GetInfoResponse, GetResponse, customer::srs::ListDomainsResponse,
    customer::srs::WhoisResponse, GenericResponse, GenericReturnResponse>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  constexpr size_t n = std::size(kTable);
  Decoder decoder = kTable[(data[0] >> 1) % n];
  Keys keys = (data[0] & 1) ? Keys::Storage : Keys::Json;
  decoder(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), keys);
  return 0;
}
