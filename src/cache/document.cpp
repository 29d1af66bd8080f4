/*
 * Helpers over ordered JSON documents: reading one member as text, dumping compactly, and cutting
 * an object down to a closed set of keys.
 */
#include "cache/document.h"

#include <algorithm>

namespace cvn::cache {

std::string memberText(const Document& doc, std::string_view key) {
  if (!doc.is_object()) return "";
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  return documentText(*it);
}

std::string documentText(const Document& doc) {
  return doc.dump(-1, ' ', false, Document::error_handler_t::replace);
}

void keepOnly(Document& doc, std::initializer_list<std::string_view> keys) {
  if (!doc.is_object()) return;
  Document kept = Document::object();
  // Kept values are moved out of doc, which is then replaced whole, so no moved-from member
  // survives.
  for (auto& [key, value] : doc.items()) {
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) kept[key] = std::move(value);
  }
  doc = std::move(kept);
}

}  // namespace cvn::cache
