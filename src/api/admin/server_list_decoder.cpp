#include "api/admin/server_list_decoder.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <string>
#include <vector>

namespace cvn::api::admin::server {

namespace {

using nlohmann::json;
using Entry = ListServersResponse;

enum class Kind { Null, Bool, Number, String, Array, Object };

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
  Ignore,
  Message,
  Status,
  Return,
  TotalItems,
  CurrentItems,
  CurrentPage,
  TotalPages,
  Data,
  Field,
};

// The container a value sits in.
enum class Frame { Envelope, Return, Data, Entry, List, Skip };

struct Level {
  Frame frame;
  int depth = 1;  // Skip: containers still open inside the skipped value
};

// nlohmann's SAX interface. Every event lands in the innermost open container; a value
// nobody takes (an unknown key's, a wrong-typed one) is skipped whole.
class PageHandler {
 public:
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
    intFits_ = value <= static_cast<json::number_unsigned_t>(LLONG_MAX);
    int_ = intFits_ ? static_cast<long long>(value) : 0;
    return scalar(Kind::Number);
  }
  bool number_float(json::number_float_t, const json::string_t&) {
    intFits_ = false;
    return scalar(Kind::Number);
  }
  bool string(json::string_t& value) {
    string_ = &value;
    return scalar(Kind::String);
  }
  bool binary(json::binary_t&) { return true; }  // not produced by JSON text
  bool start_object(std::size_t) { return open(Kind::Object); }
  bool start_array(std::size_t) { return open(Kind::Array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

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

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
    errorByte_ = position;
    return false;
  }

  std::optional<size_t> errorByte() const { return errorByte_; }
  bool dataGarbled() const { return dataGarbled_; }

 private:
  static Slot envelopeSlot(std::string_view name) {
    static const RecordInfo& info = ListServersBaseResponse::fields();
    const Field* f = info.find(name, Keys::Json);
    if (!f) return Slot::Ignore;
    if (f->jsonKey == "msg") return Slot::Message;
    if (f->jsonKey == "status") return Slot::Status;
    return Slot::Return;
  }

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

  bool scalar(Kind kind) {
    if (!stack_.empty() && stack_.back().frame == Frame::Skip) return true;
    (void)place(kind);
    return true;
  }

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
    if (top.frame == Frame::Skip && --top.depth > 0) return true;
    stack_.pop_back();
    return true;
  }

  // Takes one value in the current container; for an object or an array, gives the frame
  // that reads its contents.
  Frame place(Kind kind) {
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
        resetReturn();
        if (kind == Kind::Object) return Frame::Return;
        break;
      default:
        break;
    }
    return Frame::Skip;
  }

  void resetReturn() {
    page_.TotalItems = page_.CurrentPage = page_.TotalPages = 0;
    resetData();
  }

  void resetData() {
    page_.Servers.clear();
    out_.entryError.reset();
    dataGarbled_ = false;
  }

  Frame returnValue(Kind kind) {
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
        dataGarbled_ = kind != Kind::Null;
        break;
      default:
        break;
    }
    return Frame::Skip;
  }

  Frame entry(Kind kind) {
    page_.Servers.emplace_back();
    if (kind == Kind::Object) {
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
    if (!out_.entryError) out_.entryError = Error::Plain(std::move(text));
  }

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
        f.ref<bool>(record) = kind == Kind::Bool && bool_;
        taken = taken || kind == Kind::Bool;
        break;
      case FieldType::StringList:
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
    if (!taken) failField(kind, f, typeName(f.type));
    return Frame::Skip;
  }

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
  std::optional<size_t> errorByte_;
};

}  // namespace

DecodedServerPage decodeServerPage(std::string_view body) {
  DecodedServerPage out;
  PageHandler handler(out);
  bool parsed = json::sax_parse(body.data(), body.data() + body.size(), &handler);
  if (!parsed) {
    out = DecodedServerPage{};
    out.page.Garbled = jsonSyntaxError(body, handler.errorByte().value_or(0));
  } else if (handler.dataGarbled()) {
    out.page.Garbled = Error::Plain("the server list is not a list");
  }
  return out;
}

}  // namespace cvn::api::admin::server
