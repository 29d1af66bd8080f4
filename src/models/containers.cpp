#include "models/containers.h"

#include <fmt/format.h>
#include <algorithm>

#include "api/session.h"
#include "cache/cache.h"
#include "cache/containers_store.h"
#include "models/cache_errors.h"
#include "output/colours.h"
#include "output/format.h"
#include "output/json_line.h"
#include "util/strings.h"

namespace cvn::models::server {

namespace colours = output::colours;

namespace {

// "Container: <label> (name: <name>)", the first line of a stack's views.
std::string stackTitle(const Stack& stack) {
  return colours::Yellow + "Container: " + colours::Reset + stack.Label + colours::Grey +
         " (name: " + stack.Name + ")" + colours::Reset + "\n";
}

// The console log's lines always end with a line break.
std::string logLine(std::string text) {
  if (text.empty() || text.back() != '\n') text += '\n';
  return text;
}

const std::vector<std::string>& items(const api::List<std::string>& list) {
  static const std::vector<std::string> none;
  return list ? *list : none;
}

void mergeLiveState(docker::Container& c, const Stack& stack) {
  if (!stack.Containers) return;
  for (const auto& live : *stack.Containers) {
    if (live.Name != c.ContainerName) continue;
    c.ContainerID = live.ContainerID;
    c.State = live.State;
    c.Size = live.Size;
    c.SSLEnabled = live.SSLEnabled;
    c.Backups = live.Backups;
    c.Monitored = live.Monitored;
    return;
  }
}

// Width of a cell as the table measures it: characters, not bytes.
size_t cellWidth(std::string_view cell) {
  return static_cast<size_t>(std::count_if(cell.begin(), cell.end(), [](char ch) {
    return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  }));
}

std::string fifthWord(std::string_view line) {
  std::vector<std::string> words = util::split(line, ' ');
  return words.size() > 4 ? words[4] : "";
}

std::vector<std::string> candidates(const std::vector<docker::Container>& containers,
                                    std::string_view line,
                                    std::string (*offer)(const docker::Container&)) {
  constexpr size_t kMost = 100;
  std::string typed = fifthWord(line);
  std::vector<std::string> found;
  for (const auto& c : containers) {
    std::string candidate = offer(c);
    if (!candidate.empty() && candidate.find(typed) != std::string::npos)
      found.push_back(candidate);
  }
  if (found.size() > kMost) return {};
  return found;
}

}  // namespace

ContainerCounts countContainers(const std::vector<docker::Container>& containers) {
  ContainerCounts counts;
  for (const auto& c : containers) {
    std::string type = c.GetType(false);
    if (type == "www") ++counts.WWW;
    if (type == "infrastructure") ++counts.Infrastructure;
    if (type == "integrated") ++counts.Integrated;
    if (type == "service") ++counts.Service;
  }
  return counts;
}

std::vector<Stack> Container::cached() {
  if (!context_->cache) return {};
  return found(*context_->out,
               context_->cache->containers().Get(context_->environment, ServerName));
}

std::vector<Stack> Container::listContainers(bool cacheFirst) {
  if (cacheFirst) {
    std::vector<Stack> stacks = cached();
    if (!stacks.empty()) return stacks;
  }
  std::optional<api::Client> session = api::GetSession(context_->apiContext(), "admin");
  if (!session) return cached();
  auto fresh = api::customer::cloud::Cloud{*session}.ListAll(0, ServerName);
  if (!fresh) return cached();
  if (context_->cache) {
    logStoreErrors(context_->log,
                   context_->cache->containers().Add(context_->environment, ServerID, *fresh));
  }
  return std::move(fresh).value();
}

std::optional<Stack> Container::Get(const std::string& name) {
  std::vector<Stack> stacks = listContainers(false);
  for (const Stack& s : stacks)
    if (s.Name == name) return s;
  for (const Stack& s : stacks)
    if (s.Label == name) return s;
  return std::nullopt;
}

std::vector<docker::Container> Container::List(const std::string& type, bool cacheFirst) {
  std::vector<docker::Container> kept;
  for (const Stack& stack : listContainers(cacheFirst)) {
    std::string display = stack.Label.empty() ? stack.Name : stack.Label + " (" + stack.Name + ")";
    auto file = docker::New(stack.Dockerfile);
    if (!file) {
      context_->log.write(logLine("Error parsing dockerfile for container " + stack.Name + " " +
                                  file.error().text()));
      continue;
    }
    for (docker::Container c : file->Containers) {
      c.Stack = stack.Name;
      c.StackLabel = display;
      mergeLiveState(c, stack);
      if (type == "all" || c.GetType(false) == type) kept.push_back(std::move(c));
    }
  }
  sortByType(kept);
  return kept;
}

void sortByType(std::vector<docker::Container>& containers) {
  std::stable_sort(containers.begin(), containers.end(),
                   [](const docker::Container& a, const docker::Container& b) {
                     std::string ta = a.GetType(false), tb = b.GetType(false);
                     std::string la = util::toLower(ta), lb = util::toLower(tb);
                     if (la != lb) return la < lb;
                     return ta < tb;
                   });
}

void Container::Render(bool script, const std::string& name, bool raw) {
  std::optional<Stack> stack = Get(name);
  if (script) {
    if (raw) {
      context_->out->write((stack ? stack->Dockerfile : std::string()) + "\n");
    } else {
      output::writeJsonLine(*context_->out, api::toJson(stack ? *stack : Stack{}));
    }
    return;
  }
  if (!stack) {
    context_->log.write("Container not found\n");
    return;
  }
  if (raw) {
    context_->log.write(stackTitle(*stack));
    context_->log.write(logLine(stack->Dockerfile));
    return;
  }
  renderContainer(*stack);
}

void Container::renderContainer(const Stack& stack) {
  output::Streams streams = context_->streams();
  context_->log.write(stackTitle(stack));
  context_->format.LabelWidth = 16;
  context_->format.LabelColour = colours::Cyan;
  output::String(streams, "ClientID", stack.ClientID);
  output::String(streams, "Date Added", stack.DateAdded);
  output::String(streams, "Date Updated", stack.DateUpdated);

  auto file = docker::New(stack.Dockerfile);
  if (!file) {
    context_->log.write(logLine("Error parsing dockerfile " + file.error().text()));
    return;
  }
  auto block = [&](std::string_view label, const api::List<std::string>& list) {
    output::String(streams, label, "");
    for (const std::string& entry : items(list)) output::String(streams, "", entry);
  };
  for (const auto& [service, c] : file->Services) {
    output::NewLine(streams);
    output::Heading(streams, "Container " + c.ContainerName);
    output::String(streams, "Image", c.Image);
    if (!items(c.Ports).empty()) block("Ports", c.Ports);
    if (!items(c.Expose).empty()) block("Expose", c.Expose);
    block("Environment", c.Environment);
    block("Volumes", c.Volumes);
    block("Labels", c.Labels);
  }
  output::NewLine(streams);
}

std::string containerTable(const std::vector<docker::Container>& containers) {
  constexpr size_t kPadding = 2;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> header = {"Container Name", "Stack", "State", "SSL", "Type", "Image"};
  rows.push_back(header);
  std::vector<std::string> dashes;
  for (const std::string& h : header) dashes.emplace_back(cellWidth(h), '-');
  rows.push_back(dashes);

  std::string previousType;
  for (const auto& c : containers) {
    std::string type = c.GetType(false);
    if (!previousType.empty() && previousType != type) rows.emplace_back(header.size(), " ");
    previousType = type;
    std::string label = c.GetLabel();
    std::string name = label.empty() ? c.ContainerName : label + " (" + c.ContainerName + ")";
    docker::Image image = c.GetImage();
    rows.push_back({name, c.Stack, c.State, c.SSLEnabled ? "On" : "--", c.GetType(true),
                    image.Name + ":" + image.Version + " " + colours::Grey + "(" + image.Registry +
                        ")" + colours::Reset});
  }

  // Every row has all the cells, so each column (but the last, which is not padded) is one
  // block as wide as its widest cell plus the padding.
  std::vector<size_t> widths(header.size() - 1, 0);
  for (const auto& row : rows)
    for (size_t i = 0; i < widths.size(); ++i)
      widths[i] = std::max(widths[i], cellWidth(row[i]) + kPadding);

  std::string text;
  for (const auto& row : rows) {
    for (size_t i = 0; i < widths.size(); ++i)
      text += row[i] + std::string(widths[i] - cellWidth(row[i]), ' ');
    text += row.back() + "\n";
  }
  return text;
}

void Container::renderContainers(const std::vector<docker::Container>& containers) {
  context_->log.write(colours::Yellow + "Containers on Server: " + colours::Reset + ServerName +
                      colours::Grey + " (id: " + ServerID + ")" + colours::Reset + "\n");
  context_->log.write(containerTable(containers));
}

void Container::RenderAll(bool script, const std::string& type) {
  std::vector<docker::Container> containers = List(type, false);
  if (script) {
    nlohmann::ordered_json line =
        containers.empty() ? nlohmann::ordered_json() : api::toJson(containers);
    output::writeJsonLine(*context_->out, line);
    return;
  }
  renderContainers(containers);
}

ContainerCounts Container::Counts() {
  return countContainers(List("all", false));
}

std::vector<std::string> containerNameCandidates(const std::vector<docker::Container>& containers,
                                                 std::string_view line) {
  return candidates(containers, line, [](const docker::Container& c) { return c.ContainerName; });
}

std::vector<std::string> containerLabelCandidates(const std::vector<docker::Container>& containers,
                                                  std::string_view line) {
  return candidates(containers, line, [](const docker::Container& c) { return c.GetLabel(); });
}

}  // namespace cvn::models::server
