#pragma once
// The background tasks that follow server jobs. Every follower runs on its own thread,
// tracked here so that none outlives what it uses: stopAll() (also run by the destructor)
// raises the stop flag, which cuts their sleeps short and aborts their requests, and joins
// them all.
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "util/interrupt.h"

namespace cvn::api {

class JobFollowers {
 public:
  JobFollowers() = default;
  ~JobFollowers() { stopAll(); }
  JobFollowers(const JobFollowers&) = delete;
  JobFollowers& operator=(const JobFollowers&) = delete;

  // Runs `task` on a new thread; does nothing once stopAll() has run.
  void start(std::function<void()> task);
  // Ends every follower: sleeps are cut short, requests aborted; then joins them.
  void stopAll();
  // Waits until every follower has ended by itself (tests).
  void waitAll();
  int running() const;

  // Raised by stopAll(); followers pass it to their requests and sleeps.
  const util::InterruptFlag& stopFlag() const { return stop_; }
  bool stopped() const { return stop_.raised(); }

 private:
  struct Task {
    std::thread thread;
    bool done = false;
  };
  void reapLocked();

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::list<Task> tasks_;
  util::InterruptFlag stop_;
};

}  // namespace cvn::api
