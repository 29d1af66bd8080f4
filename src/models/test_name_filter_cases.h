#pragma once
// For tests of the name completers that ask the API with an optional client and typed text:
// nothing is asked when both are empty; otherwise one request whose query begins as given.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/test_server.h"

namespace cvn::models::testing {

struct NameFilterCase {
  std::string client;
  std::string typed;
  std::string query;  // empty: no request
};

// `names` runs the completer; every answered case gives `want`. The request must begin with
// `path`, "?", the case's query and `then`.
inline void expectNameFilters(
    api::testing::TestServer& server,
    const std::function<std::vector<std::string>(const std::string&, const std::string&)>& names,
    const std::string& path, const std::string& then, const std::vector<std::string>& want,
    const std::vector<NameFilterCase>& cases) {
  for (const NameFilterCase& c : cases) {
    server.clearRequests();
    std::vector<std::string> got = names(c.client, c.typed);
    std::vector<std::string> seen = server.requests();
    if (c.query.empty()) {
      EXPECT_TRUE(got.empty());
      EXPECT_TRUE(seen.empty());
      continue;
    }
    EXPECT_EQ(got, want);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].rfind(path + "?" + c.query + then, 0), 0u) << seen[0];
  }
}

}  // namespace cvn::models::testing
