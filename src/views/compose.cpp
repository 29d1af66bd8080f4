/*
 * Implements the compose container record: its table of named fields, label lookup over
 * "key=value" entries, and splitting of the image reference into parts. GetLabel and GetType both
 * go through getLabel, which scans the optional Labels list and stops at the first entry whose key
 * matches. GetImage tries three regular expressions in turn. A reference with no "/" is split by
 * hand instead.
 */
#include "views/compose.h"

#include <re2/re2.h>

#include "util/strings.h"

namespace cvn::views {

const api::RecordInfo& ComposeContainer::fields() {
  using R = ComposeContainer;
  using api::field;
  // The function-local static is built on the first call and shared by every later one; each entry
  // pairs a member pointer with its name.
  static const api::RecordInfo info("Container", {
                                                     field<&R::Stack>("Stack"),
                                                     field<&R::StackLabel>("StackLabel"),
                                                     field<&R::ContainerName>("ContainerName"),
                                                     field<&R::Environment>("Environment"),
                                                     field<&R::Ports>("Ports"),
                                                     field<&R::Expose>("Expose"),
                                                     field<&R::Image>("Image"),
                                                     field<&R::Labels>("Labels"),
                                                     field<&R::Restart>("Restart"),
                                                     field<&R::Volumes>("Volumes"),
                                                     field<&R::ContainerID>("ContainerID"),
                                                     field<&R::State>("State"),
                                                     field<&R::Size>("Size"),
                                                     field<&R::SSLEnabled>("SSLEnabled"),
                                                     field<&R::Backups>("Backups"),
                                                     field<&R::Monitored>("Monitored"),
                                                 });
  return info;
}

std::pair<std::string, bool> ComposeContainer::getLabel(std::string_view key) const {
  if (!Labels) return {"", false};
  for (const std::string& entry : *Labels) {
    // Only the first "=" separates key from value, so the key compared is everything before it.
    size_t first = entry.find('=');
    if (first == std::string::npos || std::string_view(entry).substr(0, first) != key) continue;
    size_t second = entry.find('=', first + 1);
    // For "a=b=c", first is 1 and second is 3, so the value is substr(2, 1), which is "b". With no
    // second "=" the value runs to the end.
    std::string value = entry.substr(
        first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    return {value, true};
  }
  return {"", false};
}

std::string ComposeContainer::GetLabel() const {
  return getLabel(kLabelKey).first;
}

std::string ComposeContainer::GetType(bool title) const {
  // A type label with an empty value counts as found, so it gives "" rather than "Unknown".
  auto [type, found] = getLabel(kTypeKey);
  if (!found) return "Unknown";
  if (!title) return type;
  // Only the exact lower-case "www" becomes "WWW"; "Www" goes through title case and stays "Www".
  if (type == "www") return "WWW";
  return titleCase(type);
}

ImageRef ComposeContainer::GetImage() const {
  // Each expression starts with a greedy group, so a match always begins at the first
  // character; the first expression that matches decides.
  static const RE2 withPath("(.+)/(.*)/(.+):(.+)");
  static const RE2 withVersion("(.+)/(.+):(.+)");
  static const RE2 bare("(.+)/(.+)");
  ImageRef image;
  // For "reg//app:1" the middle group may be empty, giving registry "reg", path "", name "app" and
  // version "1".
  if (RE2::PartialMatch(Image, withPath, &image.Registry, &image.Path, &image.Name,
                        &image.Version)) {
    return image;
  }
  // "myregistry:5000/app:2" has one slash, so it fails the first expression and gives registry
  // "myregistry:5000", name "app" and version "2".
  if (RE2::PartialMatch(Image, withVersion, &image.Registry, &image.Name, &image.Version)) {
    return image;
  }
  // A slash but no tag: the version defaults to "latest".
  if (RE2::PartialMatch(Image, bare, &image.Registry, &image.Name)) {
    image.Version = "latest";
    return image;
  }
  // A reference with "/" that no expression matched, such as "/app" with nothing before the slash,
  // gives an all-empty ImageRef.
  if (Image.empty() || Image.find('/') != std::string::npos) return {};
  // Split as the expressions above split a tag: at the last ":", both sides non-empty.
  size_t colon = Image.rfind(':');
  // A colon at either end would leave one side empty, so "mailhog:" keeps its whole text as the
  // name, with version "latest".
  if (colon == std::string::npos || colon == 0 || colon + 1 == Image.size()) {
    image.Name = Image;
    image.Version = "latest";
  } else {
    image.Name = Image.substr(0, colon);
    image.Version = Image.substr(colon + 1);
  }
  return image;
}

std::string titleCase(std::string_view text) {
  return util::titleCase(text);
}

}  // namespace cvn::views
