/*
 * Builds completion items and walks them for a typed line. complete splits the line on single
 * spaces. It goes down one level for each fully typed word, choosing the first child whose words
 * contain that word. At the last level it collects the children's words that fit the partly typed
 * word, in tree order and without duplicates. Dynamic items are asked again at each step, always
 * with the whole line.
 */
#include "shell/completion.h"

#include <algorithm>

#include "util/strings.h"

namespace cvn::shell {

// A static item stands only for its name. A dynamic item runs its callback afresh on every call.
std::vector<std::string> CompletionItem::words(const std::string& line) const {
  if (dynamic()) return callback(line);
  return {name};
}

CompletionItem staticItem(std::string word, std::vector<CompletionItem> children) {
  CompletionItem item;
  item.name = std::move(word);
  item.children = std::move(children);
  return item;
}

CompletionItem dynamicItem(CompletionItem::Callback callback,
                           std::vector<CompletionItem> children) {
  CompletionItem item;
  item.callback = std::move(callback);
  item.children = std::move(children);
  return item;
}

CompletionItem searchItem(CompletionItem::Callback callback, std::vector<CompletionItem> children) {
  CompletionItem item = dynamicItem(std::move(callback), std::move(children));
  item.offersAll = true;
  return item;
}

std::vector<std::string> complete(const CompletionItem& root, const std::string& line) {
  std::vector<std::string> typed = util::split(line, ' ');
  // For "env ", split gives "env" and an empty partial word, and every word at that level starts
  // with an empty prefix.
  std::string partial = typed.back();
  typed.pop_back();

  const CompletionItem* level = &root;
  for (const std::string& word : typed) {
    const CompletionItem* next = nullptr;
    // A doubled space leaves an empty typed word, which no static item offers, so "cache  " gets
    // no candidates.
    for (const CompletionItem& child : level->children) {
      auto offered = child.words(line);
      if (std::find(offered.begin(), offered.end(), word) != offered.end()) {
        next = &child;
        break;
      }
    }
    if (!next) return {};
    level = next;
  }

  std::vector<std::string> out;
  for (const CompletionItem& child : level->children) {
    for (std::string& word : child.words(line)) {
      // An empty word would only add a second space, which splits the line differently.
      if (word.empty()) continue;
      // offersAll skips the prefix test. The duplicate check is a linear scan that keeps the first
      // occurrence, so placeholders merged by name appear once.
      if ((child.offersAll || util::startsWith(word, partial)) &&
          std::find(out.begin(), out.end(), word) == out.end()) {
        out.push_back(std::move(word));
      }
    }
  }
  return out;
}

}  // namespace cvn::shell
