#pragma once
// The operator's Ctrl-C while a command runs. The signal handler raises the flag; long
// operations of the main thread (HTTP requests, DNS queries, waits) check it and stop.
// Background tasks never look at it. The console clears it before each command.
#include <atomic>
#include <chrono>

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

// Sleeps for `d` unless `stop` (when given) is raised first. The flag is looked at every
// 20 ms: a signal handler may only set it, never wake a sleeper. Returns true when the whole
// time passed with the flag down, false when it was raised (also when raised on return).
bool sleepUnless(std::chrono::steady_clock::duration d, const InterruptFlag* stop);

}  // namespace cvn::util
