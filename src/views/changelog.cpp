/*
 * Colours a Markdown changelog line by line and cuts it off after the requested number of
 * releases; each "## " heading counts as one release.
 */
#include "views/changelog.h"

#include <string>

#include "output/colours.h"
#include "util/strings.h"

namespace cvn::views {

namespace colours = output::colours;

namespace {

std::string withoutHeadingMarks(const std::string& line) {
  size_t start = line.find_first_not_of("# ");
  return start == std::string::npos ? "" : line.substr(start);
}

}  // namespace

void renderChangelog(const output::Streams& streams, const ChangelogPage& page) {
  std::int64_t release = 0;
  std::string text;
  // "## " does not start with "# ", so each heading level reaches its own branch. A line such as
  // "#x", with no space after the mark, stays plain text.
  for (const std::string& line : util::split(page.document, '\n')) {
    std::string prefix = colours::Reset;
    std::string body = line;
    if (util::startsWith(line, "# ")) {
      prefix = colours::Yellow;
      body = withoutHeadingMarks(line);
    } else if (util::startsWith(line, "## ")) {
      ++release;
      prefix = colours::White;
      body = withoutHeadingMarks(line);
    } else if (util::startsWith(line, "### ")) {
      prefix = colours::Brown + "  ";
      body = withoutHeadingMarks(line) + ":";
    } else if (util::startsWith(line, "- ")) {
      prefix = colours::Reset + "    ";
    }
    // The counter rises at the heading itself. With releases 1, the second "## " line makes it 2,
    // so that line and every later one are dropped.
    if (page.releases == 0 || release <= page.releases) {
      text += prefix + body + colours::Reset + "\n";
    }
  }
  if (page.releases > 0) {
    text += colours::Grey +
            "\nYou can view the full changelog by using the `changelog full` command.\n\n" +
            colours::Reset;
  }
  streams.out->write(text);
}

}  // namespace cvn::views
