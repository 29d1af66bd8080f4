/*
 * Declares Primer, holding a Cache reference, with an empty Shutdown.
 */
#pragma once
#include <thread>

namespace cvn::cache {
class Cache;
class Primer {
 public:
  explicit Primer(Cache& cache) : cache_(cache) {}
  void Shutdown() {}

 private:
  Cache& cache_;
};
}  // namespace cvn::cache
