/*
 * Table-driven tests of ComposeContainer's label lookup, type naming and image-reference
 * splitting. Each case builds a container with only Labels or Image set and checks every value
 * derived from it.
 */
#include "views/compose.h"

#include <gtest/gtest.h>

#include <vector>

namespace cvn::views {
namespace {

ComposeContainer labelled(std::vector<std::string> labels) {
  ComposeContainer c;
  c.Labels = std::move(labels);
  return c;
}

TEST(Labels, GetLabelAndType) {
  struct Case {
    const char* name;
    std::vector<std::string> labels;
    const char *label, *raw, *title;
  };
  // The cases cover these rules: the value is cut at the second "=", the first matching entry
  // wins, keys must match exactly, entries without "=" are skipped, and an empty type value is
  // found and so is not "Unknown".
  const Case cases[] = {
      {"none", {}, "", "Unknown", "Unknown"},
      {"label with a space",
       {"nz.corvane.container.label=Main site", "nz.corvane.container.type=www"},
       "Main site",
       "www",
       "WWW"},
      {"value cut at the next =", {"nz.corvane.container.label=a=b=c"}, "a", "Unknown", "Unknown"},
      {"first entry wins",
       {"nz.corvane.container.type=service", "nz.corvane.container.type=www"},
       "",
       "service",
       "Service"},
      {"key must match exactly",
       {"nz.corvane.container.types=www", "xnz.corvane.container.label=x"},
       "",
       "Unknown",
       "Unknown"},
      {"key without = is passed over",
       {"nz.corvane.container.type", "nz.corvane.container.type=integrated"},
       "",
       "integrated",
       "Integrated"},
      {"title case of each word",
       {"nz.corvane.container.type=cache-service worker"},
       "",
       "cache-service worker",
       "Cache-Service Worker"},
      {"only exact www is WWW", {"nz.corvane.container.type=Www"}, "", "Www", "Www"},
      {"empty type", {"nz.corvane.container.type="}, "", "", ""},
  };
  for (const auto& c : cases) {
    ComposeContainer container = labelled(c.labels);
    EXPECT_EQ(container.GetLabel(), c.label) << c.name;
    EXPECT_EQ(container.GetType(false), c.raw) << c.name;
    EXPECT_EQ(container.GetType(true), c.title) << c.name;
  }
  // A default container has no Labels list at all, which also gives "Unknown".
  ComposeContainer absent;
  EXPECT_EQ(absent.GetType(true), "Unknown");
  auto [value, found] = labelled({"a=b=c"}).getLabel("a");
  EXPECT_TRUE(found);
  EXPECT_EQ(value, "b");
  // Lookup is on the key only, so asking for a value as a key finds nothing.
  EXPECT_FALSE(labelled({"a=b"}).getLabel("b").second);
}

TEST(Images, References) {
  struct Case {
    const char* name;
    const char* reference;
    const char *registry, *path, *image, *version;
  };
  // Greedy first groups put everything before the last two slash-separated parts into the registry
  // when a tag is present. Without a tag, everything before the last part goes there.
  const Case cases[] = {
      {"registry, path, name, version", "myregistry/team/app:1.4", "myregistry", "team", "app",
       "1.4"},
      {"registry with port and tag", "myregistry:5000/app:2", "myregistry:5000", "", "app", "2"},
      {"registry with port, no tag", "myregistry:5000/app", "myregistry:5000", "", "app", "latest"},
      {"more slashes: the first group is greedy", "ghcr.io/corvane/monitoring/prometheus:2.48",
       "ghcr.io/corvane", "monitoring", "prometheus", "2.48"},
      {"two slashes without a version", "registry.corvane.net/tools/backup-agent",
       "registry.corvane.net/tools", "", "backup-agent", "latest"},
      {"empty path", "reg//app:1", "reg", "", "app", "1"},
      {"no slash, with tag", "traefik:v2.10", "", "", "traefik", "v2.10"},
      {"no slash, no tag", "mailhog", "", "", "mailhog", "latest"},
      {"no slash, empty tag", "mailhog:", "", "", "mailhog:", "latest"},
      {"no slash, digest", "redis@sha256:0a1b", "", "", "redis@sha256", "0a1b"},
      {"slash but no name", "/app", "", "", "", ""},
      {"empty", "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    ComposeContainer container;
    container.Image = c.reference;
    ImageRef image = container.GetImage();
    EXPECT_EQ(image.Registry, c.registry) << c.name;
    EXPECT_EQ(image.Path, c.path) << c.name;
    EXPECT_EQ(image.Name, c.image) << c.name;
    EXPECT_EQ(image.Version, c.version) << c.name;
  }
}

}  // namespace
}  // namespace cvn::views
