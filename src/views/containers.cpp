/*
 * Renders a server's container list, a stack's details and its compose document. Human text goes
 * to the streams' log; JSON or raw text goes to a sink. The makeTerminalSafe overloads rewrite the
 * displayed strings in place through output::terminalSafe. containerTable lays out the container
 * list as a fixed-width text table grouped by type, and unreadable stacks are reported before it.
 * The stack views write "Container not found" when the detail holds no stack. renderStack sets the
 * shared label width and colour that its label lines then use.
 */
#include "views/containers.h"

#include <algorithm>

#include "output/colours.h"
#include "output/format.h"
#include "output/json_line.h"
#include "output/terminal_safe.h"

namespace cvn::views {

namespace colours = output::colours;

namespace {

// "Container: <label> (name: <name>)", the first line of a stack's views.
std::string stackTitle(const Stack& stack) {
  return colours::Yellow + "Container: " + colours::Reset + stack.Label + colours::Grey +
         " (name: " + stack.Name + ")" + colours::Reset + "\n";
}

// The console log's lines always end with a line break.
std::string logLine(std::string text) {
  // An empty text becomes a lone line break.
  if (text.empty() || text.back() != '\n') text += '\n';
  return text;
}

const std::vector<std::string>& items(const api::List<std::string>& list) {
  // A static empty vector gives absent lists something to refer to, so callers can loop without
  // checking.
  static const std::vector<std::string> none;
  return list ? *list : none;
}

// Width of a cell as the table measures it: characters, not bytes.
size_t cellWidth(std::string_view cell) {
  return static_cast<size_t>(std::count_if(cell.begin(), cell.end(), [](char ch) {
    // UTF-8 continuation bytes (10xxxxxx) are not counted, so "é" is two bytes but width 1. Escape
    // codes are counted; the only column that holds colour is the last one, which is never padded.
    return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  }));
}

const std::string kNotFound = "Container not found\n";

// "<name>:<version> (<registry>)", the registry in grey; an image of the default registry
// (no "/" in its reference) has none to show. A reference that names no image shows as it is.
std::string imageCell(const ComposeContainer& c) {
  ImageRef image = c.GetImage();
  // GetImage gives an empty name only for an empty reference or one with "/" it cannot split, such
  // as "/app", which is then shown raw.
  if (image.Name.empty()) return c.Image;
  std::string cell = image.Name + ":" + image.Version;
  if (!image.Registry.empty()) {
    cell += " " + std::string(colours::Grey) + "(" + image.Registry + ")" + colours::Reset;
  }
  return cell;
}

}  // namespace

void makeTerminalSafe(UnreadableStack& stack) {
  stack.name = output::terminalSafe(stack.name);
  // The error keeps its line breaks; the name does not.
  stack.error = output::terminalSafe(stack.error, output::Newlines::Keep);
}

void makeTerminalSafe(ContainerList& list) {
  list.serverName = output::terminalSafe(list.serverName);
  list.serverID = output::terminalSafe(list.serverID);
  api::makeTerminalSafe(list.containers);
  for (UnreadableStack& stack : list.unreadable) makeTerminalSafe(stack);
}

void makeTerminalSafe(StackDetail& detail) {
  if (detail.stack) api::makeTerminalSafe(*detail.stack);
  for (auto& [name, container] : detail.services) {
    name = output::terminalSafe(name);
    api::makeTerminalSafe(container);
  }
  if (detail.parseError) {
    detail.parseError = output::terminalSafe(*detail.parseError, output::Newlines::Keep);
  }
}

void renderUnreadableStacks(const output::Streams& streams,
                            const std::vector<UnreadableStack>& stacks) {
  for (const UnreadableStack& stack : stacks) {
    streams.log->write(
        logLine("Error parsing dockerfile for container " + stack.name + " " + stack.error));
  }
}

void renderContainerList(const output::Streams& streams, const ContainerList& list) {
  // Unreadable stacks are reported before the heading and the table.
  renderUnreadableStacks(streams, list.unreadable);
  streams.log->write(colours::Yellow + "Containers on Server: " + colours::Reset + list.serverName +
                     colours::Grey + " (id: " + list.serverID + ")" + colours::Reset + "\n");
  streams.log->write(containerTable(list.containers));
}

void renderContainerListJson(output::Sink& out, const ContainerList& list) {
  // An empty list is written as JSON null rather than [].
  nlohmann::ordered_json line =
      list.containers.empty() ? nlohmann::ordered_json() : api::toJson(list.containers);
  output::writeJsonLine(out, line);
}

void renderStack(const output::Streams& streams, const StackDetail& detail) {
  if (!detail.stack) {
    streams.log->write(kNotFound);
    return;
  }
  const Stack& stack = *detail.stack;
  output::FormatSettings& format = *streams.format;
  streams.log->write(stackTitle(stack));
  // These settings stay in the shared format after return, and they apply to every label line
  // below.
  format.LabelWidth = 16;
  format.LabelColour = colours::Cyan;
  output::String(streams, "ClientID", stack.ClientID);
  output::String(streams, "Date Added", stack.DateAdded);
  output::String(streams, "Date Updated", stack.DateUpdated);
  if (detail.parseError) {
    // On a parse error only the three stack fields and the error are shown: no services and no
    // closing blank line.
    streams.log->write(logLine("Error parsing dockerfile " + *detail.parseError));
    return;
  }
  // Writes the label with an empty value, then each entry on its own line under an empty label; an
  // absent list shows just the label.
  auto block = [&](std::string_view label, const api::List<std::string>& list) {
    output::String(streams, label, "");
    for (const std::string& entry : items(list)) output::String(streams, "", entry);
  };
  for (const auto& [service, c] : detail.services) {
    output::NewLine(streams);
    output::Heading(streams, "Container " + c.ContainerName);
    output::String(streams, "Image", c.Image);
    // Ports and Expose appear only when they have entries; Environment, Volumes and Labels always
    // show their label.
    if (!items(c.Ports).empty()) block("Ports", c.Ports);
    if (!items(c.Expose).empty()) block("Expose", c.Expose);
    block("Environment", c.Environment);
    block("Volumes", c.Volumes);
    block("Labels", c.Labels);
  }
  output::NewLine(streams);
}

void renderStackJson(output::Sink& out, const StackDetail& detail) {
  // Without a stack, a default Stack is written, so the output is always one object.
  output::writeJsonLine(out, api::toJson(detail.stack ? *detail.stack : Stack{}));
}

void renderComposeDocument(const output::Streams& streams, const StackDetail& detail) {
  if (!detail.stack) {
    streams.log->write(kNotFound);
    return;
  }
  streams.log->write(stackTitle(*detail.stack));
  streams.log->write(logLine(detail.stack->Dockerfile));
}

void renderComposeDocumentJson(output::Sink& out, const StackDetail& detail) {
  // The document text is written as it is, not JSON-encoded; without a stack only the line break
  // is written.
  out.write((detail.stack ? detail.stack->Dockerfile : std::string()) + "\n");
}

std::string containerTable(const std::vector<ComposeContainer>& containers) {
  constexpr size_t kPadding = 2;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> header = {"Container Name", "Stack", "State", "SSL", "Type", "Image"};
  rows.push_back(header);
  std::vector<std::string> dashes;
  // Each dash row cell is as wide as its header, so dashes underline each heading exactly.
  for (const std::string& h : header) dashes.emplace_back(cellWidth(h), '-');
  rows.push_back(dashes);

  std::string previousType;
  for (const auto& c : containers) {
    std::string type = c.GetType(false);
    // A blank row goes in whenever the raw type changes from the previous container: www, www,
    // service gives one blank row before service. Grouping follows the input order, and no sorting
    // happens here.
    if (!previousType.empty() && previousType != type) rows.emplace_back(header.size(), " ");
    previousType = type;
    std::string label = c.GetLabel();
    std::string name = label.empty() ? c.ContainerName : label + " (" + c.ContainerName + ")";
    // SSL shows "On" or "--". The Type column uses the title form, while grouping compares the raw
    // value.
    rows.push_back(
        {name, c.Stack, c.State, c.SSLEnabled ? "On" : "--", c.GetType(true), imageCell(c)});
  }

  // Every row has all the cells, so each column (but the last, which is not padded) is one
  // block as wide as its widest cell plus the padding.
  std::vector<size_t> widths(header.size() - 1, 0);
  // For example, "Container Name" is 14 characters, so the first column is at least 16 wide.
  for (const auto& row : rows)
    for (size_t i = 0; i < widths.size(); ++i)
      widths[i] = std::max(widths[i], cellWidth(row[i]) + kPadding);

  std::string text;
  for (const auto& row : rows) {
    for (size_t i = 0; i < widths.size(); ++i)
      text += row[i] + std::string(widths[i] - cellWidth(row[i]), ' ');
    // The last cell is appended unpadded, so lines carry no trailing spaces from it.
    text += row.back() + "\n";
  }
  return text;
}

}  // namespace cvn::views
