/*
 * Answers a shell's completion request by turning the words its script hands over into a prompt
 * line, running that line through the console's completion tree, and printing the candidates back
 * in the form that shell reads. completionShell picks the shell from CVN_COMPLETE's value.
 * completionLine unquotes the words that arrive as typed and joins them. completeForShell asks
 * shell::complete for candidates, and formatCandidates drops unusable ones and requotes them for
 * bash. RunShellCompletion first silences logging and errors, then loads the configuration and any
 * existing cache, registers the commands on a static handler and writes the answer.
 */
#include "commands/shell_completion.h"

#include <sys/stat.h>

#include <memory>

#include "api/state.h"
#include "cache/cache.h"
#include "config/config.h"
#include "config/config_yaml.h"
#include "config/file_io.h"
#include "output/sink.h"
#include "shell/completion.h"
#include "util/strings.h"

namespace cvn::commands {

namespace {

// Characters that bash reads as something other than themselves outside quotes.
bool needsBackslash(char c) {
  // The set covers whitespace, quotes, backslash, expansion and glob characters, separators,
  // redirections, and the comment and tilde starts. '.', '/', '-', '_' and '@' are absent, so host
  // names and addresses come back unescaped.
  static constexpr std::string_view kSpecial = " \t\"'\\$`&;|<>()*?[]{}!#~^";
  return kSpecial.find(c) != std::string_view::npos;
}

std::string bashQuote(const std::string& word, std::string_view typed) {
  std::string quoted;
  // The first character of the word being completed picks the quoting, so the shell's own open
  // quote is continued rather than doubled.
  if (!typed.empty() && typed.front() == '\'') {
    quoted = "'";
    // Nothing escapes inside single quotes, so each ' closes the quote, adds an escaped quote and
    // reopens it: it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  }
  if (!typed.empty() && typed.front() == '"') {
    quoted = "\"";
    for (char c : word) {
      // Only these four keep a special meaning inside double quotes; they are the same four
      // escapes that shellUnquote takes back.
      if (c == '"' || c == '\\' || c == '$' || c == '`') quoted += '\\';
      quoted += c;
    }
    return quoted + "\"";
  }
  for (char c : word) {
    if (needsBackslash(c)) quoted += '\\';
    quoted += c;
  }
  return quoted;
}

bool hasControl(std::string_view word) {
  for (unsigned char c : word) {
    // The byte is read as unsigned, so UTF-8 bytes of 0x80 and above pass. Newline, tab, bell and
    // DEL are caught.
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// The configuration as it stands, read without a word on the terminal and never migrated
// or saved: a file that cannot be used leaves the configuration empty (the commands' own
// words are still offered).
void readConfigQuietly(models::Context& context) {
  const std::string path = config::configFilePath(*context.env);
  Result<std::string> bytes = config::readConfigFile(path);
  // Each failure returns before context.config is touched, leaving it as it was.
  if (!bytes) return;
  Result<config::Config> decoded = config::decodeConfig(*bytes);
  // A decoded configuration whose Version is below 1 is treated as unusable, like one that fails
  // to decode.
  if (!decoded || decoded->Version < 1) return;
  context.config = std::move(*decoded);
  // Path and ConfigDir are set after the move. ConfigDir is what RunShellCompletion later checks
  // to decide whether to look for a cache.
  context.config.Path = path;
  context.config.ConfigDir = config::configDirPath(*context.env);
}

}  // namespace

// The match is exact and case-sensitive, so "Bash" and "bash " both give nothing.
std::optional<CompletionShell> completionShell(std::string_view name) {
  if (name == "bash") return CompletionShell::Bash;
  if (name == "zsh") return CompletionShell::Zsh;
  if (name == "fish") return CompletionShell::Fish;
  return std::nullopt;
}

std::string shellUnquote(std::string_view word) {
  std::string plain;
  // quote holds the open quote character, or 0 outside quotes. If the loop ends inside a quote,
  // the text gathered so far is kept as it is.
  char quote = 0;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (quote == '\'') {
      if (c == '\'') {
        quote = 0;
      } else {
        plain += c;
      }
    } else if (quote == '"') {
      if (c == '"') {
        quote = 0;
      } else if (c == '\\' && i + 1 < word.size() &&
                 std::string_view("\"\\$`").find(word[i + 1]) != std::string_view::npos) {
        // Only \", \\, \$ and \` lose their backslash here; "\d" stays as \d.
        plain += word[++i];
      } else {
        plain += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '\\') {
      if (i + 1 < word.size()) plain += word[++i];
    } else {
      plain += c;
    }
  }
  return plain;
}

std::string completionLine(CompletionShell shell, const std::vector<std::string>& words) {
  std::vector<std::string> plain;
  plain.reserve(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    // Bash hands every word over as typed, and fish only the last one. Zsh words are already
    // plain, so a backslash in them is kept as part of the name.
    bool quoted =
        shell == CompletionShell::Bash || (shell == CompletionShell::Fish && i + 1 == words.size());
    std::string word = quoted ? shellUnquote(words[i]) : words[i];
    // Spaces inside one word become no-break spaces so that the joined line still splits into the
    // same words.
    plain.push_back(util::spacesToNbsp(word, 100));
  }
  // A trailing empty word leaves a trailing space ({"server", ""} gives "server "), which asks for
  // the next word instead of finishing "server".
  return util::join(plain, " ");
}

std::string formatCandidates(CompletionShell shell, const std::vector<std::string>& candidates,
                             std::string_view typed) {
  std::string text;
  for (const std::string& candidate : candidates) {
    // No-break spaces turn back into spaces before filtering and quoting, so bash escapes them
    // like any other space.
    std::string word = util::nbspToSpaces(candidate);
    // Only the offending candidate is skipped; the rest still come out, one per line.
    if (word.empty() || hasControl(word)) continue;
    // Zsh and fish get the word plain.
    text += shell == CompletionShell::Bash ? bashQuote(word, typed) : word;
    text += '\n';
  }
  return text;
}

std::string completeForShell(shell::Handler& handler, CompletionShell shell,
                             const std::vector<std::string>& words) {
  // typed is the raw last word, before any unquoting, because bashQuote needs its first character.
  std::string typed = words.empty() ? "" : words.back();
  shell::CompletionItem root = handler.Completer();
  // The line is unquoted before matching, but the candidates are quoted after it, using the word
  // as it was typed.
  return formatCandidates(shell, shell::complete(root, completionLine(shell, words)), typed);
}

int RunShellCompletion(models::Context& context, std::string_view shellName,
                       const std::vector<std::string>& words,
                       const std::function<void(shell::Handler&)>& registerCommands) {
  std::optional<CompletionShell> shell = completionShell(shellName);
  // The check runs before the streams are swapped, so this message still reaches the real standard
  // error.
  if (!shell) {
    context.err->write("cvn-console: CVN_COMPLETE must be bash, zsh or fish, not " +
                       util::quote(std::string(shellName)) + "\n");
    return 2;
  }
  // Whatever a completer would say (a failed request, a damaged cache) stays off the
  // operator's command line.
  static output::NullSink discard;
  // The sink is static so the pointers stored in the context stay valid after this function
  // returns. Only context.out is left writing.
  context.log.setDestination(&discard);
  context.err = &discard;

  readConfigQuietly(context);
  context.load();
  // It is static for the same reason as the sink: context.api keeps pointing at it.
  static api::State apiState;
  context.api = &apiState;

  // Held in a static so that context.cache, which keeps a raw pointer, stays valid.
  static std::unique_ptr<cache::Cache> cache;
  if (!context.config.ConfigDir.empty()) {
    cache =
        std::make_unique<cache::Cache>(cache::CacheOptions{.configDir = context.config.ConfigDir});
    // Only a cache that is there is read: completion never makes one.
    struct stat st {};
    // stat succeeds only when the database file already exists, so a missing cache leaves
    // context.cache unset instead of being created. Initialisation is given a callback that
    // ignores what it receives.
    if (::stat(cache->databaseFile().c_str(), &st) == 0) {
      cache->InitializeOnFirstUse(context.config.GetStages(), [](const auto&) {});
      context.cache = cache.get();
    }
  }

  // A function-local static is built once, from the context of the first call.
  static shell::Handler handler(context);
  registerCommands(handler);
  context.out->write(completeForShell(handler, *shell, words));
  return 0;
}

}  // namespace cvn::commands
