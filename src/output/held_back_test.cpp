/*
 * Checks that HeldBack's `show` runs exactly once and that its lines come before any text written
 * through a HoldingSink. The first write can come from a write, an explicit release or several
 * threads at once. Each `show` writes "held\n" straight to the target StringSink, not through a
 * holding sink.
 */
#include "output/held_back.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace cvn::output {
namespace {

TEST(HeldBack, TheFirstWriteShowsTheHeldLinesOnceAndFirst) {
  StringSink out, err;
  int shown = 0;
  HeldBack held([&] {
    ++shown;
    err.write("held\n");
  });
  // Both holding sinks share one HeldBack, so the first write through either one releases it.
  // "held" lands in err because that is where `show` writes.
  HoldingSink holdingOut(held, out), holdingErr(held, err);
  holdingErr.write("one\n");
  holdingOut.write("two\n");
  holdingErr.write("three\n");
  // A release after the lines are out does not run `show` again, so shown stays 1.
  held.release();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(err.str(), "held\none\nthree\n");
  EXPECT_EQ(out.str(), "two\n");
}

TEST(HeldBack, ReleasedWithoutAWriteTheLinesStillComeOnce) {
  StringSink err;
  HeldBack held([&] { err.write("held\n"); });
  HoldingSink holding(held, err);
  // Releasing before any write prints the lines at once. The second release and the later write do
  // not repeat them.
  held.release();
  held.release();
  holding.write("after\n");
  EXPECT_EQ(err.str(), "held\nafter\n");
}

// Writers on several threads all wait for the work: none of their text comes before the
// held lines, however long the work takes.
TEST(HeldBack, WritersOnOtherThreadsWaitForTheWork) {
  StringSink err;
  std::promise<void> workDone;
  std::shared_future<void> work = workDone.get_future().share();
  std::atomic<int> shown = 0;
  HeldBack held([&] {
    // `show` blocks here until workDone is set. Any writer thread that reaches write before then
    // waits inside call_once, so its text can only follow "held".
    work.wait();
    ++shown;
    err.write("held\n");
  });
  HoldingSink holding(held, err);
  std::vector<std::thread> writers;
  for (int i = 0; i < 4; ++i) {
    writers.emplace_back([&holding, i] { holding.write("writer " + std::to_string(i) + "\n"); });
  }
  workDone.set_value();
  for (auto& t : writers) t.join();
  EXPECT_EQ(shown, 1);
  std::string text = err.str();
  // rfind with position 0 returns 0 only when the text starts with "held\n".
  EXPECT_EQ(text.rfind("held\n", 0), 0u) << text;
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(text.find("writer " + std::to_string(i) + "\n"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace cvn::output
