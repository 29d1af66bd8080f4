#pragma once
// The process-wide API state: the back-off after the API stopped answering, and the job
// followers started by server state changes. One State lives for the run (owned by main,
// reached through the Handler); tests build their own.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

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

  // The back-off is kept per environment: one API that stopped answering does not hold
  // back requests to another.
  // Time left in the environment's offline window; nothing when requests may go out.
  std::optional<Clock::duration> offlineRemaining(const std::string& environment) const;
  // A request reached the environment's API (any HTTP reply).
  void markOnline(const std::string& environment);
  // A request timed out or found the network unreachable: a new offline window starts for
  // the environment.
  void markOffline(const std::string& environment);

  struct Snapshot {
    bool online;
    Clock::time_point stateChangedAt;
  };
  Snapshot snapshot(const std::string& environment) const;

  // Followers of accepted state changes. They end (without a last message) when the State is
  // destroyed, so it must go before the log sink they write to.
  JobFollowers& followers() { return followers_; }

 private:
  Now now_;
  mutable std::mutex mu_;
  Clock::time_point started_;
  std::map<std::string, Snapshot> environments_;  // those a request has marked
  // Last member: stopped and joined first, while the rest is still alive.
  JobFollowers followers_;
};

}  // namespace cvn::api
