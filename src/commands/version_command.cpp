/*
 * Implements the version command and the check that runs at start-up. The command splits its
 * remainder into words. `version check` with its words goes to RunVersionCheck, and every other
 * form fetches the published version and presents it as a page or as JSON. BackgroundVersionCheck
 * builds the same check, raises VersionWait, and runs the check on its own thread with the word
 * "background". That makes RunVersionCheck lower the counter once when the check ends; if the
 * thread cannot be started, the constructor lowers it instead.
 */
#include "commands/version_command.h"

#include <system_error>

#include "shell/handler.h"
#include "shell/present.h"
#include "util/strings.h"
#include "views/version.h"

namespace cvn::commands {

namespace version = models::version;

namespace {

shell::Help help(const config::Settings& settings) {
  std::string host = version::EndpointHost(settings.VersionURL);
  // When EndpointHost yields nothing, the help names no host. With the loopback test endpoint it
  // gives 127.0.0.1.
  if (host.empty()) host = "the version server";
  return shell::Help{
      .Commands = {{.Command = "version",
                    .FullCommand = "version",
                    .CommandParams = "version",
                    .Description = "Output the version, current and latest.",
                    .LongDescription = "Outputs the current version, and checks " + host +
                                       " for newer versions.\nIf there is a newer "
                                       "version, it gives a download link for "
                                       "your platform."}}};
}

// The words after "version" travel as the remainder; they never hold a space.
std::vector<std::string> wordsOf(const shell::Params& params) {
  // Starting with "version" keeps the indexes RunVersionCheck reads: words[1] is "check" and
  // words[2] the mode, so `version check force` is three words.
  std::vector<std::string> words{"version"};
  auto rest = params.find("remainder");
  if (rest != params.end() && !rest->second.empty()) {
    for (std::string& w : util::split(rest->second, ' ')) words.push_back(std::move(w));
  }
  return words;
}

}  // namespace

Status RunVersionCheck(const std::vector<std::string>& words, const version::Check& check,
                       output::Sink& log, util::WaitCounter* backgroundWait) {
  // Only exactly three words count. `version check force now` is neither forced nor a background
  // run.
  bool force = words.size() == 3 && words[2] == "force";
  Status checked = version::CheckForUpdate(check, force, log);
  // The counter is lowered only after the check returns, so anyone waiting on VersionWait sees the
  // check finished. Calls without backgroundWait, such as from the prompt, never touch it, even
  // when typed with "background".
  if (backgroundWait && words.size() == 3 && words[2] == "background") backgroundWait->done();
  return checked;
}

namespace {

// "version check ..." checks; "version" alone, or with any other words, shows the page.
Outcome runVersion(shell::Params& params, shell::Handler& handler,
                   const version::ExecutableLocator& executable) {
  std::vector<std::string> words = wordsOf(params);
  version::Check check = version::ForContext(handler.context(), handler.Version, true, executable);
  if (words.size() >= 2 && words[1] == "check") {
    Status checked = RunVersionCheck(words, check, handler.log(), nullptr);
    // The console log, which showed the failure, is silent with SCRIPT=1.
    if (!checked && handler.HasScript()) {
      handler.err().write("ERROR: " + checked.error().display() + "\n");
    }
    return Outcome::From(checked.ok());
  }
  shell::present(handler, version::FetchPage(check), views::renderVersionPage,
                 views::renderVersionPageJson);
  return Outcome::Done();
}

}  // namespace

VersionHandler::VersionHandler(const config::Settings& settings,
                               version::ExecutableLocator executable)
    : Helper({.word = "version",
              .routes = {{"version <...>",
                          [executable](shell::Params& params, shell::Handler& handler) {
                            return runVersion(params, handler, executable);
                          }}},
              .help = help(settings)}) {}

BackgroundVersionCheck::BackgroundVersionCheck(shell::Handler& handler,
                                               version::ExecutableLocator executable) {
  models::Context& context = handler.context();
  version::Check check =
      version::ForContext(context, handler.Version, false, std::move(executable));
  // Without an endpoint there is nothing to ask: no thread, and nothing to wait for.
  if (check.endpoint.base.empty()) return;
  // The counter is raised before the thread exists, so a wait begun right after construction
  // cannot find zero while the check is still pending.
  context.VersionWait.add();
  // The endpoint's interrupt and the check both watch abandon_, so abandon() can stop a request or
  // download already under way.
  check.endpoint.interrupt = abandon_.flag();
  check.abandon = &abandon_;
  try {
    // The check is moved into the thread, but context is captured by reference; the destructor's
    // join keeps the thread from outliving this object unless release() detached it.
    thread_ = std::thread([check = std::move(check), &context] {
      (void)RunVersionCheck({"version", "check", "background"}, check, context.log,
                            &context.VersionWait);
    });
  } catch (const std::system_error&) {
    // No thread for it: the check is skipped, and nothing may wait for it.
    context.VersionWait.done();
  }
}

BackgroundVersionCheck::~BackgroundVersionCheck() {
  join();
}

void BackgroundVersionCheck::abandon() {
  abandon_.abandon();
}

void BackgroundVersionCheck::join() {
  // A thread that was never started or was detached is not joinable, so join and the destructor
  // return at once.
  if (thread_.joinable()) thread_.join();
}

void BackgroundVersionCheck::release() {
  if (thread_.joinable()) thread_.detach();
}

}  // namespace cvn::commands
