// The Handler's prompts: a validated value, a yes/no question and a free line. Each takes
// one line without adding it to the history and restores the main prompt afterwards.
#include "output/colours.h"
#include "shell/handler.h"
#include "util/format.h"
#include "util/strings.h"

namespace cvn::shell {

namespace colours = output::colours;

// Right-aligns the label in input.Padding columns ("%8s" turns "Name" into "    Name"), reads
// outside the history and restores the main prompt before judging the result; a line passes only
// if input.Match is set and matches part of it.
Result<std::string> Handler::ReadValue(const ReadValueInput& input) {
  if (!Instance) return Error("EOF");
  Instance->setPrompt(colours::Yellow +
                      util::sprintf("%" + std::to_string(input.Padding) + "s", input.Prompt) +
                      ": " + colours::Reset);
  ReadResult r = Instance->readLine({.history = false, .echoControl = true});
  UpdatePrompt();
  if (r.kind == ReadResult::Kind::Interrupt) return Error("Interrupt");
  if (r.kind == ReadResult::Kind::Eof) return Error("EOF");
  if (input.Match && RE2::PartialMatch(r.text, *input.Match)) return r.text;
  return Error(input.MatchError);
}

// Trims and lowercases the answer; any answer but y or n, no editor, Ctrl-C or Ctrl-D yields
// defaultAnswer, and any default other than "y" shows "[N/y]".
std::string Handler::Question(const std::string& defaultAnswer, const std::string& text) {
  if (!Instance) return defaultAnswer;
  std::string hint = defaultAnswer == "y" ? "[Y/n]" : "[N/y]";
  Instance->setPrompt(colours::Yellow + text + colours::Reset + " " + hint + ": ");
  ReadResult r = Instance->readLine({.history = false, .echoControl = false});
  UpdatePrompt();
  if (r.kind != ReadResult::Kind::Line) return defaultAnswer;
  std::string answer = util::toLower(util::trimSpace(r.text));
  if (answer == "y" || answer == "n") return answer;
  return defaultAnswer;
}

// Returns the line untrimmed; an empty result also means no editor, an interrupt or end of input.
std::string Handler::ReadLine(const std::string& text) {
  if (!Instance) return "";
  Instance->setPrompt(text);
  ReadResult r = Instance->readLine({.history = false, .echoControl = false});
  UpdatePrompt();
  if (r.kind != ReadResult::Kind::Line) return "";
  return r.text;
}

}  // namespace cvn::shell
