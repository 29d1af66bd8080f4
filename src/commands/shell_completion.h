#pragma once
// Completion for the operator's own shell. The bash, zsh and fish scripts of completion/ run
// the console with CVN_COMPLETE set to the shell's name and the words typed so far as its
// arguments (the word being completed last, possibly empty). The console answers from the
// same completion tree, completers and cache as its prompt: one candidate per line on
// standard output, status 0, and nothing else — no start-up request, version check, priming,
// history, banner or warning.
//
// What each shell hands over and gets back:
//   bash  every word as typed (COMP_WORDS, quotes and backslashes included); each candidate
//         comes back quoted the way the word being completed was begun (a leading ' or ",
//         otherwise backslashes), ready for COMPREPLY.
//   zsh   every word with its quoting removed; candidates come back plain (compadd quotes).
//   fish  the earlier words with their quoting removed (commandline -opc) and the word being
//         completed as typed (commandline -ct); candidates come back plain.
// A name with spaces is one word whose spaces travel through the line as no-break spaces,
// as in script mode; the candidates give them back as spaces. A candidate holding a control
// character is left out: it could not come back on a line of its own.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/context.h"
#include "shell/handler.h"

namespace cvn::commands {

enum class CompletionShell { Bash, Zsh, Fish };

// The shell CVN_COMPLETE names; nothing for any other value.
std::optional<CompletionShell> completionShell(std::string_view name);

// A word as a POSIX shell reads it: quotes removed and backslash escapes taken, an
// unterminated quote (a word still being typed) running to the end.
std::string shellUnquote(std::string_view word);

// The prompt line the typed words make; `shell` decides which of them come quoted.
std::string completionLine(CompletionShell shell, const std::vector<std::string>& words);

// The candidates as the shell's script reads them, one per line; `typed` is the word being
// completed as the script handed it over.
std::string formatCandidates(CompletionShell shell, const std::vector<std::string>& candidates,
                             std::string_view typed);

// The whole answer for `words` from the handler's completion tree.
std::string completeForShell(shell::Handler& handler, CompletionShell shell,
                             const std::vector<std::string>& words);

// Completion mode from start to end, given CVN_COMPLETE's value and the arguments after the
// program's name: reads the configuration (quietly, never changing it) and the cache when
// there is one, registers the commands, prints the candidates and gives the exit status
// (2 with a line on standard error for an unknown shell).
int RunShellCompletion(models::Context& context, std::string_view shellName,
                       const std::vector<std::string>& words,
                       const std::function<void(shell::Handler&)>& registerCommands);

}  // namespace cvn::commands
