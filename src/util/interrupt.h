#pragma once
// The operator's Ctrl-C while a command runs. The signal handler raises the flag; long
// operations of the main thread (HTTP requests, DNS queries, waits) check it and stop.
// Background tasks never look at it. The console clears it before each command.
#include <atomic>

namespace cvn::util {

class InterruptFlag {
 public:
  void raise() { flag_.store(true, std::memory_order_relaxed); }
  void clear() { flag_.store(false, std::memory_order_relaxed); }
  bool raised() const { return flag_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> flag_{false};
};

// The one flag of this process (the signal handler needs a fixed address).
InterruptFlag& operatorInterrupt();

}  // namespace cvn::util
