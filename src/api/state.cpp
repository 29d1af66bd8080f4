/*
 * Keeps each environment's online state and the time it last changed, under one mutex, and reads
 * it through snapshot; offlineRemaining measures the back-off from that change with the injected
 * clock.
 */
#include "api/state.h"

namespace cvn::api {

State::State(Now now) : now_(std::move(now)), started_(now_()) {}

State::~State() {
  followers_.stopAll();
}

std::optional<State::Clock::duration> State::offlineRemaining(
    const std::string& environment) const {
  auto now = now_();
  Snapshot state = snapshot(environment);
  if (state.online) return std::nullopt;
  auto until = state.stateChangedAt + kOfflineWindow;
  // Marked offline at 100 s and asked at 250 s: the window ended at 220 s, so nothing comes back.
  if (until <= now) return std::nullopt;
  return until - now;
}

void State::markOnline(const std::string& environment) {
  auto now = now_();
  std::lock_guard lock(mu_);
  environments_[environment] = {true, now};
}

void State::markOffline(const std::string& environment) {
  auto now = now_();
  std::lock_guard lock(mu_);
  environments_[environment] = {false, now};
}

State::Snapshot State::snapshot(const std::string& environment) const {
  std::lock_guard lock(mu_);
  auto it = environments_.find(environment);
  // An environment never marked reads as online since construction.
  if (it == environments_.end()) return {true, started_};
  return it->second;
}

}  // namespace cvn::api
