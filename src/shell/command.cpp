/*
 * Ties a command's Declaration to running and completion. Helper::Run hands the typed words to the
 * route runner and prints the usage lines when no route matches. Completion is either the
 * declaration's own function or a tree derived from the route formats: literal words become fixed
 * items, and placeholders with a registered completer become callbacks fed the words already
 * typed. The render helpers write help, usage, headers and errors to the handler's streams.
 */
#include "shell/command.h"

#include <algorithm>

#include "output/colours.h"
#include "output/terminal_safe.h"
#include "shell/handler.h"
#include "util/format.h"
#include "util/strings.h"

namespace cvn::shell {

namespace colours = output::colours;

// runner_ reads the routes from the member declaration_, since the parameter has already been
// moved from.
Helper::Helper(Declaration declaration)
    : declaration_(std::move(declaration)), runner_(declaration_.routes) {}

// A completion function given in the declaration replaces the one derived from its routes.
CompletionItem Helper::Completer(Handler& handler) {
  if (declaration_.completion) return declaration_.completion(handler);
  return deriveCompletion(declaration_, handler);
}

// Handle gives no Outcome when the words match no route; then the usage lines go to the error
// stream and the outcome is Usage.
Outcome Helper::Run(const std::vector<std::string>& words, Handler& handler) {
  if (std::optional<Outcome> outcome = runner_.Handle(words, handler)) return *outcome;
  renderUsage(declaration_.help, handler.err());
  return Outcome::Usage();
}

namespace {

// A level of the tree while it is built: placeholders are told apart by name.
struct Node {
  std::string word;  // a literal word, or the placeholder's name
  bool placeholder = false;
  std::vector<Node> children;
  // The route's words from the command word down to this one.
  std::vector<std::string> path;

  // Finds the child with this name and kind or adds one, so routes sharing a prefix share nodes; a
  // literal and a placeholder with the same name stay separate.
  Node& child(const std::string& name, bool isPlaceholder, const std::string& routeWord) {
    for (Node& c : children) {
      if (c.word == name && c.placeholder == isPlaceholder) return c;
    }
    // A new child copies the parent's path and appends the raw route word, which for a placeholder
    // still has its surrounding characters.
    Node& added = children.emplace_back(Node{name, isPlaceholder, {}, path});
    added.path.push_back(routeWord);
    return added;
  }
};

// What the line puts at each placeholder of `path`, by name.
Params wordsByName(const std::vector<std::string>& path, const std::string& line) {
  // Route and typed words are paired by position, and only positions both have are read. A
  // placeholder's name is its route word without the first and last character. With a three-word
  // path and a two-word line, names are filled only from the first two.
  std::vector<std::string> typed = util::split(line, ' ');
  Params words;
  for (size_t i = 0; i < path.size() && i < typed.size(); ++i) {
    if (isPlaceholder(path[i])) words[path[i].substr(1, path[i].size() - 2)] = typed[i];
  }
  return words;
}

std::vector<CompletionItem> toItems(const std::vector<Node>& nodes, const Declaration& declaration,
                                    Handler& handler) {
  std::vector<const Node*> words;
  std::vector<const Node*> placeholders;
  for (const Node& n : nodes) (n.placeholder ? placeholders : words).push_back(&n);
  // Literal words are offered in alphabetical order, stable for equal words; placeholder items
  // follow in the order the routes added them.
  std::stable_sort(words.begin(), words.end(),
                   [](const Node* a, const Node* b) { return a->word < b->word; });
  std::vector<CompletionItem> items;
  for (const Node* n : words) {
    items.push_back(staticItem(n->word, toItems(n->children, declaration, handler)));
  }
  for (const Node* n : placeholders) {
    // at cannot miss here, because deriveCompletion adds a placeholder node only when its
    // completer is registered.
    shell::Completer offer = declaration.completers.at(n->word);
    // The callback holds the handler by reference, so the handler must outlive the items; the path
    // is copied, so the node tree may go away.
    auto callback = [&handler, offer, path = n->path](const std::string& line) {
      return offer(handler, wordsByName(path, line));
    };
    auto children = toItems(n->children, declaration, handler);
    // Names listed in searches get a search item and all others a dynamic one.
    items.push_back(declaration.searches.count(n->word)
                        ? searchItem(std::move(callback), std::move(children))
                        : dynamicItem(std::move(callback), std::move(children)));
  }
  return items;
}

}  // namespace

CompletionItem deriveCompletion(const Declaration& declaration, Handler& handler) {
  // The root's path starts with the command word, lining up with the first typed word.
  Node root{declaration.word, false, {}, {declaration.word}};
  for (const Cmd& route : declaration.routes) {
    std::vector<std::string> words = util::split(route.format, ' ');
    Node* level = &root;
    // Index 0 is the command word itself, which is already the root, so descent starts at 1.
    for (size_t i = 1; i < words.size(); ++i) {
      const std::string& w = words[i];
      if (!isPlaceholder(w)) {
        level = &level->child(w, false, w);
        continue;
      }
      std::string name = w.substr(1, w.size() - 2);
      // A placeholder with no completer ends this route's branch, so neither it nor any later word
      // of the route is offered.
      if (!declaration.completers.count(name)) break;
      level = &level->child(name, true, w);
    }
  }
  return staticItem(root.word, toItems(root.children, declaration, handler));
}

Help singleHelp(const std::string& word, const std::string& usage, const std::string& description,
                const std::string& longDescription) {
  return Help{.Commands = {{.Command = word,
                            .FullCommand = word,
                            .CommandParams = usage,
                            .Description = description,
                            .LongDescription = longDescription}}};
}

void render(Handler& handler, const std::string& name, const std::string& description) {
  // The name is left-aligned and padded to 45 columns so the descriptions line up.
  handler.out().write(util::sprintf("   %-45s %s\n", name, description));
}

namespace {

// Depth first: an entry's usage line comes before those of its nested commands, and an entry
// without params adds no line.
void usageLines(const std::vector<Help>& entries, output::Sink& out) {
  for (const Help& entry : entries) {
    if (!entry.CommandParams.empty()) out.write("  " + entry.CommandParams + "\n");
    usageLines(entry.Commands, out);
  }
}

}  // namespace

void renderUsage(const Help& help, output::Sink& out) {
  out.write(colours::Orange + "Usage:" + colours::Reset + "\n");
  usageLines(help.Commands, out);
}

void renderError(Handler& handler, const std::string& title, const Error& error) {
  // The error's display text goes through terminalSafe before it is printed to the log.
  handler.log().write(
      util::sprintf(colours::Red + "> " + colours::Reset + "ERROR[%s]:" + colours::Reset + " %s\n",
                    title, output::terminalSafe(error.display())));
  // Each rendered error also sets commandFailed on the handler's context.
  handler.context().commandFailed = true;
}

void renderHeader(Handler& handler, const std::string& text) {
  handler.log().write(colours::Yellow + text + colours::Reset + "\n");
}

Action helpPage(std::vector<std::string> path) {
  // The path is moved into the action, so every call renders help for that same path and ends with
  // Done.
  return [path = std::move(path)](Params&, Handler& handler) {
    handler.RenderHelp(path);
    return Outcome::Done();
  };
}

}  // namespace cvn::shell
