#pragma once
// What a view needs to draw: the two sinks, the process-wide formatting settings and the
// terminal width. Built once in main and carried by the Handler; tests build their own.
#include <functional>
#include <string>

#include "output/colours.h"
#include "output/sink.h"

namespace cvn::output {

// Process-wide settings of the labelled-line printers; views change them freely and a
// change stays in force until the next one. Used by the main thread only.
struct FormatSettings {
  int LabelWidth = 16;
  std::string LabelColour = colours::Green;
  std::string HeadingColour = colours::Yellow;
  int MaxWidth = 150;
};

struct Streams {
  Sink* out = nullptr;  // standard output
  Sink* log = nullptr;  // the console log
  FormatSettings* format = nullptr;
  // Columns of the terminal on standard output; 0 when it is not a terminal.
  std::function<int()> terminalColumns;
};

}  // namespace cvn::output
