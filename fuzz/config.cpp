// The configuration file from bytes, read as each of its three layouts (the current one, the
// older environment map, the oldest single environment), as loading tries them. A file read
// as the current layout must save (encodeConfig) and read back to the same configuration.
// (A file that is not UTF-8 is left out of that comparison: the writer puts U+FFFD for
// its invalid bytes, so such a value changes on the first save. So is a file holding a NUL
// byte: the YAML reader takes NUL for the start of an escape, and "\0_" reads as the lone
// byte 0xA0, which is no UTF-8 either. The console refuses to rewrite such a file and
// leaves it as it is; the configuration tests show that.)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/config.h"
#include "config/config_yaml.h"
#include "util/strings.h"

namespace {

using namespace cvn;
using namespace cvn::config;

std::string describe(const Config& c) {
  std::string out = "version=" + std::to_string(c.Version) + " ssh-key=[" + c.SSHKey + "]";
  out += " auto-update=" + std::string(!c.AutoUpdate ? "-" : *c.AutoUpdate ? "true" : "false");
  out += " hide-banner=" + std::string(!c.HideBanner ? "-" : *c.HideBanner ? "true" : "false");
  for (const auto& [name, env] : c.Environments) {
    out += " env[" + name + "]=(" + env.URL + "|" + env.APIKey + ")";
  }
  return out;
}

[[noreturn]] void fault(const char* what, const std::string& text, const std::string& a,
                        const std::string& b) {
  std::fprintf(stderr, "%s\n text: %s\n first:  %s\n second: %s\n", what, text.c_str(), a.c_str(),
               b.c_str());
  std::abort();
}

bool validUtf8(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (util::decodeUtf8(text, pos) < 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  (void)decodeOldEnvironments(text);
  (void)decodeSingleEnvironment(text);
  auto config = decodeConfig(text);
  if (!config || !validUtf8(text) || text.find('\0') != std::string::npos) return 0;

  std::string first = describe(*config);
  auto saved = encodeConfig(*config);
  if (!saved) fault("a configuration read does not save", text, first, saved.error().text());
  auto back = decodeConfig(*saved);
  if (!back) fault("a saved configuration does not read back", text, *saved, back.error().text());
  std::string second = describe(*back);
  if (first != second) fault("saving changes the configuration", text, first, second);
  return 0;
}
