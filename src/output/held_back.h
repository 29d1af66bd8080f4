#pragma once
// Lines of start-up work that goes on while a command already runs (the question about the
// key's modules), held back until the command first shows something. Whichever writer comes
// first, on any thread, waits for the work and writes its lines, then goes on: they come out
// where they would have had the command waited for the work before it began.
#include <functional>
#include <mutex>
#include <string_view>
#include <utility>

#include "output/sink.h"

namespace cvn::output {

class HeldBack {
 public:
  // `show` waits for the work and writes its lines. It writes past the sinks that hold back
  // (to what they pass on to), never through one.
  explicit HeldBack(std::function<void()> show) : show_(std::move(show)) {}
  HeldBack(const HeldBack&) = delete;
  HeldBack& operator=(const HeldBack&) = delete;

  // Runs `show` the first time; a later call, or one on another thread while it runs, waits
  // until it is over.
  void release() {
    std::call_once(once_, [this] { show_(); });
  }

 private:
  std::once_flag once_;
  std::function<void()> show_;
};

// Passes what is written on to `next`, the held-back lines first.
class HoldingSink final : public Sink {
 public:
  HoldingSink(HeldBack& held, Sink& next) : held_(held), next_(next) {}
  void write(std::string_view text) override {
    held_.release();
    next_.write(text);
  }

 private:
  HeldBack& held_;
  Sink& next_;
};

}  // namespace cvn::output
