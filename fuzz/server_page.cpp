// The server list's own JSON reader against nlohmann's parser on the same bytes.
//
// 1. Accept or refuse alike: a page is refused (a syntax error, no entries) exactly when
//    nlohmann::json::accept refuses the text.
// 2. The own reader and nlohmann's SAX parser feed the same handler: the two decode a text to
//    the same page, entry errors included.
// 3. Where the text is JSON, the page equals the one decoded through a whole document (the
//    envelope record, then its list), with these intended differences:
//    - a key spelt twice in different case ("id" and "ID") in one object: the page takes the
//      last in the text, the document the last in byte order of the keys (its objects are
//      sorted maps); such texts are compared on accept/refuse only;
//    - the entry error: the page reads keys in text order, the document in key order, and
//      the page also sees values a later key replaced, so the page may report another (or
//      an extra) wrong-typed value; only a document error without a page error is a fault.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "api/admin/server_list_decoder.h"
#include "api/admin/server_list_reference.h"

namespace {

using namespace cvn;
using namespace cvn::api;
using namespace cvn::api::admin::server;

using reference::decodeThroughDocument;
using reference::describe;

constexpr std::string_view kNotAList = "the server list is not a list";

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Whether some object holds two keys that differ only in case.
bool hasCaseTwins(const nlohmann::json& v) {
  if (v.is_object()) {
    std::set<std::string> seen;
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (!seen.insert(lower(it.key())).second) return true;
      if (hasCaseTwins(it.value())) return true;
    }
  } else if (v.is_array()) {
    for (const auto& e : v) {
      if (hasCaseTwins(e)) return true;
    }
  }
  return false;
}

[[noreturn]] void fault(const char* what, std::string_view text, const std::string& got,
                        const std::string& want) {
  std::fprintf(stderr, "%s\n text: %.*s\n got:  %s\n want: %s\n", what,
               static_cast<int>(text.size()), text.data(), got.c_str(), want.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  DecodedServerPage fast = decodeServerPage(text);
  DecodedServerPage sax = admin::server::detail::decodeServerPageWithNlohmann(text);

  std::string fastText = describe(fast, true);
  std::string saxText = describe(sax, true);
  if (fastText != saxText) fault("own reader and SAX parser differ", text, fastText, saxText);

  bool accepted = nlohmann::json::accept(text);
  bool refused = fast.page.Garbled && fast.page.Garbled->text() != kNotAList;
  if (accepted == refused) {
    fault("accept/refuse differs from nlohmann", text, refused ? "refused" : "accepted",
          accepted ? "accepted" : "refused");
  }
  if (refused && !fast.page.Servers.empty()) fault("refused page has entries", text, fastText, "");
  if (!accepted) return 0;

  // The document reader refuses nesting deeper than its limit, which the page, building no
  // document, need not.
  auto document = parseJson(text);
  if (!document) {
    if (document.error().text().rfind("json: nesting deeper", 0) == 0) return 0;
    fault("document reader refuses JSON", text, document.error().text(), "accepted");
  }
  if (hasCaseTwins(*document->value())) return 0;
  DecodedServerPage doc = decodeThroughDocument(text);
  std::string docText = describe(doc, false);
  if (describe(fast, false) != docText)
    fault("page differs from document", text, fastText, docText);
  if (doc.entryError && !fast.entryError) {
    fault("document reports an entry error the page does not", text, fastText,
          doc.entryError->text());
  }
  return 0;
}
