#pragma once
// A count of running background tasks with a blocking wait until it falls to zero.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "util/interrupt.h"

namespace cvn::util {

class WaitCounter {
 public:
  void add(int n = 1) {
    std::lock_guard lock(mu_);
    count_ += n;
  }
  void done() {
    std::lock_guard lock(mu_);
    if (count_ > 0 && --count_ == 0) cv_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return count_ == 0; });
  }
  // Waits as wait() does, unless `stop` is raised first (looked at every 20 ms: a signal
  // handler can only set it). Returns whether the count reached zero.
  bool waitUnless(const InterruptFlag* stop) {
    std::unique_lock lock(mu_);
    while (count_ != 0) {
      if (stop && stop->raised()) return false;
      cv_.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
  }
  // The same, giving up after `limit` as well.
  bool waitUnless(const InterruptFlag* stop, std::chrono::steady_clock::duration limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(mu_);
    while (count_ != 0) {
      if (stop && stop->raised()) return false;
      auto now = std::chrono::steady_clock::now();
      if (now >= until) return false;
      cv_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(
                             until - now, std::chrono::milliseconds(20)));
    }
    return true;
  }
  int count() const {
    std::lock_guard lock(mu_);
    return count_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  int count_ = 0;
};

}  // namespace cvn::util
