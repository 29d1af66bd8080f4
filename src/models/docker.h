#pragma once
// Compose documents of container stacks: the document read from its YAML text into container
// descriptions.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/record.h"
#include "util/result.h"
#include "views/compose.h"

namespace cvn::models::docker {

// The container description and its helpers are the views' (views/compose.h).
using views::kLabelKey;
using views::kTypeKey;
using Image = views::ImageRef;
using Container = views::ComposeContainer;
using views::titleCase;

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

// Aliases repeat what an anchor names, so a small document can stand for a huge one. Read
// with every alias expanded, a document may hold at most kAliasFactor times the nodes it is
// written with, and never more than kMostExpandedNodes; past either bound it is refused
// unread. Nodes are the scalars, nulls, sequences and mappings (a mapping's keys included);
// as written, an alias is one node.
inline constexpr std::size_t kAliasFactor = 100;
inline constexpr std::size_t kMostExpandedNodes = 1'000'000;
inline constexpr std::string_view kExcessiveAliasing = "yaml: document contains excessive aliasing";

// Reads a compose document. The list-valued keys must be sequences: a mapping, or any other
// value of the wrong kind, fails the document with the reader's own wording
// ("yaml: unmarshal errors:\n  line 7: cannot unmarshal !!map into []string"); a document
// that is not YAML fails with "yaml: line N: ..."; one past the bounds above with
// kExcessiveAliasing.
Result<Dockerfile> New(std::string_view text);

}  // namespace cvn::models::docker
