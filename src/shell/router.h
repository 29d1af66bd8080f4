#pragma once
// The pattern router: an ordered list of patterns made of literal words, <name> placeholders
// and an optional final <...> that collects the rest of the line; the first pattern that
// matches the words runs its action with the named parameters.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace cvn::shell {

class Handler;

using Params = std::map<std::string, std::string>;
using Action = std::function<void(Params&, Handler&)>;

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
  // Returns whether a pattern matched (and its action ran).
  bool Handle(const std::vector<std::string>& words, Handler& handler) const;
  const std::vector<Cmd>& patterns() const { return cmds_; }

 private:
  std::vector<Cmd> cmds_;
};

// Matches `words` against one pattern; on success fills `params` (placeholders and, for an
// open-ended pattern, "remainder").
bool matchPattern(const std::string& format, const std::vector<std::string>& words, Params& params);

// Whether a pattern word is a placeholder ("<name>" or "<...>").
bool isPlaceholder(const std::string& word);

}  // namespace cvn::shell
