/*
 * Matches a command line's words against routing patterns and runs the action of the first pattern
 * that fits. matchPattern splits a format on single spaces and compares literal words exactly. It
 * binds each <name> placeholder to the word in its place, and when the format ends in <...> it
 * joins the leftover words into "remainder". CommandRunner::Handle tries its patterns in the order
 * they were added.
 */
#include "shell/router.h"

#include "util/strings.h"

namespace cvn::shell {

bool isPlaceholder(const std::string& word) {
  return word.size() >= 2 && word.front() == '<' && word.back() == '>';
}

bool matchPattern(const std::string& format, const std::vector<std::string>& words,
                  Params& params) {
  std::vector<std::string> pattern = util::split(format, ' ');
  size_t n = pattern.size();
  // An open pattern of n words needs at least n-1 words and accepts any number more; for example
  // "dig <...>" accepts a lone "dig" with an empty remainder.
  bool open = pattern.back() == "<...>";
  size_t compared = n;
  if (open) {
    if (words.size() < n - 1) return false;
    compared = n - 1;
  } else if (words.size() != n) {
    return false;
  }
  // Bindings collect in a local map and reach params only on success, so a pattern that fails
  // halfway leaves params as it was.
  Params bound;
  if (open) bound["remainder"] = "";
  for (size_t i = 0; i < compared; ++i) {
    const std::string& p = pattern[i];
    if (isPlaceholder(p)) {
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

std::string scriptLine(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  words.reserve(args.size());
  for (const std::string& arg : args) words.push_back(util::spacesToNbsp(arg, 100));
  return util::join(words, " ");
}

std::optional<Outcome> CommandRunner::Handle(const std::vector<std::string>& words,
                                             Handler& handler) const {
  Params params;
  for (const Cmd& cmd : cmds_) {
    // One params map serves every pattern, which is possible only because a failed match writes
    // nothing into it.
    if (matchPattern(cmd.format, words, params)) return cmd.fun(params, handler);
  }
  return std::nullopt;
}

}  // namespace cvn::shell
