// Query-string encoding. The input is split at NUL bytes into name and value pairs, added in
// order (a name ending in ",omitempty" adds nothing for an empty value). The encoded string
// must hold only unreserved bytes, "+", "%XX" (upper-case hex), "=" and "&"; decoded again it
// must give each name once, in the order of its first addition, with its last value.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "api/query.h"
#include "util/strings.h"

namespace {

using namespace cvn;

[[noreturn]] void fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

bool unreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case is not what the encoder writes
}

// One component as a form decoder reads it; checks every byte on the way.
std::string unescape(const std::string& text, const std::string& all) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (unreserved(c)) {
      out += c;
    } else if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
               hexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      i += 2;
    } else {
      fault("byte outside the query alphabet", all);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces =
      util::split(std::string_view(reinterpret_cast<const char*>(data), size), '\0');
  api::OrderedQueryString query;
  std::vector<std::string> order;
  std::map<std::string, std::string> want;
  for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
    std::string name = pieces[i];
    const std::string& value = pieces[i + 1];
    query.Add(name, value);
    if (util::endsWith(name, ",omitempty")) {
      name.resize(name.size() - 10);
      if (value.empty()) continue;
    }
    if (!want.count(name)) order.push_back(name);
    want[name] = value;
  }
  if (query.keys() != order) fault("names out of order", query.Encode());

  std::string encoded = query.Encode();
  std::vector<std::string> pairs;
  if (!encoded.empty()) pairs = util::split(encoded, '&');
  if (pairs.size() != order.size()) fault("pairs lost or added", encoded);
  for (size_t i = 0; i < pairs.size(); ++i) {
    size_t eq = pairs[i].find('=');
    if (eq == std::string::npos || pairs[i].find('=', eq + 1) != std::string::npos) {
      fault("pair without exactly one '='", encoded);
    }
    std::string name = unescape(pairs[i].substr(0, eq), encoded);
    std::string value = unescape(pairs[i].substr(eq + 1), encoded);
    if (name != order[i] || value != want[name]) fault("pair decodes to another", encoded);
  }

  // A lone component: the escaped text decodes back to the bytes.
  const std::string& whole = pieces.front();
  if (unescape(api::queryEscape(whole), whole) != whole) fault("escape does not round-trip", whole);
  return 0;
}
