#pragma once
// The pattern router: an ordered list of patterns made of literal words, <name> placeholders
// and an optional final <...> that collects the rest of the line; the first pattern that
// matches the words runs its action with the named parameters.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "util/outcome.h"

namespace cvn::shell {

class Handler;

using Params = std::map<std::string, std::string>;

// What a pattern runs: the action gives the command's outcome.
using Action = std::function<Outcome(Params&, Handler&)>;

// The word bound to `name`, or "" when there is none.
inline std::string word(const Params& words, const std::string& name) {
  auto it = words.find(name);
  return it == words.end() ? "" : it->second;
}

// One routing pattern and its action.
struct Cmd {
  std::string format;
  Action fun;
};

class CommandRunner {
 public:
  CommandRunner() = default;
  explicit CommandRunner(std::vector<Cmd> cmds) : cmds_(std::move(cmds)) {}
  CommandRunner& Add(std::string format, Action fun) {
    cmds_.push_back({std::move(format), std::move(fun)});
    return *this;
  }
  // The outcome of the first pattern that matched (its action ran); nothing when none did.
  std::optional<Outcome> Handle(const std::vector<std::string>& words, Handler& handler) const;
  const std::vector<Cmd>& patterns() const { return cmds_; }

 private:
  std::vector<Cmd> cmds_;
};

// Matches `words` against one pattern; on success fills `params` (placeholders and, for an
// open-ended pattern, "remainder").
bool matchPattern(const std::string& format, const std::vector<std::string>& words, Params& params);

// Whether a pattern word is a placeholder ("<name>" or "<...>").
bool isPlaceholder(const std::string& word);

// The line a script-mode command runs: the program's arguments joined by spaces, the spaces
// inside an argument turned into U+00A0 (at most 100 of them) so that it stays one word.
std::string scriptLine(const std::vector<std::string>& args);

}  // namespace cvn::shell
