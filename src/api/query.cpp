/*
 * Builds URL query strings. Add stores each name once, in keys_ for order and in values_ for its
 * value. addRecord walks a RecordInfo's fields and turns their `param` tags into bracketed names.
 * Encode joins the pairs, escaping both sides with queryEscape.
 */
#include "api/query.h"

#include "util/strings.h"

namespace cvn::api {

namespace {
constexpr std::string_view kOmitEmpty = ",omitempty";
}

void OrderedQueryString::Add(std::string name, std::string value) {
  // Only empty text is dropped: Add("page,omitempty","0") stores page=0, Add("c,omitempty","")
  // stores nothing.
  if (util::endsWith(name, kOmitEmpty)) {
    name.resize(name.size() - kOmitEmpty.size());
    if (value.empty()) return;
  }
  // A repeated name overwrites its value in place, so keys_ holds one entry per name at its first
  // position.
  auto it = values_.find(name);
  if (it != values_.end()) {
    it->second = std::move(value);
    return;
  }
  keys_.push_back(name);
  values_.emplace(std::move(name), std::move(value));
}

std::string OrderedQueryString::get(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? std::string() : it->second;
}

void OrderedQueryString::setFirst(const std::string& name, std::string value) {
  // Only a new name moves to the front; an existing one keeps its place and just gets the value.
  if (!has(name)) keys_.insert(keys_.begin(), name);
  values_[name] = std::move(value);
}

void OrderedQueryString::addRecord(const RecordInfo& info, const void* record,
                                   const std::string& prefix) {
  for (const Field& f : info.fields()) {
    // The option belongs to the tag, not to the bracketed name built from it.
    std::string_view tag = f.paramTag;
    bool omitEmpty = util::endsWith(tag, kOmitEmpty);
    if (omitEmpty) tag.remove_suffix(kOmitEmpty.size());
    std::string name = prefix.empty() ? std::string(tag) : prefix + "[" + std::string(tag) + "]";
    // A record's name is only a prefix, so the option is not carried onto it; other names carry it
    // on to Add, e.g. tag "name,omitempty" under "filters" becomes "filters[name],omitempty".
    if (omitEmpty && f.type != FieldType::Record) name += kOmitEmpty;
    switch (f.type) {
      case FieldType::Int:
        Add(name, std::to_string(f.ref<long long>(record)));
        break;
      case FieldType::OptInt:
        // An absent optional adds nothing; a present empty text still adds "name=" unless its tag
        // has omitempty.
        if (const auto& v = f.ref<std::optional<long long>>(record)) Add(name, std::to_string(*v));
        break;
      case FieldType::String:
        Add(name, f.ref<std::string>(record));
        break;
      case FieldType::OptString:
        if (const auto& v = f.ref<std::optional<std::string>>(record)) Add(name, *v);
        break;
      case FieldType::Record:
        addRecord(f.nested(), f.member(const_cast<void*>(record)), name);
        break;
      default:
        break;
    }
  }
}

std::string queryEscape(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // High nibble then low nibble: '[' gives "%5B".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string OrderedQueryString::Encode() const {
  std::string out;
  for (const auto& k : keys_) {
    if (!out.empty()) out += '&';
    out += queryEscape(k);
    out += '=';
    out += queryEscape(values_.at(k));
  }
  return out;
}

}  // namespace cvn::api
