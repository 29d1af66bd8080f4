#pragma once
// Stored documents: a record as a JSON object under its cache storage keys. The stores keep
// the document whole in one column and copy the keys they look rows up by into typed columns.
#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string>
#include <string_view>

namespace cvn::cache {

using Document = nlohmann::ordered_json;

// The text of a member: a string as it is, absent or null as "", anything else as its JSON.
std::string memberText(const Document& doc, std::string_view key);

// The compact JSON text. Text that is not valid UTF-8 is written with U+FFFD in place of the
// bad bytes instead of failing.
std::string documentText(const Document& doc);

// Keeps only the named members (a closed column list: other fields read back empty).
void keepOnly(Document& doc, std::initializer_list<std::string_view> keys);

}  // namespace cvn::cache
