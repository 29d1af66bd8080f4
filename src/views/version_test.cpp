/*
 * Pins the version page's text and JSON for each answer the endpoint can give: none, the installed
 * version itself, or a newer one with a download address. The title and installed-version lines
 * are shared constants compared byte for byte, so any change to the palette or layout fails every
 * case. A second test checks that makeTerminalSafe turns an escape in the published version into
 * visible caret form while leaving the download address and installed version as they were.
 */
#include "views/version.h"

#include <gtest/gtest.h>

#include "output/sink.h"

namespace cvn::views {
namespace {

const std::string kTitle =
    "\033[33mCorvane Console\033[90m / written by Ops <ops@example.test>\033[0m\n\n";
const std::string kInstalled = "\033[38;5;107mInstalled Version: \033[0m2.9\n";

std::string serverLine(const std::string& text) {
  return "\033[32mServer Version: \033[0m" + text + "\n";
}

// published is optional so a case can stand for no answer, and download defaults to empty, which
// the view reads as no newer build.
VersionPage page(std::optional<std::string> published, std::string download = "") {
  return {.installed = "2.9",
          .maintainer = "Ops <ops@example.test>",
          .published = std::move(published),
          .download = std::move(download)};
}

TEST(VersionPage, TextAndJsonByWhatTheEndpointSaid) {
  struct Case {
    const char* name;
    VersionPage page;
    std::string server;
    std::string json;
  } cases[] = {
      {"no answer", page(std::nullopt),
       "Unknown (Unable to get latest version information from server).",
       R"({"version":"2.9","published":null,"download":null})"},
      {"the same version", page("2.9"), "2.9",
       R"({"version":"2.9","published":"2.9","download":null})"},
      {"a different version", page("3.0", "https://v.test/3.0/linux/console"),
       "3.0 \033[97m- New version available at https://v.test/3.0/linux/console\033[0m",
       R"({"version":"2.9","published":"3.0","download":"https://v.test/3.0/linux/console"})"},
  };
  for (const Case& c : cases) {
    output::StringSink out;
    output::StringSink log;
    renderVersionPage({&out, &log, nullptr, {}}, c.page);
    EXPECT_EQ(out.str(), kTitle + kInstalled + serverLine(c.server)) << c.name;
    // The text page writes nothing to the log stream in any case.
    EXPECT_EQ(log.str(), "") << c.name;
    output::StringSink json;
    renderVersionPageJson(json, c.page);
    EXPECT_EQ(json.str(), c.json + "\n") << c.name;
  }
}

TEST(VersionPage, WhatTheDownloadHostSaidIsMadeSafe) {
  // The address holds its escape only percent-encoded, so it has no control byte to rewrite and
  // must come back unchanged.
  VersionPage p = page("3.0\033[2J", "https://v.test/3.0%1B%5B2J/linux/console");
  makeTerminalSafe(p);
  EXPECT_EQ(p.published, "3.0^[[2J");
  EXPECT_EQ(p.download, "https://v.test/3.0%1B%5B2J/linux/console");
  EXPECT_EQ(p.installed, "2.9");
}

}  // namespace
}  // namespace cvn::views
