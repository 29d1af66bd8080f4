#pragma once
// The Handler: the command table and dispatch of a line, the prompts that ask the operator
// for a value, the main prompt and the window title. It carries the models context that
// commands answer from.
#include <re2/re2.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "models/context.h"
#include "output/raw_mode.h"
#include "shell/command.h"
#include "shell/completion.h"
#include "shell/line_editor.h"
#include "util/result.h"

namespace cvn::shell {

struct ReadValueInput {
  std::string Prompt;
  std::shared_ptr<RE2> Match;
  std::string MatchError;
  int Padding = 0;
};

class Handler {
 public:
  explicit Handler(models::Context& context, std::string version = "")
      : Version(std::move(version)), context_(context) {}

  std::map<std::string, std::unique_ptr<shell::Command>> Commands;
  std::vector<std::string> Keys;
  LineEditor* Instance = nullptr;
  std::string Version;
  std::set<std::string> Modules;

  void Register(const std::string& word, std::unique_ptr<shell::Command> command);
  // A declared command, under its own word.
  void Register(std::unique_ptr<Helper> command);
  CompletionItem Completer();
  // Dispatches one line.
  void Command(const std::string& line);
  // The help page of `path`, whose first word names the command.
  void RenderHelp(const std::vector<std::string>& path);
  bool HasModule(const std::string& name) const { return Modules.count(name) > 0; }
  bool HasScript() const { return context_.script; }

  void SetTerm(LineEditor* instance) { Instance = instance; }
  void SetTitle();
  void UpdatePrompt();
  // The main prompt for an environment name.
  static std::string promptFor(const std::string& environment);

  Result<std::string> ReadValue(const ReadValueInput& input);
  // `text` is the question already formatted; the answer is "y", "n" or the default.
  std::string Question(const std::string& defaultAnswer, const std::string& text);
  std::string ReadLine(const std::string& text);
  // The line editor's switch to raw mode and back, for a program that takes over the
  // terminal; empty without an editor.
  output::RawMode RawMode();

  models::Context& context() { return context_; }
  output::Sink& out() { return *context_.out; }
  output::Sink& log() { return context_.log; }
  output::Streams streams() { return context_.streams(); }

 private:
  models::Context& context_;
};

}  // namespace cvn::shell
