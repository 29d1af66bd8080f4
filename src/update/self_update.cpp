/*
 * Performs one self-update. It checks that the executable and its directory are writable, then
 * streams the new build into a file beside the executable while ImageCheck vets the bytes. The
 * build is verified against a published signature when a key is configured, or against a published
 * SHA-256 otherwise, and then renamed over the executable. Steps that create, remove or rename
 * that file run through unlessAbandoned. The abandon object is told the file's path after it is
 * created and "" after it is removed or renamed. Each failure after creation either removes the
 * file or, when the update was given up, only closes it.
 */
#include "update/self_update.h"

#include <unistd.h>

#include <cctype>

#include "output/colours.h"
#include "update/executable.h"
#include "update/replace.h"
#include "update/signature.h"
#include "update/version_check.h"
#include "util/filesystem.h"

namespace cvn::update {

namespace colours = output::colours;

namespace {

const std::string kProgress =
    colours::Orange + "> " + colours::BrightCyan + "Upgrade" + colours::Reset + ": ";
const std::string kFailure =
    colours::Red + "> " + colours::BrightCyan + "Upgrade" + colours::Reset + ": ";
const std::string kVerificationFailed =
    kFailure + "Verification failed, nothing was replaced." + colours::Reset + "\n";

// The new image goes into a temporary file beside the executable and is renamed over it, so
// the directory must be writable as well as the file.
Status checkWritable(const std::string& path) {
  // The file and its directory must both allow writing before any download starts, so an update
  // that cannot finish is refused without using the network.
  if (::access(path.c_str(), W_OK) != 0) {
    return Error("Upgrade not possible, the binary is not writable: " + path);
  }
  std::string dir = util::directoryOf(path);
  if (::access(dir.c_str(), W_OK) != 0) {
    return Error("Upgrade not possible, the directory of the binary is not writable: " + dir);
  }
  return {};
}

// Runs `step` (which creates, removes or renames the image beside the executable) unless the
// process is giving the update up; gives whether it ran.
template <typename Step>
bool unlessAbandoned(const Updater& updater, Step&& step) {
  // Without an abandon object nothing can give the update up, so the step runs directly.
  if (!updater.abandon) {
    step();
    return true;
  }
  return updater.abandon->unlessAbandoned(step);
}

bool abandoned(const Updater& updater) {
  return updater.abandon && updater.abandon->abandoned();
}

// Takes the image away again, unless giving the update up already did.
void discard(NewImage& image, const Updater& updater) {
  // remove() closes and unlinks the file, and pending("") then tells the abandon object that no
  // file path is outstanding.
  bool removed = unlessAbandoned(updater, [&] {
    image.remove();
    if (updater.abandon) updater.abandon->pending("");
  });
  // When the step did not run, the file was left to the side that gave the update up, so it is
  // only closed, not unlinked.
  if (!removed) image.forget();
}

// A download that ended without an image: why.
struct Download {
  std::optional<NewImage> image;
  Status failure;
  bool refused = false;  // the image itself was refused (not the exchange)
};

// Streams the build at `address` into a new file beside `target`, checking it as it comes.
Download download(const std::string& address, const std::string& agentVersion,
                  const std::string& target, const Updater& updater) {
  Download out;
  ImageCheck check(updater.limits);
  Status stopped;  // why the reader stopped the exchange
  // Returning false stops the exchange. Each piece is checked before it is written, so a refused
  // piece never reaches the file.
  auto onBody = [&](std::string_view piece) {
    if (Status taken = check.take(piece); !taken) {
      stopped = taken;
      out.refused = true;
      return false;
    }
    bool written = unlessAbandoned(updater, [&] {
      // The file is created with the first piece that passes the check, so a reply refused at its
      // first piece, such as an HTML page, leaves nothing on disk.
      if (!out.image) {
        auto created = NewImage::create(target);
        if (!created) {
          stopped = created.error();
          return;
        }
        out.image.emplace(std::move(*created));
        if (updater.abandon) updater.abandon->pending(out.image->path());
      }
      stopped = out.image->append(piece);
    });
    // The exchange stops when the step did not run because the update was abandoned, or when
    // creating or writing the file failed.
    return written && stopped.ok();
  };
  auto reply = httpStream(address, agentVersion, updater.interrupt, updater.timeout,
                          updater.limits.maxSize, onBody);
  // The first reason that applies is the one reported: abandonment and interruption come first,
  // then the reader's own reason, then the exchange's error and status, and only then the
  // end-of-image checks.
  if (abandoned(updater)) {
    out.failure = Error::Plain(kAbandoned);
  } else if (updater.interrupt && updater.interrupt->raised()) {
    out.failure = Error::Plain("Get \"" + address + "\": interrupted");
  } else if (!stopped) {
    out.failure = stopped;
  } else if (!reply) {
    out.failure = reply.error();
  } else if (reply->status != 200) {
    out.failure =
        Error("download of the new version answered with status " + std::to_string(reply->status));
  } else if (Status complete = check.complete(); !complete) {
    out.failure = complete;
    out.refused = true;
  } else if (Status finished = out.image->finish(); !finished) {
    out.failure = finished;
  }
  // A failure after the file was created takes the file away again, so the caller receives an
  // image only on success.
  if (!out.failure.ok() && out.image) {
    discard(*out.image, updater);
    out.image.reset();
  }
  return out;
}

// Without an update key the image is installed only when its digest matches the one
// published beside it.
Status verifyChecksum(const std::string& address, const std::string& agentVersion, NewImage& image,
                      const Updater& updater) {
  auto reply = httpGet(address + ".sha256", agentVersion, updater.interrupt, updater.timeout);
  if (!reply) return reply.error();
  if (reply->status != 200) {
    return Error("no published checksum for the download (status " + std::to_string(reply->status) +
                 ")");
  }
  auto published = publishedDigest(reply->body);
  if (!published) return Error("the published checksum is not a SHA-256 digest");
  // Both sides are lower-case hexadecimal, so a plain string comparison is enough; sha256() ends
  // the digest, so it is asked for only once.
  if (*published != image.sha256()) {
    return Error("the download does not match its published checksum");
  }
  return {};
}

// With an update key, only when the maker's signature of its bytes is published beside it.
Status verifySignature(const std::string& address, const std::string& agentVersion,
                       const std::string& publicKey, NewImage& image, const Updater& updater) {
  auto reply = httpGet(address + ".sig", agentVersion, updater.interrupt, updater.timeout);
  if (!reply) return reply.error();
  if (reply->status != 200) {
    return Error("no published signature for the download (status " +
                 std::to_string(reply->status) + ")");
  }
  // The length is checked before any key work, so a truncated reply or a page of text is refused
  // early.
  if (reply->body.size() != kSignatureSize) {
    return Error("the published signature is not 64 bytes long");
  }
  // The signature is checked over the written file itself, through its still-open descriptor and
  // the byte count appended.
  return verifyFileSignature(publicKey, reply->body, image.fd(), image.size());
}

}  // namespace

void logUpgradeFailure(output::Sink& log, const std::string& text) {
  log.write(kFailure + text + "\n");
}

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
  // autoUpdate is consulted only when it is set and the update is not forced; an unset value lets
  // the update go ahead.
  if (!forced && updater.autoUpdate && !*updater.autoUpdate) {
    log.write(kProgress + "Skipping auto-update.\n");
    return {};
  }
  if (abandoned(updater)) return Error::Plain(kAbandoned);
  // A configured executable lookup takes the place of reading /proc/self/exe.
  auto path = updater.executable ? updater.executable() : Executable();
  if (!path) return path.error();
  if (Status writable = checkWritable(*path); !writable) return writable;

  std::string publicKey;
  // The key is decoded before any download, so a bad key fails without touching the network or the
  // disk.
  if (!updater.publicKey.empty()) {
    auto key = decodePublicKey(updater.publicKey);
    if (!key) return key.error();
    publicKey = *key;
  }

  log.write(kProgress + "Updating application in the background from: " + colours::Reset + address +
            "\n");
  Download fetched = download(address, agentVersion, *path, updater);
  if (!fetched.failure.ok()) {
    // Only refusals of the image itself are logged as failed verification; network and write
    // errors are only returned.
    if (fetched.refused) log.write(kVerificationFailed);
    return fetched.failure;
  }
  NewImage& image = *fetched.image;

  Status verified = publicKey.empty()
                        ? verifyChecksum(address, agentVersion, image, updater)
                        : verifySignature(address, agentVersion, publicKey, image, updater);
  // Abandonment is checked before the verification result, so it is reported even when
  // verification also failed.
  if (abandoned(updater)) {
    discard(image, updater);
    return Error::Plain(kAbandoned);
  }
  if (!verified) {
    discard(image, updater);
    log.write(kVerificationFailed);
    return verified;
  }
  if (!publicKey.empty()) log.write(kProgress + "Signature verified.\n");

  ReplaceOutcome replaced;
  // replaceExecutable clears the image's path on success and on failure alike, so the NewImage
  // destructor afterwards has nothing to unlink.
  bool ran = unlessAbandoned(updater, [&] {
    replaced = replaceExecutable(*path, image);
    if (updater.abandon) updater.abandon->pending("");
  });
  if (!ran) {
    // The side that gave the update up took over the file, so it is only closed here.
    image.forget();
    return Error::Plain(kAbandoned);
  }
  if (!replaced.status) {
    log.write(kFailure + "There was a problem upgrading, performing rollback: " + colours::Reset +
              replaced.status.error().text() + "\n");
    // rollback holds an error only when the new file could not be unlinked after a failed
    // replacement.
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
