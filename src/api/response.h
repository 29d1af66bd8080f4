#pragma once
// The provider's JSON envelope ("msg", "status", "return") and the rules by which the
// endpoint wrappers turn a refusal into an error (see api/call.h for the unwrapping).
#include <functional>
#include <string>

#include "api/record.h"
#include "util/result.h"

namespace cvn::api {

struct GenericResponse {
  std::string Message;
  bool Status = false;
  RawJson Return;  // kept undecoded
  static const RecordInfo& fields();
};

struct ReturnBlock {
  RawJson Data;
  static const RecordInfo& fields();
};

struct GenericReturnResponse {
  std::string Message;
  bool Status = false;
  ReturnBlock Return;
  static const RecordInfo& fields();
};

// Where the answer lies: "return" itself, or the "data" inside it.
inline const RawJson& payloadOf(const GenericResponse& envelope) {
  return envelope.Return;
}
inline const RawJson& payloadOf(const GenericReturnResponse& envelope) {
  return envelope.Return.Data;
}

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
// Refusal as a fixed error, whatever the API said.
inline std::function<Error(const std::string&)> refusalAs(Error error) {
  return [error = std::move(error)](const std::string&) { return error; };
}

}  // namespace cvn::api
