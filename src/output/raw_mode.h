#pragma once
// The switch of the console's terminal to raw mode and back, for a program that takes over
// the terminal (an SSH session). The line editor fills it; whoever runs the program uses it
// without knowing the line editor.
#include <functional>

#include "util/result.h"

namespace cvn::output {

// `enter` may be empty or fail: the program then runs with the terminal as it is.
struct RawMode {
  std::function<Status()> enter;
  std::function<void()> leave;
};

}  // namespace cvn::output
