/*
 * Renders help records and derives a static completion tree from them. A Help holds one entry's
 * fields plus its nested Commands. Render goes down the nested Commands one path word at a time
 * and writes a page for the entry it reaches: heading, usage, description and a flat list of every
 * sub-command below it. RenderAll and RenderSummary list entries without walking a path.
 * GenerateCompleter turns every nested Command word into a static item.
 */
#include "shell/help.h"

#include "output/colours.h"
#include "util/format.h"
#include "util/strings.h"

namespace cvn::shell {

namespace colours = output::colours;

// Goes depth first, parent before children. An entry without CommandParams prints no row, but its
// children are still visited. useUsage chooses between CommandParams and FullCommand for the first
// column.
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
  // The path starts with the command word itself, matched among this record's top-level Commands.
  // For example, {"env"} lands on the env entry.
  const Help* current = this;
  for (const std::string& word : path) {
    const Help* next = nullptr;
    for (const Help& entry : current->Commands) {
      if (entry.Command == word) {
        next = &entry;
        break;
      }
    }
    // Any word without a matching entry stops the walk with "Unknown command." and no page.
    if (!next) {
      out.write("Unknown command.\n");
      return;
    }
    current = next;
  }
  // When FullCommand is empty, the plain Command word is used in the heading.
  const std::string& full = current->FullCommand.empty() ? current->Command : current->FullCommand;
  std::string page = colours::Yellow + "Corvane Console Help\n" + colours::Reset + "\n";
  page += util::sprintf(
      colours::White + "%s" + colours::Reset + " - " + colours::Grey + "%s\n" + colours::Reset,
      full, current->Description);
  if (!current->CommandParams.empty()) {
    page += util::sprintf("\n\n" + colours::Orange + "Usage:" + colours::Reset + "\n\n " +
                              colours::White + "%s" + colours::Reset + "\n",
                          current->CommandParams);
  }
  if (!current->LongDescription.empty()) {
    page += util::sprintf("\n\n" + colours::Orange + "Description:" + colours::Reset + "\n\n %s\n",
                          util::replaceAll(current->LongDescription, "\n", "\n "));
  }
  out.write(page);
  if (!current->Commands.empty()) {
    out.write("\n\n" + colours::Orange + "Sub Commands:\n" + colours::Reset + "\n");
    // Sub-commands are listed by FullCommand, but only those that have CommandParams get a row.
    renderAllNested("  %-45s %s\n", current->Commands, false, out);
  }
  out.write("\n");
}

void Help::RenderAll(output::Sink& out) const {
  renderAllNested("    " + colours::White + " %-45s" + colours::Reset + " %s\n", Commands, true,
                  out);
  out.write("\n");
}

void Help::RenderSummary(output::Sink& out) const {
  for (const Help& entry : Commands) {
    // Lists only the top-level entries, each word right-aligned in 10 columns.
    out.write(util::sprintf("    " + colours::Brown + "%10s" + colours::Reset + ": %s\n",
                            entry.Command, entry.Description));
  }
}

std::vector<CompletionItem> generateCompleterNested(const std::vector<Help>& entries) {
  std::vector<CompletionItem> items;
  for (const Help& entry : entries) {
    // Every entry becomes a static item, whether or not it has CommandParams.
    items.push_back(staticItem(entry.Command, generateCompleterNested(entry.Commands)));
  }
  return items;
}

std::vector<CompletionItem> Help::GenerateCompleter() const {
  return generateCompleterNested(Commands);
}

}  // namespace cvn::shell
