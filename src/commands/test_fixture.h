#pragma once
// What a command test needs: the models context with captured sinks, a Handler carrying it,
// a temporary home for the configuration directory, the loopback API (environment "test")
// and, when asked for, a cache over the home.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/test_server.h"
#include "cache/cache.h"
#include "models/context.h"
#include "models/primer.h"
#include "output/sink.h"
#include "shell/handler.h"
#include "util/temp_dir.h"

namespace cvn::commands::testing {

class CommandTest : public ::testing::Test {
 protected:
  CommandTest() {
    context.out = &out;
    context.log.setDestination(&log);
    context.env = &api.env;
    context.config = api.config;
    context.config.ConfigDir = home.path();
    context.environment = "test";
    context.api = api.state.get();
  }

  // Registers a command with the handler and returns it.
  template <typename C, typename... Args>
  C& install(Args&&... args) {
    auto command = std::make_unique<C>(std::forward<Args>(args)...);
    C& installed = *command;
    handler.Register(std::move(command));
    return installed;
  }

  // Runs one line; gives what standard output received from it.
  std::string run(const std::string& line) {
    out.clear();
    handler.Command(line);
    return out.str();
  }

  // A cache over the temporary home with the tables of `environments`.
  cache::Cache& useCache(const std::vector<std::string>& environments) {
    cache = std::make_unique<cache::Cache>(cache::CacheOptions{home.path()});
    EXPECT_TRUE(cache->Initialize(environments).ok());
    primer = std::make_unique<models::Primer>(context.apiContext(false), *cache, context.log);
    context.cache = cache.get();
    context.primer = primer.get();
    return *cache;
  }

  api::testing::ApiFixture api;
  util::TempDir home{"cvn-command"};
  output::StringSink out;
  output::StringSink log;
  models::Context context;
  shell::Handler handler{context, "2.9"};
  std::unique_ptr<cache::Cache> cache;
  // Last: its priming pass ends before anything it uses.
  std::unique_ptr<models::Primer> primer;
};

}  // namespace cvn::commands::testing
