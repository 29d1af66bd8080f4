#pragma once
// For tests and fuzzing: the server-list page decoded the plain way, as it was before the
// streaming decoder (the reply parsed into a document, the document decoded into the
// envelope, its list into the entries), and a page described as one line of JSON, so that two
// decodings of the same bytes compare as text.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "api/admin/server_list_decoder.h"

namespace cvn::api::admin::server::reference {

inline DecodedServerPage decodeThroughDocument(std::string_view body) {
  DecodedServerPage out;
  ServerPage& page = out.page;
  ListServersBaseResponse envelope;
  if (auto raw = parseJson(body); !raw) {
    page.Garbled = raw.error();
  } else {
    (void)decodeShared(*raw, envelope);
  }
  const RawJson& data = envelope.Return.Data;
  if (data.present() && !data.value()->is_null() && !data.value()->is_array()) {
    page.Garbled = Error::Plain("the server list is not a list");
  }
  if (Status s = decode(data, page.Servers); !s && data.present() && !page.Garbled) {
    out.entryError = s.error();
  }
  page.CurrentPage = envelope.Return.CurrentPage;
  page.TotalPages = envelope.Return.TotalPages;
  page.TotalItems = envelope.Return.TotalItems;
  page.Status = envelope.Status;
  page.Message = envelope.Message;
  return out;
}

// Bytes that are no UTF-8 are shown as U+FFFD.
inline std::string describe(const DecodedServerPage& d, bool withEntryError = true) {
  const ServerPage& p = d.page;
  nlohmann::ordered_json j = {{"servers", toJson(p.Servers)},
                              {"current_page", p.CurrentPage},
                              {"total_pages", p.TotalPages},
                              {"total_items", p.TotalItems},
                              {"status", p.Status},
                              {"msg", p.Message},
                              {"garbled", p.Garbled ? p.Garbled->text() : "-"}};
  if (withEntryError) j["entry_error"] = d.entryError ? d.entryError->text() : "-";
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace cvn::api::admin::server::reference
