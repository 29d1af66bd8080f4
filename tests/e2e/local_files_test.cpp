// The console's own files as an operator may find them: a configuration file that is no
// regular file, too big, or open to other users; a cache database that is no database.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/harness.h"

namespace cvn::e2e {
namespace {

const std::string kMinimal =
    "version: 1\nssh-key: \"\"\nenvironments:\n  production:\n    url: http://127.0.0.1:9\n"
    "    api-key: k\n";

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string configPath(const TempHome& home) {
  return home.configDir() + "/config.yml";
}

// Start-up ends promptly with one line on standard output and status 1, before anything else
// is done (no cache, no request).
void expectRefused(const TempHome& home, const std::string& line) {
  auto started = std::chrono::steady_clock::now();
  ScriptResult r = runScript(home.path(), {"config"}, {}, 10s);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "start-up did not end";
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.out, line);
  EXPECT_FALSE(std::filesystem::exists(home.configDir() + "/cache")) << "the cache was opened";
}

TEST(ConfigurationFile, ANamedPipeIsNotWaitedOn) {
  TempHome home;
  ASSERT_EQ(::mkfifo(configPath(home).c_str(), 0600), 0);
  expectRefused(home, "Error: read " + configPath(home) + ": not a regular file\n");
}

TEST(ConfigurationFile, ALinkToADeviceIsNotRead) {
  TempHome home;
  std::filesystem::create_symlink("/dev/zero", configPath(home));
  expectRefused(home, "Error: read " + configPath(home) + ": not a regular file\n");
}

TEST(ConfigurationFile, AFileOverOneMebibyteIsNotRead) {
  TempHome home;
  std::string padding = "#" + std::string(1022, 'x') + "\n";
  std::string text = kMinimal;
  while (text.size() < (2u << 20)) text += padding;
  home.writeConfig(text);
  expectRefused(home, "Error: read " + configPath(home) + ": file too large (more than 1 MiB)\n");
}

TEST(ConfigurationFile, WritableByOthersIsRefusedWithTheFix) {
  for (unsigned mode : {0666u, 0620u, 0602u}) {
    SCOPED_TRACE(mode);
    TempHome home;
    home.writeConfig(kMinimal);
    ::chmod(configPath(home).c_str(), mode);
    const std::string path = configPath(home);
    expectRefused(home, "Error: " + path + " is writable by group or others; fix with: chmod 600 " +
                            path + "\n");
  }
}

TEST(ConfigurationFile, ALinkToAPrivateFileIsRead) {
  TempHome home;
  const std::string real = home.path() + "/cvn.yml";
  std::ofstream(real) << kMinimal;
  ::chmod(real.c_str(), 0644);  // readable by others: only writing is refused
  std::filesystem::create_symlink(real, configPath(home));
  ScriptResult r = runScript(home.path(), {"config"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Console Configuration File"), std::string::npos) << r.out;
}

// Readable keys are said once at every start, on standard error, with the fix; a file only
// its owner can read is not.
TEST(ConfigurationFile, ReadableByOthersIsWarnedOfOnceWithTheFix) {
  struct {
    unsigned mode;
    bool warned;
  } cases[] = {{0644, true}, {0640, true}, {0604, true}, {0600, false}, {0400, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TempHome home;
    home.writeConfig(kMinimal);
    ::chmod(configPath(home).c_str(), c.mode);
    const std::string path = configPath(home);
    const std::string warning = "Warning: " + path +
                                " holds API keys and is readable by others; fix with: chmod 600 " +
                                path + "\n";
    for (const char* script : {"0", "1"}) {
      SCOPED_TRACE(script);
      ScriptResult r = runScript(home.path(), {"env", "list"}, {{"SCRIPT", script}});
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_FALSE(contains(r.out, "Warning")) << r.out;
      size_t at = r.err.find(warning);
      EXPECT_EQ(at != std::string::npos, c.warned) << r.err;
      if (at != std::string::npos) {
        EXPECT_EQ(r.err.find(warning, at + 1), std::string::npos) << "said more than once";
      }
    }
  }
}

TEST(ConfigurationFile, OwnedByAnotherUserIsRefusedWithTheFix) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "no user nobody";
  const std::string nobodyName = nobody->pw_name;
  const uid_t nobodyUid = nobody->pw_uid;
  const std::string me = ::getpwuid(::geteuid())->pw_name;
  TempHome home;
  home.writeConfig(kMinimal);
  ASSERT_EQ(::chown(configPath(home).c_str(), nobodyUid, static_cast<gid_t>(-1)), 0);
  const std::string path = configPath(home);
  expectRefused(home, "Error: " + path + " is owned by another user (" + nobodyName +
                          "); fix with: chown " + me + " " + path + "\n");
}

// What the console saves it reads again: an older layout is migrated and saved, and the
// saved file loads.
TEST(ConfigurationFile, WhatTheConsoleSavesItReadsAgain) {
  TempHome home;
  home.writeConfig("url: http://127.0.0.1:9\napi-key: k\n");
  ::chmod(configPath(home).c_str(), 0644);
  ScriptResult migrated = runScript(home.path(), {"config"});
  EXPECT_EQ(migrated.status, 0) << migrated.out << migrated.err;
  EXPECT_EQ(migrated.out.rfind("Migrating configuration\n", 0), 0u) << migrated.out;
  struct stat st {};
  ASSERT_EQ(::stat(configPath(home).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 022, 0u);
  ScriptResult again = runScript(home.path(), {"config"});
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_FALSE(contains(again.out, "Migrating")) << again.out;
}

TEST(DamagedCache, StartSaysToFlushRefreshFailsAndFlushHeals) {
  Sandbox sandbox;
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  const std::string file = home.configDir() + "/cache/cache.db";
  std::filesystem::create_directories(home.configDir() + "/cache");
  std::ofstream(file) << "this file is no database\n";
  const std::string damaged = "ERROR: The cache database " + file +
                              " is damaged: file is not a database. Run `cache flush` to set it "
                              "aside and start a fresh one.\n";
  const std::string prefix = "\033[38;5;202m> \033[96mCache\033[0m: ";

  // Every start that uses the cache says what to do; the command itself still runs.
  ScriptResult server = runScript(home.path(), {"server", "web1.acme.co.nz"});
  EXPECT_EQ(server.status, 0) << server.err;
  EXPECT_TRUE(contains(server.err, damaged)) << server.err;
  EXPECT_FALSE(contains(server.err, "Unable to create")) << server.err;

  // A refresh cannot store the list: an error line and a failure, never "Complete".
  for (const char* script : {"0", "1"}) {
    SCOPED_TRACE(script);
    ScriptResult refresh = runScript(home.path(), {"cache", "refresh"}, {{"SCRIPT", script}});
    EXPECT_EQ(refresh.status, 1) << refresh.out << refresh.err;
    EXPECT_EQ(refresh.out, prefix + "Refreshing cache\n" + prefix + "Failed\n");
    EXPECT_TRUE(contains(refresh.err, damaged)) << refresh.err;
  }

  // A flush sets the file aside, keeps it, and fills a fresh one.
  ScriptResult flush = runScript(home.path(), {"cache", "flush"});
  EXPECT_EQ(flush.status, 0) << flush.out << flush.err;
  EXPECT_FALSE(contains(flush.err, "ERROR")) << flush.err;
  const std::string setAside = prefix + "Damaged cache database set aside as " + file + ".damaged-";
  ASSERT_TRUE(contains(flush.out, setAside)) << flush.out;
  std::string kept = flush.out.substr(flush.out.find(file + ".damaged-"));
  kept = kept.substr(0, kept.find('\n'));
  EXPECT_EQ(home.readFile(kept.substr(home.path().size() + 1)), "this file is no database\n");
  EXPECT_TRUE(contains(flush.out, prefix + "Priming server cache\n" + prefix + "Complete\n"))
      << flush.out;
  EXPECT_EQ(sql(home, "SELECT count(*) FROM production_servers"), "40\n");
  EXPECT_EQ(sql(home, "SELECT count(*) FROM staging_servers"), "0\n");

  // And the next start says nothing of it.
  ScriptResult after = runScript(home.path(), {"server", "web1.acme.co.nz"});
  EXPECT_EQ(after.status, 0);
  EXPECT_FALSE(contains(after.err, "ERROR")) << after.err;
}

}  // namespace
}  // namespace cvn::e2e
