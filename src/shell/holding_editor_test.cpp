/*
 * Checks that HoldingEditor lets held-back start-up output reach the terminal before anything the
 * command shows. RecordingEditor stands in for the terminal and writes markers for reads, raw mode
 * and log writes into one sink, so the order is visible. Each case builds a fresh HeldBack, wraps
 * it, sets a prompt and runs one action. Setting a prompt alone must leave the held lines
 * unreleased.
 */
#include "shell/holding_editor.h"

#include <gtest/gtest.h>

#include <string>

namespace cvn::shell {
namespace {

// Records what reaches the terminal, in order: held lines, prompts read, raw mode, writes.
class RecordingEditor : public LineEditor {
 public:
  output::StringSink screen;

  void setPrompt(const std::string& prompt) override { prompt_ = prompt; }
  ReadResult readLine(const Options&) override {
    screen.write("[read " + prompt_ + "]");
    return {ReadResult::Kind::Line, "y"};
  }
  output::Sink& stderrWriter() override { return screen; }
  void close() override {}
  Status makeRaw() override {
    screen.write("[raw]");
    return Status::Ok();
  }

 private:
  std::string prompt_;
};

TEST(HoldingEditor, ReadsRawModeAndWritesComeAfterTheHeldLines) {
  struct Case {
    const char* name;
    void (*act)(LineEditor&);
    std::string screen;
  } cases[] = {
      {"a question", [](LineEditor& e) { (void)e.readLine({}); }, "held\n[read Sure?]"},
      {"a program taking the terminal", [](LineEditor& e) { (void)e.makeRaw(); }, "held\n[raw]"},
      {"the console log's writer", [](LineEditor& e) { e.stderrWriter().write("log\n"); },
       "held\nlog\n"},
      {"only a new prompt", [](LineEditor&) {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingEditor terminal;
    // Releasing writes "held\n", so the expected screen shows whether the held lines came out and
    // where.
    output::HeldBack held([&] { terminal.screen.write("held\n"); });
    HoldingEditor editor(held, terminal);
    editor.setPrompt("Sure?");
    c.act(editor);
    EXPECT_EQ(terminal.screen.str(), c.screen);
  }
}

}  // namespace
}  // namespace cvn::shell
