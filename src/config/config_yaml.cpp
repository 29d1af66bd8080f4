/*
 * Parses YAML text with yaml-cpp into the configuration structures and writes a Config back out as
 * YAML. Each public decode function parses the whole text first, then hands the node tree to a
 * fresh Decoder that walks one layout. When a value has the wrong kind, the Decoder records a
 * message and carries on, and the messages are only reported together at the end. Resolving a
 * plain scalar's kind by its spelling (tagOf) decides both what each reader accepts and what an
 * error message names. Encoding first refuses text that is not UTF-8, then emits the keys in a
 * fixed order.
 */
#include "config/config_yaml.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <vector>

#include "util/format.h"
#include "util/strings.h"

namespace cvn::config {

namespace {

// Matched against the raw scalar text exactly, so "TRUE" and "True" resolve to a bool but "tRUE"
// stays a string.
const std::set<std::string> kNulls = {"", "~", "null", "Null", "NULL"};
const std::set<std::string> kTrue = {"y",    "Y",    "yes", "Yes", "YES", "true",
                                     "True", "TRUE", "on",  "On",  "ON"};
const std::set<std::string> kFalse = {"n",     "N",     "no",  "No",  "NO", "false",
                                      "False", "FALSE", "off", "Off", "OFF"};

// Underscores are dropped first, so "1_000" gives 1000. Base 0 lets strtoll read "0x1F" as hex and
// "010" as octal (8). Overflow (ERANGE), trailing characters, or text with no digits give nullopt.
std::optional<long long> parseInt(const std::string& text) {
  std::string digits = util::replaceAll(text, "_", "");
  if (digits.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  long long n = std::strtoll(digits.c_str(), &end, 0);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return n;
}

std::optional<double> parseFloat(const std::string& text) {
  if (text.empty() || text == ".") return std::nullopt;
  static const std::set<std::string> specials = {".inf",  ".Inf",  ".INF",  "+.inf",
                                                 "+.Inf", "+.INF", "-.inf", "-.Inf",
                                                 "-.INF", ".nan",  ".NaN",  ".NAN"};
  // Only these dotted spellings count as special values; they are still floats for tagOf.
  if (specials.count(text)) return text[0] == '-' ? -INFINITY : INFINITY;
  char* end = nullptr;
  double d = std::strtod(text.c_str(), &end);
  // Rejecting any x, n or i keeps strtod's own hex floats, "inf" and "nan" from counting as
  // floats. "0x1p3" fails here, while "1e5" passes as 100000.
  if (*end != '\0' || text.find_first_of("xXnNiI") != std::string::npos) return std::nullopt;
  return d;
}

// The tag a value is read with: explicit, "!!str" when quoted, else resolved from the text.
std::string tagOf(const YAML::Node& node) {
  if (node.IsMap()) return "!!map";
  if (node.IsSequence()) return "!!seq";
  if (node.IsNull()) return "!!null";
  // A standard long tag such as "tag:yaml.org,2002:int" is shortened to "!!int". The non-specific
  // "!" (as on a quoted scalar) means string. Any other explicit tag is returned unchanged.
  const std::string& tag = node.Tag();
  const std::string standard = "tag:yaml.org,2002:";
  if (util::startsWith(tag, standard)) return "!!" + tag.substr(standard.size());
  if (tag == "!") return "!!str";
  if (tag != "?" && !tag.empty()) return tag;
  // Only a plain scalar ("?" or no tag) gets here, and it is resolved in this order. For example,
  // "yes" is a bool, "010" is an int and "1.5" is a float.
  const std::string& v = node.Scalar();
  if (kNulls.count(v)) return "!!null";
  if (kTrue.count(v) || kFalse.count(v)) return "!!bool";
  if (parseInt(v)) return "!!int";
  if (parseFloat(v)) return "!!float";
  return "!!str";
}

// Every read method leaves its field alone on a kind mismatch and appends a message to errors_
// instead of throwing. This lets one pass report every bad value.
class Decoder {
 public:
  void kindError(const YAML::Node& node, const std::string& into) {
    std::string tag = tagOf(node);
    std::string shown;
    if (tag != "!!map" && tag != "!!seq") {
      // Long values are cut so that a misplaced key never lands whole in a message.
      const std::string& v = node.Scalar();
      // An 11-character value "abcdefghijk" shows as `abcdefg...`, while a value of 10 characters
      // or fewer is shown whole.
      shown = v.size() > 10 ? " `" + v.substr(0, 7) + "...`" : " `" + v + "`";
    }
    // yaml-cpp marks are zero-based, hence the +1.
    errors_.push_back(util::sprintf("line %d: cannot unmarshal %s%s into %s", node.Mark().line + 1,
                                    tag, shown, into));
  }

  // A null value keeps the field as it was. A finite float within about ±9.2e18 still fits a long
  // long and is cast toward zero: "2.9" gives 2 and "1e3" gives 1000.
  void readInt(const YAML::Node& node, long long& field) {
    if (node.IsNull()) return;
    std::string tag = tagOf(node);
    if (tag == "!!int") {
      if (auto n = parseInt(node.Scalar())) {
        field = *n;
        return;
      }
    } else if (tag == "!!float") {
      auto d = parseFloat(node.Scalar());
      if (d && std::isfinite(*d) && *d >= -9.2e18 && *d <= 9.2e18) {
        field = static_cast<long long>(*d);
        return;
      }
    }
    kindError(node, "int64");
  }

  // Any scalar is taken as the text it was written with, so a plain 123 or true also fills a
  // string field. Only a mapping or sequence is refused.
  void readString(const YAML::Node& node, std::string& field) {
    if (node.IsNull()) return;
    if (!node.IsScalar()) {
      kindError(node, "string");
      return;
    }
    field = node.Scalar();
  }

  // Unlike the other readers, null here clears the field, so "auto-update:" with no value leaves
  // it unset.
  void readBool(const YAML::Node& node, std::optional<bool>& field) {
    if (node.IsNull()) {
      field.reset();
      return;
    }
    if (tagOf(node) == "!!bool") {
      field = kTrue.count(node.Scalar()) > 0;
      return;
    }
    kindError(node, "bool");
  }

  // Calls `field` for every entry of a mapping with a text key; false when `node` is
  // neither a mapping nor null.
  bool eachEntry(const YAML::Node& node, const std::string& into,
                 const std::function<void(const std::string&, const YAML::Node&)>& field) {
    if (node.IsNull()) return true;
    if (!node.IsMap()) {
      kindError(node, into);
      return false;
    }
    for (auto it = node.begin(); it != node.end(); ++it) {
      // A mapping or sequence used as a key is reported and skipped, and the remaining entries are
      // still read.
      if (!it->first.IsScalar()) {
        kindError(it->first, "string");
        continue;
      }
      field(it->first.Scalar(), it->second);
    }
    return true;
  }

  void readEnvironment(const YAML::Node& node, EnvironmentConfig& env) {
    eachEntry(node, "config.EnvironmentConfig", [&](const std::string& key, const YAML::Node& v) {
      // Keys that match no field are ignored without an error.
      if (key == "url") readString(v, env.URL);
      if (key == "api-key") readString(v, env.APIKey);
    });
  }

  void readOldEnvironment(const YAML::Node& node, EnvironmentConfigOld& env) {
    eachEntry(node, "config.EnvironmentConfigOld",
              [&](const std::string& key, const YAML::Node& v) {
                if (key == "url") readString(v, env.URL);
                if (key == "apikey") readString(v, env.APIKey);
                if (key == "client") readInt(v, env.Client);
              });
  }

  void readConfig(const YAML::Node& node, Config& config) {
    eachEntry(node, "config.Config", [&](const std::string& key, const YAML::Node& v) {
      if (key == "version") readInt(v, config.Version);
      if (key == "ssh-key") readString(v, config.SSHKey);
      if (key == "auto-update") readBool(v, config.AutoUpdate);
      if (key == "hide-banner") readBool(v, config.HideBanner);
      if (key == "environments") {
        // Cleared first, so the result holds only the environments of this mapping. operator[]
        // creates an entry for every name, so "prod:" with a null value yields an environment with
        // empty fields.
        config.Environments.clear();
        eachEntry(v, "map[string]config.EnvironmentConfig",
                  [&](const std::string& name, const YAML::Node& env) {
                    readEnvironment(env, config.Environments[name]);
                  });
      }
    });
  }

  Status status() const {
    if (errors_.empty()) return Status::Ok();
    // Each collected message goes on its own line, indented by two spaces under one heading.
    return Error("yaml: unmarshal errors:\n  " + util::join(errors_, "\n  "));
  }

 private:
  std::vector<std::string> errors_;
};

Result<YAML::Node> parse(const std::string& text) {
  try {
    // A syntax error fails the whole text before any Decoder runs.
    return YAML::Load(text);
  } catch (const YAML::Exception& e) {
    return Error(util::sprintf("yaml: line %d: %s", e.mark.line + 1, e.msg));
  }
}

// Runs `read` on the parsed document; any exception of the reader becomes an error too.
template <typename T, typename Read>
Result<T> decode(const std::string& text, Read read) {
  Result<YAML::Node> doc = parse(text);
  if (!doc.ok()) return doc.error();
  // Value-initialised, so keys missing from the text keep their zero or empty defaults.
  T value{};
  Decoder decoder;
  try {
    read(decoder, *doc, value);
  } catch (const YAML::Exception& e) {
    return Error(util::sprintf("yaml: line %d: %s", e.mark.line + 1, e.msg));
  }
  // One collected mismatch is enough to fail the decode, and the partly filled value is dropped.
  if (Status s = decoder.status(); !s.ok()) return s.error();
  return value;
}

}  // namespace

Result<Config> decodeConfig(const std::string& text) {
  return decode<Config>(text,
                        [](Decoder& d, const YAML::Node& n, Config& c) { d.readConfig(n, c); });
}

Result<std::map<std::string, EnvironmentConfigOld>> decodeOldEnvironments(const std::string& text) {
  using Envs = std::map<std::string, EnvironmentConfigOld>;
  // The old layout's top level maps each environment name to its entry.
  return decode<Envs>(text, [](Decoder& d, const YAML::Node& n, Envs& envs) {
    d.eachEntry(n, "map[string]config.EnvironmentConfigOld",
                [&](const std::string& name, const YAML::Node& env) {
                  d.readOldEnvironment(env, envs[name]);
                });
  });
}

Result<EnvironmentConfig> decodeSingleEnvironment(const std::string& text) {
  return decode<EnvironmentConfig>(
      text, [](Decoder& d, const YAML::Node& n, EnvironmentConfig& e) { d.readEnvironment(n, e); });
}

namespace {

bool isUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    // An invalid byte sequence makes the whole text fail; an empty text passes.
    if (util::decodeUtf8(text, pos) < 0) return false;
  }
  return true;
}

// The writer would put U+FFFD in place of bytes that are no UTF-8, changing a key or an
// address for good: such a configuration is not rewritten.
Status checkUtf8(const Config& config) {
  auto refuse = [](const std::string& what) {
    return Error("the " + what + " is not UTF-8 text; the file is left as it is");
  };
  if (!isUtf8(config.SSHKey)) return refuse("ssh-key");
  for (const auto& [name, env] : config.Environments) {
    if (!isUtf8(name)) return refuse("name of an environment");
    if (!isUtf8(env.URL)) return refuse("url of environment " + name);
    if (!isUtf8(env.APIKey)) return refuse("api-key of environment " + name);
  }
  return {};
}

// A plain scalar keeps a control byte as it is, and the reader takes a carriage return before
// the line's end as part of the break: "key\r" would read back as "key". Such a text is written
// double-quoted, where every control byte is escaped; any other stays as it was written.
struct Scalar {
  // Held by reference, so a Scalar must be consumed within the expression that names the string,
  // as every use in encodeConfig does.
  const std::string& text;
};

YAML::Emitter& operator<<(YAML::Emitter& e, Scalar s) {
  bool control = std::any_of(s.text.begin(), s.text.end(), [](char c) {
    // Tab, newline, carriage return and DEL count as control bytes. Bytes of 0x80 and above do
    // not, because of the unsigned cast.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
  if (control) e << YAML::DoubleQuoted;
  return e << s.text;
}

}  // namespace

Result<std::string> encodeConfig(const Config& config) {
  // Checked before any output, so a refused configuration yields no text at all.
  if (Status text = checkUtf8(config); !text) return text.error();
  YAML::Emitter e;
  e << YAML::BeginMap;
  e << YAML::Key << "version" << YAML::Value << config.Version;
  e << YAML::Key << "ssh-key" << YAML::Value << Scalar{config.SSHKey};
  // An unset optional is left out entirely, so reading the output back leaves it unset again.
  if (config.AutoUpdate) e << YAML::Key << "auto-update" << YAML::Value << *config.AutoUpdate;
  if (config.HideBanner) e << YAML::Key << "hide-banner" << YAML::Value << *config.HideBanner;
  // Written even when there are no environments, as an empty mapping.
  e << YAML::Key << "environments" << YAML::Value << YAML::BeginMap;
  for (const auto& [name, env] : config.Environments) {
    e << YAML::Key << Scalar{name} << YAML::Value << YAML::BeginMap;
    e << YAML::Key << "url" << YAML::Value << Scalar{env.URL};
    e << YAML::Key << "api-key" << YAML::Value << Scalar{env.APIKey};
    e << YAML::EndMap;
  }
  e << YAML::EndMap << YAML::EndMap;
  // An unbalanced Begin/End or another emitter fault shows up here instead of as malformed text.
  if (!e.good()) return Error("yaml: " + e.GetLastError());
  return std::string(e.c_str()) + "\n";
}

}  // namespace cvn::config
