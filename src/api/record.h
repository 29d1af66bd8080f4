#pragma once
// API records declared once. Every record lists its fields a single time, in a table of
// field descriptors (static `fields()`), each with its JSON key, its query-string `param`
// tag and its cache storage key. That one table drives:
//   - JSON decoding: keys matched without regard to case, unknown keys ignored, null or absent
//     leaves the field empty, a wrong-typed value leaves that one field empty and is reported
//     while the rest still decodes;
//   - JSON encoding in field order (absent list null, empty list []), for script mode, and
//     the same with storage keys for cache rows;
//   - the query string (OrderedQueryString::AddStruct).
//
// A record looks like this (header):
//   struct GetServerRequest {
//     std::string Server;
//     static const RecordInfo& fields();
//   };
// and its table (source file):
//   const RecordInfo& GetServerRequest::fields() {
//     static const RecordInfo info("GetServerRequest",
//                                  {field<&GetServerRequest::Server>("Server").param("server")});
//     return info;
//   }
#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "util/result.h"

namespace cvn::api {

// A list that tells absent (JSON null, or no key) from empty ([]).
template <typename T>
using List = std::optional<std::vector<T>>;

// Mapping from integer to text; JSON object keys are decimal numbers.
using IntStringMap = std::optional<std::map<long long, std::string>>;

// A JSON value kept undecoded (the envelope's "return"). It holds the parsed value, so
// decoding it later does not parse the text again. Copies share the value.
class RawJson {
 public:
  RawJson() = default;
  explicit RawJson(const nlohmann::json& value);  // a copy of the value
  explicit RawJson(std::shared_ptr<const nlohmann::json> value) : value_(std::move(value)) {}
  // Absent: the key was missing. A JSON null is present.
  bool present() const { return value_ != nullptr; }
  const nlohmann::json* value() const { return value_.get(); }
  const std::shared_ptr<const nlohmann::json>& shared() const { return value_; }
  // The compact JSON text; empty when absent.
  std::string text() const;

 private:
  std::shared_ptr<const nlohmann::json> value_;
};

enum class FieldType : unsigned char {
  String,        // std::string
  OptString,     // std::optional<std::string>
  Int,           // long long
  OptInt,        // std::optional<long long>
  Bool,          // bool
  StringList,    // List<std::string>
  Record,        // a nested record
  RecordList,    // List<record>
  Raw,           // RawJson
  IntStringMap,  // IntStringMap
};

// Which names a record's fields go by.
enum class Keys { Json, Storage };

class RecordInfo;

// Type-erased access to a std::vector of records (optionally inside std::optional).
struct ListOps {
  bool (*present)(const void* list);
  void (*reset)(void* list);             // absent (or empty, for a plain vector)
  void (*assign)(void* list, size_t n);  // present with n default elements
  size_t (*size)(const void* list);
  void* (*at)(void* list, size_t index);
};

struct Field {
  std::string jsonKey;     // JSON key; for records without one, the field's own name
  std::string paramTag;    // query-string name, possibly ending in ",omitempty"; empty: none
  std::string storageKey;  // cache storage key; the JSON key unless given
  FieldType type = FieldType::String;
  bool omitEmptyJson = false;  // left out of encoded JSON when empty
  bool multiLine = false;      // text meant to span lines (a note): newlines are its own
  void* (*member)(void* record) = nullptr;
  const RecordInfo& (*nested)() = nullptr;  // Record, RecordList: the element's table
  const ListOps* list = nullptr;            // RecordList

  Field&& param(std::string tag) && {
    paramTag = std::move(tag);
    return std::move(*this);
  }
  Field&& storage(std::string key) && {
    storageKey = std::move(key);
    return std::move(*this);
  }
  Field&& omitEmpty() && {
    omitEmptyJson = true;
    return std::move(*this);
  }
  Field&& spansLines() && {
    multiLine = true;
    return std::move(*this);
  }

  template <typename T>
  T& ref(void* record) const {
    return *static_cast<T*>(member(record));
  }
  template <typename T>
  const T& ref(const void* record) const {
    return *static_cast<const T*>(member(const_cast<void*>(record)));
  }
  const std::string& key(Keys keys) const { return keys == Keys::Json ? jsonKey : storageKey; }
};

class RecordInfo {
 public:
  RecordInfo(std::string name, std::vector<Field> fields);
  const std::string& name() const { return name_; }
  const std::vector<Field>& fields() const { return fields_; }
  // The field a JSON key names: an exact match first, else one that differs only in case.
  const Field* find(std::string_view key, Keys keys) const;
  // Storage keys of the top-level fields, in field order.
  std::vector<std::string> storageKeys() const;

 private:
  std::string name_;
  std::vector<Field> fields_;
  std::unordered_map<std::string, size_t> byLowerJson_, byLowerStorage_;
};

namespace detail {

template <typename M>
struct MemberOf;
template <typename R, typename T>
struct MemberOf<T R::*> {
  using Record = R;
  using Type = T;
};

template <typename T, typename = void>
struct IsRecord : std::false_type {};
template <typename T>
struct IsRecord<T, std::void_t<decltype(&T::fields)>> : std::true_type {};

template <typename T>
struct IsList : std::false_type {};
template <typename T>
struct IsList<List<T>> : std::true_type {
  using Element = T;
};

template <typename T>
const ListOps& optionalListOps() {
  static const ListOps ops{
      [](const void* l) { return static_cast<const List<T>*>(l)->has_value(); },
      [](void* l) { static_cast<List<T>*>(l)->reset(); },
      [](void* l, size_t n) { static_cast<List<T>*>(l)->emplace(n); },
      [](const void* l) {
        auto* p = static_cast<const List<T>*>(l);
        return p->has_value() ? (*p)->size() : size_t{0};
      },
      [](void* l, size_t i) -> void* { return &(**static_cast<List<T>*>(l))[i]; },
  };
  return ops;
}

template <typename T>
const ListOps& vectorListOps() {
  static const ListOps ops{
      [](const void*) { return true; },
      [](void* l) { static_cast<std::vector<T>*>(l)->clear(); },
      [](void* l, size_t n) { static_cast<std::vector<T>*>(l)->assign(n, T{}); },
      [](const void* l) { return static_cast<const std::vector<T>*>(l)->size(); },
      [](void* l, size_t i) -> void* { return &(*static_cast<std::vector<T>*>(l))[i]; },
  };
  return ops;
}

template <typename T>
constexpr bool kUnsupported = false;

}  // namespace detail

// One field descriptor from a member pointer; `key` is its JSON key.
template <auto M>
Field field(std::string key) {
  using R = typename detail::MemberOf<decltype(M)>::Record;
  using T = typename detail::MemberOf<decltype(M)>::Type;
  Field f;
  f.storageKey = key;
  f.jsonKey = std::move(key);
  f.member = [](void* record) -> void* { return &(static_cast<R*>(record)->*M); };
  if constexpr (std::is_same_v<T, std::string>) {
    f.type = FieldType::String;
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    f.type = FieldType::OptString;
  } else if constexpr (std::is_same_v<T, long long>) {
    f.type = FieldType::Int;
  } else if constexpr (std::is_same_v<T, std::optional<long long>>) {
    f.type = FieldType::OptInt;
  } else if constexpr (std::is_same_v<T, bool>) {
    f.type = FieldType::Bool;
  } else if constexpr (std::is_same_v<T, List<std::string>>) {
    f.type = FieldType::StringList;
  } else if constexpr (std::is_same_v<T, RawJson>) {
    f.type = FieldType::Raw;
  } else if constexpr (std::is_same_v<T, IntStringMap>) {
    f.type = FieldType::IntStringMap;
  } else if constexpr (detail::IsRecord<T>::value) {
    f.type = FieldType::Record;
    f.nested = &T::fields;
  } else if constexpr (detail::IsList<T>::value) {
    using E = typename detail::IsList<T>::Element;
    static_assert(detail::IsRecord<E>::value, "lists hold strings or records");
    f.type = FieldType::RecordList;
    f.nested = &E::fields;
    f.list = &detail::optionalListOps<E>();
  } else {
    static_assert(detail::kUnsupported<T>, "unsupported field type");
  }
  return f;
}

// --- The generic operations -------------------------------------------------------------

nlohmann::ordered_json encodeRecord(const RecordInfo& info, const void* record, Keys keys);
// Decodes an already parsed value into a record. Returns the first type error; the record
// keeps every field that did decode. When `owner` holds the document that `value` lies in,
// raw fields share it instead of copying their part.
Status decodeRecord(const RecordInfo& info, void* record, const nlohmann::json& value, Keys keys,
                    const std::shared_ptr<const nlohmann::json>& owner = nullptr);
Status decodeRecordList(const RecordInfo& info, const ListOps& ops, void* list,
                        const nlohmann::json& value, Keys keys,
                        const std::shared_ptr<const nlohmann::json>& owner = nullptr);
nlohmann::ordered_json encodeRecordList(const RecordInfo& info, const ListOps& ops,
                                        const void* list, Keys keys);

// Parses JSON text. An invalid text gives an error worded like "unexpected end of JSON
// input" or "invalid character '<' looking for beginning of value".
Result<RawJson> parseJson(std::string_view text);
// The error parseJson gives for `text` when the parser stopped at `byte` (counted from 1, as
// nlohmann's parse_error counts it).
Error jsonSyntaxError(std::string_view text, size_t byte);
// The error for a number too large for a double (1e400), the number cut when it is long.
Error jsonNumberOutOfRange(std::string_view number);

// A raw value as a decoder sees it: absent reads as no input at all (an error); null leaves
// the target as it was.
Result<const nlohmann::json*> rawInput(const RawJson& raw);

// (The defaulted J only defers the need for the complete JSON type to the caller.)
template <typename R, typename J = nlohmann::ordered_json>
J toJson(const R& record, Keys keys = Keys::Json) {
  return encodeRecord(R::fields(), &record, keys);
}

template <typename R, typename J = nlohmann::ordered_json>
J toJson(const std::vector<R>& list, Keys keys = Keys::Json) {
  return encodeRecordList(R::fields(), detail::vectorListOps<R>(), &list, keys);
}

template <typename R, typename J = nlohmann::ordered_json>
J toJson(const List<R>& list, Keys keys = Keys::Json) {
  return encodeRecordList(R::fields(), detail::optionalListOps<R>(), &list, keys);
}

template <typename R>
Status fromJson(const nlohmann::json& value, R& record, Keys keys = Keys::Json) {
  return decodeRecord(R::fields(), &record, value, keys);
}

template <typename R>
Status fromJson(const nlohmann::json& value, std::vector<R>& list, Keys keys = Keys::Json) {
  return decodeRecordList(R::fields(), detail::vectorListOps<R>(), &list, value, keys);
}

template <typename R>
Status decodeShared(const RawJson& raw, R& record) {
  return decodeRecord(R::fields(), &record, *raw.value(), Keys::Json, raw.shared());
}
template <typename R>
Status decodeShared(const RawJson& raw, std::vector<R>& list) {
  return decodeRecordList(R::fields(), detail::vectorListOps<R>(), &list, *raw.value(), Keys::Json,
                          raw.shared());
}
// A list that keeps null apart from []: null leaves it absent.
template <typename R>
Status decodeShared(const RawJson& raw, List<R>& list) {
  return decodeRecordList(R::fields(), detail::optionalListOps<R>(), &list, *raw.value(),
                          Keys::Json, raw.shared());
}

// Decodes a raw value (an envelope's payload) into a record or a list of records.
template <typename T>
Status decode(const RawJson& raw, T& target) {
  auto in = rawInput(raw);
  if (!in) return in.error();
  return decodeShared(raw, target);
}

// Parses and decodes a whole text. A text that does not parse leaves the target untouched.
template <typename T>
Status decode(std::string_view text, T& target) {
  auto raw = parseJson(text);
  if (!raw) return raw.error();
  return decodeShared(*raw, target);
}

// Every text of the record (nested records, lists and maps included) made safe to show on a
// terminal (output::terminalSafe); a field declared spansLines keeps its newlines. Raw JSON
// is left alone: it is never shown as text. The JSON form of a record is written from the
// original, never from this copy.
void makeTerminalSafe(const RecordInfo& info, void* record);

template <typename R>
void makeTerminalSafe(R& record) {
  makeTerminalSafe(R::fields(), &record);
}
template <typename R>
void makeTerminalSafe(std::vector<R>& list) {
  for (R& record : list) makeTerminalSafe(R::fields(), &record);
}
template <typename R>
void makeTerminalSafe(List<R>& list) {
  if (list) makeTerminalSafe(*list);
}

template <typename R>
std::vector<std::string> storageKeys() {
  return R::fields().storageKeys();
}

}  // namespace cvn::api
