#pragma once
// The one way the topic wrappers turn a request into an answer: `Query`, then the envelope
// unwrapped by the operation's own rules. The rules differ from operation to operation (they
// are part of each one's contract), so they are parameters here, never copies of this code.
#include <functional>
#include <string>

#include "api/record.h"
#include "api/refusals.h"
#include "api/response.h"
#include "api/session.h"
#include "util/result.h"

namespace cvn::api {

// Whether a decoding error is the answer (Strict) or passed over (Lenient), keeping whatever
// did decode.
enum class Decoding { Lenient, Strict };

// How one operation unwraps the envelope.
template <typename T>
struct Unwrap {
  // What a refusal (status false) becomes: an error by one of the rules of response.h, or an
  // answer. Unset: the status is not examined and the payload is read whatever it says.
  std::function<Result<T>(const std::string& message)> refusal;
  // A lenient envelope that does not decode reads as a refusal without message.
  Decoding envelope = Decoding::Lenient;
  Decoding payload = Decoding::Lenient;
};

// The unwrapping of such a list: as its contract has it, or with the envelope strict and a
// refusal the plain error of the API's message.
template <typename T>
Unwrap<T> listRule(Refusals refusals) {
  if (refusals == Refusals::AsEmpty) return {};
  return {.refusal = [](const std::string& message) -> Result<T> { return Error::Plain(message); },
          .envelope = Decoding::Strict};
}

// A reply body decoded as an envelope. Errors: the request's, and for a strict envelope the
// decoder's.
template <typename Envelope>
Result<Envelope> readEnvelope(const Result<std::string>& body,
                              Decoding decoding = Decoding::Lenient) {
  if (!body) return body.error();
  Envelope envelope;
  Status decoded = decode(*body, envelope);
  if (!decoded && decoding == Decoding::Strict) return decoded.error();
  return envelope;
}

// A refusal read from a reply that is no envelope: the API said nothing, so instead of an
// empty message the error is why the reply did not decode, as the decoder words it. A fixed
// refusal keeps its own words.
template <typename T>
Result<T> undecodableRefusal(Result<T> refused, const Error& decoding) {
  if (refused || !refused.error().text().empty()) return refused;
  return decoding;
}

// A reply body unwrapped: the envelope, the refusal rule, the payload as a T.
template <typename T, typename Envelope = GenericResponse>
Result<T> unwrap(const Result<std::string>& body, const Unwrap<T>& how) {
  if (!body) return body.error();
  Envelope envelope;
  Status read = decode(*body, envelope);
  if (!read && how.envelope == Decoding::Strict) return read.error();
  if (how.refusal && !envelope.Status) {
    if (!read) return undecodableRefusal(how.refusal(""), read.error());
    return how.refusal(envelope.Message);
  }
  T out;
  Status decoded = decode(payloadOf(envelope), out);
  if (!decoded && how.payload == Decoding::Strict) return decoded.error();
  return out;
}

// Sends `request` to `path` on `session` and unwraps the reply as `how` says.
template <typename T, typename Envelope = GenericResponse, typename Request>
Result<T> call(const Client& session, const std::string& path, const Request& request,
               const Unwrap<T>& how = {}) {
  return unwrap<T, Envelope>(session.Query(path, request), how);
}

// The same for an operation without parameters.
template <typename T, typename Envelope = GenericResponse>
Result<T> call(const Client& session, const std::string& path, const Unwrap<T>& how = {}) {
  return unwrap<T, Envelope>(session.Query(path), how);
}

}  // namespace cvn::api
