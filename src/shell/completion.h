#pragma once
// The prefix tree behind tab completion. A static item offers one word; a dynamic item asks
// its callback (given the whole line typed so far) for the words to offer. Completion is a
// pure function of the tree and the line, tested without a terminal.
#include <functional>
#include <string>
#include <vector>

namespace cvn::shell {

struct CompletionItem {
  using Callback = std::function<std::vector<std::string>(const std::string& line)>;

  std::string name;   // the word offered (static items); empty at the root
  Callback callback;  // set for dynamic items
  // The callback matched the typed word itself (a search by the API, say "ac" finding
  // "Acme"): its words are offered whatever their prefix.
  bool offersAll = false;
  std::vector<CompletionItem> children;

  bool dynamic() const { return static_cast<bool>(callback); }
  // The words this item stands for, given the line typed so far.
  std::vector<std::string> words(const std::string& line) const;
};

CompletionItem staticItem(std::string word, std::vector<CompletionItem> children = {});
CompletionItem dynamicItem(CompletionItem::Callback callback,
                           std::vector<CompletionItem> children = {});
// A dynamic item whose words are all offered (see offersAll).
CompletionItem searchItem(CompletionItem::Callback callback,
                          std::vector<CompletionItem> children = {});

// Candidates for the last, partly typed word of `line` (the text left of the cursor).
// Every fully typed word walks one level down the tree; a word that no item of its level
// offers ends the walk with no candidates. Candidates keep the order of the tree.
std::vector<std::string> complete(const CompletionItem& root, const std::string& line);

}  // namespace cvn::shell
