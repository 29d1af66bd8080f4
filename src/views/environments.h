#pragma once
// The list of configured environments: each name with its API address, the current one
// marked in the JSON form. The keys are never part of it.
#include <string>
#include <vector>

#include "output/sink.h"
#include "output/streams.h"

namespace cvn::views {

struct EnvironmentEntry {
  std::string name;
  std::string url;
  bool current = false;
};

// In ascending byte order of names.
struct EnvironmentList {
  std::vector<EnvironmentEntry> environments;
};

// The names and addresses come from the configuration file, which may have been copied from
// elsewhere: their control characters are shown, not sent.
void makeTerminalSafe(EnvironmentList& list);

// The heading, then one line per environment with the name right-justified to the longest
// one, then an empty line; on the console log.
void renderEnvironmentList(const output::Streams& streams, const EnvironmentList& list);
// [{"name":...,"url":...,"current":...},...] on one line.
void renderEnvironmentListJson(output::Sink& out, const EnvironmentList& list);

}  // namespace cvn::views
