#pragma once
// The release history: a Markdown document of releases, newest first, drawn with its
// headings coloured.
#include <cstdint>
#include <string_view>

#include "output/streams.h"

namespace cvn::views {

struct ChangelogPage {
  std::string_view document;
  // The newest releases shown; 0 shows them all.
  std::int64_t releases = 0;
};

// The document limited to the newest releases, followed by a hint about `changelog full`
// when limited; on standard output.
void renderChangelog(const output::Streams& streams, const ChangelogPage& page);

}  // namespace cvn::views
