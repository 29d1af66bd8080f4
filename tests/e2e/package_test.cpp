// The Debian package as an operator installs it: unpacked into a temporary root, its console
// runs against the sandbox as the build's does, its manual page renders without a warning,
// and it holds what it should (a stripped console, the page, the completions, the
// documents) and nothing else. Skipped while the package has not been built (`make package`).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "build_info.h"
#include "e2e/harness.h"
#include "util/strings.h"
#include "util/temp_dir.h"

namespace cvn::e2e {
namespace {

namespace fs = std::filesystem;

// Holds one command's separate standard output and error. The status stays -1 when popen fails or
// the command did not end with a normal exit, for example when a signal killed it.
struct Ran {
  std::string out;
  std::string err;
  int status = -1;
};

// Quotes text as one shell word. Each embedded quote becomes '\'' (close, escaped quote, reopen),
// so it's becomes 'it'\''s' and the shell expands nothing inside.
std::string shellWord(const std::string& text) {
  return "'" + util::replaceAll(text, "'", "'\\''") + "'";
}

// Runs a shell command line; its standard error is kept apart from its output.
Ran sh(const std::string& command, const std::string& scratch) {
  Ran r;
  std::string errFile = scratch + "/stderr";
  // popen reads only standard output, so standard error goes to a file under scratch. The same
  // file name is reused, so each call overwrites the previous command's error text.
  if (FILE* p = popen((command + " 2>" + shellWord(errFile)).c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    // pclose returns a wait status, not an exit code. Only a normal exit yields a real status, so
    // a crash cannot pass as status 0.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  r.err = readWholeFile(errFile);
  return r;
}

// command -v exits 0 only when the name resolves to something runnable, so this reports whether
// the tool can be called.
bool haveProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Where each completion script of the source tree is installed.
const std::map<std::string, std::string> kCompletions = {
    {"completion/cvn-console.bash", "usr/share/bash-completion/completions/cvn-console"},
    {"completion/cvn-console.zsh", "usr/share/zsh/vendor-completions/_cvn-console"},
    {"completion/cvn-console.fish", "usr/share/fish/vendor_completions.d/cvn-console.fish"},
};

// Each test gets a fresh scratch directory. SetUp unpacks the package into scratch/root, and
// root() and sh's error file both live under that directory.
class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(CVN_DEB_FILE)) {
      GTEST_SKIP() << CVN_DEB_FILE << " is not built: `make package` builds it";
    }
    // One made before the last build is another console's package.
    for (const char* input : {CVN_CONSOLE_BIN, CVN_MAN_PAGE}) {
      // If the console binary or the manual page is newer than the .deb, the package was built
      // from older inputs, so the test is skipped instead of testing a stale console.
      if (fs::exists(input) && fs::last_write_time(input) > fs::last_write_time(CVN_DEB_FILE)) {
        GTEST_SKIP() << CVN_DEB_FILE << " is older than " << input
                     << ": `make package` builds it again";
      }
    }
    // dpkg-deb -x extracts only the data archive, so root holds the installed files and no control
    // files. Control fields are read separately through field().
    Ran unpacked =
        sh("dpkg-deb -x " + shellWord(CVN_DEB_FILE) + " " + shellWord(root()), scratch.path());
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
  }

  std::string root() const { return scratch.path() + "/root"; }
  Ran run(const std::string& command) { return sh(command, scratch.path()); }
  std::string field(const std::string& name) {
    // dpkg-deb -f prints one control field's value. Trimming drops the trailing newline, so
    // "Package" yields exactly cvn-console.
    Ran r = run("dpkg-deb -f " + shellWord(CVN_DEB_FILE) + " " + name);
    EXPECT_EQ(r.status, 0) << r.err;
    return util::trimSpace(r.out);
  }

  util::TempDir scratch{"cvn-package"};
};

TEST_F(Package, HoldsExactlyTheConsoleItsPageCompletionsAndDocuments) {
  std::set<std::string> want = {
      "usr/bin/cvn-console",
      "usr/share/man/man1/cvn-console.1.gz",
      "usr/share/doc/cvn-console/README.md.gz",
      "usr/share/doc/cvn-console/changelog.gz",
      "usr/share/doc/cvn-console/copyright",
  };
  // The expected set is built from kCompletions, so adding a completion script to the map also
  // adds its installed path here.
  for (const auto& [source, installed] : kCompletions) want.insert(installed);
  want.insert("usr/share/lintian/overrides/cvn-console");
  std::set<std::string> got;
  // Directories are skipped, so got holds file paths relative to root, such as
  // usr/bin/cvn-console, which compare directly against want.
  for (const auto& entry : fs::recursive_directory_iterator(root())) {
    if (entry.is_directory()) continue;
    got.insert(fs::relative(entry.path(), root()).string());
  }
  EXPECT_EQ(got, want);
  // One package in the build directory: the one the tests look at.
  int packages = 0;
  // Counts files named cvn-console_*.deb beside the tested package. A leftover package of another
  // version makes the count 2 and fails the test.
  for (const auto& entry : fs::directory_iterator(fs::path(CVN_DEB_FILE).parent_path())) {
    std::string name = entry.path().filename().string();
    if (name.rfind("cvn-console_", 0) == 0 && name.ends_with(".deb")) ++packages;
  }
  EXPECT_EQ(packages, 1);
}

TEST_F(Package, ControlNamesTheBuildAndTheLibrariesTheConsoleNeeds) {
  EXPECT_EQ(field("Package"), "cvn-console");
  std::string version = generated::kVersion;
  EXPECT_TRUE(fs::path(CVN_DEB_FILE).filename().string().starts_with("cvn-console_"));
  // The control Version is compared only when kVersion starts with a digit. For example, 2.9 is
  // checked, while a value starting with a letter is not.
  if (!version.empty() && version[0] >= '0' && version[0] <= '9') {
    EXPECT_EQ(field("Version"), version);
  }
  EXPECT_EQ(field("Architecture"), util::trimSpace(run("dpkg --print-architecture").out));

  // Each shared library the packaged console loads comes from a package that Depends names,
  // and Depends names no other.
  Ran loaded = run("ldd " + shellWord(root() + "/usr/bin/cvn-console"));
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  std::set<std::string> owners;
  for (const std::string& line : util::split(loaded.out, '\n')) {
    // "libm.so.6 => /lib/x86_64-linux-gnu/libm.so.6 (0x...)" or "/lib64/ld-linux... (0x...)"
    size_t arrow = line.find("=> ");
    // With "=>" the path starts after "=> ". Without it, as on the loader's line, the path starts
    // at the first '/'. So "libm.so.6 => /lib/x86_64-linux-gnu/libm.so.6 (0x...)" yields
    // /lib/x86_64-linux-gnu/libm.so.6. Lines with neither a path nor " (0x", such as "=> not
    // found", are skipped.
    size_t start = arrow == std::string::npos ? line.find('/') : arrow + 3;
    if (start == std::string::npos || line.find(" (0x", start) == std::string::npos) continue;
    std::string library = line.substr(start, line.find(" (0x", start) - start);
    Ran owner = run("dpkg -S " + shellWord(library));
    // dpkg -S prints "libc6:amd64: /lib/...". The text before the first ':' or ',' is the owning
    // package, here libc6. When several packages are listed, only the first is taken.
    std::string name = owner.out.substr(0, owner.out.find_first_of(":,"));
    ASSERT_EQ(owner.status, 0) << library << ": " << owner.err;
    owners.insert(name);
  }
  EXPECT_FALSE(owners.empty());
  std::set<std::string> depends;
  for (const std::string& item : util::split(field("Depends"), ',')) {
    std::string name = util::trimSpace(item);
    // A Depends item such as "libc6 (>= 2.34)" keeps only the name before the space, so version
    // constraints do not affect the comparison with owners.
    depends.insert(name.substr(0, name.find(' ')));
  }
  // Set equality checks both directions: every loaded library's owner is named, and Depends names
  // nothing extra.
  EXPECT_EQ(depends, owners) << field("Depends");
}

TEST_F(Package, ConsoleIsStrippedAndAnswersAsTheBuildDoes) {
  const std::string packaged = root() + "/usr/bin/cvn-console";
  Ran sections = run("readelf -S -W " + shellWord(packaged));
  ASSERT_EQ(sections.status, 0) << sections.err;
  // readelf -S lists the section headers. Debug sections and a symbol table are absent only from a
  // stripped binary.
  EXPECT_EQ(sections.out.find(".debug_"), std::string::npos);
  EXPECT_EQ(sections.out.find(".symtab"), std::string::npos);
  // 40u << 20 is 40 MiB, the upper bound on the packaged console's size.
  EXPECT_LT(fs::file_size(packaged), 40u << 20);

  Sandbox sandbox;
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int status;
  };
  const std::vector<Case> cases = {
      {{"server", "cldcon1.acme.co.nz", "ip"}, {{"SCRIPT", "1"}}, 0},
      {{"server", "cldcon1.acme.co.nz"}, {{"SCRIPT", "1"}}, 0},
      {{"server", "nosuch.example", "ip"}, {{"SCRIPT", "1"}}, 1},
      {{"help", "list"}, {}, 0},
      {{"no-such-command"}, {}, 2},
  };
  for (const Case& c : cases) {
    std::string line = util::join(c.args, " ");
    // Both runs use the same home and the same arguments. Status and both streams must match, with
    // the empty program path serving as the comparison run named built.
    ScriptResult got = runScriptAs(packaged, home.path(), c.args, c.env);
    ScriptResult built = runScriptAs("", home.path(), c.args, c.env);
    EXPECT_EQ(got.status, c.status) << line << ": " << got.err;
    EXPECT_EQ(got.out, built.out) << line;
    EXPECT_EQ(got.err, built.err) << line;
    EXPECT_EQ(got.status, built.status) << line;
  }
}

TEST_F(Package, ManualPageIsTheBuildsAndRendersWithoutWarning) {
  const std::string page = root() + "/usr/share/man/man1/cvn-console.1.gz";
  Ran text = run("gzip -dc " + shellWord(page));
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, readWholeFile(CVN_MAN_PAGE));
  // Equality with the built page alone would also pass if both texts were empty, so the page must
  // also hold something.
  ASSERT_FALSE(text.out.empty());

  // groff with every warning, and man as lintian runs it.
  Ran groff = run("gzip -dc " + shellWord(page) + " | groff -man -ww -z");
  // -ww turns on every groff warning and -z discards the formatted output, so any text on standard
  // error is a warning and fails the test.
  EXPECT_EQ(groff.status, 0);
  EXPECT_EQ(groff.err, "");
  // The rendered page is thrown away. Only the exit status and any diagnostics on standard error
  // are checked.
  Ran man = run("MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z " +
                shellWord(page) + " >/dev/null");
  EXPECT_EQ(man.status, 0);
  EXPECT_EQ(man.err, "");
  // col -b removes backspace overstrikes, and MANWIDTH=200 keeps lines unwrapped, so each heading
  // appears as plain text on a line of its own.
  Ran shown = run("MANWIDTH=200 LC_ALL=C man -l " + shellWord(page) + " | col -b");
  EXPECT_EQ(shown.status, 0) << shown.err;
  for (const char* heading : {"NAME", "SYNOPSIS", "OPTIONS", "COMMANDS", "CONFIGURATION",
                              "ENVIRONMENT", "FILES", "EXIT STATUS"}) {
    EXPECT_NE(shown.out.find(std::string("\n") + heading + "\n"), std::string::npos) << heading;
  }
}

TEST_F(Package, CompletionsAndDocumentsAreTheSourceTrees) {
  const std::string source = CVN_SOURCE_DIR;
  for (const auto& [file, installed] : kCompletions) {
    EXPECT_EQ(readWholeFile(root() + "/" + installed), readWholeFile(source + "/" + file)) << file;
    // bash, zsh and fish each check a script's syntax with -n.
    std::string shell = file.substr(file.rfind('.') + 1);
    Ran syntax = run(shell + " -n " + shellWord(root() + "/" + installed));
    EXPECT_EQ(syntax.status, 0) << file << ": " << syntax.err;
  }
  const std::string doc = root() + "/usr/share/doc/cvn-console/";
  EXPECT_EQ(run("gzip -dc " + shellWord(doc + "changelog.gz")).out,
            readWholeFile(source + "/CHANGELOG.md"));
  EXPECT_EQ(run("gzip -dc " + shellWord(doc + "README.md.gz")).out,
            readWholeFile(source + "/README.md"));
  EXPECT_TRUE(readWholeFile(doc + "copyright")
                  .starts_with("Format: https://www.debian.org/doc/packaging-manuals/"
                               "copyright-format/1.0/\n"));
}

TEST_F(Package, LintianFindsNoError) {
  if (!haveProgram("lintian")) GTEST_SKIP() << "lintian is not installed";
  // --no-cfg ignores local lintian configuration. Only lines starting with "E: " fail the test, so
  // warnings and lintian's own exit status are not checked.
  Ran lintian = run("lintian --no-cfg " + shellWord(CVN_DEB_FILE));
  std::vector<std::string> errors;
  for (const std::string& line : util::split(lintian.out, '\n')) {
    if (line.starts_with("E: ")) errors.push_back(line);
  }
  EXPECT_TRUE(errors.empty()) << lintian.out << lintian.err;
}

}  // namespace
}  // namespace cvn::e2e
