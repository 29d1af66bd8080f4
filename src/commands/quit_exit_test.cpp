/*
 * Tests the quit and exit commands with exit functions that record the status instead of ending
 * the process. Background work is simulated by adding to the context's wait counters and releasing
 * them from other threads after 50 ms, so flags copied inside the exit function show what had
 * finished by then. Interrupt flags raised from other threads check that Ctrl-C ends the waits,
 * and a death test checks exitProcess itself.
 */
#include "commands/quit_exit.h"

#include <gtest/gtest.h>

#include "commands/test_fixture.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "models/version.h"

namespace cvn::commands {
namespace {

class LeaveTest : public testing::CommandTest {
 protected:
  // Holds `counter` from another thread for a moment, then marks the release and lets go.
  std::thread holdBriefly(util::WaitCounter& counter, std::atomic<bool>& released) {
    // The add happens before the thread starts, so the counter is already held when the command
    // under test begins to wait; adding inside the thread could let that wait return at once.
    counter.add();
    return std::thread([&counter, &released] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // Set before done, so a waiter woken by done sees true.
      released = true;
      counter.done();
    });
  }

  // Each status passed to a recording exit function, in call order; one entry per command run.
  std::vector<int> statuses;
};

TEST_F(LeaveTest, QuitWaitsForPrimingButNotForTheVersionCheck) {
  std::atomic<bool> primed{false};
  bool primedAtExit = false;
  // Released only after quit returns, so a quit that waited for the version check would hang here
  // instead of passing.
  context.VersionWait.add();  // a slow version check that never ends before quit
  QuitHandler quit([&](int status) {
    // Copied when exit is called: true only if quit waited for the priming thread's release.
    primedAtExit = primed;
    statuses.push_back(status);
  });
  std::thread priming = holdBriefly(context.PrimeWait, primed);
  EXPECT_EQ(quit.Run({"quit", "now"}, handler), Outcome::Done());
  priming.join();
  context.VersionWait.done();
  EXPECT_TRUE(primedAtExit);
  EXPECT_EQ(statuses, std::vector<int>{0});
  EXPECT_EQ(out.str(), "");
}

TEST_F(LeaveTest, ExitWaitsForPrimingThenTheVersionCheck) {
  std::atomic<bool> primed{false};
  std::atomic<bool> checked{false};
  bool bothAtExit = false;
  ExitHandler exit([&](int status) {
    // True only if exit waited for both counters before calling the exit function.
    bothAtExit = primed && checked;
    statuses.push_back(status);
  });
  std::thread priming = holdBriefly(context.PrimeWait, primed);
  std::thread version = holdBriefly(context.VersionWait, checked);
  EXPECT_EQ(exit.Run({"exit"}, handler), Outcome::Done());
  priming.join();
  version.join();
  EXPECT_TRUE(bothAtExit);
  EXPECT_EQ(statuses, std::vector<int>{0});
}

TEST_F(LeaveTest, CtrlCEndsTheWaitForAHungPass) {
  util::InterruptFlag interrupt;
  context.interrupt = &interrupt;
  // Never released inside the loop, so each command would block for good unless the raised
  // interrupt ends its wait.
  context.PrimeWait.add();  // a pass that never ends
  for (bool quitting : {true, false}) {
    // Cleared each round so the second command also has to wait for its own raise 50 ms later.
    interrupt.clear();
    std::thread operatorKey([&interrupt] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      interrupt.raise();
    });
    auto leave = [&](int status) { statuses.push_back(status); };
    if (quitting) {
      EXPECT_EQ(QuitHandler(leave).Run({"quit"}, handler), Outcome::Done());
    } else {
      EXPECT_EQ(ExitHandler(leave).Run({"exit"}, handler), Outcome::Done());
    }
    operatorKey.join();
  }
  context.PrimeWait.done();
  EXPECT_EQ(statuses, (std::vector<int>{0, 0}));
}

TEST_F(LeaveTest, ExitWaitsForAStalledVersionCheckOnlyAShortWhile) {
  util::InterruptFlag interrupt;
  context.interrupt = &interrupt;
  context.VersionWait.add();  // a check that does not end
  // Should the wait never end, Ctrl-C ends it after a long while, so the test fails rather
  // than hangs.
  std::promise<void> left;
  std::thread watchdog([&interrupt, done = left.get_future()] {
    // After 10 s without the command returning, the interrupt is raised so a stuck exit ends and
    // the assertions below report it.
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) interrupt.raise();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ExitHandler([&](int status) { statuses.push_back(status); }).Run({"exit"}, handler),
            Outcome::Done());
  auto waited = std::chrono::steady_clock::now() - start;
  left.set_value();
  watchdog.join();
  // The wait on a stalled check must last at least kLeaveWait and end within it plus 6 s of slack;
  // kLeaveWait itself is held to at most 2 s.
  EXPECT_GE(waited, models::version::kLeaveWait);
  EXPECT_LT(waited, models::version::kLeaveWait + std::chrono::seconds(6));
  EXPECT_LE(models::version::kLeaveWait, std::chrono::seconds(2));

  // Ctrl-C pressed: no wait at all.
  interrupt.raise();
  // With the flag already raised, the priming wait reports itself cut short, so WaitBeforeLeaving
  // is skipped and exit is expected within 500 ms.
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(ExitHandler([&](int status) { statuses.push_back(status); }).Run({"exit"}, handler),
            Outcome::Done());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  context.VersionWait.done();
  EXPECT_EQ(statuses, (std::vector<int>{0, 0}));
}

TEST_F(LeaveTest, NothingRunningLeavesAtOnce) {
  // Nothing is held, so both return at once; the extra word "x" shows that further words are
  // accepted.
  EXPECT_EQ(QuitHandler([&](int status) { statuses.push_back(status); }).Run({"quit"}, handler),
            Outcome::Done());
  EXPECT_EQ(
      ExitHandler([&](int status) { statuses.push_back(status); }).Run({"exit", "x"}, handler),
      Outcome::Done());
  EXPECT_EQ(statuses, (std::vector<int>{0, 0}));
}

TEST_F(LeaveTest, HelpAndCompletion) {
  QuitHandler quit([](int) {});
  ExitHandler exit([](int) {});
  // Both are checked through the base Command interface, as the shell sees them.
  for (shell::Command* command : std::vector<shell::Command*>{&quit, &exit}) {
    shell::Help help = command->HelpAll();
    ASSERT_EQ(help.Commands.size(), 1u);
    const shell::Help& entry = help.Commands[0];
    EXPECT_EQ(entry.FullCommand, entry.Command);
    EXPECT_EQ(entry.CommandParams, entry.Command);
    EXPECT_EQ(entry.Description, "Exit the application");
    EXPECT_EQ(entry.LongDescription, "Exits the application.");
    // The completion tree is expected to hold just the command word, with no children.
    shell::CompletionItem item = command->Completer(handler);
    EXPECT_EQ(item.name, entry.Command);
    EXPECT_TRUE(item.children.empty());
  }
  EXPECT_EQ(quit.HelpAll().Commands[0].Command, "quit");
  EXPECT_EQ(exit.HelpAll().Commands[0].Command, "exit");
}

TEST(ExitProcess, EndsWithTheGivenStatus) {
  // The threadsafe style re-runs the test binary for each death assertion rather than forking a
  // process that may have threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exitProcess(0), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(exitProcess(3), ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace cvn::commands
