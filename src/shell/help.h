#pragma once
// The help record tree every command returns from HelpAll, and the pages printed from it.
#include <string>
#include <vector>

#include "output/sink.h"
#include "shell/completion.h"

namespace cvn::shell {

struct Help {
  std::string Command;          // the one word of this entry
  std::string FullCommand;      // path without placeholders; empty: Command stands in
  std::string CommandParams;    // usage with placeholders; empty: left out of listings
  std::string Description;      // one-line summary
  std::string LongDescription;  // optional, lines separated by "\n"
  std::vector<Help> Commands;   // sub-command entries

  // One page (the entry at `path`), or the long list of everything when `all` is true.
  void Render(const std::vector<std::string>& path, bool all, output::Sink& out) const;
  void RenderAll(output::Sink& out) const;
  void RenderSummary(output::Sink& out) const;
  std::vector<CompletionItem> GenerateCompleter() const;
};

void renderAllNested(const std::string& format, const std::vector<Help>& entries, bool useUsage,
                     output::Sink& out);
std::vector<CompletionItem> generateCompleterNested(const std::vector<Help>& entries);

}  // namespace cvn::shell
