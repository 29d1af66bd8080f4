/*
 * Draws a CacheSize either as two labelled console lines or as one JSON line. Both give the size
 * with two decimals through output::BytesToSize.
 */
#include "views/cache_size.h"

#include "output/format.h"
#include "output/json_line.h"

namespace cvn::views {

void renderCacheSize(const output::Streams& streams, const CacheSize& size) {
  output::String(streams, "Cache Directory", size.directory);
  output::String(streams, "Cache Size", output::BytesToSize(size.bytes, 2));
}

void renderCacheSizeJson(output::Sink& out, const CacheSize& size) {
  output::writeJsonLine(out, {{"bytes", size.bytes},
                              {"size", output::BytesToSize(size.bytes, 2)},
                              {"directory", size.directory}});
}

}  // namespace cvn::views
