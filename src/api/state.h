#pragma once
// The process-wide API state: the back-off after the API stopped answering, and the job
// followers started by server state changes. One State lives for the run (owned by main,
// reached through the Handler); tests build their own.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "api/job_followers.h"

namespace cvn::api {

class State {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  static constexpr std::chrono::seconds kOfflineWindow{120};

  explicit State(Now now = [] { return Clock::now(); });
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Time left in the offline window; nothing when requests may go out.
  std::optional<Clock::duration> offlineRemaining() const;
  // A request reached the API (any HTTP reply).
  void markOnline();
  // A request timed out or found the network unreachable: a new offline window starts.
  void markOffline();

  struct Snapshot {
    bool online;
    Clock::time_point stateChangedAt;
  };
  Snapshot snapshot() const;

  // Followers of accepted state changes. They end (without a last message) when the State is
  // destroyed, so it must go before the log sink they write to.
  JobFollowers& followers() { return followers_; }

 private:
  Now now_;
  mutable std::mutex mu_;
  bool online_ = true;
  Clock::time_point stateChangedAt_;
  // Last member: stopped and joined first, while the rest is still alive.
  JobFollowers followers_;
};

}  // namespace cvn::api
