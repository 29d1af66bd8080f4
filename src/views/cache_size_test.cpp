/*
 * Checks that the console and JSON forms of a CacheSize agree, for an empty cache and for 1536
 * bytes, which BytesToSize shows as 1.50KB.
 */
#include "views/cache_size.h"

#include <gtest/gtest.h>

#include "output/sink.h"

namespace cvn::views {
namespace {

TEST(CacheSize, TextAndJsonShowTheSameFacts) {
  struct Case {
    const char* name;
    CacheSize size;
    std::string text;
    std::string json;
  } cases[] = {
      {"empty",
       {"/home/op/.cvn-console/cache", 0},
       "\033[32m Cache Directory\033[97m:\033[0m /home/op/.cvn-console/cache\n"
       "\033[32m      Cache Size\033[97m:\033[0m 0.00B\n",
       R"({"bytes":0,"size":"0.00B","directory":"/home/op/.cvn-console/cache"})"
       "\n"},
      {"kilobytes",
       {"/c", 1536},
       "\033[32m Cache Directory\033[97m:\033[0m /c\n"
       "\033[32m      Cache Size\033[97m:\033[0m 1.50KB\n",
       R"({"bytes":1536,"size":"1.50KB","directory":"/c"})"
       "\n"},
  };
  for (const Case& c : cases) {
    output::StringSink out;
    output::StringSink log;
    output::FormatSettings format;
    // The labelled lines go to the log sink and not standard output. The expected text shows the
    // labels right-aligned to one width.
    renderCacheSize({&out, &log, &format, {}}, c.size);
    EXPECT_EQ(log.str(), c.text) << c.name;
    EXPECT_EQ(out.str(), "") << c.name;
    output::StringSink json;
    renderCacheSizeJson(json, c.size);
    EXPECT_EQ(json.str(), c.json) << c.name;
  }
}

}  // namespace
}  // namespace cvn::views
