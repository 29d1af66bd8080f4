#pragma once
// For views whose text is their script-mode form too (they print on standard output in
// both modes, as the network allocations and dig do): the text is drawn from a
// terminal-safe copy whatever the mode, for outside text is no safer in a script's pipe.
#include "api/record.h"
#include "shell/handler.h"
#include "shell/present.h"

namespace cvn::commands {

template <typename Value, typename Text>
void presentTextAlways(shell::Handler& handler, const Value& value, Text text) {
  shell::present(handler, value, text, [&handler, &text](output::Sink&, const Value& original) {
    Value safe = original;
    using api::makeTerminalSafe;
    makeTerminalSafe(safe);
    text(handler.streams(), safe);
  });
}

}  // namespace cvn::commands
