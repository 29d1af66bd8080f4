#pragma once
// The configuration file ~/.cvn-console/config.yml and its record: location, loading with
// migration of the two older layouts and validation, and saving.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/file_io.h"
#include "config/settings.h"
#include "output/sink.h"
#include "output/streams.h"
#include "util/env.h"
#include "util/result.h"

namespace cvn::config {

struct EnvironmentConfig {
  std::string URL;     // "url"
  std::string APIKey;  // "api-key"
};

// One environment of the older multi-environment layout; read only while migrating.
struct EnvironmentConfigOld {
  std::string URL;       // "url"
  std::string APIKey;    // "apikey"
  long long Client = 0;  // "client" (dropped by the migration)
};

struct Config {
  long long Version = 0;                                  // "version"
  std::string SSHKey;                                     // "ssh-key"
  std::optional<bool> AutoUpdate;                         // "auto-update"
  std::optional<bool> HideBanner;                         // "hide-banner"
  std::string ConfigDir;                                  // not stored
  std::map<std::string, EnvironmentConfig> Environments;  // "environments"
  // The file this record was loaded from and is saved to; not stored.
  std::string Path;

  // Names of all configured environments.
  std::vector<std::string> GetStages() const;
};

// "<HOME>/.cvn-console/config.yml", cleaned; relative when HOME is empty.
std::string configFilePath(const util::Environment& env);
// "<HOME>/.cvn-console", cleaned.
std::string configDirPath(const util::Environment& env);

// What loading came to. Without a configuration the process ends with `exitStatus`
// (0 after the missing-file help, 1 for a file that cannot be used).
struct LoadOutcome {
  std::optional<Config> config;
  int exitStatus = 0;
};

// Loads, migrates and validates the configuration file named by HOME. Every message goes
// to `out` (standard output in the program); `version` is shown in the banner of the
// missing-file help.
LoadOutcome LoadConfig(const std::string& version, const util::Environment& env,
                       const Settings& settings, output::Sink& out);

// Who may read the file after a save: Keep leaves an existing file's permissions as they are
// (less write permission for group and others); Private makes a file that group or others
// could use at all readable and writable by the owner only (octal 600).
enum class Access { Keep, Private };

// Backs up the file at config.Path and writes `config` in its place. Failures are reported
// on `out` as "Error: <text>"; a failed write leaves the previous file untouched. A file that
// Access::Private took from group and others is said on `out`: "Note: <path> is now readable
// only by you (chmod 600)."
Status Save(const Config& config, output::Sink& out, Access access = Access::Keep);
Status Save(const Config& config, output::Sink& out, std::chrono::system_clock::time_point now,
            Access access = Access::Keep);

// Applies one change to the configuration file: under an exclusive lock (several consoles
// may share the home) the file is read again, `change` is applied to what it holds and the
// result is saved; only then does `config` become that result. An error of `change` (which
// reports its own) stops it with nothing written; other failures are reported on `out`.
Status updateConfig(Config& config, output::Sink& out, const std::function<Status(Config&)>& change,
                    Access access = Access::Keep);
// The exclusive lock of every change to the file at `path`, on ".<name>.lock" beside it.
Result<FileLock> lockConfig(const std::string& path);

// Copies the file at `path` to "<path>.YYYY-MM-DD_HH:MM:SS.bak" (local time of `now`),
// readable by the owner only; when that name is taken, "<path>.YYYY-MM-DD_HH:MM:SS.N.bak"
// with the first free N from 2. Returns the backup's path; failures are reported on `out`.
Result<std::string> backupConfig(const std::string& path, output::Sink& out,
                                 std::chrono::system_clock::time_point now);

// False (after saying so on `out`) when `path` names a file that does not exist; a leading
// "~/" is taken relative to HOME.
bool validSSHKey(const std::string& path, const util::Environment& env, output::Sink& out);

// The line to show at start when the file at config.Path holds an API key and group or others
// may read it: "Warning: <path> holds API keys and is readable by others; fix with: chmod 600
// <path>"; "" when there is nothing to say.
std::string readableKeysWarning(const Config& config);

// The saved form of `config`.
Result<std::string> encodeConfig(const Config& config);

}  // namespace cvn::config
