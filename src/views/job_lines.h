#pragma once
// The console-log lines of server state changes and of the jobs they start. Pure: each
// function returns the line, newline included, for the caller to write to the console log
// (the temporary password: to standard output). What the API sent is made terminal-safe
// before it is put into a line (makeTerminalSafe, below, and output::terminalSafe).
#include <string>

#include "api/customer/job.h"

namespace cvn::views {

// The job's id, state and message as a terminal may show them; a message keeps its line
// breaks.
void makeTerminalSafe(api::JobEvent& event);

// The job's state as shown: "Pending" yellow, "Running" green, any other state empty.
std::string colourJobState(const std::string& state);
std::string colourJobId(const std::string& id);

// "> <id>: <state>: <message>" for a change of the latest message (no second newline when the
// message ends with one), "> <id>: Completed" for the completion, and a line saying the
// follower gave up on a job the API does not know.
std::string jobEventLine(const api::JobEvent& event);

// A closing message after a followed job, on a line of its own.
std::string jobClosingLine(const std::string& text);

// "> <description> server: <name>", e.g. "> Rebooting server: web1".
std::string stateChangeStartLine(const std::string& description, const std::string& name);
// The API's reason for refusing a state change, after a red marker.
std::string stateChangeRefusalLine(const std::string& message);
// What the API said of a state change it accepted with nothing to do ("Server is already
// powered on"), after the orange marker.
std::string stateChangeNothingToDoLine(const std::string& message);
// "> The temporary password for <name> is: <password>".
std::string temporaryPasswordLine(const std::string& name, const std::string& password);

}  // namespace cvn::views
