#include "output/banner.h"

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
    out.write("\033[38;5;202mCorvane Console \033[97mv" + version + "\n\033[0m\n");
    return;
  }
  std::string text = "\n";
  for (const char* line : kLettering) text += std::string("\033[38;5;202m  ") + line + "\033[0m\n";
  if (version == "DEVELOPMENT") {
    text += util::sprintf("\033[0m  %-12s\n\n", version);
  } else {
    text += util::sprintf("\033[0m  v%-12s\n\n", version);
  }
  out.write(text);
}

}  // namespace cvn::output
