/*
 * Reads a descriptor's window size with the TIOCGWINSZ ioctl and reports failure as an Error
 * holding the strerror text; terminalColumns reduces this to standard output's column count, or 0.
 */
#include "output/terminal.h"

#include <sys/ioctl.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace cvn::output {

Result<TerminalSize> GetTerminalSize(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) {
    std::string why = std::strerror(errno);  // "Inappropriate ioctl for device" when not a terminal
    // Only the first letter is lowercased, so a pipe gives "inappropriate ioctl for device".
    if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    return Error(why);
  }
  return TerminalSize{size.ws_row, size.ws_col};
}

int terminalColumns() {
  auto size = GetTerminalSize();
  return size.ok() ? size->columns : 0;
}

}  // namespace cvn::output
