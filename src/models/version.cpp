/*
 * Checks the version an endpoint publishes against the installed one and, when they differ or a
 * reinstall is forced, hands the download to the updater; it also builds the version page and
 * extracts the endpoint's host. ForContext copies what a check needs from the context into a
 * Check, and CheckForUpdate and FetchPage then work from that Check alone, each asking the
 * endpoint once. Failures are logged through logFailure, which stays silent once the check's
 * Abandon flag is set.
 */
#include "models/version.h"

#include "output/colours.h"
#include "output/terminal_safe.h"

namespace cvn::models::version {

namespace colours = output::colours;

namespace {

// Logs a failure (unless the check was given up); gives it back.
Status logFailure(output::Sink& log, const Check& check, Status status) {
  // Successes, and failures of a check already given up, pass through unlogged, so a start-up
  // check cut short by the process ending prints nothing more.
  if (!status && !(check.abandon && check.abandon->abandoned())) {
    log.write(colours::Red + "> ERROR: " + colours::Reset + status.error().display() + "\n");
  }
  return status;
}

}  // namespace

Check ForContext(Context& context, const std::string& installed, bool interruptible,
                 ExecutableLocator executable) {
  // The context's interrupt is passed on only when interruptible, so a background check is not
  // stopped by Ctrl-C; abandon is left null.
  return Check{.installed = installed,
               .endpoint = {.base = context.settings.VersionURL,
                            .interrupt = interruptible ? context.interrupt : nullptr},
               .autoUpdate = context.config.AutoUpdate,
               .publicKey = context.settings.UpdatePublicKey,
               .maintainer = context.settings.Maintainer,
               .executable = std::move(executable)};
}

Status CheckForUpdate(const Check& check, bool force, output::Sink& log) {
  auto latest = update::getLatest(check.endpoint, check.installed);
  // An endpoint that gives no answer, or a check given up while waiting for it, ends quietly with
  // Ok.
  if (!latest || (check.abandon && check.abandon->abandoned())) return Status::Ok();
  // Keeps the last failure; a failed forced install does not stop the steps below.
  Status outcome = Status::Ok();
  update::Updater updater{.log = &log,
                          .autoUpdate = check.autoUpdate,
                          .executable = check.executable,
                          .interrupt = check.endpoint.interrupt,
                          .abandon = check.abandon,
                          .publicKey = check.publicKey};
  // Worked example: installed 1.4 and published 1.3 with force installs 1.3, skips the refusal
  // below because force is set, then installs 1.3 a second time because the versions still differ.
  if (force) {
    Status forced =
        logFailure(log, check,
                   update::doUpdate(update::downloadAddress(check.endpoint.base, latest->Version),
                                    latest->Version, true, updater));
    if (!forced) outcome = forced;
  }
  // Reached only when unforced: a published version ranked below the installed one
  // (compareVersions below zero) is logged and returned, and nothing is downloaded.
  if (latest->Version != check.installed && !force &&
      update::compareVersions(latest->Version, check.installed) < 0) {
    // Going back is the operator's decision, never the download host's.
    Error older("the published version " + latest->Version + " is older than the installed " +
                check.installed + "; run `version check force` to install it");
    update::logUpgradeFailure(log, output::terminalSafe(older.display()));
    return older;
  }
  if (latest->Version != check.installed) {
    // The version is the download host's text: shown, never sent to the terminal as it is.
    log.write(colours::Orange + "> " + colours::White + "New version available: " + colours::Red +
              check.installed + colours::Reset + " => " + colours::Green +
              output::terminalSafe(latest->Version) + "\n");
    Status updated =
        logFailure(log, check,
                   update::doUpdate(update::downloadAddress(check.endpoint.base, latest->Version),
                                    check.installed, false, updater));
    if (!updated) outcome = updated;
  }
  return outcome;
}

bool WaitBeforeLeaving(Context& context) {
  return context.VersionWait.waitUnless(context.interrupt, kLeaveWait);
}

// The page's published and download fields stay empty when the endpoint gives no answer; download
// is also left empty when the versions match.
views::VersionPage FetchPage(const Check& check) {
  views::VersionPage page{.installed = check.installed, .maintainer = check.maintainer};
  if (auto latest = update::getLatest(check.endpoint, check.installed)) {
    page.published = latest->Version;
    if (latest->Version != check.installed) {
      page.download = update::downloadAddress(check.endpoint.base, latest->Version);
    }
  }
  return page;
}

std::string EndpointHost(const std::string& base) {
  size_t start = base.find("://");
  // Without a scheme the whole text is searched, so "host.test:8080/x" gives "host.test".
  start = start == std::string::npos ? 0 : start + 3;
  size_t end = base.find_first_of("/?#", start);
  std::string authority = base.substr(start, end == std::string::npos ? end : end - start);
  if (size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    return close == std::string::npos ? authority : authority.substr(0, close + 1);
  }
  // A plain host loses its port, so "h.test:443" gives "h.test"; an empty base gives "".
  if (size_t colon = authority.find(':'); colon != std::string::npos) authority.resize(colon);
  return authority;
}

}  // namespace cvn::models::version
