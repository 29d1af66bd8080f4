#pragma once
// The provider's JSON envelope ("msg", "status", "return") and the rules by which the
// endpoint wrappers unwrap it.
#include <string>

#include "api/record.h"
#include "util/result.h"

namespace cvn::api {

struct GenericResponse {
  std::string Message;  // "msg"
  bool Status = false;  // "status"
  RawJson Return;       // "return", kept undecoded
  static const RecordInfo& fields();
};

struct ReturnBlock {
  RawJson Data;  // "data"
  static const RecordInfo& fields();
};

struct GenericReturnResponse {
  std::string Message;  // "msg"
  bool Status = false;  // "status"
  ReturnBlock Return;   // "return"
  static const RecordInfo& fields();
};

// Refusals (status false) become errors in one of these ways; which one is part of each
// operation's contract.
// Refusal as Error: the API's message, shown capitalised with a full stop.
inline Error refusalError(const std::string& msg) {
  return Error(msg);
}
// Refusal as plain error: the message exactly as sent.
inline Error refusalPlain(const std::string& msg) {
  return Error::Plain(msg);
}

}  // namespace cvn::api
