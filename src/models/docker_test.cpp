#include "models/docker.h"

#include <gtest/gtest.h>

#include <optional>

namespace cvn::models::docker {
namespace {

using Strings = api::List<std::string>;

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
  EXPECT_EQ(redis.Expose, Strings(std::vector<std::string>{}));  // empty stays empty
  EXPECT_EQ(redis.Environment, std::nullopt);
  EXPECT_EQ(redis.Stack, "");

  ASSERT_EQ(file->Networks.size(), 2u);
  EXPECT_EQ(file->Networks[0].Key, "default");
  EXPECT_EQ(file->Networks[0].Value, "name: acme-web");
  EXPECT_EQ(file->Networks[1].Key, "backend");
}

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
  auto broken = New("services:\n  web: [unclosed\n");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().text().rfind("yaml: line ", 0), 0u) << broken.error().text();
  // Nesting far deeper than any compose document is refused, not followed to the end.
  auto deep = New("services: " + std::string(100000, '[') + std::string(100000, ']') + "\n");
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().text().rfind("yaml: line 1: ", 0), 0u) << deep.error().text();
}

}  // namespace
}  // namespace cvn::models::docker
