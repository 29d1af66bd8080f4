#include "update/self_update.h"

#include <unistd.h>

#include <cctype>

#include "output/colours.h"
#include "update/executable.h"
#include "update/replace.h"
#include "update/version_check.h"

namespace cvn::update {

namespace colours = output::colours;

namespace {

const std::string kProgress =
    colours::Orange + "> " + colours::BrightCyan + "Upgrade" + colours::Reset + ": ";
const std::string kFailure =
    colours::Red + "> " + colours::BrightCyan + "Upgrade" + colours::Reset + ": ";

std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The new image goes into a temporary file beside the executable and is renamed over it, so
// the directory must be writable as well as the file.
Status checkWritable(const std::string& path) {
  if (::access(path.c_str(), W_OK) != 0) {
    return Error("Upgrade not possible, the binary is not writable: " + path);
  }
  std::string dir = directoryOf(path);
  if (::access(dir.c_str(), W_OK) != 0) {
    return Error("Upgrade not possible, the directory of the binary is not writable: " + dir);
  }
  return {};
}

// The image is installed only when its digest matches the one published beside it.
Status verify(const std::string& address, const std::string& agentVersion, const std::string& image,
              const Updater& updater) {
  auto reply = httpGet(address + ".sha256", agentVersion, updater.interrupt, updater.timeout);
  if (!reply) return reply.error();
  if (reply->status != 200) {
    return Error("no published checksum for the download (status " + std::to_string(reply->status) +
                 ")");
  }
  auto published = publishedDigest(reply->body);
  if (!published) return Error("the published checksum is not a SHA-256 digest");
  if (*published != sha256Hex(image)) {
    return Error("the download does not match its published checksum");
  }
  return {};
}

}  // namespace

std::optional<std::string> publishedDigest(const std::string& checksumFile) {
  size_t start = 0;
  while (start < checksumFile.size() &&
         std::isspace(static_cast<unsigned char>(checksumFile[start])))
    ++start;
  size_t end = start;
  while (end < checksumFile.size() && !std::isspace(static_cast<unsigned char>(checksumFile[end])))
    ++end;
  std::string word = checksumFile.substr(start, end - start);
  if (word.size() != 64) return std::nullopt;
  for (char& c : word) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return word;
}

Status doUpdate(const std::string& address, const std::string& agentVersion, bool forced,
                const Updater& updater) {
  output::NullSink silent;
  output::Sink& log = updater.log ? *updater.log : silent;
  if (!forced && updater.autoUpdate && !*updater.autoUpdate) {
    log.write(kProgress + "Skipping auto-update.\n");
    return {};
  }
  if (updater.abandon && updater.abandon->abandoned()) return Error::Plain(kAbandoned);
  auto path = updater.executable ? updater.executable() : Executable();
  if (!path) return path.error();
  if (Status writable = checkWritable(*path); !writable) return writable;

  log.write(kProgress + "Updating application in the background from: " + colours::Reset + address +
            "\n");
  auto reply = httpGet(address, agentVersion, updater.interrupt, updater.timeout);
  if (updater.abandon && updater.abandon->abandoned()) return Error::Plain(kAbandoned);
  if (!reply) return reply.error();
  if (reply->status != 200) {
    return Error("download of the new version answered with status " +
                 std::to_string(reply->status));
  }
  const std::string& image = reply->body;

  Status verified = verify(address, agentVersion, image, updater);
  if (updater.abandon && updater.abandon->abandoned()) return Error::Plain(kAbandoned);
  if (!verified) {
    log.write(kFailure + "Verification failed, nothing was replaced." + colours::Reset + "\n");
    return verified;
  }

  ReplaceOutcome replaced;
  auto replace = [&] { replaced = replaceExecutable(*path, image); };
  if (!updater.abandon) {
    replace();
  } else if (!updater.abandon->unlessAbandoned(replace)) {
    return Error::Plain(kAbandoned);
  }
  if (!replaced.status) {
    log.write(kFailure + "There was a problem upgrading, performing rollback: " + colours::Reset +
              replaced.status.error().text() + "\n");
    if (!replaced.rollback) {
      log.write(kFailure +
                "Failed to rollback from bad update: " + replaced.rollback.error().text() + "\n");
    }
    return replaced.status;
  }
  log.write(kProgress + "Complete, when you restart you will be on the new version.\n");
  return {};
}

}  // namespace cvn::update
