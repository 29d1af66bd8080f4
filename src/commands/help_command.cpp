#include "commands/help_command.h"

#include "output/banner.h"
#include "util/format.h"

namespace cvn::commands {

namespace {

constexpr const char* kClientIdNote =
    "\t\033[90m* Commands use the client_id in the prompt and operate inside clients "
    "accounts.\033[0m\n";

}  // namespace

shell::Help HelpHandler::HelpAll() {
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

shell::CompletionItem HelpHandler::Completer(shell::Handler& handler) {
  std::vector<shell::CompletionItem> children;
  bool listAdded = false;
  for (const std::string& key : handler.Keys) {
    if (key == "help") continue;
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

void HelpHandler::Run(const std::vector<std::string>& words, shell::Handler& handler) {
  if (words.size() < 2) {
    mainHelp(handler);
    return;
  }
  if (words[1] == "list") {
    listHelp(handler);
    return;
  }
  auto it = handler.Commands.find(words[1]);
  if (it == handler.Commands.end()) {
    handler.out().write(util::sprintf("Unknown command `%s`\n", words[1]));
    return;
  }
  std::vector<std::string> path(words.begin() + 1, words.end());
  it->second->HelpAll().Render(path, false, handler.out());
}

void HelpHandler::mainHelp(shell::Handler& handler) {
  output::Sink& out = handler.out();
  output::Banner(out, handler.Version);
  out.write(
      "\033[90m  Use tab to auto-complete commands, partial strings will be looked up "
      "on-demand.\033[0m\n");
  out.write("\n");
  out.write("\033[38;5;202m  Help:\n\033[0m\n");
  out.write(
      "  These are the main command groups, each group will have one or more commands "
      "underneath\n  use 'help <command>' to get more help and view the sub "
      "commands.\n\n\033[0m\n");
  out.write(
      "\033[38;5;202m  Commands Groups:\n\n\033[90m     Use `help <command>` for more detail on "
      "each command.\033[0m\n");
  out.write("\n");
  for (const std::string& key : handler.Keys) {
    if (key == "help") continue;
    handler.Commands.at(key)->HelpAll().RenderSummary(out);
  }
  out.write("\n\n");
  out.write("\033[38;5;202m  Help Commands:\n\033[0m\n");
  HelpAll().RenderAll(out);
  out.write("\n");
  out.write(kClientIdNote);
  out.write("\n");
}

void HelpHandler::listHelp(shell::Handler& handler) {
  output::Sink& out = handler.out();
  output::Banner(out, handler.Version);
  out.write(
      "\033[38;5;202m  Command List:\n\n\033[90m     Use `help <command>` for more detail on "
      "each command.\033[0m\n");
  out.write("\n");
  for (const std::string& key : handler.Keys) handler.Commands.at(key)->HelpAll().RenderAll(out);
  out.write("\n");
  out.write(kClientIdNote);
  out.write("\n");
}

}  // namespace cvn::commands
