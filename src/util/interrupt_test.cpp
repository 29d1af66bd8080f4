/*
 * Checks sleepUnless with no flag, a lowered flag and a raised flag, then with a flag another
 * thread raises during the sleep, timing each call on the steady clock.
 */
#include "util/interrupt.h"

#include <gtest/gtest.h>

#include <thread>

namespace cvn::util {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(SleepUnless, EndsEarlyOnlyWhenTheFlagIsRaised) {
  InterruptFlag raised;
  raised.raise();
  InterruptFlag lowered;
  struct Case {
    const char* name;
    const InterruptFlag* flag;
    bool want;
    Clock::duration atLeast, below;
  };
  // A flag raised beforehand returns false before any sleep, so its lower bound is 0 ms; the other
  // two must last the full 60 ms.
  const Case cases[] = {
      {"no flag", nullptr, true, 60ms, 10s},
      {"flag down", &lowered, true, 60ms, 10s},
      {"flag raised", &raised, false, 0ms, 1s},
  };
  for (const auto& c : cases) {
    auto start = Clock::now();
    EXPECT_EQ(sleepUnless(60ms, c.flag), c.want) << c.name;
    auto took = Clock::now() - start;
    EXPECT_GE(took, c.atLeast) << c.name;
    EXPECT_LT(took, c.below) << c.name;
  }
}

TEST(SleepUnless, RaisedMeanwhileCutsALongSleepShort) {
  InterruptFlag flag;
  std::thread raiser([&] {
    std::this_thread::sleep_for(30ms);
    flag.raise();
  });
  auto start = Clock::now();
  EXPECT_FALSE(sleepUnless(60s, &flag));
  raiser.join();
  // The 5 s bound is far below the 60 s asked for, so the sleep must have ended soon after the
  // raise at about 30 ms.
  EXPECT_LT(Clock::now() - start, 5s);
}

}  // namespace
}  // namespace cvn::util
