#pragma once
// The container views of a container host: the list of its containers as an aligned table,
// one stack's detail with the services of its compose document, and the compose document as
// stored. Each has its script-mode form on standard output.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/customer/cloud.h"
#include "output/sink.h"
#include "output/streams.h"
#include "views/compose.h"

namespace cvn::views {

using Stack = api::customer::cloud::ListAllResponse;

// Containers by their raw type; other types are not counted.
struct ContainerCounts {
  int64_t WWW = 0;
  int64_t Infrastructure = 0;
  int64_t Integrated = 0;
  int64_t Service = 0;
  bool operator==(const ContainerCounts&) const = default;
};

// A stack whose compose document does not read: lists leave it out and say so.
struct UnreadableStack {
  std::string name;
  std::string error;  // the reader's, which may span lines
};

// The containers of one server, sorted by type.
struct ContainerList {
  std::string serverName;
  std::string serverID;
  std::vector<ComposeContainer> containers;
  std::vector<UnreadableStack> unreadable;
};

// One stack, found by its name or label.
struct StackDetail {
  std::optional<Stack> stack;  // absent: no stack has that name or label
  // The services of its compose document in document order; none when it does not read.
  std::vector<std::pair<std::string, ComposeContainer>> services;
  std::optional<std::string> parseError;
};

void makeTerminalSafe(UnreadableStack& stack);
void makeTerminalSafe(ContainerList& list);
void makeTerminalSafe(StackDetail& detail);

// "Error parsing dockerfile for container <name> <error>" for each, on the console log.
void renderUnreadableStacks(const output::Streams& streams,
                            const std::vector<UnreadableStack>& stacks);

// The unreadable stacks, "Containers on Server: <name> (id: <id>)" and containerTable, on the
// console log.
void renderContainerList(const output::Streams& streams, const ContainerList& list);
// The containers as one JSON array (null when there are none).
void renderContainerListJson(output::Sink& out, const ContainerList& list);

// The stack's title, its client and dates, then each service of its compose document (or why
// the document does not read), on the console log; "Container not found" without a stack.
void renderStack(const output::Streams& streams, const StackDetail& detail);
// The stack record as one JSON line; the empty record's when none was found.
void renderStackJson(output::Sink& out, const StackDetail& detail);
// The stack's title and its compose document as stored, on the console log; "Container not
// found" without a stack.
void renderComposeDocument(const output::Streams& streams, const StackDetail& detail);
// The compose document and a line break; an empty line when no stack was found.
void renderComposeDocumentJson(output::Sink& out, const StackDetail& detail);

// The container list as an aligned text table: header, dashes, the rows, and a row of blank
// cells between two types. Each column but the last is as wide as its widest cell plus two.
std::string containerTable(const std::vector<ComposeContainer>& containers);

}  // namespace cvn::views
