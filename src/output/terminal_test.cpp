/*
 * Checks GetTerminalSize against a pseudo-terminal opened with a known window size, and against a
 * pipe, whose failure must give the lowercased strerror text.
 */
#include "output/terminal.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>

namespace cvn::output {
namespace {

TEST(GetTerminalSize, ReadsTheWindowSizeOfATerminal) {
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_row = 42;
  size.ws_col = 133;
  // openpty applies the given winsize to the new terminal, so reading it back must give exactly 42
  // rows and 133 columns.
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  auto got = GetTerminalSize(slave);
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(got->rows, 42);
  EXPECT_EQ(got->columns, 133);
  close(slave);
  close(master);
}

TEST(GetTerminalSize, FailsWhenNotATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto got = GetTerminalSize(fds[1]);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text(), "inappropriate ioctl for device");
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace cvn::output
