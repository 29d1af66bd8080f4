#pragma once
// Compose documents of container stacks: the document, the container description with the
// provider's two labels, and image references split into their parts.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/record.h"
#include "util/result.h"

namespace cvn::models::docker {

// The key of the human label of a container.
inline constexpr std::string_view kLabelKey = "nz.corvane.container.label";
// The key of a container's type: "www", "infrastructure", "integrated" or "service".
inline constexpr std::string_view kTypeKey = "nz.corvane.container.type";

struct Image {
  std::string Registry;
  std::string Path;
  std::string Name;
  std::string Version;
};

// One service of a compose document, with the live state of its container merged in.
// List fields tell absent (null in JSON) from an empty sequence ([]).
struct Container {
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
  // Registry, path, name and version of `Image`. A reference without "/" gives empty parts.
  docker::Image GetImage() const;
};

// A network entry of a compose document: its name and its settings as YAML text.
struct NetworkItem {
  std::string Key;
  std::string Value;
};

struct Dockerfile {
  std::string Version;
  std::vector<std::pair<std::string, Container>> Services;  // in document order
  std::vector<NetworkItem> Networks;                        // in document order
  std::vector<Container> Containers;  // the values of Services, in the same order
};

// Reads a compose document. The list-valued keys must be sequences: a mapping, or any other
// value of the wrong kind, fails the document with the reader's own wording
// ("yaml: unmarshal errors:\n  line 7: cannot unmarshal !!map into []string"); a document
// that is not YAML fails with "yaml: line N: ...".
Result<Dockerfile> New(std::string_view text);

// Each word with its first letter in upper case; words are separated by anything but
// letters, digits and "_".
std::string titleCase(std::string_view text);

}  // namespace cvn::models::docker
