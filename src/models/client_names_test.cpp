/*
 * Checks CachePrime against a local test server whose client list holds two clients named Acme
 * (ids 5 and 7) and one named acme. It covers exact matching, which entry wins, the query that is
 * sent, no second request for a known name, and nothing recorded when the request fails.
 */
#include "models/client_names.h"

#include <gtest/gtest.h>

#include "api/test_server.h"

namespace cvn::models {
namespace {

constexpr const char* kClientsPath = "/Admin/1.0/account/client/list_clients.json";

TEST(ClientNames, CachePrimeAddsExactNamesOnly) {
  api::testing::ApiFixture api;
  // This environment's URL is loopback port 1, so switching ENV to it at the end makes the request
  // fail.
  api.config.Environments["other"] = {"http://127.0.0.1:1", "OTHER"};
  cache::LookupCache lookup;
  api.server.reply(kClientsPath,
                   R"({"msg":"","status":true,"return":{"data":[)"
                   R"({"client_id":"5","name":"Acme"},{"client_id":"6","name":"acme"},)"
                   R"({"client_id":"7","name":"Acme"}]}})");
  struct Case {
    std::string name;
    bool known;
    std::string id;
  } cases[] = {
      {"Acme", true, "7"},  // the last of two wins
      {"ACME", false, ""},  // differs in case only
      {"Acm", false, ""},
  };
  for (const Case& c : cases) {
    CachePrime(api.context, lookup, c.name);
    auto& ids = lookup.ClientIDs;
    EXPECT_EQ(ids.count(c.name) == 1, c.known) << c.name;
    if (c.known) {
      EXPECT_EQ(ids[c.name], c.id);
    }
  }
  // The name travels as filters[name] with its brackets percent-encoded, and closed=0 is always
  // added.
  EXPECT_EQ(api.server.requests().front(),
            std::string(kClientsPath) + "?filters%5Bname%5D=Acme&filters%5Bclosed%5D=0&apikey=KEY");
  // A known name asks nothing.
  size_t before = api.server.requests().size();
  CachePrime(api.context, lookup, "Acme");
  EXPECT_EQ(api.server.requests().size(), before);
  // A failed request adds nothing.
  api.env.set("ENV", "other");
  CachePrime(api.context, lookup, "Other");
  EXPECT_EQ(lookup.ClientIDs.count("Other"), 0u);
}

}  // namespace
}  // namespace cvn::models
