#pragma once
// The `cache` command: empty the cache and prime the server list again (flush), prime it
// again (refresh), and show where the cache lives and how much disk it takes (size).
#include <cstdint>
#include <string>
#include <vector>

#include "shell/handler.h"

namespace cvn::commands {

class CacheHandler : public shell::Helper {
 public:
  shell::CompletionItem Completer(shell::Handler& handler) override;
  shell::Help HelpAll() override;
  void Run(const std::vector<std::string>& words, shell::Handler& handler) override;

 private:
  void flush(shell::Params& params, shell::Handler& handler);
  void refresh(shell::Params& params, shell::Handler& handler);
  void size(shell::Params& params, shell::Handler& handler);
};

// The bytes of everything in the tree under `dir` that is not a directory; entries that
// cannot be examined are skipped, and a tree that cannot be walked counts 0.
int64_t directorySize(const std::string& dir);

}  // namespace cvn::commands
