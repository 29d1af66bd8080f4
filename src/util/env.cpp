/*
 * Implements the two environments: the process one reads and writes the C environment under its
 * own mutex, the map one keeps values in memory under a mutex of its own, and processEnvironment
 * hands out one shared process instance.
 */
#include "util/env.h"

#include <cstdlib>

namespace cvn::util {

std::optional<std::string> ProcessEnvironment::lookup(const std::string& name) const {
  // The lock keeps lookups from running alongside a set made through this object, and the value is
  // copied while it is held.
  std::lock_guard lock(mu_);
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

// The third argument 1 overwrites an existing value instead of keeping it.
void ProcessEnvironment::set(const std::string& name, const std::string& value) {
  std::lock_guard lock(mu_);
  ::setenv(name.c_str(), value.c_str(), 1);
}

std::optional<std::string> MapEnvironment::lookup(const std::string& name) const {
  std::lock_guard lock(mu_);
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void MapEnvironment::set(const std::string& name, const std::string& value) {
  std::lock_guard lock(mu_);
  values_[name] = value;
}

ProcessEnvironment& processEnvironment() {
  // A function-local static is constructed once, on first call, so every caller shares the same
  // lock.
  static ProcessEnvironment env;
  return env;
}

}  // namespace cvn::util
