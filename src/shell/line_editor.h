#pragma once
// The line editor as the console sees it. The real one is GNU readline (readline_editor.*);
// tests of prompts and commands use a scripted one.
#include <string>

#include "output/sink.h"
#include "util/result.h"

namespace cvn::shell {

struct ReadResult {
  enum class Kind { Line, Interrupt, Eof };
  Kind kind = Kind::Line;
  std::string text;  // the line; for Interrupt, what had been typed so far
};

class LineEditor {
 public:
  virtual ~LineEditor() = default;

  // Replaces the prompt; a read in progress redraws it.
  virtual void setPrompt(const std::string& prompt) = 0;
  struct Options {
    // A command line: it enters the history (memory and file), completes and walks the
    // history. Without it the line is a value: no completion, no history.
    bool history = true;
    bool echoControl = true;  // echo "^C" on Ctrl-C and "exit" on Ctrl-D
  };
  // Reads one line with the current prompt.
  virtual ReadResult readLine(const Options& options) = 0;
  // A writer for the console log that keeps the prompt and the typed text intact.
  virtual output::Sink& stderrWriter() = 0;
  virtual void close() = 0;
  // Puts the terminal into raw mode for a program that takes it over (an SSH session), and
  // back. An editor without a terminal refuses.
  virtual Status makeRaw() { return Error("the terminal cannot be switched to raw mode"); }
  virtual void exitRaw() {}
};

}  // namespace cvn::shell
