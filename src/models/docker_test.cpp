/*
 * These tests cover docker::New, which reads compose YAML into a Dockerfile. They check field and
 * list values, the exact unmarshal error texts, and the bounds on alias expansion. Two generators
 * build documents whose written and expanded node counts follow from their parameters, so a test
 * can land just under or just over a bound.
 */
#include "models/docker.h"

#include <gtest/gtest.h>

#include <optional>

namespace cvn::models::docker {
namespace {

using Strings = api::List<std::string>;

// The unquoted 443 under ports is read back as the string "443". redis has expose: [] and no
// environment, which tells an empty list apart from an absent one.
constexpr const char* kCompose = R"(version: "3.8"
services:
  nginx:
    container_name: acme-nginx
    image: registry.corvane.net/acme/nginx:1.25
    restart: always
    ports:
      - "80:80"
      - 443
    environment:
      - TZ=Pacific/Auckland
    volumes:
      - /srv/www:/var/www:ro
    labels:
      - nz.corvane.container.label=Main site
      - nz.corvane.container.type=www
  redis:
    container_name: acme-redis
    image: redis:7.2
    expose: []
    labels:
      - nz.corvane.container.type=service
networks:
  default:
    name: acme-web
  backend:
    internal: true
)";

// Services keep document order, and Containers holds the same containers in that same order.
TEST(Compose, ReadsServicesNetworksAndLists) {
  auto file = New(kCompose);
  ASSERT_TRUE(file.ok()) << file.error().text();
  EXPECT_EQ(file->Version, "3.8");
  ASSERT_EQ(file->Services.size(), 2u);
  EXPECT_EQ(file->Services[0].first, "nginx");
  EXPECT_EQ(file->Services[1].first, "redis");
  ASSERT_EQ(file->Containers.size(), 2u);

  const Container& nginx = file->Containers[0];
  EXPECT_EQ(nginx.ContainerName, "acme-nginx");
  EXPECT_EQ(nginx.Image, "registry.corvane.net/acme/nginx:1.25");
  EXPECT_EQ(nginx.Restart, "always");
  EXPECT_EQ(nginx.Ports, Strings({"80:80", "443"}));
  EXPECT_EQ(nginx.Environment, Strings({"TZ=Pacific/Auckland"}));
  EXPECT_EQ(nginx.Volumes, Strings({"/srv/www:/var/www:ro"}));
  EXPECT_EQ(nginx.Labels,
            Strings({"nz.corvane.container.label=Main site", "nz.corvane.container.type=www"}));
  EXPECT_EQ(nginx.Expose, std::nullopt);  // absent stays absent

  const Container& redis = file->Containers[1];
  // An empty sequence gives an engaged, empty list rather than nullopt.
  EXPECT_EQ(redis.Expose, Strings(std::vector<std::string>{}));  // empty stays empty
  EXPECT_EQ(redis.Environment, std::nullopt);
  // The reader never sets Stack, so it keeps its default.
  EXPECT_EQ(redis.Stack, "");

  ASSERT_EQ(file->Networks.size(), 2u);
  EXPECT_EQ(file->Networks[0].Key, "default");
  // A network's value is its settings dumped back to YAML text, here a one-line mapping.
  EXPECT_EQ(file->Networks[0].Value, "name: acme-web");
  EXPECT_EQ(file->Networks[1].Key, "backend");
}

// Errors are gathered across the whole document, so two bad keys give two lines, each with its
// 1-based line number. A scalar longer than ten characters is cut to seven plus "...". The
// reported kind is what YAML would resolve: 8080 is !!int and eighty is !!str. An empty document
// or a service with no settings is accepted.
TEST(Compose, Failures) {
  struct Case {
    const char* name;
    const char* text;
    bool ok;
    const char* error;
  };
  const Case cases[] = {
      {"empty document", "", true, ""},
      {"service without settings", "services:\n  web:\n", true, ""},
      {"environment as a mapping", "services:\n  web:\n    environment:\n      TZ: UTC\n", false,
       "yaml: unmarshal errors:\n  line 4: cannot unmarshal !!map into []string"},
      {"labels as a mapping and ports as a word",
       "services:\n  web:\n    labels:\n      a: b\n    ports: eighty\n", false,
       "yaml: unmarshal errors:\n  line 4: cannot unmarshal !!map into []string\n"
       "  line 5: cannot unmarshal !!str `eighty` into []string"},
      {"long scalar is cut", "services:\n  web:\n    volumes: /a/very/long/path\n", false,
       "yaml: unmarshal errors:\n  line 3: cannot unmarshal !!str `/a/very...` into []string"},
      {"number where a list belongs", "services:\n  web:\n    expose: 8080\n", false,
       "yaml: unmarshal errors:\n  line 3: cannot unmarshal !!int `8080` into []string"},
      {"image as a list", "services:\n  web:\n    image:\n      - a\n", false,
       "yaml: unmarshal errors:\n  line 4: cannot unmarshal !!seq into string"},
      {"document is a word", "hello", false,
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `hello` into docker.Dockerfile"},
      {"services as a list", "services:\n  - web\n", false,
       "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!seq into "
       "map[string]docker.Container"},
  };
  for (const auto& c : cases) {
    auto file = New(c.text);
    EXPECT_EQ(file.ok(), c.ok) << c.name;
    if (!file.ok()) {
      EXPECT_EQ(file.error().text(), c.error) << c.name;
    }
  }
  // A syntax error comes from the parser itself with the "yaml: line N:" form, not from the
  // unmarshal errors.
  auto broken = New("services:\n  web: [unclosed\n");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().text().rfind("yaml: line ", 0), 0u) << broken.error().text();
  // Nesting far deeper than any compose document is refused, not followed to the end.
  auto deep = New("services: " + std::string(100000, '[') + std::string(100000, ']') + "\n");
  ASSERT_FALSE(deep.ok());
  // The parser refuses the nesting itself, so the message carries the parser's line form rather
  // than the aliasing text.
  EXPECT_EQ(deep.error().text().rfind("yaml: line 1: ", 0), 0u) << deep.error().text();
}

// `services` services whose environment is one alias of a list of `entries` entries.
std::string sharedEnvironment(int entries, int services) {
  // The written size is about entries plus services, while the expanded size is about entries
  // times services. For example, (3, 2) gives two environments of three entries each.
  std::string doc = "x-env: &a\n";
  for (int i = 0; i < entries; ++i) doc += "  - K" + std::to_string(i) + "=v\n";
  doc += "services:\n";
  for (int i = 0; i < services; ++i) {
    doc += "  s" + std::to_string(i) + ":\n    environment: *a\n";
  }
  return doc;
}

// Lists of ten, each level ten aliases of the one below: `levels` levels in all.
std::string nestedAliases(int levels) {
  // Each level is ten aliases of the level below. Expanded, level 0 has 11 nodes, level 1 has 1 +
  // 10·11 = 111, and level 2 has 1111. So three levels give about 1,240 nodes in total, and a
  // fourth level adds 11,111.
  std::string doc = "l0: &l0 [a, a, a, a, a, a, a, a, a, a]\n";
  for (int i = 1; i < levels; ++i) {
    std::string below = "*l" + std::to_string(i - 1);
    doc += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [";
    for (int j = 0; j < 10; ++j) doc += (j ? ", " : "") + below;
    doc += "]\n";
  }
  return doc + "services: {}\n";
}

// Each service gets its own full copy of the aliased list.
TEST(Compose, AliasesAreExpandedWithinBounds) {
  auto shared = New(sharedEnvironment(3, 2));
  ASSERT_TRUE(shared.ok()) << shared.error().text();
  ASSERT_EQ(shared->Containers.size(), 2u);
  for (const Container& c : shared->Containers) {
    EXPECT_EQ(c.Environment, Strings({"K0=v", "K1=v", "K2=v"}));
  }
  // Three levels: some 1,200 nodes from under 50 written.
  EXPECT_TRUE(New(nestedAliases(3)).ok());
}

// A refusal must carry exactly kExcessiveAliasing, so a parser or unmarshal error would fail these
// cases.
TEST(Compose, ExcessiveAliasingIsRefused) {
  struct Case {
    const char* name;
    std::string document;
    bool refused;
  };
  // For the cap cases, 45 × 20,001 is about 900,000 nodes, under a million. 55 × 20,001 is about
  // 1.1 million, over it. Four nested levels give about 12,300 nodes from under 60 written, more
  // than a hundredfold.
  const Case cases[] = {
      // 3,000 services sharing a list of 3,000: nine million nodes from some 15,000 written.
      {"each service an alias of a long list", sharedEnvironment(3000, 3000), true},
      // Four levels: some 12,000 nodes from under 60 written (more than 100 times).
      {"aliases of aliases", nestedAliases(4), true},
      {"an alias inside its own anchor", "services: &s\n  web:\n    environment: *s\n", true},
      {"a cycle through a list", "x: &x [a, *x]\nservices: {}\n", true},
      // A million nodes at most, however long the document: 45 or 55 aliases of a list of
      // 20,000 (about 20,050 nodes written, so the factor alone would allow two million).
      {"just under a million", sharedEnvironment(20000, 45), false},
      {"just over a million", sharedEnvironment(20000, 55), true},
      // A "*" that is no alias changes nothing.
      {"a star in a value", "services:\n  cron:\n    environment: ['SCHEDULE=*/5 * * * *']\n",
       false},
  };
  // Cases that are not refused must parse fully; a text with a "*" but no alias still goes through
  // the count and passes.
  for (const Case& c : cases) {
    auto file = New(c.document);
    if (c.refused) {
      ASSERT_FALSE(file.ok()) << c.name;
      EXPECT_EQ(file.error().text(), kExcessiveAliasing) << c.name;
    } else {
      EXPECT_TRUE(file.ok()) << c.name << ": " << file.error().text();
    }
  }
}

}  // namespace
}  // namespace cvn::models::docker
