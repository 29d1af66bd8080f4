#include "shell/handler.h"

int main() {
  cvn::shell::Process process;
  cvn::shell::Handler handler(process, "2.9");
  handler.Command("hello");
  return 0;
}
