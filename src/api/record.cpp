/*
 * Describes records with RecordInfo tables of Fields and moves data between JSON and C++ members
 * through untyped member pointers. Decoding runs a Decoder that fills members, skips unknown keys
 * and keeps only the first type error. Encoding writes ordered_json in field order, with optional
 * omission of empty fields. parseJson turns text into a shared document through a SAX reader that
 * returns every refusal as an Error. makeTerminalSafe rewrites decoded texts for display, and
 * RawJson values taken while decoding can share the parsed document.
 */
#include "api/record.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include "output/terminal_safe.h"

namespace cvn::api {

using nlohmann::json;
using nlohmann::ordered_json;
using Owner = std::shared_ptr<const json>;

// Copies `value` into a document of its own; raw() below instead builds an aliasing pointer into a
// document it already owns.
RawJson::RawJson(const json& value) : value_(std::make_shared<const json>(value)) {}

// An absent value gives empty text, not "null".
std::string RawJson::text() const {
  return value_ ? value_->dump() : std::string();
}

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Folds each byte with the same tolower as lower(), so it agrees with the lower-cased index keys.
bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

// Each field is indexed under its lower-cased JSON key and storage key; when two keys lower to the
// same text, emplace keeps the earlier field.
RecordInfo::RecordInfo(std::string name, std::vector<Field> fields)
    : name_(std::move(name)), fields_(std::move(fields)) {
  for (size_t i = 0; i < fields_.size(); ++i) {
    byLowerJson_.emplace(lower(fields_[i].jsonKey), i);
    byLowerStorage_.emplace(lower(fields_[i].storageKey), i);
  }
}

// Exact matches are tried first, in field order; only then the case-insensitive index, so
// "Client_ID" finds a field keyed "client_id" unless some field is keyed "Client_ID" exactly.
const Field* RecordInfo::find(std::string_view key, Keys keys) const {
  for (const Field& f : fields_) {
    if (f.key(keys) == key) return &f;
  }
  const auto& index = keys == Keys::Json ? byLowerJson_ : byLowerStorage_;
  auto it = index.find(lower(key));
  if (it == index.end()) return nullptr;
  const Field& f = fields_[it->second];
  return equalFold(f.key(keys), key) ? &f : nullptr;
}

std::vector<std::string> RecordInfo::storageKeys() const {
  std::vector<std::string> out;
  out.reserve(fields_.size());
  for (const Field& f : fields_) out.push_back(f.storageKey);
  return out;
}

// --- Decoding ---------------------------------------------------------------------------

namespace {

const char* kindOf(const json& v) {
  switch (v.type()) {
    case json::value_t::string:
      return "string";
    case json::value_t::boolean:
      return "bool";
    case json::value_t::array:
      return "array";
    case json::value_t::object:
      return "object";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return "number";
    default:
      return "null";
  }
}

// The target type as written in error texts; records use their RecordInfo name and lists prefix
// "[]", e.g. "[]Filters".
std::string typeName(const Field& f) {
  switch (f.type) {
    case FieldType::String:
    case FieldType::OptString:
      return "string";
    case FieldType::Int:
    case FieldType::OptInt:
      return "int64";
    case FieldType::Bool:
      return "bool";
    case FieldType::StringList:
      return "[]string";
    case FieldType::Record:
      return f.nested().name();
    case FieldType::RecordList:
      return "[]" + f.nested().name();
    case FieldType::Raw:
      return "json.RawMessage";
    case FieldType::IntStringMap:
      return "map[int]string";
  }
  return "";
}

// One decoding pass: remembers the first type error and where it happened.
class Decoder {
 public:
  // owner_ is held by reference, so the Owner passed in must outlive the Decoder; both decode
  // entry points keep it for the whole call.
  Decoder(Keys keys, const Owner& owner) : keys_(keys), owner_(owner) {}

  // Keys are visited in nlohmann::json's sorted order; if two keys match one field (e.g. "Name"
  // and "name"), both are decoded and the later one wins. Nested paths join keys with dots.
  void record(const RecordInfo& info, void* rec, const json& v, const std::string& path) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      const Field* f = info.find(it.key(), keys_);
      if (!f) continue;
      std::string fieldPath = path.empty() ? f->key(keys_) : path + "." + f->key(keys_);
      value(*f, f->member(rec), it.value(), fieldPath);
    }
  }

  // Sizes the list to the array first; a null element is left as assign made it, and a non-object
  // element is reported under the list's path while the rest still decode.
  void list(const RecordInfo& info, const ListOps& ops, void* l, const json& v,
            const std::string& path) {
    ops.assign(l, v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      const json& e = v[i];
      if (e.is_null()) continue;
      if (!e.is_object()) {
        fail(e, path, info.name());
        continue;
      }
      record(info, ops.at(l, i), e, path);
    }
  }

  void setTop(const std::string& name) { top_ = name; }
  // Only the first error is kept, but decoding carries on, so every other field is still filled.
  Status status() const { return error_ ? Status(*error_) : Status::Ok(); }
  void failTop(const json& v, const std::string& type) {
    if (!error_)
      error_ = Error::Plain(std::string("json: cannot unmarshal ") + kindOf(v) +
                            " into Go value of type " + type);
  }

 private:
  // An empty path means the top value and the "Go value" wording; deeper errors name top_.path,
  // e.g. record "R", path "a.b", a number for a string: "json: cannot unmarshal number into Go
  // struct field R.a.b of type string".
  void fail(const json& v, const std::string& path, const std::string& type) {
    if (error_) return;
    if (path.empty()) return failTop(v, type);
    error_ = Error::Plain(std::string("json: cannot unmarshal ") + kindOf(v) +
                          " into Go struct field " + top_ + "." + path + " of type " + type);
  }

  // nlohmann reports unsigned numbers as integers too, hence the split: signed values pass, and
  // unsigned ones pass up to LLONG_MAX. 2^63 or any float, even 2.0, fails and becomes a type
  // error.
  static bool readInt(const json& v, long long& out) {
    if (v.is_number_integer() && !v.is_number_unsigned()) {
      out = v.get<long long>();
      return true;
    }
    if (v.is_number_unsigned()) {
      auto u = v.get<unsigned long long>();
      if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return false;
      out = static_cast<long long>(u);
      return true;
    }
    return false;
  }

  void value(const Field& f, void* m, const json& v, const std::string& path) {
    // An Int holding 5 keeps 5 on null and an OptInt becomes empty; a Raw field stores the null
    // itself through raw().
    if (v.is_null()) {
      // A null clears what can be absent and leaves everything else as it was.
      switch (f.type) {
        case FieldType::OptString:
          static_cast<std::optional<std::string>*>(m)->reset();
          break;
        case FieldType::OptInt:
          static_cast<std::optional<long long>*>(m)->reset();
          break;
        case FieldType::StringList:
          static_cast<List<std::string>*>(m)->reset();
          break;
        case FieldType::RecordList:
          f.list->reset(m);
          break;
        case FieldType::IntStringMap:
          static_cast<IntStringMap*>(m)->reset();
          break;
        case FieldType::Raw:
          *static_cast<RawJson*>(m) = raw(v);
          break;
        default:
          break;
      }
      return;
    }
    switch (f.type) {
      case FieldType::String:
      case FieldType::OptString:
        if (!v.is_string()) return fail(v, path, typeName(f));
        if (f.type == FieldType::String)
          *static_cast<std::string*>(m) = v.get_ref<const std::string&>();
        else
          *static_cast<std::optional<std::string>*>(m) = v.get_ref<const std::string&>();
        return;
      case FieldType::Int:
      case FieldType::OptInt: {
        long long n = 0;
        if (!readInt(v, n)) return fail(v, path, typeName(f));
        if (f.type == FieldType::Int)
          *static_cast<long long*>(m) = n;
        else
          *static_cast<std::optional<long long>*>(m) = n;
        return;
      }
      case FieldType::Bool:
        if (!v.is_boolean()) return fail(v, path, typeName(f));
        *static_cast<bool*>(m) = v.get<bool>();
        return;
      case FieldType::StringList: {
        if (!v.is_array()) return fail(v, path, typeName(f));
        // Replaces any earlier list with v.size() empty strings; null elements stay empty, and a
        // wrong-typed element is reported while the others still decode.
        auto& l = static_cast<List<std::string>*>(m)->emplace(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
          if (v[i].is_string())
            l[i] = v[i].get_ref<const std::string&>();
          else if (!v[i].is_null())
            fail(v[i], path, "string");
        }
        return;
      }
      case FieldType::Record:
        if (!v.is_object()) return fail(v, path, typeName(f));
        // Decodes into the existing nested record, so keys missing from this object leave its
        // earlier values.
        return record(f.nested(), m, v, path);
      case FieldType::RecordList:
        if (!v.is_array()) return fail(v, path, typeName(f));
        return list(f.nested(), *f.list, m, v, path);
      case FieldType::Raw:
        *static_cast<RawJson*>(m) = raw(v);
        return;
      case FieldType::IntStringMap:
        return intStringMap(f, m, v, path);
    }
  }

  void intStringMap(const Field& f, void* m, const json& v, const std::string& path) {
    if (!v.is_object()) return fail(v, path, typeName(f));
    auto& out = *static_cast<IntStringMap*>(m);
    // Entries are merged into an existing map, unlike StringList which is rebuilt.
    if (!out) out.emplace();
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string& k = it.key();
      long long n = 0;
      // The whole key must parse: "12" gives 12, while "12a", " 12", "+12", "" or a value past
      // long long are reported as a number that does not fit int.
      auto [end, ec] = std::from_chars(k.data(), k.data() + k.size(), n);
      if (ec != std::errc() || end != k.data() + k.size()) {
        if (!error_)
          error_ = Error::Plain("json: cannot unmarshal number " + k + " into Go struct field " +
                                top_ + "." + path + " of type int");
        continue;
      }
      // A null value creates the key with empty text; a string overwrites any entry already under
      // that number.
      const json& e = it.value();
      if (e.is_string())
        (*out)[n] = e.get_ref<const std::string&>();
      else if (e.is_null())
        (*out)[n];
      else
        fail(e, path, "string");
    }
  }

  // With an owner, the RawJson shares the owner's document through an aliasing pointer to `v`;
  // without one it copies `v`.
  RawJson raw(const json& v) const {
    if (owner_) return RawJson(Owner(owner_, &v));
    return RawJson(v);
  }

  Keys keys_;
  const Owner& owner_;
  std::string top_;
  std::optional<Error> error_;
};

}  // namespace

Status decodeRecord(const RecordInfo& info, void* record, const json& value, Keys keys,
                    const Owner& owner) {
  Decoder d(keys, owner);
  d.setTop(info.name());
  // A top-level null leaves the record as it was and is no error.
  if (value.is_null()) return Status::Ok();
  if (!value.is_object()) {
    d.failTop(value, info.name());
    return d.status();
  }
  d.record(info, record, value, "");
  return d.status();
}

Status decodeRecordList(const RecordInfo& info, const ListOps& ops, void* list, const json& value,
                        Keys keys, const Owner& owner) {
  Decoder d(keys, owner);
  d.setTop(info.name());
  // Unlike decodeRecord, a top-level null resets the list.
  if (value.is_null()) {
    ops.reset(list);
    return Status::Ok();
  }
  if (!value.is_array()) {
    d.failTop(value, "[]" + info.name());
    return d.status();
  }
  d.list(info, ops, list, value, "");
  return d.status();
}

// --- Encoding ---------------------------------------------------------------------------

namespace {

// Counts as empty: "", 0, false, absent optionals, missing or empty lists and maps, an absent Raw;
// a nested Record never is, so it is always written.
bool isEmpty(const Field& f, const void* m) {
  switch (f.type) {
    case FieldType::String:
      return static_cast<const std::string*>(m)->empty();
    case FieldType::OptString:
      return !static_cast<const std::optional<std::string>*>(m)->has_value();
    case FieldType::Int:
      return *static_cast<const long long*>(m) == 0;
    case FieldType::OptInt:
      return !static_cast<const std::optional<long long>*>(m)->has_value();
    case FieldType::Bool:
      return !*static_cast<const bool*>(m);
    case FieldType::StringList: {
      auto* l = static_cast<const List<std::string>*>(m);
      return !l->has_value() || (*l)->empty();
    }
    case FieldType::RecordList:
      return f.list->size(m) == 0;
    case FieldType::Raw:
      return !static_cast<const RawJson*>(m)->present();
    case FieldType::IntStringMap: {
      auto* l = static_cast<const IntStringMap*>(m);
      return !l->has_value() || (*l)->empty();
    }
    case FieldType::Record:
      return false;
  }
  return false;
}

ordered_json encodeValue(const Field& f, const void* m, Keys keys) {
  switch (f.type) {
    case FieldType::String:
      return *static_cast<const std::string*>(m);
    case FieldType::OptString: {
      auto* o = static_cast<const std::optional<std::string>*>(m);
      return o->has_value() ? ordered_json(**o) : ordered_json(nullptr);
    }
    case FieldType::Int:
      return *static_cast<const long long*>(m);
    case FieldType::OptInt: {
      auto* o = static_cast<const std::optional<long long>*>(m);
      return o->has_value() ? ordered_json(**o) : ordered_json(nullptr);
    }
    case FieldType::Bool:
      return *static_cast<const bool*>(m);
    case FieldType::StringList: {
      auto* l = static_cast<const List<std::string>*>(m);
      if (!l->has_value()) return nullptr;
      ordered_json a = ordered_json::array();
      for (const auto& s : **l) a.push_back(s);
      return a;
    }
    case FieldType::Record:
      return encodeRecord(f.nested(), m, keys);
    case FieldType::RecordList:
      return encodeRecordList(f.nested(), *f.list, m, keys);
    case FieldType::Raw: {
      auto* r = static_cast<const RawJson*>(m);
      // Converted through text, since RawJson holds a json and the output is ordered_json.
      return r->present() ? ordered_json::parse(r->text()) : ordered_json(nullptr);
    }
    case FieldType::IntStringMap: {
      auto* l = static_cast<const IntStringMap*>(m);
      if (!l->has_value()) return nullptr;
      // Keys are written as decimal text and ordered as text.
      std::vector<std::pair<std::string, std::string>> items;
      for (const auto& [k, v] : **l) items.emplace_back(std::to_string(k), v);
      // Keys 2, 10 and -1 come out as "-1", "10", "2".
      std::sort(items.begin(), items.end());
      ordered_json o = ordered_json::object();
      for (auto& [k, v] : items) o[k] = v;
      return o;
    }
  }
  return nullptr;
}

}  // namespace

ordered_json encodeRecord(const RecordInfo& info, const void* record, Keys keys) {
  ordered_json out = ordered_json::object();
  for (const Field& f : info.fields()) {
    const void* m = f.member(const_cast<void*>(record));
    // Without omitEmptyJson, absent optionals and lists are written as null.
    if (f.omitEmptyJson && isEmpty(f, m)) continue;
    out[f.key(keys)] = encodeValue(f, m, keys);
  }
  return out;
}

ordered_json encodeRecordList(const RecordInfo& info, const ListOps& ops, const void* list,
                              Keys keys) {
  // An absent list encodes as null, a present empty one as [].
  if (!ops.present(list)) return nullptr;
  ordered_json a = ordered_json::array();
  size_t n = ops.size(list);
  for (size_t i = 0; i < n; ++i) {
    a.push_back(encodeRecord(info, ops.at(const_cast<void*>(list), i), keys));
  }
  return a;
}

// --- Parsing ----------------------------------------------------------------------------

namespace {

// A printable byte is quoted as is, e.g. 'a'; a single quote is escaped; any other byte is shown
// as '\x' with two lower-case hex digits.
std::string quoteChar(unsigned char c) {
  if (c == '\'') return "'\\''";
  if (c >= 0x20 && c < 0x7f) return std::string("'") + static_cast<char>(c) + "'";
  static const char* hex = "0123456789abcdef";
  return std::string("'\\x") + hex[c >> 4] + hex[c & 15] + "'";
}

}  // namespace

// `byte` is 1-based, so 0 and 1 both point at offset 0. For "  {x" with byte 4, pos 3 holds 'x',
// which is not the first non-blank, giving "invalid character 'x' at offset 3". Byte 3 hits '{',
// the first non-blank, giving "looking for beginning of value". Blank text, or a position past the
// end, reads as unexpected end of input.
Error jsonSyntaxError(std::string_view text, size_t byte) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return Error::Plain("unexpected end of JSON input");
  size_t pos = byte == 0 ? 0 : byte - 1;
  if (pos >= text.size()) return Error::Plain("unexpected end of JSON input");
  std::string c = quoteChar(static_cast<unsigned char>(text[pos]));
  if (pos == first)
    return Error::Plain("invalid character " + c + " looking for beginning of value");
  return Error::Plain("invalid character " + c + " at offset " + std::to_string(pos));
}

// A number longer than 32 characters is cut to its first 32 followed by "...".
Error jsonNumberOutOfRange(std::string_view number) {
  constexpr size_t kShown = 32;
  std::string shown(number.substr(0, kShown));
  if (number.size() > kShown) shown += "...";
  return Error::Plain("json: number " + shown + " is out of range");
}

namespace {

// nlohmann's document builder behind its event interface, so that a text it refuses, for
// whatever reason (bad syntax, invalid UTF-8, a number no double holds), is a value here
// and never an exception.
class DocumentReader {
 public:
  // false turns the builder's own exceptions off, so its errors come back through parse_error.
  explicit DocumentReader(json& document) : builder_(document, false) {}

  bool null() { return builder_.null(); }
  bool boolean(bool v) { return builder_.boolean(v); }
  bool number_integer(json::number_integer_t v) { return builder_.number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return builder_.number_unsigned(v); }
  bool number_float(json::number_float_t v, const json::string_t& s) {
    return builder_.number_float(v, s);
  }
  bool string(json::string_t& v) { return builder_.string(v); }
  bool binary(json::binary_t& v) { return builder_.binary(v); }
  // The depth check runs before the builder, so a level past kMaxDepth is refused before it is
  // built; end_object and end_array undo the count.
  bool start_object(std::size_t n) { return deeper() && builder_.start_object(n); }
  bool key(json::string_t& v) { return builder_.key(v); }
  bool end_object() {
    --depth_;
    return builder_.end_object();
  }
  bool start_array(std::size_t n) { return deeper() && builder_.start_array(n); }
  bool end_array() {
    --depth_;
    return builder_.end_array();
  }

  // Returning false stops the parse. A number overflow keeps its own message with syntaxAt_ 0; any
  // other error keeps only its position, for failure() to turn into a syntax error.
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& e) {
    failure_ = e.id == kNumberOverflow ? jsonNumberOutOfRange(token) : Error();
    syntaxAt_ = e.id == kNumberOverflow ? 0 : position;
    refused_ = true;
    return false;
  }

  // Why the text was refused; nothing when it was not.
  std::optional<Error> failure(std::string_view text) const {
    if (!refused_) return std::nullopt;
    // A message stored with no position (number overflow or nesting depth) takes precedence;
    // otherwise a syntax error is built at syntaxAt_.
    if (syntaxAt_ == 0 && !failure_.text().empty()) return failure_;
    return jsonSyntaxError(text, syntaxAt_);
  }

 private:
  // Writing a document out walks it recursively; no answer of the API comes near this.
  static constexpr size_t kMaxDepth = 1000;
  static constexpr int kNumberOverflow = 406;  // nlohmann's out_of_range.406

  bool deeper() {
    if (++depth_ <= kMaxDepth) return true;
    failure_ = Error::Plain("json: nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    refused_ = true;
    return false;
  }

  size_t depth_ = 0;
  nlohmann::detail::json_sax_dom_parser<json> builder_;
  bool refused_ = false;
  size_t syntaxAt_ = 0;
  Error failure_;
};

}  // namespace

Result<RawJson> parseJson(std::string_view text) {
  // Blank text never reaches the parser and gives "unexpected end of JSON input".
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return jsonSyntaxError(text, 0);
  }
  try {
    auto document = std::make_shared<json>();
    DocumentReader reader(*document);
    // The reader's failure is checked before the return value because it carries the more specific
    // message.
    bool parsed = json::sax_parse(text.begin(), text.end(), &reader);
    if (auto failure = reader.failure(text)) return *std::move(failure);
    if (!parsed) return jsonSyntaxError(text, 0);
    // Held as a shared_ptr to const, so RawJson values decoded from this document can alias parts
    // of it.
    return RawJson(std::shared_ptr<const json>(std::move(document)));
  } catch (const std::exception& e) {
    // Memory running out on a huge reply is the only thing left to throw here.
    return Error::Plain(std::string("json: ") + e.what());
  }
}

Result<const json*> rawInput(const RawJson& raw) {
  // An absent RawJson reads as empty input, with the same message parseJson gives for blank text.
  if (!raw.present()) return Error::Plain("unexpected end of JSON input");
  return raw.value();
}

void makeTerminalSafe(const RecordInfo& info, void* record) {
  for (const Field& f : info.fields()) {
    // multiLine fields keep their newlines; every other field uses Newlines::Show.
    auto newlines = f.multiLine ? output::Newlines::Keep : output::Newlines::Show;
    auto safe = [newlines](std::string& text) {
      // Only texts that fail the check are rewritten; safe ones are left as they are.
      if (!output::isTerminalSafe(text, newlines)) text = output::terminalSafe(text, newlines);
    };
    switch (f.type) {
      case FieldType::String:
        safe(f.ref<std::string>(record));
        break;
      case FieldType::OptString:
        if (auto& text = f.ref<std::optional<std::string>>(record)) safe(*text);
        break;
      case FieldType::StringList:
        if (auto& list = f.ref<List<std::string>>(record)) {
          for (std::string& text : *list) safe(text);
        }
        break;
      case FieldType::IntStringMap:
        if (auto& map = f.ref<IntStringMap>(record)) {
          for (auto& [key, text] : *map) safe(text);
        }
        break;
      case FieldType::Record:
        makeTerminalSafe(f.nested(), f.member(record));
        break;
      case FieldType::RecordList: {
        void* list = f.member(record);
        for (size_t i = 0; i < f.list->size(list); ++i) {
          makeTerminalSafe(f.nested(), f.list->at(list, i));
        }
        break;
      }
      case FieldType::Int:
      case FieldType::OptInt:
      case FieldType::Bool:
      case FieldType::Raw:
        // Numbers, booleans and Raw values are left untouched.
        break;
    }
  }
}

}  // namespace cvn::api
