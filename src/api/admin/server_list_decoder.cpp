/*
 * Decodes one page of the admin server list from JSON text straight into a ServerPage through SAX
 * events. PageHandler keeps a stack of frames (envelope, return object, data list, entry, string
 * list, skip) and places each event by the innermost frame and by the slot the last key chose; a
 * value with no taker is skipped whole by counting its nesting. decodeServerPage first runs
 * FastReader, a hand-written reader that raises the same handler events. If it gives up, a fresh
 * output and handler are built and nlohmann's sax_parse reads the text again; a refusal there
 * empties the output and sets Garbled. A data value that is neither array nor null marks the page
 * garbled once the text is read.
 */
#include "api/admin/server_list_decoder.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <climits>
#include <string>
#include <vector>

#include "util/strings.h"

namespace cvn::api::admin::server {

namespace {

using nlohmann::json;
using Entry = ListServersResponse;

// The JSON type of the value being placed, used to route it and to word errors.
enum class Kind { Null, Bool, Number, String, Array, Object };

// Null leaves the switch and shares the final return, so every kind gets a name.
const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Bool:
      return "bool";
    case Kind::Number:
      return "number";
    case Kind::String:
      return "string";
    case Kind::Array:
      return "array";
    case Kind::Object:
      return "object";
    case Kind::Null:
      break;
  }
  return "null";
}

// Names a field type as the error text shows it; OptString and any type not listed fall to
// "string".
const char* typeName(FieldType type) {
  switch (type) {
    case FieldType::Int:
    case FieldType::OptInt:
      return "int64";
    case FieldType::Bool:
      return "bool";
    case FieldType::StringList:
      return "[]string";
    default:
      return "string";
  }
}

// Where the value after a key goes.
enum class Slot {
  // Unknown keys, and keys whose values nothing reads.
  Ignore,
  Message,
  Status,
  Return,
  TotalItems,
  CurrentItems,
  CurrentPage,
  TotalPages,
  Data,
  // A known entry key; its Field is in field_.
  Field,
};

// The container a value sits in.
enum class Frame { Envelope, Return, Data, Entry, List, Skip };

// One open container. For Skip, depth starts at 1 and counts containers opened inside it, so only
// the close that matches the skipped value pops it.
struct Level {
  Frame frame;
  int depth = 1;  // Skip: containers still open inside the skipped value
};

// nlohmann's SAX interface. Every event lands in the innermost open container; a value
// nobody takes (an unknown key's, a wrong-typed one) is skipped whole.
class PageHandler {
 public:
  // page_ aliases out.page, so every value is written into the result in place.
  explicit PageHandler(DecodedServerPage& out) : out_(out), page_(out.page) {}

  bool null() { return scalar(Kind::Null); }
  bool boolean(bool value) {
    bool_ = value;
    return scalar(Kind::Bool);
  }
  bool number_integer(json::number_integer_t value) {
    int_ = value;
    intFits_ = true;
    return scalar(Kind::Number);
  }
  bool number_unsigned(json::number_unsigned_t value) {
    // An unsigned value above LLONG_MAX, such as 18446744073709551615, is marked as not fitting:
    // page counts then read 0 and an int field reports a wrong type.
    intFits_ = value <= static_cast<json::number_unsigned_t>(LLONG_MAX);
    int_ = intFits_ ? static_cast<long long>(value) : 0;
    return scalar(Kind::Number);
  }
  bool number_float(json::number_float_t, const json::string_t&) {
    // A float never fits an integer field, whatever its value.
    intFits_ = false;
    return scalar(Kind::Number);
  }
  bool string(json::string_t& value) {
    // The parser's buffer is reused for the next string, so placements move from it at once.
    string_ = &value;
    return scalar(Kind::String);
  }
  bool binary(json::binary_t&) { return true; }  // not produced by JSON text
  bool start_object(std::size_t) { return open(Kind::Object); }
  bool start_array(std::size_t) { return open(Kind::Array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  // Sets the slot (and for an entry the Field) that the next value event consumes. Keys inside a
  // skipped value, or in any frame without slots, change nothing.
  bool key(json::string_t& name) {
    if (stack_.back().frame == Frame::Skip) return true;
    switch (stack_.back().frame) {
      case Frame::Envelope:
        slot_ = envelopeSlot(name);
        break;
      case Frame::Return:
        slot_ = returnSlot(name);
        break;
      case Frame::Entry:
        field_ = entryField(name);
        slot_ = field_ ? Slot::Field : Slot::Ignore;
        break;
      default:
        break;
    }
    return true;
  }

  // Raised only by nlohmann's parser. It records the byte where parsing stopped, and for an
  // overflowing number its token, which refusal prefers; returning false ends the parse.
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& e) {
    constexpr int kNumberOverflow = 406;  // nlohmann's out_of_range.406
    if (e.id == kNumberOverflow) outOfRange_ = token;
    errorByte_ = position;
    return false;
  }

  // Why the text was refused, worded as parseJson words it.
  Error refusal(std::string_view body) const {
    if (outOfRange_) return jsonNumberOutOfRange(*outOfRange_);
    return jsonSyntaxError(body, errorByte_.value_or(0));
  }

  std::optional<size_t> errorByte() const { return errorByte_; }
  bool dataGarbled() const { return dataGarbled_; }

 private:
  // The key is matched through the record's field table and sorted by the field's canonical
  // jsonKey, so a key find accepts in another case lands on the same slot. Any other known
  // envelope field is the return object.
  static Slot envelopeSlot(std::string_view name) {
    static const RecordInfo& info = ListServersBaseResponse::fields();
    const Field* f = info.find(name, Keys::Json);
    if (!f) return Slot::Ignore;
    if (f->jsonKey == "msg") return Slot::Message;
    if (f->jsonKey == "status") return Slot::Status;
    return Slot::Return;
  }

  // "current_items" gets its own slot but returnValue keeps nothing for it; any other known return
  // field is the list.
  static Slot returnSlot(std::string_view name) {
    static const RecordInfo& info = ListServersReturn::fields();
    const Field* f = info.find(name, Keys::Json);
    if (!f) return Slot::Ignore;
    if (f->jsonKey == "total_items") return Slot::TotalItems;
    if (f->jsonKey == "current_items") return Slot::CurrentItems;
    if (f->jsonKey == "current_page") return Slot::CurrentPage;
    if (f->jsonKey == "total_pages") return Slot::TotalPages;
    return Slot::Data;
  }

  // Entries name their keys in the same order, one after another: the key at the same place
  // in the previous entry is nearly always the one, which spares the lookup.
  const Field* entryField(const std::string& name) {
    if (keyIndex_ < seen_.size() && seen_[keyIndex_].first == name) {
      return seen_[keyIndex_++].second;
    }
    static const RecordInfo& info = Entry::fields();
    const Field* f = info.find(name, Keys::Json);
    if (keyIndex_ < seen_.size()) {
      seen_[keyIndex_] = {name, f};
    } else {
      seen_.emplace_back(name, f);
    }
    ++keyIndex_;
    return f;
  }

  // A scalar opens nothing, so the frame place returns is dropped.
  bool scalar(Kind kind) {
    if (!stack_.empty() && stack_.back().frame == Frame::Skip) return true;
    (void)place(kind);
    return true;
  }

  // Inside a skipped value only the depth grows; otherwise the frame place chooses is pushed,
  // which is Skip for a container nobody takes.
  bool open(Kind kind) {
    if (!stack_.empty() && stack_.back().frame == Frame::Skip) {
      ++stack_.back().depth;
      return true;
    }
    stack_.push_back({place(kind)});
    return true;
  }

  bool close() {
    Level& top = stack_.back();
    // A Skip level is popped only when its depth reaches zero, at the close of the value that
    // began the skip.
    if (top.frame == Frame::Skip && --top.depth > 0) return true;
    stack_.pop_back();
    return true;
  }

  // Takes one value in the current container; for an object or an array, gives the frame
  // that reads its contents.
  Frame place(Kind kind) {
    // Only a top-level object is read as the envelope; any other top-level value leaves the page
    // empty.
    if (stack_.empty()) return kind == Kind::Object ? Frame::Envelope : Frame::Skip;
    switch (stack_.back().frame) {
      case Frame::Envelope:
        return envelopeValue(kind);
      case Frame::Return:
        return returnValue(kind);
      case Frame::Data:
        return entry(kind);
      case Frame::Entry:
        return fieldValue(kind);
      case Frame::List:
        return listItem(kind);
      case Frame::Skip:
        break;
    }
    return Frame::Skip;
  }

  // Each slot is emptied before it is set, so a repeated key keeps its last value. A non-string
  // msg leaves Message empty, and Status is true only for a JSON true.
  Frame envelopeValue(Kind kind) {
    switch (slot_) {
      case Slot::Message:
        page_.Message.clear();
        if (kind == Kind::String) page_.Message = std::move(*string_);
        break;
      case Slot::Status:
        page_.Status = kind == Kind::Bool && bool_;
        break;
      case Slot::Return:
        // A second return value replaces the first entirely, even when it is not an object.
        resetReturn();
        if (kind == Kind::Object) return Frame::Return;
        break;
      default:
        break;
    }
    return Frame::Skip;
  }

  void resetReturn() {
    // CurrentItems is not kept in the page, so it is not reset.
    page_.TotalItems = page_.CurrentPage = page_.TotalPages = 0;
    resetData();
  }

  // Clearing the entries, the entry error and the garbled flag makes a repeated "data" key replace
  // the earlier list wholly.
  void resetData() {
    page_.Servers.clear();
    out_.entryError.reset();
    dataGarbled_ = false;
  }

  Frame returnValue(Kind kind) {
    // Only an integer that fits counts: "3" and 1.5 become 0, while -2 is kept as is.
    long long number = kind == Kind::Number && intFits_ ? int_ : 0;
    switch (slot_) {
      case Slot::TotalItems:
        page_.TotalItems = number;
        break;
      case Slot::CurrentPage:
        page_.CurrentPage = number;
        break;
      case Slot::TotalPages:
        page_.TotalPages = number;
        break;
      case Slot::Data:
        resetData();
        if (kind == Kind::Array) return Frame::Data;
        // A null list leaves no entries and is not garbled; a string, number, bool or object is.
        dataGarbled_ = kind != Kind::Null;
        break;
      default:
        break;
    }
    return Frame::Skip;
  }

  // Each list element adds an entry, whatever its type: [{"id":"1"},5] gives two entries, the
  // second empty, with an error for the 5.
  Frame entry(Kind kind) {
    page_.Servers.emplace_back();
    if (kind == Kind::Object) {
      // Restarting the key cache lines this entry's keys up with the previous entry's.
      keyIndex_ = 0;
      return Frame::Entry;
    }
    if (kind != Kind::Null) {
      fail(std::string("json: cannot unmarshal ") + kindName(kind) +
           " into Go value of type ListServersResponse");
    }
    return Frame::Skip;
  }

  void failField(Kind kind, const Field& f, const char* type) {
    fail(std::string("json: cannot unmarshal ") + kindName(kind) +
         " into Go struct field ListServersResponse." + f.jsonKey + " of type " + type);
  }

  void fail(std::string text) {
    // Only the first error is kept; later ones are dropped.
    if (!out_.entryError) out_.entryError = Error::Plain(std::move(text));
  }

  // Each field is emptied before the value is applied, and a null counts as taken, leaving it
  // empty with no error.
  Frame fieldValue(Kind kind) {
    if (slot_ != Slot::Field) return Frame::Skip;
    const Field& f = *field_;
    void* record = &page_.Servers.back();
    // A key given again starts its field afresh: the last value is the one that counts.
    bool taken = kind == Kind::Null;
    switch (f.type) {
      case FieldType::String:
        f.ref<std::string>(record).clear();
        if (kind == Kind::String) {
          f.ref<std::string>(record) = std::move(*string_);
          taken = true;
        }
        break;
      case FieldType::OptString:
        f.ref<std::optional<std::string>>(record).reset();
        if (kind == Kind::String) {
          f.ref<std::optional<std::string>>(record) = std::move(*string_);
          taken = true;
        }
        break;
      case FieldType::Int:
      case FieldType::OptInt:
        if (f.type == FieldType::Int) {
          f.ref<long long>(record) = 0;
        } else {
          f.ref<std::optional<long long>>(record).reset();
        }
        if (kind == Kind::Number && intFits_) {
          if (f.type == FieldType::Int) {
            f.ref<long long>(record) = int_;
          } else {
            f.ref<std::optional<long long>>(record) = int_;
          }
          taken = true;
        }
        break;
      case FieldType::Bool:
        // Null and every non-bool value leave false; only a non-bool, non-null value is reported.
        f.ref<bool>(record) = kind == Kind::Bool && bool_;
        taken = taken || kind == Kind::Bool;
        break;
      case FieldType::StringList:
        // list_ points into the last entry; no entry is added while the List frame is open, since
        // a list item's containers are skipped.
        f.ref<List<std::string>>(record).reset();
        if (kind == Kind::Array) {
          list_ = &f.ref<List<std::string>>(record).emplace();
          listField_ = &f;
          return Frame::List;
        }
        break;
      default:
        // The list's entries hold no nested records.
        taken = true;
        break;
    }
    // A value of the wrong type leaves the field emptied above and records the first such error.
    if (!taken) failField(kind, f, typeName(f.type));
    return Frame::Skip;
  }

  // Every item adds an element, so a wrong-typed item leaves "" in its place: ["a",2] gives
  // {"a",""}.
  Frame listItem(Kind kind) {
    list_->emplace_back();
    if (kind == Kind::String) {
      list_->back() = std::move(*string_);
    } else if (kind != Kind::Null) {
      failField(kind, *listField_, "string");
    }
    return Frame::Skip;
  }

  DecodedServerPage& out_;
  ServerPage& page_;
  std::vector<Level> stack_;
  Slot slot_ = Slot::Ignore;
  const Field* field_ = nullptr;
  std::vector<std::string>* list_ = nullptr;
  const Field* listField_ = nullptr;
  std::vector<std::pair<std::string, const Field*>> seen_;
  size_t keyIndex_ = 0;
  // The scalar being placed.
  bool bool_ = false;
  long long int_ = 0;
  bool intFits_ = false;
  json::string_t* string_ = nullptr;
  bool dataGarbled_ = false;
  // Set only on nlohmann's path, through parse_error.
  std::optional<size_t> errorByte_;
  std::optional<std::string> outOfRange_;
};

// A JSON reader for the common case, several times faster than nlohmann's lexer, which
// reads its input a character at a time through an adapter. It feeds the same handler. It
// is at least as strict as nlohmann: whatever it does not take for certain (a syntax error,
// a deep nesting, a lone surrogate escape) makes it give up, and the page is read again by
// nlohmann's parser, which then decides and words any error.
class FastReader {
 public:
  FastReader(std::string_view text, PageHandler& handler)
      : p_(text.data()), end_(text.data() + text.size()), h_(handler) {}

  // False when it gave up.
  bool read() {
    // One value, then only whitespace may follow; any other trailing text gives up.
    if (!value(0)) return false;
    skipSpace();
    return p_ == end_;
  }

 private:
  // Deeper nesting gives up instead of recursing further, leaving the text to nlohmann.
  static constexpr int kMaxDepth = 64;

  void skipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool take(char c) {
    skipSpace();
    if (p_ < end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }

  // depth counts containers; a string is decoded into buffer_ before the handler sees it. Any
  // other first character goes to number, which refuses what is not one.
  bool value(int depth) {
    skipSpace();
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        return object(depth + 1);
      case '[':
        return array(depth + 1);
      case '"':
        ++p_;
        return string(buffer_) && h_.string(buffer_);
      case 't':
        return literal("true") && h_.boolean(true);
      case 'f':
        return literal("false") && h_.boolean(false);
      case 'n':
        return literal("null") && h_.null();
      default:
        return number();
    }
  }

  bool object(int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;
    // Events reach the handler before the whole text is checked, so a later give-up leaves the
    // handler's output partial; the handler ignores the size argument.
    h_.start_object(static_cast<std::size_t>(-1));
    if (take('}')) return h_.end_object();
    do {
      // Each member: a quoted key, a colon and a value; anything else gives up.
      if (!take('"') || !string(key_) || !h_.key(key_) || !take(':') || !value(depth)) {
        return false;
      }
    } while (take(','));
    return take('}') && h_.end_object();
  }

  bool array(int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;
    h_.start_array(static_cast<std::size_t>(-1));
    if (take(']')) return h_.end_array();
    do {
      if (!value(depth)) return false;
    } while (take(','));
    return take(']') && h_.end_array();
  }

  bool literal(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) {
      return false;
    }
    p_ += word.size();
    return true;
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // Follows the JSON number grammar: optional minus, a lone 0 or digits with no leading zero,
  // optional fraction and exponent. For "01" only the 0 is read, and the caller then finds a '1'
  // where a comma or closer belongs and gives up.
  bool number() {
    const char* start = p_;
    bool negative = p_ < end_ && *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_ || !digit(*p_)) return false;
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ < end_ && digit(*p_)) ++p_;
    }
    bool integer = true;
    if (p_ < end_ && *p_ == '.') {
      integer = false;
      ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ < end_ && digit(*p_)) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      integer = false;
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ < end_ && digit(*p_)) ++p_;
    }
    // As nlohmann: an integer that does not fit 64 bits is a floating-point number.
    if (integer && negative) {
      long long v = 0;
      if (std::from_chars(start, p_, v).ec == std::errc()) return h_.number_integer(v);
    } else if (integer) {
      unsigned long long v = 0;
      if (std::from_chars(start, p_, v).ec == std::errc()) return h_.number_unsigned(v);
    }
    // nlohmann refuses a number too large for a double; one out of range either way is left
    // to it.
    double v = 0;
    // A double out of range makes from_chars fail, so the reader gives up.
    if (std::from_chars(start, p_, v).ec != std::errc()) return false;
    // The handler ignores the text argument.
    return h_.number_float(v, floatText_);
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Four hex digits after "\u"; -1 when they are not.
  int codeUnit() {
    if (end_ - p_ < 4) return -1;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      int d = hex(p_[i]);
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    p_ += 4;
    return v;
  }

  // Only the escapes JSON allows; any other gives up.
  bool escape(std::string& out) {
    if (p_ == end_) return false;
    char c = *p_++;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out += c;
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    int unit = codeUnit();
    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
    unsigned cp = static_cast<unsigned>(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      int low = codeUnit();
      if (low < 0xDC00 || low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + static_cast<unsigned>(low - 0xDC00);
    }
    util::appendUtf8(out, static_cast<int>(cp));
    return true;
  }

  // One UTF-8 sequence of two to four bytes, well formed as RFC 3629 has it.
  bool utf8(std::string& out) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(p_[i]); };
    auto cont = [&](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
      return static_cast<size_t>(end_ - p_) > i && byte(i) >= lo && byte(i) <= hi;
    };
    unsigned char b = byte(0);
    size_t n = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      n = cont(1) ? 2 : 0;
    } else if (b == 0xE0) {
      n = cont(1, 0xA0) && cont(2) ? 3 : 0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
      n = cont(1) && cont(2) ? 3 : 0;
    } else if (b == 0xED) {
      n = cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    } else if (b == 0xF0) {
      n = cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    } else if (b >= 0xF1 && b <= 0xF3) {
      n = cont(1) && cont(2) && cont(3) ? 4 : 0;
    } else if (b == 0xF4) {
      n = cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    }
    if (n == 0) return false;
    out.append(p_, n);
    p_ += n;
    return true;
  }

  // The rest of a string after its opening quote.
  bool string(std::string& out) {
    out.clear();
    for (;;) {
      const char* run = p_;
      while (p_ < end_) {
        auto c = static_cast<unsigned char>(*p_);
        if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
        ++p_;
      }
      out.append(run, p_);
      if (p_ == end_) return false;
      auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        ++p_;
        if (!escape(out)) return false;
      } else if (!utf8(out)) {
        return false;
      }
    }
  }

  const char* p_;
  const char* end_;
  PageHandler& h_;
  // buffer_ and key_ are reused, so what the handler holds from them lasts only until the next
  // string.
  std::string buffer_, key_, floatText_;
};

}  // namespace

DecodedServerPage decodeServerPage(std::string_view body) {
  {
    DecodedServerPage out;
    PageHandler handler(out);
    if (FastReader(body, handler).read()) {
      if (handler.dataGarbled()) out.page.Garbled = Error::Plain("the server list is not a list");
      return out;
    }
  }
  return detail::decodeServerPageWithNlohmann(body);
}

namespace detail {

DecodedServerPage decodeServerPageWithNlohmann(std::string_view body) {
  DecodedServerPage out;
  PageHandler handler(out);
  bool parsed = json::sax_parse(body.data(), body.data() + body.size(), &handler);
  if (!parsed) {
    // A refused body is reported with no entries and no page fields, only Garbled worded by
    // refusal.
    out = DecodedServerPage{};
    out.page.Garbled = handler.refusal(body);
  } else if (handler.dataGarbled()) {
    out.page.Garbled = Error::Plain("the server list is not a list");
  }
  return out;
}

}  // namespace detail

}  // namespace cvn::api::admin::server
