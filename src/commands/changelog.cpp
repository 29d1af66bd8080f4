#include "commands/changelog.h"

#include "changelog_text.h"
#include "util/strings.h"

namespace cvn::commands {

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
    std::string prefix = "\033[0m";
    std::string body = line;
    if (util::startsWith(line, "# ")) {
      prefix = "\033[33m";
      body = withoutHeadingMarks(line);
    } else if (util::startsWith(line, "## ")) {
      ++release;
      prefix = "\033[97m";
      body = withoutHeadingMarks(line);
    } else if (util::startsWith(line, "### ")) {
      prefix = "\033[38;5;130m  ";
      body = withoutHeadingMarks(line) + ":";
    } else if (util::startsWith(line, "- ")) {
      prefix = "\033[0m    ";
    }
    if (count == 0 || release <= count) text += prefix + body + "\033[0m\n";
  }
  if (count > 0) {
    text +=
        "\033[90m\nYou can view the full changelog by using the `changelog full` "
        "command.\n\n\033[0m";
  }
  out.write(text);
}

shell::Help ChangelogHandler::HelpAll() {
  return shell::Help{
      .Commands = {{.Command = "changelog",
                    .FullCommand = "changelog",
                    .CommandParams = "changelog [full|recent]",
                    .Description = "Print out the most recent/all entries from the changelog"}}};
}

shell::CompletionItem ChangelogHandler::Completer(shell::Handler&) {
  return shell::staticItem("changelog", {shell::staticItem("full"), shell::staticItem("recent")});
}

void ChangelogHandler::Run(const std::vector<std::string>& words, shell::Handler& handler) {
  shell::CommandRunner runner;
  runner.Add("changelog", [](shell::Params&, shell::Handler& h) { Changelog(h.out(), 2); })
      .Add("changelog full", [](shell::Params&, shell::Handler& h) { Changelog(h.out(), 0); })
      .Add("changelog recent", [](shell::Params&, shell::Handler& h) { Changelog(h.out(), 4); });
  runner.Handle(words, handler);
}

}  // namespace cvn::commands
