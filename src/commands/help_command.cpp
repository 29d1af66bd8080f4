/*
 * Implements the help command, with three handlers that print the main summary, the full command
 * list, or a single command's page. Each builds its output by asking every registered command,
 * through handler.Keys and handler.Commands, for its HelpAll tree. Completion comes from a
 * dedicated function, because the branch under "help" copies the other commands' trees. All output
 * goes to handler.out.
 */
#include "commands/help_command.h"

#include <algorithm>

#include "output/banner.h"
#include "output/colours.h"
#include "shell/handler.h"
#include "util/format.h"
#include "util/strings.h"

namespace cvn::commands {

namespace colours = output::colours;

namespace {

// These are declared ahead so that the HelpHandler constructor can name handlers that are defined
// further down the file.
Outcome mainHelp(shell::Params& params, shell::Handler& handler);
Outcome listHelp(shell::Params& params, shell::Handler& handler);
Outcome commandHelp(shell::Params& params, shell::Handler& handler);
shell::CompletionItem completion(shell::Handler& handler);

// A tab-indented grey note that ends both the main help page and the list page.
std::string clientIdNote() {
  return "\t" + colours::Grey +
         "* Commands use the client_id in the prompt and operate inside clients accounts." +
         colours::Reset + "\n";
}

// Both entries share the Command word "help": the first is the plain summary, and the second is
// the <command> form, which carries "list" as its child.
shell::Help help() {
  shell::Help list{.Command = "list",
                   .FullCommand = "help list",
                   .CommandParams = "help list",
                   .Description = "Lists all commands"};
  return shell::Help{.Commands = {
                         {.Command = "help",
                          .FullCommand = "help",
                          .CommandParams = "help",
                          .Description = "Show the full summary of commands"},
                         {.Command = "help",
                          .FullCommand = "help",
                          .CommandParams = "help <command> [command]",
                          .Description = "Show detailed help about `command`",
                          .Commands = {list}},
                     }};
}

}  // namespace

HelpHandler::HelpHandler()
    : Helper({.word = "help",
              .routes = {{"help", mainHelp},
                         {"help list <...>", listHelp},
                         {"help <command>", commandHelp},
                         {"help <command> <...>", commandHelp}},
              .help = help(),
              // The branch after "help" is every other command's help tree, which routes
              // cannot describe.
              .completion = completion}) {}

namespace {

// The help branch of completion: every other command's help tree, with "list" in its place
// among the command words.
shell::CompletionItem completion(shell::Handler& handler) {
  std::vector<shell::CompletionItem> children;
  bool listAdded = false;
  for (const std::string& key : handler.Keys) {
    if (key == "help") continue;
    // "list" is placed just before the first key that compares greater than it. For example, keys
    // "env" and "zone" give env's items, then list, then zone's items.
    if (!listAdded && key > "list") {
      children.push_back(shell::staticItem("list"));
      listAdded = true;
    }
    for (shell::CompletionItem& item :
         shell::generateCompleterNested(handler.Commands.at(key)->HelpAll().Commands)) {
      children.push_back(std::move(item));
    }
  }
  // With no command word after "list" the item still belongs in the branch: at its end.
  if (!listAdded) children.push_back(shell::staticItem("list"));
  return shell::staticItem("help", std::move(children));
}

// Whether the help tree has an entry at `path` (walked as Help::Render walks it).
bool hasPage(const shell::Help& tree, const std::vector<std::string>& path) {
  const shell::Help* current = &tree;
  for (const std::string& word : path) {
    auto it = std::find_if(current->Commands.begin(), current->Commands.end(),
                           [&](const shell::Help& entry) { return entry.Command == word; });
    if (it == current->Commands.end()) return false;
    current = &*it;
  }
  return true;
}

// The page of a command or sub-command; a path that names none is not found (its "Unknown
// command" line is still the page printed).
Outcome commandHelp(shell::Params& params, shell::Handler& handler) {
  // The path is the command word followed by the remainder split on spaces. For example, "help env
  // delete" gives {"env", "delete"}.
  std::vector<std::string> path = {params["command"]};
  if (params.count("remainder")) {
    for (std::string& word : util::split(params["remainder"], ' ')) path.push_back(std::move(word));
  }
  auto it = handler.Commands.find(path.front());
  // An unknown first word is reported on out, not err.
  if (it == handler.Commands.end()) {
    handler.out().write(util::sprintf("Unknown command `%s`\n", path.front()));
    return Outcome::NotFound();
  }
  shell::Help tree = it->second->HelpAll();
  // The tree is always rendered, and the outcome is decided separately by whether the full path
  // names an entry.
  tree.Render(path, false, handler.out());
  return hasPage(tree, path) ? Outcome::Done() : Outcome::NotFound();
}

// Skips "help" among the summaries and then renders the help command's own tree under a separate
// heading.
Outcome mainHelp(shell::Params&, shell::Handler& handler) {
  output::Sink& out = handler.out();
  output::Banner(out, handler.Version);
  out.write(colours::Grey +
            "  Use tab to auto-complete commands, partial strings will be looked up "
            "on-demand." +
            colours::Reset + "\n");
  out.write("\n");
  out.write(colours::Orange + "  Help:\n" + colours::Reset + "\n");
  out.write(
      "  These are the main command groups, each group will have one or more commands "
      "underneath\n  use 'help <command>' to get more help and view the sub "
      "commands.\n\n" +
      colours::Reset + "\n");
  out.write(colours::Orange + "  Commands Groups:\n\n" + colours::Grey +
            "     Use `help <command>` for more detail on "
            "each command." +
            colours::Reset + "\n");
  out.write("\n");
  for (const std::string& key : handler.Keys) {
    if (key == "help") continue;
    handler.Commands.at(key)->HelpAll().RenderSummary(out);
  }
  out.write("\n\n");
  out.write(colours::Orange + "  Help Commands:\n" + colours::Reset + "\n");
  help().RenderAll(out);
  out.write("\n");
  out.write(clientIdNote());
  out.write("\n");
  return Outcome::Done();
}

Outcome listHelp(shell::Params&, shell::Handler& handler) {
  output::Sink& out = handler.out();
  output::Banner(out, handler.Version);
  out.write(colours::Orange + "  Command List:\n\n" + colours::Grey +
            "     Use `help <command>` for more detail on "
            "each command." +
            colours::Reset + "\n");
  out.write("\n");
  // Unlike mainHelp, this includes the help command's own entries in the list.
  for (const std::string& key : handler.Keys) handler.Commands.at(key)->HelpAll().RenderAll(out);
  out.write("\n");
  out.write(clientIdNote());
  out.write("\n");
  return Outcome::Done();
}

}  // namespace

}  // namespace cvn::commands
