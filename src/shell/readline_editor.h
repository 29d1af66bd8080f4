#pragma once
// The line editor on GNU readline's callback interface: one poll loop over standard input and
// a self-pipe that carries signals (Ctrl-C while a command runs, window changes) and lines
// logged by background threads while the prompt is on screen.
#include <memory>
#include <string>

#include "shell/completion.h"
#include "shell/line_editor.h"
#include "util/result.h"

namespace cvn::shell {

struct EditorSettings {
  std::string historyFile;  // created with mode 600 when missing
  int historyLimit = 500;
  CompletionItem completion;
  // False with NO_COLOR: the prompt and what the writer passes on lose colour and style.
  bool colour = true;
};

// Ctrl-Z (code point 26) is dropped; every other key passes. Returns the key and whether the
// editor should process it.
std::pair<int, bool> filterInput(int codepoint);

// Readline holds global state, so at most one editor exists at a time.
class ReadlineEditor final : public LineEditor {
 public:
  static Result<std::unique_ptr<ReadlineEditor>> Create(EditorSettings settings);
  ~ReadlineEditor() override;

  void setPrompt(const std::string& prompt) override;
  ReadResult readLine(const Options& options) override;
  output::Sink& stderrWriter() override;
  void close() override;
  Status makeRaw() override;
  void exitRaw() override;

  struct Impl;

 private:
  explicit ReadlineEditor(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Installs the signal handlers of the console: SIGINT raises the operator interrupt flag
// (and wakes the editor), SIGTSTP is ignored, SIGWINCH wakes the editor.
void installConsoleSignals();

}  // namespace cvn::shell
