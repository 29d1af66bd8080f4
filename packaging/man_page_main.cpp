// cvn-man-page: writes the manual page cvn-console(1) from the help records of the commands
// the console registers.
//   cvn-man-page <output file> <release date>
#include <cstdio>
#include <fstream>
#include <string>

#include "build_info.h"
#include "commands/all_commands.h"
#include "commands/man_page.h"
#include "models/context.h"
#include "shell/handler.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cvn-man-page <output file> <release date>\n");
    return 2;
  }
  using namespace cvn;
  // Built-in defaults only: the page must not depend on the environment of the build.
  models::Context context;
  context.settings = config::Settings::Defaults();
  shell::Handler handler(context, generated::kVersion);
  commands::registerAll(handler, [](int) {});
  std::string page = commands::manPage({.version = generated::kVersion,
                                        .date = argv[2],
                                        .commands = commands::helpTrees(handler),
                                        .settings = context.settings});
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << page;
  file.close();
  if (!file) {
    std::fprintf(stderr, "cvn-man-page: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
