#pragma once
// The console log: one process-wide logger without prefix or timestamp. Any thread may
// write to it; each write reaches the current destination whole. The destination starts as
// standard error and moves to the line editor's writer (or a discarding sink) at start-up.
#include <mutex>
#include <string_view>

#include "output/sink.h"

namespace cvn::output {

class ConsoleLog final : public Sink {
 public:
  explicit ConsoleLog(Sink* destination) : destination_(destination) {}

  void setDestination(Sink* destination) {
    std::lock_guard lock(mu_);
    destination_ = destination;
  }
  void write(std::string_view text) override {
    std::lock_guard lock(mu_);
    if (destination_) destination_->write(text);
  }

 private:
  std::mutex mu_;
  Sink* destination_;
};

}  // namespace cvn::output
