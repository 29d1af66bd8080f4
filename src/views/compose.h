#pragma once
// One container of a compose document as the views show it: its description from the
// document with the live state of its container merged in, the provider's two labels, and its
// image reference split into parts. Reading the document is the model's (models/docker.h).
#include <string>
#include <string_view>
#include <utility>

#include "api/record.h"

namespace cvn::views {

// The key of the human label of a container.
inline constexpr std::string_view kLabelKey = "nz.corvane.container.label";
// The key of a container's type: "www", "infrastructure", "integrated" or "service".
inline constexpr std::string_view kTypeKey = "nz.corvane.container.type";

struct ImageRef {
  std::string Registry;
  std::string Path;
  std::string Name;
  std::string Version;
};

// One service of a compose document, with the live state of its container merged in.
// List fields tell absent (null in JSON) from an empty sequence ([]).
struct ComposeContainer {
  std::string Stack;       // the stack's name
  std::string StackLabel;  // the stack's display name
  std::string ContainerName;
  api::List<std::string> Environment;
  api::List<std::string> Ports;
  api::List<std::string> Expose;
  std::string Image;
  api::List<std::string> Labels;  // "key=value"
  std::string Restart;
  api::List<std::string> Volumes;
  std::string ContainerID;
  std::string State;
  std::string Size;
  bool SSLEnabled = false;
  bool Backups = false;
  bool Monitored = false;
  static const api::RecordInfo& fields();

  // The value of the first label entry whose key (the text before the first "=") is `key`;
  // the value ends at the next "=". An entry without "=" has no value and is passed over.
  std::pair<std::string, bool> getLabel(std::string_view key) const;
  // The human label, or "" when there is none.
  std::string GetLabel() const;
  // "Unknown" without a type label; the value itself, or with `title` "WWW" for "www" and
  // every other value with each word capitalised.
  std::string GetType(bool title) const;
  // Registry, path, name and version of `Image`. A reference without "/" is an image of the
  // default registry: no registry or path, its name, and the tag after the last ":" (else
  // "latest"). An empty reference, or one with "/" that names no image, gives empty parts.
  ImageRef GetImage() const;
};

// Each word with its first letter in upper case (util::titleCase).
std::string titleCase(std::string_view text);

}  // namespace cvn::views
