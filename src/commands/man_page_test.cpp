/*
 * Checks the manual-page builder. A table of roffText cases covers escaping, dropped escape and
 * control bytes, and the handling of UTF-8. The ManPageTest cases build the page either from every
 * registered command (through consolePage) or from a deliberately awkward help tree. They check
 * that each usage, command heading, variable, option, exit status and file appears in its section.
 * expectOnlyKnownRequests is the shared check that no line of text ever turns into a roff request.
 */
#include "commands/man_page.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "commands/all_commands.h"
#include "models/context.h"
#include "shell/handler.h"
#include "util/env.h"
#include "util/strings.h"

namespace cvn::commands {
namespace {

TEST(RoffTextTest, EscapesWhatRoffWouldTakeAsMarkup) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"plain", "List all clients", "List all clients"},
      {"hyphen", "sub-accounts -v", "sub\\-accounts \\-v"},
      {"backslash", "C:\\path\\n", "C:\\epath\\en"},
      {"leading dot", ".cvn-console is hidden", "\\&.cvn\\-console is hidden"},
      {"dot after a newline", "one\n.two", "one\n\\&.two"},
      {"dot inside a line", "a.b. c", "a.b. c"},
      {"leading apostrophe", "'production' only", "\\(aqproduction\\(aq only"},
      {"backticks", "`help <command>`", "\\(gahelp <command>\\(ga"},
      {"colour sequences dropped", "\033[90massume\033[0m command", "assume command"},
      {"other escape dropped", "a\033cb", "ab"},
      {"control characters dropped", "bell\a and\r back\b", "bell and back"},
      {"tab kept", "a\tb", "a\tb"},
      {"arrow as its code point", "Ctrl + F / \xE2\x86\x92", "Ctrl + F / \\[u2192]"},
      {"two-byte character", "caf\xC3\xA9", "caf\\[u00E9]"},
      {"four-byte character", "\xF0\x9F\x98\x80", "\\[u1F600]"},
      {"broken UTF-8 dropped", "a\xFF\xC3z", "az"},
      {"overlong UTF-8 dropped", "a\xC0\xAE", "a"},
      {"escape at the end", "end\033", "end"},
  };
  // The case name is printed on failure, so it shows which input broke.
  for (const Case& c : cases) EXPECT_EQ(roffText(c.text), c.want) << c.name;
}

// The page of the console's own commands.
std::string consolePage(models::Context& context) {
  // Registers the same commands the console registers, so the page matches what `help` prints.
  shell::Handler handler(context, "2.9");
  registerAll(handler, [](int) {});
  return manPage({.version = "2.9",
                  .date = "2026-12-01",
                  .commands = helpTrees(handler),
                  .settings = config::Settings::Defaults()});
}

// Collects usages depth-first, with the same rule entry uses: only a non-empty CommandParams
// becomes a tagged paragraph.
void collectUsages(const std::vector<shell::Help>& entries, std::vector<std::string>& usages) {
  for (const shell::Help& entry : entries) {
    if (!entry.CommandParams.empty()) usages.push_back(entry.CommandParams);
    collectUsages(entry.Commands, usages);
  }
}

TEST(ManPageTest, ListsEveryUsageOfEveryCommand) {
  models::Context context;
  shell::Handler handler(context, "2.9");
  registerAll(handler, [](int) {});
  std::vector<shell::Help> trees = helpTrees(handler);
  // Exactly one help tree per registered key.
  ASSERT_EQ(trees.size(), handler.Keys.size());
  std::string page = manPage({.version = "2.9",
                              .date = "2026-12-01",
                              .commands = trees,
                              .settings = config::Settings::Defaults()});
  std::vector<std::string> usages;
  for (const shell::Help& tree : trees) collectUsages(tree.Commands, usages);
  // This guards against a vacuous pass: the walk must really have found usages.
  EXPECT_GT(usages.size(), 40u);
  for (const std::string& usage : usages) {
    // The exact tag form bold() writes, so a usage merely mentioned in prose does not count.
    EXPECT_NE(page.find(".TP\n\\fB" + roffText(usage) + "\\fR\n"), std::string::npos) << usage;
  }
  for (const std::string& key : handler.Keys) {
    // Passes only while each tree's first entry's Command equals its registration key, since
    // manPage names the subsection after that Command.
    EXPECT_NE(page.find(".SS " + roffText(key) + "\n"), std::string::npos) << key;
  }
}

// Every line that starts with "." or "'" is one of the requests the page uses: text never
// turns into one.
void expectOnlyKnownRequests(const std::string& page) {
  // Requests ending in a space must carry arguments; the others must fill the line alone.
  const std::vector<std::string> requests = {".\\\" ", ".TH ", ".SH ", ".SS ", ".TP", ".PP",
                                             ".sp",    ".nf",  ".fi",  ".B ",  ".I ", ".RI ",
                                             ".BR ",   ".br",  ".RS",  ".RE",  ".nh"};
  for (const std::string& line : util::split(page, '\n')) {
    if (line.empty()) continue;
    EXPECT_NE(line[0], '\'') << line;
    if (line[0] != '.') continue;
    bool known = false;
    for (const std::string& request : requests) {
      // With the prefix check alone ".fi" would also match ".final"; the size test rules that out.
      if (line.rfind(request, 0) == 0 && (request.back() == ' ' || line.size() == request.size())) {
        known = true;
      }
    }
    EXPECT_TRUE(known) << line;
  }
}

TEST(ManPageTest, HelpTextCannotBecomeARequest) {
  // Each piece opens with something roff would read as a request, or holds a backslash or a dash.
  // The second long-description paragraph is laid out by its two leading spaces.
  shell::Help tree{.Commands = {{.Command = "odd",
                                 .FullCommand = "odd",
                                 .CommandParams = "odd <-x|\\y>",
                                 .Description = ".TH looks like a request",
                                 .LongDescription = ".SH NAME\n'br\nback\\slash -flag\n\n"
                                                    "  .nf laid out\n  'two  columns"}}};
  std::string page = manPage({.version = "1.0",
                              .date = "2026-01-01",
                              .commands = {tree},
                              .settings = config::Settings::Defaults()});
  expectOnlyKnownRequests(page);
  // The dot that opens the description is guarded, and the backslash and dash in the usage are
  // escaped.
  EXPECT_NE(page.find(".TP\n\\fBodd <\\-x|\\ey>\\fR\n\\&.TH looks like a request\n"),
            std::string::npos)
      << page;
  // The first paragraph is filled, so no .nf comes before it, and its leading apostrophe becomes
  // \(aq.
  EXPECT_NE(page.find(".sp\n\\&.SH NAME\n\\(aqbr\nback\\eslash \\-flag\n"), std::string::npos)
      << page;
  // A paragraph laid out by hand keeps its lines and their indent.
  EXPECT_NE(page.find(".sp\n.nf\n  .nf laid out\n  \\(aqtwo  columns\n.fi\n"), std::string::npos)
      << page;

  models::Context context;
  // The real page is checked as well, since every command's help passes through the same path.
  expectOnlyKnownRequests(consolePage(context));
}

// An environment that records the names asked of it.
class RecordingEnvironment final : public util::Environment {
 public:
  // Records every name that is looked up and reports it unset, so Load takes only its built-in
  // values.
  std::optional<std::string> lookup(const std::string& name) const override {
    asked.insert(name);
    return std::nullopt;
  }
  void set(const std::string&, const std::string&) override {}
  mutable std::set<std::string> asked;
};

TEST(ManPageTest, NamesEveryVariableTheSettingsRead) {
  RecordingEnvironment env;
  (void)config::Settings::Load(env);
  // Without at least one name asked, the loop below would pass with nothing checked.
  ASSERT_FALSE(env.asked.empty());
  models::Context context;
  std::string page = consolePage(context);
  size_t environment = page.find(".SH ENVIRONMENT\n");
  size_t files = page.find(".SH FILES\n");
  ASSERT_NE(environment, std::string::npos);
  ASSERT_NE(files, std::string::npos);
  // Only the ENVIRONMENT section counts, so a name that appears elsewhere on the page cannot
  // satisfy the check.
  std::string section = page.substr(environment, files - environment);
  for (const std::string& name : env.asked) {
    EXPECT_NE(section.find(".TP\n\\fB" + roffText(name) + "\\fR\n"), std::string::npos) << name;
  }
  // These names are listed by hand, on top of the ones Load asks for.
  for (const char* name : {"HOME", "ENV", "CLIENT_ID", "SCRIPT", "NO_COLOR", "CVN_COMPLETE"}) {
    EXPECT_NE(section.find(std::string(".TP\n\\fB") + name + "\\fR\n"), std::string::npos) << name;
  }
}

TEST(ManPageTest, NamesTheCommandLineOptions) {
  models::Context context;
  std::string page = consolePage(context);
  size_t options = page.find(".SH OPTIONS\n");
  size_t commands = page.find(".SH COMMANDS\n");
  ASSERT_NE(options, std::string::npos);
  ASSERT_LT(options, commands);
  std::string section = page.substr(options, commands - options);
  for (const char* option : {"-h, --help", "-V, --version"}) {
    EXPECT_NE(section.find(".TP\n\\fB" + roffText(option) + "\\fR\n"), std::string::npos) << option;
  }
}

TEST(ManPageTest, ExitStatusesComeFromTheOutcomes) {
  models::Context context;
  std::string page = consolePage(context);
  size_t start = page.find(".SH EXIT STATUS\n");
  ASSERT_NE(start, std::string::npos);
  std::string section = page.substr(start);
  for (const Outcome& outcome : {Outcome::Done(), Outcome::NotFound(), Outcome::Refused(),
                                 Outcome::Failed(), Outcome::Usage()}) {
    std::string tag = ".TP\n\\fB" + std::to_string(outcome.exitStatus()) + "\\fR\n";
    // Finds the first row carrying this outcome's status. It runs to the next tag, or to the end
    // of the page for the last row.
    size_t at = section.find(tag);
    ASSERT_NE(at, std::string::npos) << outcome;
    size_t end = section.find(".TP\n", at + tag.size());
    // The outcome's name must appear within its own row, not just anywhere in the section.
    EXPECT_NE(section.substr(at, end - at).find(roffText(outcome.name())), std::string::npos)
        << outcome;
  }
  // The FILES entries are checked by their exact bold tags.
  for (const char* path : {"~/.cvn-console/config.yml", "~/.cvn-console/history.db",
                           "~/.cvn-console/cache/cache.db"}) {
    EXPECT_NE(page.find(".TP\n\\fB" + roffText(path) + "\\fR\n"), std::string::npos) << path;
  }
}

}  // namespace
}  // namespace cvn::commands
