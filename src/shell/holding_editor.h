#pragma once
// A line editor whose reads and raw mode come after what start-up holds back
// (output/held_back.h): a question's prompt, or a program taking over the terminal, is
// something the command shows.
#include "output/held_back.h"
#include "shell/line_editor.h"

namespace cvn::shell {

class HoldingEditor final : public LineEditor {
 public:
  HoldingEditor(output::HeldBack& held, LineEditor& next)
      : held_(held), next_(next), writer_(held, next.stderrWriter()) {}

  void setPrompt(const std::string& prompt) override { next_.setPrompt(prompt); }
  ReadResult readLine(const Options& options) override {
    held_.release();
    return next_.readLine(options);
  }
  output::Sink& stderrWriter() override { return writer_; }
  void close() override { next_.close(); }
  Status makeRaw() override {
    held_.release();
    return next_.makeRaw();
  }
  void exitRaw() override { next_.exitRaw(); }

 private:
  output::HeldBack& held_;
  LineEditor& next_;
  output::HoldingSink writer_;
};

}  // namespace cvn::shell
