#include "config/config.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "config/config_help.h"
#include "config/config_yaml.h"
#include "config/file_io.h"

namespace cvn::config {

namespace {

const char* const kMalformed = "Error: malformed config file or missing credentials";

void reportError(output::Sink& out, const Error& error) {
  out.write("Error: " + error.text() + "\n");
}

std::string backupStamp(std::chrono::system_clock::time_point now) {
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  ::localtime_r(&t, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d_%H:%M:%S", &local);
  return buf;
}

// Whether group or others have any permission on the file at `path` (a link's target).
bool sharedWithOthers(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0;
}

// Rewrites an older layout (no version) as the current one and saves it. Returns the exit
// status when the file cannot be migrated.
std::optional<int> migrate(const std::string& bytes, Config& config, output::Sink& out) {
  Result<std::map<std::string, EnvironmentConfigOld>> old = decodeOldEnvironments(bytes);
  std::map<std::string, EnvironmentConfig> environments;
  if (!old.ok()) {
    Result<EnvironmentConfig> single = decodeSingleEnvironment(bytes);
    if (!single.ok()) {
      reportError(out, single.error());
      return 1;
    }
    if (single->URL.empty() || single->APIKey.empty()) {
      out.write(std::string(kMalformed) + "\n");
      return 1;
    }
    environments["production"] = *single;
  } else {
    if (old->empty()) {
      out.write(std::string(kMalformed) + "\n");
      return 1;
    }
    for (const auto& [name, env] : *old) environments[name] = {env.URL, env.APIKey};
  }
  out.write("Migrating configuration\n");
  config.Version = 1;
  config.Environments = std::move(environments);
  // A failed save is reported and the migrated record is still used for this run.
  (void)Save(config, out);
  return std::nullopt;
}

// The checks after reading; returns the exit status of a configuration that cannot be used.
std::optional<int> validate(const Config& config, const util::Environment& env, output::Sink& out) {
  bool malformed = false;
  for (const auto& [name, environment] : config.Environments) {
    if (environment.URL.empty() || environment.APIKey.empty()) {
      out.write(std::string(kMalformed) + " for environment " + name + "\n");
      malformed = true;
    }
  }
  if (!config.Environments.count("production")) {
    out.write(
        "Production missing from configuration file, make sure you have a production "
        "environment configured.\n");
    return 1;
  }
  if (malformed) return 1;
  if (!config.SSHKey.empty() && !validSSHKey(config.SSHKey, env, out)) return 1;
  return std::nullopt;
}

}  // namespace

std::vector<std::string> Config::GetStages() const {
  std::vector<std::string> names;
  for (const auto& [name, env] : Environments) names.push_back(name);
  return names;
}

std::string configFilePath(const util::Environment& env) {
  return joinPath(env.get("HOME"), ".cvn-console/config.yml");
}

std::string configDirPath(const util::Environment& env) {
  return joinPath(env.get("HOME"), ".cvn-console/");
}

LoadOutcome LoadConfig(const std::string& version, const util::Environment& env,
                       const Settings& settings, output::Sink& out) {
  const std::string path = configFilePath(env);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Only a file that is not there gets the help; one that cannot be reached is an error.
    if (errno != ENOENT) {
      reportError(out, Error("stat " + path + ": " + errnoText(errno)));
      return {std::nullopt, 1};
    }
    configMissing(out, settings, version, path);
    return {std::nullopt, 0};
  }
  Result<std::string> bytes = readConfigFile(path);
  if (!bytes.ok()) {
    reportError(out, bytes.error());
    return {std::nullopt, 1};
  }
  Result<Config> decoded = decodeConfig(*bytes);
  if (!decoded.ok()) {
    out.write("ERROR: " + decoded.error().text() + "\n");
    return {std::nullopt, 1};
  }
  Config config = std::move(decoded).value();
  config.Path = path;
  if (config.Version < 1) {
    // Migrated under the lock, from the file as it is then: another console starting at the
    // same time may have migrated it already.
    auto lock = lockConfig(path);
    if (!lock.ok()) {
      reportError(out, lock.error());
      return {std::nullopt, 1};
    }
    bytes = readConfigFile(path);
    if (!bytes.ok()) {
      reportError(out, bytes.error());
      return {std::nullopt, 1};
    }
    decoded = decodeConfig(*bytes);
    if (!decoded.ok()) {
      out.write("ERROR: " + decoded.error().text() + "\n");
      return {std::nullopt, 1};
    }
    config = std::move(decoded).value();
    config.Path = path;
    if (config.Version < 1) {
      if (auto status = migrate(*bytes, config, out)) return {std::nullopt, *status};
    }
  }
  if (auto status = validate(config, env, out)) return {std::nullopt, *status};
  config.ConfigDir = configDirPath(env);
  return {std::move(config), 0};
}

Result<std::string> backupConfig(const std::string& path, output::Sink& out,
                                 std::chrono::system_clock::time_point now) {
  Result<std::string> bytes = readFile(path);
  if (!bytes.ok()) {
    reportError(out, bytes.error());
    return bytes.error();
  }
  // A backup is never overwritten: a name already taken (two saves in one second) gets a
  // number.
  const std::string stem = path + "." + backupStamp(now);
  for (int n = 1;; ++n) {
    std::string backup = n == 1 ? stem + ".bak" : stem + "." + std::to_string(n) + ".bak";
    Result<bool> created = writeNewFile(backup, *bytes, 0600);
    if (!created.ok()) {
      reportError(out, created.error());
      return created.error();
    }
    if (*created) return backup;
  }
}

Status Save(const Config& config, output::Sink& out, Access access) {
  return Save(config, out, std::chrono::system_clock::now(), access);
}

Status Save(const Config& config, output::Sink& out, std::chrono::system_clock::time_point now,
            Access access) {
  if (config.Path.empty()) {
    Error error("no configuration file to save to");
    reportError(out, error);
    return error;
  }
  // The backup is a courtesy: its failure has been reported and the save goes on.
  (void)backupConfig(config.Path, out, now);
  Result<std::string> text = encodeConfig(config);
  Status written = text.ok() ? Status::Ok() : Status(text.error());
  if (written.ok()) {
    std::string dir = config.Path.find('/') == std::string::npos
                          ? "."
                          : config.Path.substr(0, config.Path.rfind('/') + 1);
    written = makePrivateDir(dir);
  }
  bool opened = access == Access::Private && sharedWithOthers(config.Path);
  if (written.ok()) {
    written = replaceFile(config.Path, *text, 0600,
                          access == Access::Private ? ExistingMode::OwnerOnly : ExistingMode::Keep);
  }
  if (!written.ok()) {
    reportError(out, written.error());
  } else if (opened) {
    out.write("Note: " + config.Path + " is now readable only by you (chmod 600).\n");
  }
  return written;
}

Status updateConfig(Config& config, output::Sink& out, const std::function<Status(Config&)>& change,
                    Access access) {
  if (config.Path.empty()) {
    Error error("no configuration file to save to");
    reportError(out, error);
    return error;
  }
  auto lock = lockConfig(config.Path);
  if (!lock.ok()) {
    reportError(out, lock.error());
    return lock.error();
  }
  // Another console may have changed the file since this one read it: the change is made
  // to what is on disk now, so neither loses the other's.
  Result<std::string> bytes = readConfigFile(config.Path);
  if (!bytes.ok()) {
    reportError(out, bytes.error());
    return bytes.error();
  }
  Result<Config> current = decodeConfig(*bytes);
  if (!current.ok()) {
    reportError(out, current.error());
    return current.error();
  }
  Config updated = std::move(current).value();
  updated.Path = config.Path;
  updated.ConfigDir = config.ConfigDir;
  if (Status changed = change(updated); !changed.ok()) return changed;
  if (Status saved = Save(updated, out, access); !saved.ok()) return saved;
  config = std::move(updated);
  return Status::Ok();
}

std::string readableKeysWarning(const Config& config) {
  bool keys = false;
  for (const auto& [name, environment] : config.Environments) keys |= !environment.APIKey.empty();
  struct stat st {};
  if (!keys || config.Path.empty() || ::stat(config.Path.c_str(), &st) != 0) return "";
  if (!(st.st_mode & (S_IRGRP | S_IROTH))) return "";
  return "Warning: " + config.Path +
         " holds API keys and is readable by others; fix with: chmod 600 " + config.Path;
}

Result<FileLock> lockConfig(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  return FileLock::Exclusive(dir + "." + path.substr(dir.size()) + ".lock");
}

bool validSSHKey(const std::string& path, const util::Environment& env, output::Sink& out) {
  std::string expanded = path;
  if (path.rfind("~/", 0) == 0) expanded = joinPath(env.get("HOME"), path.substr(2));
  struct stat st {};
  if (::stat(expanded.c_str(), &st) != 0 && errno == ENOENT) {
    out.write("The supplied `ssh-key` does not exist.\n");
    return false;
  }
  return true;
}

}  // namespace cvn::config
