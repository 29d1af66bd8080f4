/*
 * Prints the start-up banner in a single write to the sink: either one coloured line with the
 * product name and version, or three lines of orange block lettering and then a version line.
 */
#include "output/banner.h"

#include "output/colours.h"
#include "util/format.h"

namespace cvn::output {

namespace {

constexpr const char* kLettering[] = {
    R"(  _____   ______    ___ ___  _ __  ___  ___ | | ___ )",
    R"( / __\ \ / / '_ \  / __/ _ \| '_ \/ __|/ _ \| |/ _ \)",
    R"( \___|\_/ |_| |_(_)___\___/|_| |_|___/\___/|_|\___|)",
};

}  // namespace

void Banner(Sink& out, const std::string& version, std::optional<bool> hideBanner) {
  if (hideBanner.value_or(false)) {
    out.write(colours::Orange + "Corvane Console " + colours::White + "v" + version + "\n" +
              colours::Reset + "\n");
    return;
  }
  std::string text = "\n";
  for (const char* line : kLettering)
    text += std::string(colours::Orange + "  ") + line + colours::Reset + "\n";
  // The DEVELOPMENT build shows its name without a leading v; any other version prints as v plus
  // the text, padded to 12 bytes.
  if (version == "DEVELOPMENT") {
    text += util::sprintf(colours::Reset + "  %-12s\n\n", version);
  } else {
    text += util::sprintf(colours::Reset + "  v%-12s\n\n", version);
  }
  out.write(text);
}

}  // namespace cvn::output
