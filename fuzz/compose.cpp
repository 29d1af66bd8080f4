// Compose documents (YAML with anchors and aliases) as the stacks' replies carry them: a
// document reads or is refused with an error, within the fuzzer's time and memory limits
// (aliases are bounded); a document read gives one container per service, and each
// container's labels, type and image reference can be taken apart.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "models/docker.h"

using namespace cvn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto file = models::docker::New(text);
  if (!file) {
    if (file.error().text().empty()) {
      std::fprintf(stderr, "refused without a reason\n");
      std::abort();
    }
    return 0;
  }
  if (file->Containers.size() != file->Services.size()) {
    std::fprintf(stderr, "%zu containers for %zu services\n", file->Containers.size(),
                 file->Services.size());
    std::abort();
  }
  for (const auto& c : file->Containers) {
    (void)c.GetLabel();
    (void)c.GetType(true);
    (void)c.GetType(false);
    (void)c.GetImage();
  }
  return 0;
}
