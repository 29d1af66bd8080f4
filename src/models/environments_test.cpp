/*
 * These tests check environment validation, switching and listing over a fixture configuration. It
 * holds production and dev alongside the fixture's own test environment, which starts as the
 * current one.
 */
#include "models/environments.h"

#include <gtest/gtest.h>

#include "models/test_context.h"

namespace cvn::models {
namespace {

class Environments : public testing::ContextTest {
 protected:
  Environments() {
    context.config.Environments["production"] = {"https://api.example.test", "P"};
    context.config.Environments["dev"] = {"https://dev.example.test", "D"};
  }
};

// Names must match exactly and are case-sensitive: "Production" is refused. The empty name is
// refused too, and control characters appear escaped in the error.
TEST_F(Environments, TheCurrentOneMustBeConfigured) {
  struct Case {
    std::string current;
    std::string error;  // empty: configured
  } cases[] = {
      {"test", ""},
      {"dev", ""},
      {"nope", R"(environment "nope" is not in the configuration)"},
      {"Production", R"(environment "Production" is not in the configuration)"},
      {"", R"(environment "" is not in the configuration)"},
      {"a\033b", R"(environment "a\x1bb" is not in the configuration)"},
  };
  for (const Case& c : cases) {
    context.environment = c.current;
    Status known = CheckCurrentEnvironment(context);
    EXPECT_EQ(known.ok(), c.error.empty()) << c.current;
    if (!known) {
      EXPECT_EQ(known.error().text(), c.error);
    }
  }
}

// A refused switch leaves both context.environment and the ENV variable unchanged, while a
// successful one updates both.
TEST_F(Environments, ASwitchToAnUnconfiguredNameChangesNothing) {
  Status switched = SwitchEnvironment(context, "nope");
  ASSERT_FALSE(switched.ok());
  EXPECT_EQ(switched.error().text(), "Environment nope does not exist");
  EXPECT_EQ(context.environment, "test");
  EXPECT_EQ(api.env.get("ENV"), "test");

  // No primer here: a configured name only becomes current.
  ASSERT_TRUE(SwitchEnvironment(context, "dev").ok());
  EXPECT_EQ(context.environment, "dev");
  EXPECT_EQ(api.env.get("ENV"), "dev");
}

// Byte order puts dev before production and production before test.
TEST_F(Environments, TheListIsInByteOrderWithTheCurrentMarked) {
  views::EnvironmentList list = ListEnvironments(context);
  ASSERT_EQ(list.environments.size(), 3u);
  EXPECT_EQ(list.environments[0].name, "dev");
  EXPECT_EQ(list.environments[0].url, "https://dev.example.test");
  EXPECT_FALSE(list.environments[0].current);
  EXPECT_EQ(list.environments[1].name, "production");
  EXPECT_FALSE(list.environments[1].current);
  EXPECT_EQ(list.environments[2].name, "test");
  EXPECT_TRUE(list.environments[2].current);
}

}  // namespace
}  // namespace cvn::models
