#include "api/state.h"

namespace cvn::api {

State::State(Now now) : now_(std::move(now)), stateChangedAt_(now_()) {}

State::~State() {
  followers_.stopAll();
}

std::optional<State::Clock::duration> State::offlineRemaining() const {
  auto now = now_();
  std::lock_guard lock(mu_);
  if (online_) return std::nullopt;
  auto until = stateChangedAt_ + kOfflineWindow;
  if (until <= now) return std::nullopt;
  return until - now;
}

void State::markOnline() {
  auto now = now_();
  std::lock_guard lock(mu_);
  online_ = true;
  stateChangedAt_ = now;
}

void State::markOffline() {
  auto now = now_();
  std::lock_guard lock(mu_);
  online_ = false;
  stateChangedAt_ = now;
}

State::Snapshot State::snapshot() const {
  std::lock_guard lock(mu_);
  return {online_, stateChangedAt_};
}

}  // namespace cvn::api
