#pragma once
// What a command test needs: the models context of ContextTest (captured sinks, a temporary
// home, the loopback API), a Handler carrying it and, when asked for, a cache over the home.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/test_server.h"
#include "cache/cache.h"
#include "models/context.h"
#include "models/primer.h"
#include "models/test_context.h"
#include "output/sink.h"
#include "shell/handler.h"
#include "shell/line_editor.h"
#include "util/temp_dir.h"

namespace cvn::commands::testing {

// A line editor that answers every prompt from a list, and counts the prompts.
class AnsweringEditor : public shell::LineEditor {
 public:
  std::vector<std::string> answers;
  int reads = 0;
  void setPrompt(const std::string&) override {}
  shell::ReadResult readLine(const Options&) override {
    ++reads;
    if (answers.empty()) return {shell::ReadResult::Kind::Eof, ""};
    std::string answer = answers.front();
    answers.erase(answers.begin());
    return {shell::ReadResult::Kind::Line, answer};
  }
  output::Sink& stderrWriter() override { return writer; }
  void close() override {}
  output::StringSink writer;
};

class CommandTest : public models::testing::ContextTest {
 protected:
  // Registers a command with the handler and returns it.
  template <typename C, typename... Args>
  C& install(Args&&... args) {
    auto command = std::make_unique<C>(std::forward<Args>(args)...);
    C& installed = *command;
    handler.Register(std::move(command));
    return installed;
  }

  // Runs one line; gives what standard output received from it. Its outcome is kept in
  // `outcome`.
  std::string run(const std::string& line) {
    out.clear();
    outcome = handler.Command(line);
    return out.str();
  }

  // A cache over the temporary home with the tables of `environments`.
  cache::Cache& useCache(const std::vector<std::string>& environments) {
    cache = std::make_unique<cache::Cache>(cache::CacheOptions{home.path()});
    EXPECT_TRUE(cache->Initialize(environments).ok());
    primer = std::make_unique<models::Primer>(context.apiContext(false), *cache, context.log);
    context.cache = cache.get();
    context.primer = primer.get();
    return *cache;
  }

  shell::Handler handler{context, "2.9"};
  Outcome outcome;
  std::unique_ptr<cache::Cache> cache;
  // Last: its priming pass ends before anything it uses.
  std::unique_ptr<models::Primer> primer;
};

}  // namespace cvn::commands::testing
