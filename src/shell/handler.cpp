#include "shell/handler.h"

#include <algorithm>

#include "util/format.h"
#include "util/strings.h"

namespace cvn::shell {

bool matchPattern(const std::string& format, const std::vector<std::string>& words,
                  Params& params) {
  std::vector<std::string> pattern = util::split(format, ' ');
  size_t n = pattern.size();
  bool open = pattern.back() == "<...>";
  size_t compared = n;
  if (open) {
    if (words.size() < n - 1) return false;
    compared = n - 1;
  } else if (words.size() != n) {
    return false;
  }
  Params bound;
  if (open) bound["remainder"] = "";
  for (size_t i = 0; i < compared; ++i) {
    const std::string& p = pattern[i];
    if (p.size() >= 2 && p.front() == '<' && p.back() == '>') {
      bound[p.substr(1, p.size() - 2)] = words[i];
    } else if (p != words[i]) {
      return false;
    }
  }
  if (open && words.size() > compared) {
    bound["remainder"] = util::join(
        std::vector<std::string>(words.begin() + static_cast<long>(compared), words.end()), " ");
  }
  for (auto& [k, v] : bound) params[k] = v;
  return true;
}

bool CommandRunner::Handle(const std::vector<std::string>& words, Handler& handler) const {
  Params params;
  for (const Cmd& cmd : cmds_) {
    if (matchPattern(cmd.format, words, params)) {
      cmd.fun(params, handler);
      return true;
    }
  }
  return false;
}

void Helper::render(Handler& handler, const std::string& name, const std::string& description) {
  handler.out().write(util::sprintf("   %-45s %s\n", name, description));
}

void Helper::renderError(Handler& handler, const std::string& title, const Error& error) {
  handler.log().write(
      util::sprintf("\033[31m> \033[0mERROR[%s]:\033[0m %s\n", title, error.display()));
}

void Helper::renderHeader(Handler& handler, const std::string& text) {
  handler.log().write(util::sprintf("\033[33m%s\033[0m\n", text));
}

void Helper::renderHelp(Handler& handler, const std::vector<std::string>& path) {
  HelpAll().Render(path, false, handler.out());
}

Action Helper::helpPage(std::vector<std::string> path) {
  return [this, path = std::move(path)](Params&, Handler& handler) { renderHelp(handler, path); };
}

void Handler::Register(const std::string& word, std::unique_ptr<shell::Command> command) {
  if (!Commands.count(word)) Keys.push_back(word);
  Commands[word] = std::move(command);
  std::sort(Keys.begin(), Keys.end());
}

CompletionItem Handler::Completer() {
  CompletionItem root = staticItem("");
  for (const std::string& key : Keys) root.children.push_back(Commands.at(key)->Completer(*this));
  return root;
}

void Handler::Command(const std::string& line) {
  std::vector<std::string> words = util::split(line, ' ');
  auto it = Commands.find(words[0]);
  if (it != Commands.end()) {
    it->second->Run(words, *this);
    return;
  }
  if (!words[0].empty()) out().write("command not found: " + util::quote(line) + "\n");
}

void Handler::SetTitle() {
  if (HasScript()) return;
  out().write("\033]0;cvn-console (v" + Version + ")\a");
}

std::string Handler::promptFor(const std::string& environment) {
  // The environment name is shown as it stands: it is never read as a format string.
  std::string prompt = "\033[38;5;202m✖ Corvane";
  if (!environment.empty()) {
    std::string colour = "\033[94m";
    if (environment == "local")
      colour = "\033[92m";
    else if (environment == "staging")
      colour = "\033[36m";
    else if (environment == "production")
      colour = "\033[31m";
    prompt += "\033[97m(" + colour + environment + "\033[97m)\033[0m";
  }
  prompt += "\033[97m>\033[0m ";
  return prompt;
}

void Handler::UpdatePrompt() {
  if (Instance) Instance->setPrompt(promptFor(env().get("ENV")));
}

Result<std::string> Handler::ReadValue(const ReadValueInput& input) {
  if (!Instance) return Error("EOF");
  Instance->setPrompt("\033[33m" +
                      util::sprintf("%" + std::to_string(input.Padding) + "s", input.Prompt) +
                      ": \033[0m");
  ReadResult r = Instance->readLine({.history = false, .echoControl = true});
  UpdatePrompt();
  if (r.kind == ReadResult::Kind::Interrupt) return Error("Interrupt");
  if (r.kind == ReadResult::Kind::Eof) return Error("EOF");
  if (input.Match && RE2::PartialMatch(r.text, *input.Match)) return r.text;
  return Error(input.MatchError);
}

std::string Handler::Question(const std::string& defaultAnswer, const std::string& text) {
  if (!Instance) return defaultAnswer;
  std::string hint = defaultAnswer == "y" ? "[Y/n]" : "[N/y]";
  Instance->setPrompt("\033[33m" + text + "\033[0m " + hint + ": ");
  ReadResult r = Instance->readLine({.history = false, .echoControl = false});
  UpdatePrompt();
  if (r.kind != ReadResult::Kind::Line) return defaultAnswer;
  std::string answer = util::toLower(util::trimSpace(r.text));
  if (answer == "y" || answer == "n") return answer;
  return defaultAnswer;
}

std::string Handler::ReadLine(const std::string& text) {
  if (!Instance) return "";
  Instance->setPrompt(text);
  ReadResult r = Instance->readLine({.history = false, .echoControl = false});
  UpdatePrompt();
  if (r.kind != ReadResult::Kind::Line) return "";
  return r.text;
}

}  // namespace cvn::shell
