#pragma once
// The version page: the installed version and the one the version endpoint publishes.
#include <optional>
#include <string>

#include "output/sink.h"
#include "output/streams.h"

namespace cvn::views {

struct VersionPage {
  std::string installed;
  std::string maintainer;  // the authorship note of the title line
  // As the endpoint reports it; absent when it could not be had.
  std::optional<std::string> published;
  // Where the published build is, when it differs from the installed one; empty otherwise.
  std::string download;
};

// The published version and its address came from the download host.
void makeTerminalSafe(VersionPage& page);

// The title, "Installed Version: ..." and "Server Version: ..." on standard output.
void renderVersionPage(const output::Streams& streams, const VersionPage& page);
// {"version":...,"published":... or null,"download":... or null} on one line.
void renderVersionPageJson(output::Sink& out, const VersionPage& page);

}  // namespace cvn::views
