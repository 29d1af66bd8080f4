/*
 * Holds the Handler's command table, the dispatch of a line and some terminal output. Register
 * keeps the Commands map and a sorted Keys list, and Completer walks Keys to build the root of the
 * completion tree. Command splits a line on single spaces and passes every word to the command
 * named by the first. The prompt and raw-mode helpers act through the LineEditor given to SetTerm
 * and do nothing without one.
 */
#include "shell/handler.h"

#include <algorithm>

#include "output/colours.h"
#include "util/strings.h"

namespace cvn::shell {

namespace colours = output::colours;

void Handler::Register(const std::string& word, std::unique_ptr<shell::Command> command) {
  // Registering a word a second time replaces its command without adding a second key. Sorting
  // after each insert keeps Keys in byte order.
  if (!Commands.count(word)) Keys.push_back(word);
  Commands[word] = std::move(command);
  std::sort(Keys.begin(), Keys.end());
}

void Handler::Register(std::unique_ptr<Helper> command) {
  std::string word = command->declaration().word;
  Register(word, std::move(command));
}

CompletionItem Handler::Completer() {
  CompletionItem root = staticItem("");
  // Top-level completion follows Keys, so command words are offered in sorted order.
  for (const std::string& key : Keys) root.children.push_back(Commands.at(key)->Completer(*this));
  return root;
}

void Handler::Command(const std::string& line) {
  // The failure flag is cleared for each line, so it reflects only the line being dispatched.
  context_.commandFailed = false;
  std::vector<std::string> words = util::split(line, ' ');
  auto it = Commands.find(words[0]);
  if (it != Commands.end()) {
    it->second->Run(words, *this);
    return;
  }
  // An empty first word, from an empty line or a leading space, prints nothing. Any other unknown
  // word prints the whole line, quoted.
  if (!words[0].empty()) {
    out().write("command not found: " + util::quote(line) + "\n");
    context_.commandFailed = true;
  }
}

void Handler::RenderHelp(const std::vector<std::string>& path) {
  Commands.at(path.front())->HelpAll().Render(path, false, out());
}

void Handler::SetTitle() {
  // The title escape is written only to a terminal outside script mode.
  if (HasScript() || !context().outputIsTerminal) return;
  out().write(colours::TitleStart + "cvn-console (v" + Version + ")" + colours::TitleEnd);
}

std::string Handler::promptFor(const std::string& environment) {
  // The environment name is shown as it stands: it is never read as a format string.
  std::string prompt = colours::Orange + "✖ Corvane";
  // Names other than the three listed get bright blue. An empty environment shows no bracketed
  // name at all.
  if (!environment.empty()) {
    std::string colour = colours::BrightBlue;
    if (environment == "local")
      colour = colours::BrightGreen;
    else if (environment == "staging")
      colour = colours::Cyan;
    else if (environment == "production")
      colour = colours::Red;
    prompt += colours::White + "(" + colour + environment + colours::White + ")" + colours::Reset;
  }
  prompt += colours::White + ">" + colours::Reset + " ";
  return prompt;
}

output::RawMode Handler::RawMode() {
  output::RawMode raw;
  // The lambdas hold the editor pointer, so the returned RawMode must not be used after that
  // editor is gone.
  if (LineEditor* editor = Instance) {
    raw.enter = [editor] { return editor->makeRaw(); };
    raw.leave = [editor] { editor->exitRaw(); };
  }
  return raw;
}

void Handler::UpdatePrompt() {
  if (Instance) Instance->setPrompt(promptFor(context_.environment));
}

}  // namespace cvn::shell
