#include "models/docker.h"

#include <re2/re2.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>
#include <unordered_map>

namespace cvn::models::docker {

namespace {

// Reads YAML nodes into the document's fields the way the documents have always been read:
// a node of the wrong kind is recorded as an error and the field keeps its zero value, while
// the rest of the document is still read.
class Reader {
 public:
  std::vector<std::string> errors;

  void document(const YAML::Node& node, Dockerfile& out) {
    if (isNull(node)) return;
    if (!node.IsMap()) return mismatch(node, "docker.Dockerfile");
    for (const auto& item : node) {
      std::string key = keyText(item.first);
      if (key == "version") {
        string(item.second, out.Version);
      } else if (key == "services") {
        services(item.second, out.Services);
      } else if (key == "networks") {
        networks(item.second, out.Networks);
      }
    }
  }

 private:
  static bool isNull(const YAML::Node& node) {
    return !node.IsDefined() || node.IsNull() ||
           (node.IsScalar() && node.Tag() == "?" && kind(node) == "!!null");
  }

  // The tag a plain scalar resolves to.
  static std::string kind(const YAML::Node& node) {
    const std::string& tag = node.Tag();
    static constexpr std::string_view kLong = "tag:yaml.org,2002:";
    if (tag.rfind(kLong, 0) == 0) return "!!" + tag.substr(kLong.size());
    if (node.IsMap()) return "!!map";
    if (node.IsSequence()) return "!!seq";
    if (tag != "?") return "!!str";  // quoted or explicitly tagged
    const std::string& v = node.Scalar();
    if (v.empty() || v == "~" || v == "null" || v == "Null" || v == "NULL") return "!!null";
    static const std::array<std::string_view, 22> bools = {
        "y",    "Y",    "yes", "Yes", "YES", "n",     "N",     "no",    "No",  "NO",  "true",
        "True", "TRUE", "on",  "On",  "ON",  "false", "False", "FALSE", "off", "Off", "OFF"};
    for (std::string_view b : bools)
      if (v == b) return "!!bool";
    static const RE2 integer("[-+]?(0b[01_]+|0o?[0-7_]+|0x[0-9a-fA-F_]+|[0-9][0-9_]*)");
    if (RE2::FullMatch(v, integer)) return "!!int";
    static const RE2 real(
        "[-+]?(\\.[0-9]+|[0-9][0-9_]*(\\.[0-9_]*)?)([eE][-+]?[0-9]+)?|[-+]?\\.(inf|Inf|INF)|\\."
        "(nan|NaN|NAN)");
    if (RE2::FullMatch(v, real)) return "!!float";
    return "!!str";
  }

  void mismatch(const YAML::Node& node, std::string_view into) {
    std::string tag = kind(node);
    std::string value;
    if (tag != "!!seq" && tag != "!!map") {
      const std::string& v = node.Scalar();
      value = v.size() > 10 ? " `" + v.substr(0, 7) + "...`" : " `" + v + "`";
    }
    errors.push_back(fmt::format("line {}: cannot unmarshal {}{} into {}", node.Mark().line + 1,
                                 tag, value, into));
  }

  std::string keyText(const YAML::Node& key) {
    if (key.IsScalar()) return key.Scalar();
    if (!isNull(key)) mismatch(key, "string");
    return "";
  }

  void string(const YAML::Node& node, std::string& out) {
    if (isNull(node)) return;
    if (!node.IsScalar()) return mismatch(node, "string");
    out = node.Scalar();
  }

  void strings(const YAML::Node& node, api::List<std::string>& out) {
    if (isNull(node)) {
      out.reset();
      return;
    }
    if (!node.IsSequence()) return mismatch(node, "[]string");
    out.emplace();
    for (const auto& element : node) {
      std::string value;
      if (isNull(element)) {
        out->push_back(value);
      } else if (element.IsScalar()) {
        out->push_back(element.Scalar());
      } else {
        mismatch(element, "string");
      }
    }
  }

  void container(const YAML::Node& node, Container& out) {
    if (isNull(node)) return;
    if (!node.IsMap()) return mismatch(node, "docker.Container");
    for (const auto& item : node) {
      std::string key = keyText(item.first);
      const YAML::Node& value = item.second;
      if (key == "container_name") {
        string(value, out.ContainerName);
      } else if (key == "environment") {
        strings(value, out.Environment);
      } else if (key == "ports") {
        strings(value, out.Ports);
      } else if (key == "expose") {
        strings(value, out.Expose);
      } else if (key == "image") {
        string(value, out.Image);
      } else if (key == "labels") {
        strings(value, out.Labels);
      } else if (key == "restart") {
        string(value, out.Restart);
      } else if (key == "volumes") {
        strings(value, out.Volumes);
      }
    }
  }

  void services(const YAML::Node& node, std::vector<std::pair<std::string, Container>>& out) {
    if (isNull(node)) return;
    if (!node.IsMap()) return mismatch(node, "map[string]docker.Container");
    for (const auto& item : node) {
      std::string name = keyText(item.first);
      Container c;
      container(item.second, c);
      // A later service of the same name replaces the earlier one, in its place.
      bool replaced = false;
      for (auto& [existing, held] : out) {
        if (existing == name) {
          held = c;
          replaced = true;
        }
      }
      if (!replaced) out.emplace_back(name, std::move(c));
    }
  }

  void networks(const YAML::Node& node, std::vector<NetworkItem>& out) {
    if (isNull(node)) return;
    if (!node.IsMap()) return mismatch(node, "yaml.MapSlice");
    for (const auto& item : node) {
      out.push_back({item.first.IsScalar() ? item.first.Scalar() : YAML::Dump(item.first),
                     YAML::Dump(item.second)});
    }
  }
};

// Counts the nodes of the first document as it is written: an alias is one node.
class WrittenNodes : public YAML::EventHandler {
 public:
  std::size_t nodes = 0;
  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override { ++nodes; }
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override { ++nodes; }
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t,
                const std::string&) override {
    ++nodes;
  }
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {
    ++nodes;
  }
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value) override {
    ++nodes;
  }
  void OnMapEnd() override {}
};

std::size_t writtenNodes(std::string_view text) {
  std::istringstream in{std::string(text)};
  YAML::Parser parser(in);
  WrittenNodes counter;
  parser.HandleNextDocument(counter);
  return counter.nodes;
}

// The nodes of a loaded document with every alias expanded, counted without expanding
// anything: an alias shares its anchor's node, so the count of each mapping or sequence is
// made once and reused wherever the node appears again. Counts stop just past the limit. A
// node met again while it is being counted (an alias inside its own anchor) expands without
// end, and so does nesting deeper than kDeepest through aliases: both count as past the
// limit.
class Expansion {
 public:
  explicit Expansion(std::size_t limit) : limit_(limit) {}

  bool within(const YAML::Node& root) { return count(root, 0) <= limit_; }

 private:
  static constexpr int kDeepest = 4000;

  std::size_t count(const YAML::Node& node, int depth) {
    if (!node.IsSequence() && !node.IsMap()) return 1;
    const std::size_t past = limit_ + 1;
    if (depth > kDeepest) return past;
    // Nodes are told apart by identity; where they start in the text narrows the search.
    std::vector<Counted>& here = counted_[node.Mark().pos];
    for (const Counted& c : here)
      if (c.node.is(node)) return c.nodes;
    here.push_back({node, past});  // being counted: met again, it is past the limit
    const std::size_t index = here.size() - 1;
    std::size_t total = 1;
    auto add = [&](const YAML::Node& child) {
      total = std::min(past, total + count(child, depth + 1));
      return total < past;
    };
    if (node.IsSequence()) {
      for (const auto& element : node)
        if (!add(element)) break;
    } else {
      for (const auto& item : node)
        if (!add(item.first) || !add(item.second)) break;
    }
    counted_[node.Mark().pos][index].nodes = total;
    return total;
  }

  struct Counted {
    YAML::Node node;
    std::size_t nodes;
  };
  std::size_t limit_;
  std::unordered_map<int, std::vector<Counted>> counted_;
};

// Whether the document keeps within the bounds of its aliases. One without "*" has no alias.
bool aliasesWithinBounds(std::string_view text, const YAML::Node& root) {
  if (text.find('*') == std::string_view::npos) return true;
  std::size_t written = writtenNodes(text);
  std::size_t limit =
      std::min(kMostExpandedNodes, kAliasFactor * std::max<std::size_t>(written, 1));
  return Expansion(limit).within(root);
}

}  // namespace

Result<Dockerfile> New(std::string_view text) {
  YAML::Node root;
  try {
    root = YAML::Load(std::string(text));
    if (!aliasesWithinBounds(text, root)) return Error::Plain(std::string(kExcessiveAliasing));
  } catch (const YAML::Exception& e) {
    return Error::Plain(fmt::format("yaml: line {}: {}", e.mark.line + 1, e.msg));
  }
  Dockerfile file;
  Reader reader;
  try {
    reader.document(root, file);
  } catch (const YAML::Exception& e) {
    return Error::Plain(fmt::format("yaml: {}", e.msg));
  }
  if (!reader.errors.empty()) {
    std::string message = "yaml: unmarshal errors:";
    for (const std::string& e : reader.errors) message += "\n  " + e;
    return Error::Plain(message);
  }
  for (const auto& [name, c] : file.Services) file.Containers.push_back(c);
  return file;
}

}  // namespace cvn::models::docker
