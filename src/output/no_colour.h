#pragma once
// NO_COLOR (no-color.org): when the variable is set and not empty the console prints no colour
// or style. The views keep drawing with the palette; the sequences are taken out where the
// text leaves the process (the standard sinks, the line editor's prompt and writer), so no
// view needs to know.
#include <string>
#include <string_view>

#include "output/sink.h"
#include "util/env.h"

namespace cvn::output {

// Whether the operator asked for no colour: NO_COLOR set and not empty.
bool noColourWanted(const util::Environment& env);

// `text` without its colour and style sequences (SGR: ESC "[" parameters "m"). Every other
// byte stays, other escape sequences (a window title) included. Each sequence the console
// prints is written whole, so one never straddles two writes.
std::string withoutColour(std::string_view text);

// Passes what is written on to `next` without colour or style.
class NoColourSink final : public Sink {
 public:
  explicit NoColourSink(Sink& next) : next_(next) {}
  void write(std::string_view text) override { next_.write(withoutColour(text)); }

 private:
  Sink& next_;
};

}  // namespace cvn::output
