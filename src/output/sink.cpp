#include "output/sink.h"

#include <unistd.h>

#include <cerrno>

namespace cvn::output {

void FdSink::write(std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a closed terminal or pipe: nothing useful left to do with the text
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

FdSink& standardOutput() {
  static FdSink sink(STDOUT_FILENO);
  return sink;
}

FdSink& standardError() {
  static FdSink sink(STDERR_FILENO);
  return sink;
}

}  // namespace cvn::output
