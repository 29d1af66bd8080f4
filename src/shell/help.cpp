#include "shell/help.h"

#include "util/format.h"
#include "util/strings.h"

namespace cvn::shell {

void renderAllNested(const std::string& format, const std::vector<Help>& entries, bool useUsage,
                     output::Sink& out) {
  for (const Help& entry : entries) {
    if (!entry.CommandParams.empty()) {
      out.write(util::sprintf(format, useUsage ? entry.CommandParams : entry.FullCommand,
                              entry.Description));
    }
    renderAllNested(format, entry.Commands, useUsage, out);
  }
}

void Help::Render(const std::vector<std::string>& path, bool all, output::Sink& out) const {
  if (all) {
    RenderAll(out);
    return;
  }
  const Help* current = this;
  for (const std::string& word : path) {
    const Help* next = nullptr;
    for (const Help& entry : current->Commands) {
      if (entry.Command == word) {
        next = &entry;
        break;
      }
    }
    if (!next) {
      out.write("Unknown command.\n");
      return;
    }
    current = next;
  }
  const std::string& full = current->FullCommand.empty() ? current->Command : current->FullCommand;
  std::string page = "\033[33mCorvane Console Help\n\033[0m\n";
  page += util::sprintf("\033[97m%s\033[0m - \033[90m%s\n\033[0m", full, current->Description);
  if (!current->CommandParams.empty()) {
    page += util::sprintf("\n\n\033[38;5;202mUsage:\033[0m\n\n \033[97m%s\033[0m\n",
                          current->CommandParams);
  }
  if (!current->LongDescription.empty()) {
    page += util::sprintf("\n\n\033[38;5;202mDescription:\033[0m\n\n %s\n",
                          util::replaceAll(current->LongDescription, "\n", "\n "));
  }
  out.write(page);
  if (!current->Commands.empty()) {
    out.write("\n\n\033[38;5;202mSub Commands:\n\033[0m\n");
    renderAllNested("  %-45s %s\n", current->Commands, false, out);
  }
  out.write("\n");
}

void Help::RenderAll(output::Sink& out) const {
  renderAllNested("    \033[97m %-45s\033[0m %s\n", Commands, true, out);
  out.write("\n");
}

void Help::RenderSummary(output::Sink& out) const {
  for (const Help& entry : Commands) {
    out.write(
        util::sprintf("    \033[38;5;130m%10s\033[0m: %s\n", entry.Command, entry.Description));
  }
}

std::vector<CompletionItem> generateCompleterNested(const std::vector<Help>& entries) {
  std::vector<CompletionItem> items;
  for (const Help& entry : entries) {
    items.push_back(staticItem(entry.Command, generateCompleterNested(entry.Commands)));
  }
  return items;
}

std::vector<CompletionItem> Help::GenerateCompleter() const {
  return generateCompleterNested(Commands);
}

}  // namespace cvn::shell
