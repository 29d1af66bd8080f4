#include "commands/changelog.h"

#include "changelog_text.h"
#include "output/colours.h"
#include "shell/handler.h"
#include "util/strings.h"

namespace cvn::commands {

namespace colours = output::colours;

namespace {

std::string withoutHeadingMarks(const std::string& line) {
  size_t start = line.find_first_not_of("# ");
  return start == std::string::npos ? "" : line.substr(start);
}

}  // namespace

void Changelog(output::Sink& out, std::int64_t count) {
  Changelog(out, count, generated::kChangelog);
}

void Changelog(output::Sink& out, std::int64_t count, std::string_view document) {
  std::int64_t release = 0;
  std::string text;
  for (const std::string& line : util::split(document, '\n')) {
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
    if (count == 0 || release <= count) text += prefix + body + colours::Reset + "\n";
  }
  if (count > 0) {
    text += colours::Grey +
            "\nYou can view the full changelog by using the `changelog full` command.\n\n" +
            colours::Reset;
  }
  out.write(text);
}

ChangelogHandler::ChangelogHandler()
    : Helper({.word = "changelog",
              .routes = {{"changelog",
                          [](shell::Params&, shell::Handler& h) { Changelog(h.out(), 2); }},
                         {"changelog full",
                          [](shell::Params&, shell::Handler& h) { Changelog(h.out(), 0); }},
                         {"changelog recent",
                          [](shell::Params&, shell::Handler& h) { Changelog(h.out(), 4); }}},
              .help = shell::singleHelp("changelog", "changelog [full|recent]",
                                        "Print out the most recent/all entries from the "
                                        "changelog")}) {}

}  // namespace cvn::commands
