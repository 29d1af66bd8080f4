/*
 * Table-checks every line builder's exact bytes, including the colour codes. It also checks that
 * escape sequences, carriage returns, bidirectional marks and invalid bytes in API text are
 * rewritten before they reach a job line.
 */
#include "views/job_lines.h"

#include <gtest/gtest.h>

namespace cvn::views {
namespace {

TEST(JobView, Lines) {
  // The shared prefix: the orange marker, the id "J7" in brown, then ": ".
  const std::string job = "\033[38;5;202m> \033[0m\033[38;5;130mJ7\033[0m: ";
  struct Case {
    const char* name;
    std::string got, want;
  };
  // JobEvent braces are {JobID, State, Message, Completed, Unknown}; got is computed once when the
  // array is built.
  const Case cases[] = {
      {"pending", jobEventLine({"J7", "Pending", "queued", false}),
       job + "\033[33mPending\033[0m: queued\n"},
      {"running", jobEventLine({"J7", "Running", "copying", false}),
       job + "\033[38;5;34mRunning\033[0m: copying\n"},
      {"unknown state shows empty", jobEventLine({"J7", "Stopping", "halt", false}),
       job + ": halt\n"},
      {"message with its own newline", jobEventLine({"J7", "Running", "two\n", false}),
       job + "\033[38;5;34mRunning\033[0m: two\n"},
      {"completed", jobEventLine({"J7", "Completed", "", true}), job + "\033[0mCompleted\033[0m\n"},
      {"job the API does not know", jobEventLine({"J7", "", "", false, true}),
       job + "the API does not know this job, no longer following it\n"},
      {"closing", jobClosingLine("All done"), "All done\n"},
      {"closing with its newline", jobClosingLine("All done\n"), "All done\n"},
      {"start", stateChangeStartLine("Shutting down", "web1"),
       "\033[38;5;202m> \033[33mShutting down server: \033[0mweb1\n"},
      {"refusal", stateChangeRefusalLine("Server is locked"),
       "\033[31m> \033[0mServer is locked\n"},
      {"nothing to do", stateChangeNothingToDoLine("Server is already powered on"),
       "\033[38;5;202m> \033[0mServer is already powered on\n"},
      {"password", temporaryPasswordLine("db1", "pw"),
       "\033[38;5;202m> \033[0mThe temporary password for db1 is: pw\n"},
  };
  // The case name is printed with a failure to identify the row.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(JobView, WhatTheApiSentIsMadeSafeFirst) {
  // Every field carries control bytes; the message adds a carriage return, U+202E and an invalid
  // 0xFF byte.
  api::JobEvent event{"J\0337", "Running\033[2J",
                      "step\033]0;owned\a\033]52;c;ZXZpbA==\a\r\u202Eone\ntwo\xff\n", false};
  makeTerminalSafe(event);
  EXPECT_EQ(event.JobID, "J^[7");
  EXPECT_EQ(event.State, "Running^[[2J");
  // A message keeps its line breaks.
  EXPECT_EQ(event.Message, "step^[]0;owned^G^[]52;c;ZXZpbA==^G^M\\u202eone\ntwo\uFFFD\n");
  // The escaped state is no longer "Running", so it shows empty ("J^[7: : "). Because the message
  // ends in \n, no newline is added.
  EXPECT_EQ(jobEventLine(event),
            "\033[38;5;202m> \033[0m\033[38;5;130mJ^[7\033[0m: : " + event.Message);
}

}  // namespace
}  // namespace cvn::views
