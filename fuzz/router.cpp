// The line router and the script-mode line. The input is split at NUL bytes: the first piece
// is a routing pattern, the rest are a program's arguments.
//   - The script line keeps each argument one word: split at spaces (as the handler splits
//     every line) it gives back as many words as there were arguments, and each word with its
//     U+00A0 turned back into spaces is the argument (for arguments of at most 100 spaces and
//     without U+00A0 of their own).
//   - A pattern that matches binds each placeholder to the word at its place, its literal
//     words equal the line's, and an open pattern's "remainder" is the rest of the line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/router.h"
#include "util/strings.h"

namespace {

using namespace cvn;

[[noreturn]] void fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

// Routing patterns of the console's commands, as they are declared.
const std::vector<std::string> kPatterns = {
    "server <name>",
    "server <name> ssh <...>",
    "server <name> state <state>",
    "client <name> assume",
    "ip <address> note <...>",
    "dig <domain> <type> <group>",
    "env",
    "<...>",
};

void checkMatch(const std::string& format, const std::vector<std::string>& words) {
  shell::Params params;
  if (!shell::matchPattern(format, words, params)) return;
  std::vector<std::string> pattern = util::split(format, ' ');
  bool open = pattern.back() == "<...>";
  size_t fixed = open ? pattern.size() - 1 : pattern.size();
  if (open ? words.size() < fixed : words.size() != fixed)
    fault("matched a line of another length", format);
  for (size_t i = 0; i < fixed; ++i) {
    const std::string& p = pattern[i];
    if (!shell::isPlaceholder(p)) {
      if (p != words[i]) fault("matched another literal word", format);
      continue;
    }
    // A later placeholder of the same name (or "remainder") may have taken the name.
    std::string name = p.substr(1, p.size() - 2);
    bool later = name == "remainder" && open;
    for (size_t j = i + 1; j < fixed; ++j) later = later || pattern[j] == p;
    if (!later && shell::word(params, name) != words[i]) fault("placeholder bound wrongly", format);
  }
  bool named = false;  // a placeholder called <remainder> shares the name
  for (const std::string& p : pattern) named = named || p == "<remainder>";
  if (open && !named) {
    std::vector<std::string> rest(words.begin() + static_cast<long>(fixed), words.end());
    if (params["remainder"] != util::join(rest, " ")) fault("remainder is not the rest", format);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces =
      util::split(std::string_view(reinterpret_cast<const char*>(data), size), '\0');
  std::string format = pieces.front();
  std::vector<std::string> args(pieces.begin() + 1, pieces.end());

  std::string line = shell::scriptLine(args);
  std::vector<std::string> words = util::split(line, ' ');
  bool plain = true;
  for (const std::string& a : args) {
    size_t spaces = 0;
    for (char c : a) spaces += c == ' ';
    plain = plain && spaces <= 100 && a.find(util::kNbsp) == std::string::npos;
  }
  if (plain && !args.empty()) {
    if (words.size() != args.size()) fault("arguments became another number of words", line);
    for (size_t i = 0; i < args.size(); ++i) {
      if (util::nbspToSpaces(words[i]) != args[i]) fault("an argument changed", line);
    }
  }

  checkMatch(format, words);
  for (const std::string& p : kPatterns) checkMatch(p, words);
  return 0;
}
