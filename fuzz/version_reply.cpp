// The version endpoint's answer, served over loopback HTTP and read by getLatest as the
// console reads it at start. Whatever the body:
//   - a version is reported only when the body is a JSON object with a "version" key (in any
//     case) holding that very text, which is not empty;
//   - a body whose only such key holds a text that can be a version reports it: not empty,
//     not "." or "..", and no "/", control byte or DEL (those are no answer at all);
//   - the download address made from a reported version keeps it one path segment below the
//     endpoint: no "/", "?", "#", no bare "%", and never "." or "..", which would climb.
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "api/test_server.h"
#include "update/version_check.h"

namespace {

using namespace cvn;

std::mutex bodyLock;
std::string body;

api::testing::TestServer& server() {
  static auto* s = [] {
    auto* created = new api::testing::TestServer();
    created->fallback([](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(bodyLock);
      res.set_content(body, "application/json");
    });
    return created;
  }();
  return *s;
}

[[noreturn]] void fault(const char* what, const std::string& text, const std::string& detail) {
  std::fprintf(stderr, "%s\n body: %s\n %s\n", what, text.c_str(), detail.c_str());
  std::abort();
}

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// What a version may be: anything else would leave the download's path or reach the terminal.
bool canBeAVersion(const std::string& text) {
  if (text.empty() || text == "." || text == "..") return false;
  for (unsigned char c : text) {
    if (c == '/' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string base = server().url();
  std::string text(reinterpret_cast<const char*>(data), size);
  {
    std::lock_guard lock(bodyLock);
    body = text;
  }
  auto latest = update::getLatest({.base = base, .timeout = std::chrono::seconds(5)}, "2.9");

  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  int keys = 0;
  std::string only;
  if (!doc.is_discarded() && doc.is_object()) {
    for (const auto& [key, value] : doc.items()) {
      if (lower(key) != "version") continue;
      ++keys;
      if (value.is_string()) only = value.get<std::string>();
    }
  }
  if (!latest) {
    if (keys == 1 && canBeAVersion(only)) fault("a named version was not reported", text, only);
    return 0;
  }
  const std::string& v = latest->Version;
  if (v.empty()) fault("an empty version was reported", text, "");
  bool named = false;
  if (!doc.is_discarded() && doc.is_object()) {
    for (const auto& [key, value] : doc.items()) {
      named = named || (lower(key) == "version" && value.is_string() && value == v);
    }
  }
  if (!named) fault("a version the body does not name", text, v);

  std::string address = update::downloadAddress(base, v);
  std::string prefix = base + "/";
  std::string suffix = "/linux/console";
  if (address.rfind(prefix, 0) != 0 || address.size() < prefix.size() + suffix.size() ||
      address.compare(address.size() - suffix.size(), suffix.size(), suffix) != 0) {
    fault("download address out of shape", text, address);
  }
  std::string segment =
      address.substr(prefix.size(), address.size() - prefix.size() - suffix.size());
  if (segment.empty() || segment == "." || segment == ".." ||
      segment.find_first_of("/?#") != std::string::npos) {
    fault("the version leaves its path segment", text, address);
  }
  for (size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] == '%' &&
        (i + 2 >= segment.size() || !std::isxdigit(static_cast<unsigned char>(segment[i + 1])) ||
         !std::isxdigit(static_cast<unsigned char>(segment[i + 2])))) {
      fault("bare % in the download address", text, address);
    }
  }
  return 0;
}
