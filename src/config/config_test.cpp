/*
 * Tests how the console's YAML configuration file under $HOME/.cvn-console is loaded, saved and
 * updated. A table of LoadCase rows drives LoadConfigTest. Each row builds one kind of file in a
 * fresh temporary home, runs LoadConfig on its own thread under a time limit, and compares the
 * printed text, the exit status, the loaded values, the backups and the file's bytes afterwards.
 * The SaveTest and UpdateConfigTest cases check what Save and updateConfig leave on disk: the
 * text, permission bits, timestamped .bak backups, links, failed writes, non-UTF-8 values, and
 * changes from other consoles or processes. Expected messages hold placeholders such as $CONFIG,
 * $HOME, $NOBODY, $ME and $HELP, which are replaced once the temporary home exists.
 */
#include "config/config.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <functional>
#include <future>

#include "config/config_help.h"
#include "config/config_yaml.h"
#include "config/test_dir.h"
#include "util/strings.h"

namespace cvn::config {
namespace {

using testing::filesEndingWith;
using testing::modeOf;
using testing::readText;
using testing::TempDir;
using testing::writeText;

// Unreachable: the configuration directory is a link to itself, so the file's status cannot
// be read (also for root, whom permission bits would not stop). Fifo: a named pipe nobody
// writes to. DeviceLink: a link to /dev/zero, which never ends. Link: a link to a regular
// file holding the content. OtherOwner: the content in a file that belongs to nobody.
enum class FileKind {
  // The content is written to config.yml itself, with the case's mode.
  Regular,
  // No file and no configuration directory are made; the test then checks that loading created
  // neither.
  Missing,
  // config.yml is a directory, so its status can be read but its bytes cannot.
  Directory,
  Unreachable,
  Fifo,
  DeviceLink,
  Link,
  OtherOwner
};

// A case expects a configuration to load exactly when `check` is set; the test compares this with
// whether LoadConfig returned one.
struct LoadCase {
  std::string name;
  std::string content;  // the file's bytes ("" with Missing/Directory)
  std::string want;     // output; $CONFIG and $HOME stand for the paths
  // The exit status LoadConfig must report, which stays 0 for cases that load.
  int status = 0;
  std::function<void(const Config&)> check;  // for a loaded configuration
  FileKind kind = FileKind::Regular;
  unsigned mode = 0600;   // of the file holding the content
  bool migrated = false;  // a backup with the old bytes must exist
  std::string saved;      // the file afterwards, when migrated
};

// Smallest text that loads: version 1 and a production environment with url and api-key. It is 60
// bytes, and cases that test only the file's kind, mode or owner reuse it.
const char* const kMinimal = "version: 1\nenvironments:\n  production: {url: u, api-key: k}\n";
// Shared by the 0666 and 0620 cases: a write bit for the group or for others gives the same
// message, while 0644 (read only) still loads.
const char* const kWritableByOthers =
    "Error: $CONFIG is writable by group or others; fix with: chmod 600 $CONFIG\n";

// A usable configuration padded with comments to `bytes`.
std::string paddedConfig(size_t bytes) {
  // The result is exactly `bytes` long. Worked for 1 MiB: 80-byte comment lines are added to the
  // 60-byte start while they fit, which gives 60 + 80·13106 = 1048540 bytes. Then 36 newlines
  // reach 1048576.
  std::string text = kMinimal;
  const std::string line = "# " + std::string(77, 'x') + "\n";
  while (text.size() + line.size() <= bytes) text += line;
  return text + std::string(bytes - text.size(), '\n');
}

// Printed both when production lacks its api-key and when the production entry has no value.
const char* const kMalformedProduction =
    "Error: malformed config file or missing credentials for environment production\n";
// Comes after any malformed-environment lines and after the migration notice, so cases append it
// to those.
const char* const kProductionMissing =
    "Production missing from configuration file, make sure you have a production environment "
    "configured.\n";

// The cases run in the order given, and each runs in its own temporary home.
std::vector<LoadCase> loadCases() {
  return {
      {.name = "current layout with every key",
       .content = "version: 1\nssh-key: ''\nauto-update: false\nhide-banner: true\n"
                  "environments:\n  production:\n    url: https://api.example.net\n"
                  "    api-key: KEY1\n  staging:\n    url: https://staging.example.net\n"
                  "    api-key: KEY2\nunknown: ignored\n",
       .check =
           [](const Config& c) {
             // The row also has an unknown top-level key and an empty ssh-key, and it still loads.
             EXPECT_EQ(c.Version, 1);
             EXPECT_EQ(c.SSHKey, "");
             EXPECT_EQ(c.AutoUpdate, std::optional<bool>(false));
             EXPECT_EQ(c.HideBanner, std::optional<bool>(true));
             // Exactly the two environments from the file, so the unknown key did not become an
             // environment.
             ASSERT_EQ(c.Environments.size(), 2u);
             EXPECT_EQ(c.Environments.at("production").URL, "https://api.example.net");
             EXPECT_EQ(c.Environments.at("production").APIKey, "KEY1");
             EXPECT_EQ(c.Environments.at("staging").APIKey, "KEY2");
           }},
      {.name = "optional switches absent stay absent",
       .content = "version: 1\nenvironments:\n  production: {url: u, api-key: k}\n",
       .check =
           [](const Config& c) {
             // An absent switch loads as an empty optional, which keeps it apart from an explicit
             // false.
             EXPECT_FALSE(c.AutoUpdate.has_value());
             EXPECT_FALSE(c.HideBanner.has_value());
           }},
      {.name = "ssh key under home that exists",
       .content = "version: 1\nssh-key: ~/.ssh/id_test\n"
                  "environments:\n  production: {url: u, api-key: k}\n",
       .check = [](const Config& c) { EXPECT_EQ(c.SSHKey, "~/.ssh/id_test"); }},
      {.name = "ssh key whose status cannot be read for another reason passes",
       .content = "version: 1\nssh-key: ~/.ssh/id_test/inside\n"
                  "environments:\n  production: {url: u, api-key: k}\n",
       .check = [](const Config& c) { EXPECT_EQ(c.SSHKey, "~/.ssh/id_test/inside"); }},
      {.name = "missing file", .want = "$HELP", .kind = FileKind::Missing},
      {.name = "unreadable file",
       .want = "Error: read $CONFIG: is a directory\n",
       .status = 1,
       .kind = FileKind::Directory},
      {.name = "unreachable configuration directory",
       .want = "Error: stat $CONFIG: too many levels of symbolic links\n",
       .status = 1,
       .kind = FileKind::Unreachable},
      {.name = "a named pipe is not read",
       .want = "Error: read $CONFIG: not a regular file\n",
       .status = 1,
       .kind = FileKind::Fifo},
      {.name = "a link to a device is not read",
       .want = "Error: read $CONFIG: not a regular file\n",
       .status = 1,
       .kind = FileKind::DeviceLink},
      {.name = "a link to a regular file is read",
       .content = kMinimal,
       .check = [](const Config& c) { EXPECT_EQ(c.GetStages().size(), 1u); },
       .kind = FileKind::Link},
      {.name = "a file over the size limit is not read",
       .content = paddedConfig(2 << 20),
       .want = "Error: read $CONFIG: file too large (more than 1 MiB)\n",
       .status = 1},
      {.name = "a file of exactly the size limit is read",
       .content = paddedConfig(1 << 20),
       .check = [](const Config& c) { EXPECT_EQ(c.GetStages().size(), 1u); }},
      {.name = "writable by everyone",
       .content = kMinimal,
       .want = kWritableByOthers,
       .status = 1,
       .mode = 0666},
      {.name = "writable by the group",
       .content = kMinimal,
       .want = kWritableByOthers,
       .status = 1,
       .mode = 0620},
      {.name = "readable by others but writable only by the owner",
       .content = kMinimal,
       .check = [](const Config& c) { EXPECT_EQ(c.GetStages().size(), 1u); },
       .mode = 0644},
      {.name = "owned by another user",
       .content = kMinimal,
       .want = "Error: $CONFIG is owned by another user ($NOBODY); fix with: chown $ME $CONFIG\n",
       .status = 1,
       .kind = FileKind::OtherOwner},
      {.name = "syntax error",
       .content = "version: 1\nenvironments: [a\n",
       .want = "ERROR: yaml: line 3: end of sequence flow not found\n",
       .status = 1},
      {.name = "wrong kind of value in the current layout",
       .content = "version: abc\nhide-banner: \"true\"\n",
       .want = "ERROR: yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `abc` into int64\n"
               "  line 2: cannot unmarshal !!str `true` into bool\n",
       .status = 1},
      {.name = "long values are cut in messages",
       .content = "version: a-very-long-secret\n",
       .want = "ERROR: yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `a-very-...` "
               "into int64\n",
       .status = 1},
      {.name = "document that is not a mapping",
       .content = "- a\n- b\n",
       .want = "ERROR: yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into "
               "config.Config\n",
       .status = 1},
      {.name = "oldest layout with a value of the wrong kind",
       .content = "url: [a]\napi-key: k\n",
       .want = "Error: yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into string\n",
       .status = 1},
      {.name = "oldest layout without api-key",
       .content = "url: https://api.example.net\n",
       .want = "Error: malformed config file or missing credentials\n",
       .status = 1},
      {.name = "empty file",
       .content = "",
       .want = "Error: malformed config file or missing credentials\n",
       .status = 1},
      {.name = "version 0 in the current layout is not an older layout",
       .content = "version: 0\nenvironments:\n  production: {url: u, api-key: k}\n",
       .want = "Error: malformed config file or missing credentials\n",
       .status = 1},
      {.name = "environment without url",
       .content = "version: 1\nenvironments:\n  production: {url: u, api-key: k}\n"
                  "  staging: {api-key: k}\n",
       .want = "Error: malformed config file or missing credentials for environment staging\n",
       .status = 1},
      {.name = "every malformed environment is reported",
       .content = "version: 1\nenvironments:\n  dev: {url: u}\n  production: {url: u, api-key: k}\n"
                  "  staging:\n",
       .want = "Error: malformed config file or missing credentials for environment dev\n"
               "Error: malformed config file or missing credentials for environment staging\n",
       .status = 1},
      {.name = "production lacking api-key",
       .content = "version: 1\nenvironments:\n  production:\n    url: https://api.example.net\n",
       .want = kMalformedProduction,
       .status = 1},
      {.name = "production entry without a value",
       .content = "version: 1\nenvironments:\n  production:\n",
       .want = kMalformedProduction,
       .status = 1},
      {.name = "no production",
       .content = "version: 1\nenvironments:\n  staging: {url: u, api-key: k}\n",
       .want = kProductionMissing,
       .status = 1},
      {.name = "malformed lines come before the missing production",
       .content = "version: 1\nenvironments:\n  staging: {url: u}\n",
       .want = std::string("Error: malformed config file or missing credentials for environment "
                           "staging\n") +
               kProductionMissing,
       .status = 1},
      {.name = "ssh key under home that is missing",
       .content = "version: 1\nssh-key: ~/.ssh/missing\n"
                  "environments:\n  production: {url: u, api-key: k}\n",
       .want = "The supplied `ssh-key` does not exist.\n",
       .status = 1},
      {.name = "absolute ssh key that is missing",
       .content = "version: 1\nssh-key: /nonexistent/cvn/id_rsa\n"
                  "environments:\n  production: {url: u, api-key: k}\n",
       .want = "The supplied `ssh-key` does not exist.\n",
       .status = 1},
      {.name = "oldest layout becomes production",
       .content = "url: https://api.example.net\napi-key: KEY\n",
       .want = "Migrating configuration\n",
       .check =
           [](const Config& c) {
             // The oldest layout, with url and api-key at the top level, becomes version 1 with a
             // single production environment. The saved text below shows that the empty ssh-key is
             // also written out.
             EXPECT_EQ(c.Version, 1);
             ASSERT_EQ(c.GetStages(), std::vector<std::string>{"production"});
             EXPECT_EQ(c.Environments.at("production").URL, "https://api.example.net");
             EXPECT_EQ(c.Environments.at("production").APIKey, "KEY");
           },
       .migrated = true,
       .saved = "version: 1\nssh-key: \"\"\nenvironments:\n  production:\n"
                "    url: https://api.example.net\n    api-key: KEY\n"},
      {.name = "older layout drops the client",
       .content = "production:\n  url: https://api.example.net\n  apikey: KEY\n  client: 432432\n"
                  "dev:\n  url: https://dev.example.net\n  apikey: DEV\n  client: 1\n",
       .want = "Migrating configuration\n",
       .check = [](const Config& c) { EXPECT_EQ(c.Environments.at("dev").APIKey, "DEV"); },
       .migrated = true,
       .saved =
           "version: 1\nssh-key: \"\"\nenvironments:\n  dev:\n    url: https://dev.example.net\n"
           "    api-key: DEV\n  production:\n    url: https://api.example.net\n"
           "    api-key: KEY\n"},
      {.name = "older layout without production is saved, then rejected",
       .content = "staging:\n  url: https://staging.example.net\n  apikey: KEY\n  client: 1\n",
       .want = std::string("Migrating configuration\n") + kProductionMissing,
       .status = 1,
       .migrated = true,
       .saved = "version: 1\nssh-key: \"\"\nenvironments:\n  staging:\n"
                "    url: https://staging.example.net\n    api-key: KEY\n"},
  };
}

// Uid and gid that the OtherOwner case gives the file with chown.
constexpr uid_t kNobody = 65534;

// The name the expected message prints for a uid: the passwd name, or the decimal number when
// there is no entry.
std::string userName(uid_t uid) {
  if (const passwd* entry = ::getpwuid(uid)) return entry->pw_name;
  return std::to_string(uid);
}

// Lets the test framework print a failing case by its name instead of dumping every field.
void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << c.name;
}

class LoadConfigTest : public ::testing::TestWithParam<LoadCase> {};

// Builds the case's file in a fresh home, loads it, and checks the output, the status, the loaded
// values and what is left on disk.
TEST_P(LoadConfigTest, Loads) {
  const LoadCase& c = GetParam();
  TempDir home;
  const std::string path = home.path() + "/.cvn-console/config.yml";
  switch (c.kind) {
    case FileKind::Regular:
      writeText(path, c.content);
      ::chmod(path.c_str(), c.mode);
      break;
    case FileKind::Fifo:
      // mkfifo does not create parent directories, so the directory is made first; the same is
      // true for the symlinks below.
      std::filesystem::create_directories(home.path() + "/.cvn-console");
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case FileKind::DeviceLink:
      std::filesystem::create_directories(home.path() + "/.cvn-console");
      std::filesystem::create_symlink("/dev/zero", path);
      break;
    case FileKind::Link:
      // The target is outside the configuration directory, so the loader must follow the link to
      // reach a regular file.
      writeText(home.path() + "/dotfiles/cvn.yml", c.content);
      ::chmod((home.path() + "/dotfiles/cvn.yml").c_str(), c.mode);
      std::filesystem::create_directories(home.path() + "/.cvn-console");
      std::filesystem::create_symlink(home.path() + "/dotfiles/cvn.yml", path);
      break;
    case FileKind::OtherOwner:
      // GTEST_SKIP ends the test here, so no other case needs root.
      if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
      writeText(path, c.content);
      ::chmod(path.c_str(), c.mode);
      // Asserted because a failed chown would leave the file with the test's own owner, and the
      // case would then test nothing.
      ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
      break;
    case FileKind::Directory:
      // Makes config.yml itself a directory.
      std::filesystem::create_directories(path);
      break;
    case FileKind::Missing:
      break;
    case FileKind::Unreachable:
      // The directory path is a link to itself, so resolving config.yml under it fails with the
      // symbolic-link loop error the case expects.
      std::filesystem::create_directory_symlink(home.path() + "/.cvn-console",
                                                home.path() + "/.cvn-console");
      break;
  }
  // The key file for the ssh-key cases. Because id_test is a regular file, id_test/inside fails to
  // stat for a reason other than not existing, and that case expects the load to pass.
  writeText(home.path() + "/.ssh/id_test", "key");
  // HOME is the only variable set; every path the loader uses is built from it.
  util::MapEnvironment env({{"HOME", home.path()}});
  Settings settings = Settings::Defaults();
  output::StringSink out;

  // Loading must end whatever the file is; a load still waiting after the limit fails the
  // test, and a writer opened on the pipe lets it go.
  auto loading =
      std::async(std::launch::async, [&] { return LoadConfig("2.9", env, settings, out); });
  // ADD_FAILURE does not stop the test, so the pipe can still be opened below to release the
  // waiting thread.
  if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "loading did not end";
    // Each open of the pipe waits for a writer: one is let through per round.
    for (int round = 0; round < 20 && c.kind == FileKind::Fifo; ++round) {
      ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
      // Stop opening writers once the load has ended.
      if (loading.wait_for(std::chrono::seconds(1)) == std::future_status::ready) break;
    }
  }
  // Blocks until the load returns; in the pipe case, the writers opened above are what let it
  // return.
  LoadOutcome outcome = loading.get();

  std::string want = c.want;
  // $HELP stands for the whole help text, produced here by configMissing with the same settings
  // and path the loader had.
  if (want == "$HELP") {
    output::StringSink help;
    configMissing(help, settings, "2.9", path);
    want = help.str();
  }
  want = util::replaceAll(util::replaceAll(want, "$CONFIG", path), "$HOME", home.path());
  // $NOBODY and $ME become user names, so the owner message matches whatever names this machine's
  // passwd gives.
  want = util::replaceAll(util::replaceAll(want, "$NOBODY", userName(kNobody)), "$ME",
                          userName(::geteuid()));
  EXPECT_EQ(out.str(), want);
  EXPECT_EQ(outcome.exitStatus, c.status);
  // A load that succeeds where an error was expected, or the reverse, fails here.
  EXPECT_EQ(outcome.config.has_value(), c.check != nullptr);
  if (outcome.config && c.check) {
    c.check(*outcome.config);
    // Path is the path built from HOME even when it is a link, as in the Link case, where it is
    // not the dotfiles target.
    EXPECT_EQ(outcome.config->Path, path);
    EXPECT_EQ(outcome.config->ConfigDir, home.path() + "/.cvn-console");
  }
  // The missing file only prints help; the check below shows that nothing was created.
  if (c.kind == FileKind::Missing) {
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/.cvn-console"));  // nothing created
    return;
  }
  // The looping directory cannot be listed, so backups and bytes are not checked.
  if (c.kind == FileKind::Unreachable) return;
  std::vector<std::string> backups = filesEndingWith(home.path() + "/.cvn-console", ".bak");
  // A migration keeps exactly one backup with the original bytes and rewrites the file in the
  // current layout.
  if (c.migrated) {
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(readText(home.path() + "/.cvn-console/" + backups[0]), c.content);
    EXPECT_EQ(readText(path), c.saved);
  } else if (c.kind == FileKind::Regular || c.kind == FileKind::OtherOwner) {
    EXPECT_TRUE(backups.empty());
    EXPECT_EQ(readText(path), c.content);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, LoadConfigTest, ::testing::ValuesIn(loadCases()),
                         [](const ::testing::TestParamInfo<LoadCase>& info) {
                           std::string name;
                           for (char ch : info.param.name) {
                             // Test names may hold only letters, digits and underscores, so any
                             // other byte becomes '_': "empty file" becomes "empty_file". The cast
                             // keeps bytes above 127 from being passed to isalnum as negative
                             // values.
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return name;
                         });

// The home is normalised lexically: a trailing slash is dropped, "/home//op/../ops/." becomes
// "/home/ops", "/" gives no doubled slash, and an empty HOME gives a relative path.
TEST(ConfigPathTest, FollowsHome) {
  struct {
    std::string home, file, dir;
  } cases[] = {
      {"/home/op", "/home/op/.cvn-console/config.yml", "/home/op/.cvn-console"},
      {"/home/op/", "/home/op/.cvn-console/config.yml", "/home/op/.cvn-console"},
      {"/home//op/../ops/.", "/home/ops/.cvn-console/config.yml", "/home/ops/.cvn-console"},
      {"/", "/.cvn-console/config.yml", "/.cvn-console"},
      {"", ".cvn-console/config.yml", ".cvn-console"},
  };
  for (const auto& c : cases) {
    util::MapEnvironment env({{"HOME", c.home}});
    EXPECT_EQ(configFilePath(env), c.file) << c.home;
    EXPECT_EQ(configDirPath(env), c.dir) << c.home;
  }
}

// Seconds since the epoch of a local date and time.
std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int min,
                                                int sec) {
  // mktime reads the fields as local time, the same clock the expected backup names such as
  // 17:05:00 are written in.
  std::tm tm{};
  // Fields are offset as std::tm requires: 2024-03-09 becomes tm_year 124, tm_mon 2, tm_mday 9.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = min;
  tm.tm_sec = sec;
  // -1 lets mktime choose whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

Config sampleConfig(const std::string& path) {
  Config c;
  c.Version = 1;
  // Set so that the saved form includes auto-update while hide-banner stays absent.
  c.AutoUpdate = false;
  c.Path = path;
  // Staging is inserted first, yet the saved text lists production first, so the saver orders
  // environments by name.
  c.Environments["staging"] = {"https://staging.example.net", "S-KEY"};
  // An api-key that is the word null; the saved form must quote it so that it reloads as text, not
  // as an empty YAML value.
  c.Environments["production"] = {"https://api.example.net", "null"};
  return c;
}

TEST(SaveTest, WritesTheSavedFormOwnerOnlyAndReadsBack) {
  TempDir home;
  const std::string dir = home.path() + "/.cvn-console";
  const std::string path = dir + "/config.yml";
  output::StringSink out;

  ASSERT_TRUE(Save(sampleConfig(path), out).ok());

  // Nothing existed to back up; the save still happened.
  EXPECT_EQ(out.str(), "Error: open " + path + ": no such file or directory\n");
  // ssh-key is written even when empty and auto-update is written because it is set, while the
  // unset hide-banner is left out.
  EXPECT_EQ(readText(path),
            "version: 1\nssh-key: \"\"\nauto-update: false\nenvironments:\n  production:\n"
            "    url: https://api.example.net\n    api-key: \"null\"\n  staging:\n"
            "    url: https://staging.example.net\n    api-key: S-KEY\n");
  // A newly created file is readable only by its owner, and so is the directory created for it.
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(dir), 0700u);

  // Reloading through LoadConfig shows that the saved form passes every check of the loader,
  // including the mode and owner checks.
  util::MapEnvironment env({{"HOME", home.path()}});
  output::StringSink loadOut;
  LoadOutcome loaded = LoadConfig("2.9", env, Settings::Defaults(), loadOut);
  ASSERT_TRUE(loaded.config.has_value()) << loadOut.str();
  EXPECT_EQ(loaded.config->AutoUpdate, std::optional<bool>(false));
  EXPECT_FALSE(loaded.config->HideBanner.has_value());
  EXPECT_EQ(loaded.config->Environments.at("production").APIKey, "null");
  EXPECT_EQ(loaded.config->Environments.at("staging").URL, "https://staging.example.net");
}

TEST(SaveTest, KeepsModeAndBacksUpOwnerOnly) {
  TempDir home;
  const std::string path = home.path() + "/config.yml";
  writeText(path, "old bytes\n");
  ::chmod(path.c_str(), 0640);
  auto when = localTime(2024, 3, 9, 17, 5, 0);
  output::StringSink out;

  // The time argument fixes the timestamp used in the backup's name.
  ASSERT_TRUE(Save(sampleConfig(path), out, when).ok());
  EXPECT_EQ(out.str(), "");
  // 0640 has no write bit for group or others, so Save keeps it as it was.
  EXPECT_EQ(modeOf(path), 0640u);
  // The backup name is the path, then a dot, the local date, an underscore and the time, then
  // ".bak".
  const std::string backup = path + ".2024-03-09_17:05:00.bak";
  EXPECT_EQ(readText(backup), "old bytes\n");
  // The backup is owner-only even though the file it copies was readable by the group.
  EXPECT_EQ(modeOf(backup), 0600u);

  EXPECT_EQ(filesEndingWith(home.path(), "").size(), 2u);  // no temporary files left
}

// Save clears the write bits of group and others but keeps their read bits, so 0666 becomes 0644
// and the next load does not refuse the file.
TEST(SaveTest, DropsWritePermissionOfOthersSoTheFileLoadsAgain) {
  TempDir home;
  const std::string path = home.path() + "/.cvn-console/config.yml";
  writeText(path, "old bytes\n");
  ::chmod(path.c_str(), 0666);
  output::StringSink out;

  ASSERT_TRUE(Save(sampleConfig(path), out).ok());
  EXPECT_EQ(modeOf(path), 0644u);
  util::MapEnvironment env({{"HOME", home.path()}});
  output::StringSink loadOut;
  EXPECT_TRUE(LoadConfig("2.9", env, Settings::Defaults(), loadOut).config.has_value())
      << loadOut.str();
}

// Access::Private clears every group and other bit, execute included, and leaves the owner's bits
// as they are. The note is printed only when a bit actually changed, so 0600 and 0400 print
// nothing.
TEST(SaveTest, PrivateTakesEveryPermissionFromGroupAndOthers) {
  struct {
    unsigned before;
    unsigned after;
    bool note;
  } cases[] = {
      {0644, 0600, true}, {0640, 0600, true},  {0604, 0600, true},  {0660, 0600, true},
      {0601, 0600, true}, {0600, 0600, false}, {0400, 0400, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    TempDir home;
    const std::string path = home.path() + "/config.yml";
    writeText(path, "old bytes\n");
    ::chmod(path.c_str(), c.before);
    output::StringSink out;
    ASSERT_TRUE(Save(sampleConfig(path), out, Access::Private).ok()) << out.str();
    EXPECT_EQ(modeOf(path), c.after);
    EXPECT_EQ(out.str(),
              c.note ? "Note: " + path + " is now readable only by you (chmod 600).\n" : "");
  }
}

TEST(UpdateConfigTest, PrivateTightensTheFileWithTheChange) {
  TempDir home;
  const std::string path = home.path() + "/config.yml";
  output::StringSink out;
  ASSERT_TRUE(Save(sampleConfig(path), out).ok());
  ::chmod(path.c_str(), 0644);
  Config config = sampleConfig(path);
  // Drops the output of the first save, so only the update's note is compared.
  out.clear();
  ASSERT_TRUE(updateConfig(
                  config, out,
                  [](Config& c) {
                    c.Environments["dev"] = {"https://dev.example.net", "D-KEY"};
                    return Status::Ok();
                  },
                  Access::Private)
                  .ok());
  // The change and the tightening land together in a single update.
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(out.str(), "Note: " + path + " is now readable only by you (chmod 600).\n");
  EXPECT_NE(readText(path).find("D-KEY"), std::string::npos);
}

TEST(ReadableKeysWarning, OnlyForKeysGroupOrOthersMayRead) {
  const std::string fix = " holds API keys and is readable by others; fix with: chmod 600 ";
  struct {
    const char* name;
    unsigned mode;
    bool keys;
    bool warned;
  } cases[] = {
      {"readable by all", 0644, true, true},      {"readable by the group", 0640, true, true},
      {"readable by others", 0604, true, true},   {"owner only", 0600, true, false},
      {"owner may only read", 0400, true, false}, {"no keys", 0644, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    const std::string path = home.path() + "/config.yml";
    writeText(path, "version: 1\n");
    ::chmod(path.c_str(), c.mode);
    Config config = sampleConfig(path);
    // With every api-key empty there is nothing to warn about, even at 0644.
    if (!c.keys) {
      for (auto& [name, environment] : config.Environments) environment.APIKey.clear();
    }
    EXPECT_EQ(readableKeysWarning(config), c.warned ? "Warning: " + path + fix + path : "");
  }
  // A file whose status cannot be read gives no warning.
  EXPECT_EQ(readableKeysWarning(sampleConfig("/nonexistent/config.yml")), "");
}

// Backups made in the same second are numbered from the second one on, so none is overwritten.
TEST(SaveTest, SavesInOneSecondKeepEveryBackup) {
  TempDir home;
  const std::string path = home.path() + "/config.yml";
  writeText(path, "old bytes\n");
  auto when = localTime(2024, 3, 9, 17, 5, 0);
  output::StringSink out;
  const std::string stem = path + ".2024-03-09_17:05:00";

  ASSERT_TRUE(Save(sampleConfig(path), out, when).ok());
  std::string first = readText(path);
  Config changed = sampleConfig(path);
  // Makes the second save differ from the first, so the third backup can be told apart from the
  // second.
  changed.HideBanner = true;
  ASSERT_TRUE(Save(changed, out, when).ok());
  std::string second = readText(path);
  ASSERT_TRUE(Save(sampleConfig(path), out, when).ok());

  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(readText(stem + ".bak"), "old bytes\n");
  EXPECT_EQ(readText(stem + ".2.bak"), first);
  EXPECT_EQ(readText(stem + ".3.bak"), second);
  // Numbered backups are owner-only like the first.
  EXPECT_EQ(modeOf(stem + ".3.bak"), 0600u);
  EXPECT_EQ(filesEndingWith(home.path(), ".bak").size(), 3u);
}

// Save writes through a link: the link stays a link and its target gets the new text.
TEST(SaveTest, ReplacesTheTargetOfALink) {
  TempDir home;
  const std::string real = home.path() + "/dotfiles/cvn.yml";
  const std::string path = home.path() + "/config.yml";
  writeText(real, "old\n");
  std::filesystem::create_symlink(real, path);
  output::StringSink out;

  ASSERT_TRUE(Save(sampleConfig(path), out).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  // rfind with position 0 checks only whether the text starts with this prefix.
  EXPECT_EQ(readText(real).rfind("version: 1\n", 0), 0u);
}

// Limits the size of files this process may write, so writes fail as on a full disk (also
// for root, whom a read-only directory would not stop).
class FileSizeLimit {
 public:
  // Lowers only the soft limit; the hard limit is kept, so the destructor can raise it back.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of killing the
    // process.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores the limit before the signal handler, so a large write can no longer be stopped once
  // the signal counts again.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  // The limits before construction, restored by the destructor.
  rlimit saved_{};
  // The SIGXFSZ handler before construction, restored by the destructor.
  void (*previous_)(int) = nullptr;
};

TEST(SaveTest, FailedWriteKeepsTheOldFile) {
  TempDir home;
  const std::string path = home.path() + "/config.yml";
  // 60 bytes, more than the 16-byte limit, so copying it into a backup also fails.
  const std::string old = "version: 1\nenvironments:\n  production: {url: u, api-key: k}\n";
  writeText(path, old);
  output::StringSink out;
  Status saved = Status::Ok();
  {
    // The scope lifts the limit before the file is read back.
    FileSizeLimit limit(16);
    saved = Save(sampleConfig(path), out, localTime(2024, 3, 9, 17, 5, 0));
  }
  EXPECT_FALSE(saved.ok());
  EXPECT_EQ(readText(path), old);
  // split leaves an empty piece after the final newline, so two messages give three pieces.
  std::vector<std::string> lines = util::split(out.str(), '\n');
  ASSERT_EQ(lines.size(), 3u) << out.str();
  // The failed backup is reported, and Save still goes on to try writing the file.
  EXPECT_EQ(lines[0], "Error: write " + path + ".2024-03-09_17:05:00.bak: file too large");
  // The error names the configuration file, not the temporary one written first.
  EXPECT_EQ(lines[1], "Error: write " + path + ": file too large");
  EXPECT_EQ(lines[2], "");
  // Only the old file and the (partial) backup remain.
  EXPECT_EQ(filesEndingWith(home.path(), "").size(), 2u);
}

TEST(SaveTest, TextThatIsNoUtf8IsNeverRewritten) {
  struct Case {
    const char* name;
    void (*spoil)(Config&);
    const char* error;
  };
  const Case cases[] = {
      {"api key", [](Config& c) { c.Environments["staging"].APIKey = "k\xe9y"; },
       "Error: the api-key of environment staging is not UTF-8 text; the file is left as it is\n"},
      {"url", [](Config& c) { c.Environments["production"].URL = "https://\xff"; },
       "Error: the url of environment production is not UTF-8 text; the file is left as it is\n"},
      {"ssh key", [](Config& c) { c.SSHKey = "/home/\xc3"; },
       "Error: the ssh-key is not UTF-8 text; the file is left as it is\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    const std::string path = home.path() + "/config.yml";
    // Holds a byte that is not UTF-8, so any rewrite of the file would show up as changed bytes.
    const std::string old = "version: 1\nenvironments:\n  production: {url: u, api-key: k\xe9}\n";
    writeText(path, old);
    Config config = sampleConfig(path);
    c.spoil(config);
    output::StringSink out;
    EXPECT_FALSE(Save(config, out, localTime(2024, 3, 9, 17, 5, 0)).ok());
    EXPECT_EQ(readText(path), old);
    // Searched for rather than compared whole, since Save may print more than this line.
    EXPECT_NE(out.str().find(c.error), std::string::npos) << out.str();
  }
}

// A value ending in a carriage return, or holding any control byte, comes back from a save
// as it went in; the reader would take a bare trailing "\r" as part of the line break.
TEST(SaveTest, ControlBytesInValuesSurviveASave) {
  const std::string values[] = {"n\r", "n\r\r\r", "a\rb", "key\t", "k\x01\x7f", "\r"};
  for (const std::string& value : values) {
    SCOPED_TRACE(util::quote(value));
    // An empty path is enough here: the value only goes through encodeConfig and decodeConfig,
    // with no file involved.
    Config config = sampleConfig("");
    config.SSHKey = value;
    config.Environments["staging"].APIKey = value;
    config.Environments["production"].URL = value;
    // The value also appears in an environment's name, so names must survive the round trip as
    // well.
    config.Environments["name" + value] = {value, value};
    auto saved = encodeConfig(config);
    ASSERT_TRUE(saved.ok());
    auto back = decodeConfig(*saved);
    // On failure, the saved text is printed to show how the value was written.
    ASSERT_TRUE(back.ok()) << *saved;
    EXPECT_EQ(back->SSHKey, value);
    EXPECT_EQ(back->Environments["staging"].APIKey, value);
    EXPECT_EQ(back->Environments["production"].URL, value);
    EXPECT_EQ(back->Environments["name" + value].URL, value);
  }
}

// The YAML reader takes a NUL byte for the start of an escape: "\0_" reads as the lone byte
// 0xA0. Whatever such a file loads as is never saved as something else: the save refuses
// the value (it is no UTF-8), or writes what reads back the same.
TEST(SaveTest, AValueReadAroundANulByteIsNotSavedChanged) {
  using namespace std::string_literals;
  for (const std::string& value : {"~/.ssh/\x13\0_rsa"s, "a\0b"s, "a\0"s}) {
    SCOPED_TRACE(util::quote(value));
    std::string text = "version: 1\nssh-key: " + value + "\nenvironments:\n  production:\n" +
                       "    url: https://api.example.net\n    api-key: K\n";
    auto config = decodeConfig(text);
    // A value the reader refuses never loads, so there is nothing that could be saved changed.
    if (!config.ok()) continue;
    auto saved = encodeConfig(*config);
    // Refusing is accepted only with the not-UTF-8 error, not with any other.
    if (!saved.ok()) {
      EXPECT_NE(saved.error().text().find("not UTF-8"), std::string::npos) << saved.error().text();
      continue;
    }
    auto back = decodeConfig(*saved);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->SSHKey, config->SSHKey);
  }
}

// A console's copy of the configuration as loaded from `home` at start.
Config loadFrom(const TempDir& home) {
  util::MapEnvironment env({{"HOME", home.path()}});
  output::StringSink out;
  LoadOutcome loaded = LoadConfig("2.9", env, Settings::Defaults(), out);
  EXPECT_TRUE(loaded.config.has_value()) << out.str();
  return loaded.config.value_or(Config{});
}

const char* const kThreeEnvironments =
    "version: 1\nenvironments:\n  production: {url: https://p, api-key: P}\n"
    "  staging: {url: https://s, api-key: S}\n  foo: {url: https://f, api-key: F}\n";

// Three updates from two copies loaded at the same time. updateConfig applies each change to the
// file's current contents, not to the caller's copy, saves the result, and then replaces the copy
// with it. A removes staging, B removes foo, A adds dev, and the file ends with dev and
// production.
TEST(UpdateConfigTest, ConsolesSharingAHomeKeepEachOthersChanges) {
  TempDir home;
  writeText(home.path() + "/.cvn-console/config.yml", kThreeEnvironments);
  Config a = loadFrom(home);
  Config b = loadFrom(home);  // started before A's change
  output::StringSink out;
  auto erase = [](const std::string& name) {
    return [name](Config& c) {
      c.Environments.erase(name);
      return Status::Ok();
    };
  };

  ASSERT_TRUE(updateConfig(a, out, erase("staging")).ok());
  ASSERT_TRUE(updateConfig(b, out, erase("foo")).ok());
  ASSERT_TRUE(updateConfig(a, out, [](Config& c) {
                c.Environments["dev"] = {"https://d", "D"};
                return Status::Ok();
              }).ok());
  EXPECT_EQ(out.str(), "");

  std::vector<std::string> want = {"dev", "production"};
  EXPECT_EQ(loadFrom(home).GetStages(), want);
  EXPECT_EQ(a.GetStages(), want);
  // B's copy is what its own change saved: A's deletion is in it.
  EXPECT_EQ(b.GetStages(), std::vector<std::string>{"production"});
  EXPECT_EQ(a.Path, home.path() + "/.cvn-console/config.yml");
  EXPECT_EQ(a.ConfigDir, home.path() + "/.cvn-console");
}

// The change clears every environment and then returns an error; the file, the caller's copy and
// the backups must all stay as they were.
TEST(UpdateConfigTest, ARefusedChangeWritesNothing) {
  TempDir home;
  const std::string path = home.path() + "/.cvn-console/config.yml";
  writeText(path, kThreeEnvironments);
  Config c = loadFrom(home);
  output::StringSink out;
  Status refused = updateConfig(c, out, [](Config& fresh) {
    fresh.Environments.clear();
    return Status(Error::Plain("no"));
  });
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(readText(path), kThreeEnvironments);
  EXPECT_EQ(c.GetStages().size(), 3u);
  EXPECT_TRUE(filesEndingWith(home.path() + "/.cvn-console", ".bak").empty());
}

TEST(UpdateConfigTest, ConcurrentProcessesLoseNoChange) {
  TempDir home;
  writeText(home.path() + "/.cvn-console/config.yml", kThreeEnvironments);
  constexpr int kEach = 15;
  // Each child process loads its own copy and makes kEach updates, each adding one distinct
  // environment.
  auto child = [&](const std::string& prefix) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    Config mine = loadFrom(home);
    output::StringSink out;
    for (int i = 0; i < kEach; ++i) {
      std::string name = prefix + std::to_string(i);
      Status s = updateConfig(mine, out, [&](Config& c) {
        c.Environments[name] = {"https://" + name, "K"};
        return Status::Ok();
      });
      // _exit leaves the child without running the parent's test teardown or exit handlers; the
      // parent reads the outcome from the exit status.
      if (!s.ok()) ::_exit(1);
    }
    ::_exit(0);
  };
  pid_t first = child("a");
  pid_t second = child("b");
  for (pid_t pid : {first, second}) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child that failed an update exits with 1, and one killed by a signal does not count as
    // exited.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // 3 + 2·15 = 33 holds only if no update overwrote one made by the other process.
  EXPECT_EQ(loadFrom(home).Environments.size(), 3u + 2 * kEach);
}

TEST(SaveTest, WithoutAPathReportsAnError) {
  output::StringSink out;
  // A default Config has an empty Path, so Save has nowhere to write.
  EXPECT_FALSE(Save(Config{}, out).ok());
  EXPECT_EQ(out.str(), "Error: no configuration file to save to\n");
}

}  // namespace
}  // namespace cvn::config
