#pragma once
// The size of the terminal on standard output.
#include <unistd.h>

#include "util/result.h"

namespace cvn::output {

struct TerminalSize {
  int rows = 0;
  int columns = 0;
};

// Fails when `fd` is not a terminal.
Result<TerminalSize> GetTerminalSize(int fd = STDOUT_FILENO);

// Columns of the terminal on standard output, 0 when it is not a terminal; read afresh on
// every call so a resized window counts.
int terminalColumns();

}  // namespace cvn::output
