#pragma once
// Where the cache lives and how much disk it takes.
#include <cstdint>
#include <string>

#include "output/sink.h"
#include "output/streams.h"

namespace cvn::views {

struct CacheSize {
  std::string directory;
  std::int64_t bytes = 0;  // 0 when the directory cannot be walked
};

// Nothing in it came from outside: the directory is under the operator's own home.
inline void makeTerminalSafe(CacheSize&) {}

// "Cache Directory" and "Cache Size" (two decimals, B to TB) as labelled lines on the
// console log.
void renderCacheSize(const output::Streams& streams, const CacheSize& size);
// {"bytes":N,"size":"1.50KB","directory":"..."} on one line.
void renderCacheSizeJson(output::Sink& out, const CacheSize& size);

}  // namespace cvn::views
