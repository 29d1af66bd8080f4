#pragma once
// A command declared as data: its word, its routes (pattern → action, tried in order), its
// help record and what its placeholders offer while typing. The completion tree is derived
// from the routes; a declaration gives its own tree only where completion must differ.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "shell/completion.h"
#include "shell/help.h"
#include "shell/router.h"
#include "util/result.h"

namespace cvn::shell {

class Handler;

// The words a placeholder offers. `words` holds, by name, what the line typed so far puts at
// each placeholder of the route up to and including this one; the placeholder's own entry is
// the word being typed (and is missing when the line has not reached it).
using Completer = std::function<std::vector<std::string>(Handler&, const Params& words)>;

struct Declaration {
  std::string word;
  std::vector<Cmd> routes;
  // The help record: its Commands hold this command's entry (or entries).
  Help help;
  // What each placeholder offers, by name; a placeholder without one ends completion there.
  std::map<std::string, Completer> completers;
  // Placeholders whose completer searches by the typed word itself (the API matching it
  // anywhere in a name): all its words are offered, whatever their prefix.
  std::set<std::string> searches;
  // Only where the tree cannot be derived from the routes.
  std::function<CompletionItem(Handler&)> completion;
};

class Command {
 public:
  virtual ~Command() = default;
  virtual CompletionItem Completer(Handler& handler) = 0;
  virtual Help HelpAll() = 0;
  virtual Outcome Run(const std::vector<std::string>& words, Handler& handler) = 0;
};

// Every command handler: runs its declaration. The route table is built once.
class Helper : public Command {
 public:
  explicit Helper(Declaration declaration);

  CompletionItem Completer(Handler& handler) override;
  Help HelpAll() override { return declaration_.help; }
  // The first route that takes the words runs; when none does, the command's usage lines
  // are printed and the outcome is Usage.
  Outcome Run(const std::vector<std::string>& words, Handler& handler) override;

  const Declaration& declaration() const { return declaration_; }

 private:
  Declaration declaration_;
  CommandRunner runner_;
};

// The completion tree of a command's routes: one level per word, static words in byte
// order, then the placeholders that have a completer in the order the routes name them.
// Nothing is offered after a placeholder without a completer or at "<...>".
CompletionItem deriveCompletion(const Declaration& declaration, Handler& handler);

// The help record of a command that has one entry and no sub-commands.
Help singleHelp(const std::string& word, const std::string& usage, const std::string& description,
                const std::string& longDescription = "");

// The shared output of commands.
// "   %-45s %s\n" to standard output.
void render(Handler& handler, const std::string& name, const std::string& description);
// The error line on the console log.
void renderError(Handler& handler, const std::string& title, const Error& error);
void renderHeader(Handler& handler, const std::string& text);
// An action that prints the help page of `path` (its first word names the command).
Action helpPage(std::vector<std::string> path);
// The usage lines of a help record, one per entry that has one, on `out`.
void renderUsage(const Help& help, output::Sink& out);

}  // namespace cvn::shell
