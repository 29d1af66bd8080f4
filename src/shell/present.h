#pragma once
// How an action shows the value it gathered: with SCRIPT=1 its JSON line on standard output,
// else its text view, drawn from a copy whose outside text (everything that came from the
// API, DNS, a compose document or the download host) is made safe for the terminal first.
// This is the one place outside text passes on its way into a text view.
#include <utility>

#include "api/record.h"
#include "shell/handler.h"

namespace cvn::shell {

// For a view whose text is its script-mode form too (it prints on standard output in both
// modes, as dig and the network allocations do): drawn from a terminal-safe copy whatever the
// mode, for outside text is no safer in a script's pipe.
template <typename Value, typename Text>
void presentTextAlways(Handler& handler, const Value& value, Text&& text) {
  Value safe = value;
  using api::makeTerminalSafe;
  makeTerminalSafe(safe);
  std::forward<Text>(text)(handler.streams(), safe);
}

// `text` is called with (const output::Streams&, const Value&) and `json` with
// (output::Sink&, const Value&). A value that is not an API record brings its own
// makeTerminalSafe (found beside its type), which passes each of its parts on.
template <typename Value, typename Text, typename Json>
void present(Handler& handler, const Value& value, Text&& text, Json&& json) {
  if (handler.HasScript()) {
    std::forward<Json>(json)(handler.out(), value);
    return;
  }
  presentTextAlways(handler, value, std::forward<Text>(text));
}

// A value that has only a text view (script mode prints nothing for it).
template <typename Value, typename Text>
void presentText(Handler& handler, const Value& value, Text&& text) {
  present(handler, value, std::forward<Text>(text), [](output::Sink&, const Value&) {});
}

}  // namespace cvn::shell
