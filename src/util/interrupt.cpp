/*
 * Holds the process-wide flag as a function-local static, and a sleep that checks a flag in slices
 * of at most 20 ms.
 */
#include "util/interrupt.h"

#include <algorithm>
#include <thread>

namespace cvn::util {

InterruptFlag& operatorInterrupt() {
  static InterruptFlag flag;
  return flag;
}

bool sleepUnless(std::chrono::steady_clock::duration d, const InterruptFlag* stop) {
  using Clock = std::chrono::steady_clock;
  constexpr Clock::duration kLook = std::chrono::milliseconds(20);
  const auto until = Clock::now() + d;
  while (Clock::now() < until) {
    if (stop && stop->raised()) return false;
    // The last slice is cut to the time left, so the sleep does not run up to 20 ms past `until`.
    std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), kLook));
  }
  return !(stop && stop->raised());
}

}  // namespace cvn::util
