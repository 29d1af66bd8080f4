/*
 * Builds the console lines for jobs and server state changes as plain strings. The lines share an
 * orange "> " marker, and each colour is closed with a reset by paint(). makeTerminalSafe is meant
 * to run on an API event before jobEventLine puts its text into a line.
 */
#include "views/job_lines.h"

#include "output/colours.h"
#include "output/terminal_safe.h"

namespace cvn::views {

namespace colours = output::colours;

namespace {

// The orange marker that opens every line of a job.
std::string marker() {
  return std::string(colours::Orange) + "> " + std::string(colours::Reset);
}

std::string paint(std::string_view colour, const std::string& text) {
  return std::string(colour) + text + std::string(colours::Reset);
}

}  // namespace

void makeTerminalSafe(api::JobEvent& event) {
  // The id and state use terminalSafe's default newline handling; only the message keeps its line
  // breaks.
  event.JobID = output::terminalSafe(event.JobID);
  event.State = output::terminalSafe(event.State);
  event.Message = output::terminalSafe(event.Message, output::Newlines::Keep);
}

std::string colourJobState(const std::string& state) {
  if (state == "Pending") return paint(colours::Yellow, state);
  if (state == "Running") return paint(colours::DeepGreen, state);
  // Any other state prints as nothing, so the line reads "> J7: : halt".
  return "";
}

std::string colourJobId(const std::string& id) {
  return paint(colours::Brown, id);
}

std::string jobEventLine(const api::JobEvent& event) {
  // Unknown is tested before Completed, so an unknown job never prints a state.
  if (event.Unknown) {
    return marker() + colourJobId(event.JobID) +
           ": the API does not know this job, no longer following it\n";
  }
  if (event.Completed) {
    // The state is wrapped in reset codes rather than a colour, so "Completed" shows in the
    // terminal's default colour.
    return marker() + colourJobId(event.JobID) + ": " + paint(colours::Reset, event.State) + "\n";
  }
  // jobClosingLine adds the newline only when the message lacks one, e.g. "two\n" is not doubled.
  return jobClosingLine(marker() + colourJobId(event.JobID) + ": " + colourJobState(event.State) +
                        ": " + event.Message);
}

std::string jobClosingLine(const std::string& text) {
  // An empty text becomes just "\n".
  if (!text.empty() && text.back() == '\n') return text;
  return text + "\n";
}

std::string stateChangeStartLine(const std::string& description, const std::string& name) {
  // Yellow runs from the description through " server: "; the reset comes before the name.
  return std::string(colours::Orange) + "> " + std::string(colours::Yellow) + description +
         " server: " + std::string(colours::Reset) + name + "\n";
}

std::string stateChangeRefusalLine(const std::string& message) {
  return paint(colours::Red, "> ") + message + "\n";
}

std::string stateChangeNothingToDoLine(const std::string& message) {
  return marker() + message + "\n";
}

std::string temporaryPasswordLine(const std::string& name, const std::string& password) {
  return marker() + "The temporary password for " + name + " is: " + password + "\n";
}

}  // namespace cvn::views
