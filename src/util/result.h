#pragma once
// Errors are values: operations return a Result<T> (a value or an Error) and nothing throws
// across module boundaries.
#include <string>
#include <utility>
#include <variant>

#include "util/strings.h"

namespace cvn {

// The program's own error record. Errors compare by message. `text()` is the raw message;
// `display()` is the form shown to the operator: first character upper case (util::upperFirst),
// full stop added, even after one the message ends in.
// A plain error (Error::Plain: a failure passed on from the HTTP layer, a decoder, or a
// refusal whose text must reach the operator exactly as sent) displays its message unchanged.
struct Error {
  std::string message;
  bool plain = false;

  Error() = default;
  explicit Error(std::string msg) : message(std::move(msg)) {}
  static Error Plain(std::string msg) {
    Error e(std::move(msg));
    e.plain = true;
    return e;
  }

  const std::string& text() const { return message; }
  std::string display() const {
    if (plain) return message;
    return util::upperFirst(message) + ".";
  }
  bool operator==(const Error& other) const { return message == other.message; }
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}      // NOLINT: implicit by design
  Result(Error error) : v_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Result of an operation that yields nothing but may fail.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : failed_(true), error_(std::move(error)) {}  // NOLINT: implicit by design
  static Status Ok() { return Status(); }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }

 private:
  bool failed_ = false;
  Error error_;
};

}  // namespace cvn
