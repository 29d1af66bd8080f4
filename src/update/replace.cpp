#include "update/replace.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "util/filesystem.h"

namespace cvn::update {

namespace {

std::string systemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  if (ctx_ && EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(ctx_);
    ctx_ = nullptr;
  }
}

Sha256::~Sha256() {
  EVP_MD_CTX_free(ctx_);
}

void Sha256::add(std::string_view piece) {
  if (ctx_ && EVP_DigestUpdate(ctx_, piece.data(), piece.size()) != 1) {
    EVP_MD_CTX_free(ctx_);
    ctx_ = nullptr;
  }
}

std::string Sha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A digest that could not be computed is empty: it matches no published one.
  bool ok = ctx_ && EVP_DigestFinal_ex(ctx_, digest, &length) == 1;
  EVP_MD_CTX_free(ctx_);
  ctx_ = nullptr;
  if (!ok) return "";
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0xF];
  }
  return out;
}

std::string sha256Hex(std::string_view data) {
  Sha256 digest;
  digest.add(data);
  return digest.hex();
}

Result<NewImage> NewImage::create(const std::string& target) {
  // A fresh name (mkstemp opens it exclusively) rather than a fixed one: a file or link left
  // at a fixed name by someone else is never written through.
  std::string path = util::directoryOf(target) + "/." + util::baseName(target) + ".new.XXXXXX";
  int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return Error::Plain(systemError("create", path));
  return NewImage(std::move(path), fd);
}

NewImage::NewImage(NewImage&& other) noexcept
    : path_(std::exchange(other.path_, "")),
      fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      digest_(std::move(other.digest_)) {}

NewImage::~NewImage() {
  remove();
}

Status NewImage::append(std::string_view piece) {
  if (fd_ < 0 || !util::writeAll(fd_, piece)) return Error::Plain(systemError("write", path_));
  size_ += piece.size();
  digest_.add(piece);
  return {};
}

Status NewImage::finish() {
  if (fd_ < 0 || ::fsync(fd_) != 0) return Error::Plain(systemError("write", path_));
  return {};
}

void NewImage::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void NewImage::remove() {
  close();
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

void NewImage::forget() {
  close();
  path_.clear();
}

ReplaceOutcome replaceExecutable(const std::string& target, NewImage& image) {
  struct stat old {};
  std::string failure;
  if (::stat(target.c_str(), &old) != 0) {
    failure = systemError("stat", target);
  } else if (!S_ISREG(old.st_mode)) {
    failure = "not a regular file: " + target;
  } else if (::fchmod(image.fd_, old.st_mode & 07777) != 0 || ::fsync(image.fd_) != 0) {
    failure = systemError("write", image.path_);
  } else if (::close(std::exchange(image.fd_, -1)) != 0) {
    failure = systemError("close", image.path_);
  }
  if (failure.empty() && ::rename(image.path_.c_str(), target.c_str()) == 0) {
    image.path_.clear();
    // Make the rename itself durable; failing that changes nothing for the running program.
    int dir = ::open(util::directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return {};
  }
  ReplaceOutcome out;
  if (failure.empty()) {
    failure = "rename " + image.path_ + " " + target + ": " + std::strerror(errno);
  }
  out.status = Error::Plain(failure);
  // The old file was never moved: undoing means taking the new image away again.
  image.close();
  if (::unlink(image.path_.c_str()) != 0) {
    out.rollback = Error::Plain(systemError("remove", image.path_));
  }
  image.path_.clear();
  return out;
}

}  // namespace cvn::update
