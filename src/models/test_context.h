#pragma once
// Shared by the tests of models and commands: a models context over the loopback API
// (environment "test", key "KEY") with captured sinks and a temporary home as its
// configuration directory.
#include <gtest/gtest.h>

#include "api/test_server.h"
#include "models/context.h"
#include "output/sink.h"
#include "util/temp_dir.h"

namespace cvn::models::testing {

class ContextTest : public ::testing::Test {
 protected:
  ContextTest() {
    context.out = &out;
    context.err = &err;
    context.log.setDestination(&log);
    context.env = &api.env;
    context.config = api.config;
    context.config.ConfigDir = home.path();
    context.environment = "test";
    context.api = api.state.get();
    context.rateLimitPause = api.context.rateLimitPause;
  }

  api::testing::ApiFixture api;
  util::TempDir home{"cvn-test"};
  output::StringSink out;
  output::StringSink err;
  output::StringSink log;
  Context context;
};

}  // namespace cvn::models::testing
