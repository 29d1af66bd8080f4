#include "models/version.h"

#include "output/colours.h"

namespace cvn::models::version {

namespace colours = output::colours;

namespace {

const std::string kUnknown = "Unknown (Unable to get latest version information from server).";

void logFailure(output::Sink& log, const Status& status) {
  if (status) return;
  log.write(colours::Red + "> ERROR: " + colours::Reset + status.error().display() + "\n");
}

}  // namespace

Check ForContext(Context& context, const std::string& installed, bool interruptible,
                 ExecutableLocator executable) {
  return Check{.installed = installed,
               .endpoint = {.base = context.settings.VersionURL,
                            .interrupt = interruptible ? context.interrupt : nullptr},
               .autoUpdate = context.config.AutoUpdate,
               .maintainer = context.settings.Maintainer,
               .executable = std::move(executable)};
}

void CheckForUpdate(const Check& check, bool force, output::Sink& log) {
  auto latest = update::getLatest(check.endpoint, check.installed);
  if (!latest) return;
  update::Updater updater{.log = &log,
                          .autoUpdate = check.autoUpdate,
                          .executable = check.executable,
                          .interrupt = check.endpoint.interrupt};
  if (force) {
    logFailure(log, update::doUpdate(update::downloadAddress(check.endpoint.base, latest->Version),
                                     latest->Version, true, updater));
  }
  if (latest->Version != check.installed) {
    log.write(colours::Orange + "> " + colours::White + "New version available: " + colours::Red +
              check.installed + colours::Reset + " => " + colours::Green + latest->Version + "\n");
    logFailure(log, update::doUpdate(update::downloadAddress(check.endpoint.base, latest->Version),
                                     check.installed, false, updater));
  }
}

void RenderVersion(const Check& check, output::Sink& out) {
  auto latest = update::getLatest(check.endpoint, check.installed);
  std::string server = kUnknown;
  if (latest && latest->Version == check.installed) {
    server = latest->Version;
  } else if (latest) {
    server = latest->Version + " " + colours::White + "- New version available at " +
             update::downloadAddress(check.endpoint.base, latest->Version) + colours::Reset;
  }
  out.write(colours::Yellow + "Corvane Console" + colours::Grey + " / written by " +
            check.maintainer + colours::Reset + "\n\n" + colours::Olive +
            "Installed Version: " + colours::Reset + check.installed + "\n" + colours::Green +
            "Server Version: " + colours::Reset + server + "\n");
}

std::string EndpointHost(const std::string& base) {
  size_t start = base.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  size_t end = base.find_first_of("/?#", start);
  std::string authority = base.substr(start, end == std::string::npos ? end : end - start);
  if (size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    return close == std::string::npos ? authority : authority.substr(0, close + 1);
  }
  if (size_t colon = authority.find(':'); colon != std::string::npos) authority.resize(colon);
  return authority;
}

}  // namespace cvn::models::version
