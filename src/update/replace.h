#pragma once
// Putting a new image of the executable in place of the old one: streamed into a file beside
// it in the same directory, then given the old file's permissions and renamed over it in one
// step, so the path names either the whole old file or the whole new one at every moment.
#include <openssl/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.h"

namespace cvn::update {

// A SHA-256 digest computed piece by piece.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&& other) noexcept : ctx_(other.ctx_) { other.ctx_ = nullptr; }
  Sha256& operator=(Sha256&&) = delete;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void add(std::string_view piece);
  // The lower-case hexadecimal digest of everything added; ends the computation.
  std::string hex();

 private:
  EVP_MD_CTX* ctx_;
};

// The lower-case hexadecimal SHA-256 digest of `data`.
std::string sha256Hex(std::string_view data);

struct ReplaceOutcome {
  // Why the new image is not in place; ok when it is.
  Status status;
  // Set when the failed attempt could not be undone (its file is left behind).
  Status rollback;
};

class NewImage;

// Gives the finished `image` the permissions of `target` and renames it over `target`. A
// failure removes the image again (`rollback` tells when that failed too).
ReplaceOutcome replaceExecutable(const std::string& target, NewImage& image);

// A new image being written beside the executable under a fresh hidden name
// (".<name>.new.XXXXXX", created exclusively, readable by the owner only), its digest computed
// as it is written. The file is removed when the object goes, unless it was put in place or
// forgotten.
class NewImage {
 public:
  static Result<NewImage> create(const std::string& target);
  NewImage(NewImage&& other) noexcept;
  NewImage& operator=(NewImage&&) = delete;
  NewImage(const NewImage&) = delete;
  ~NewImage();

  Status append(std::string_view piece);
  // Makes what was written durable; no more is appended after it.
  Status finish();
  uint64_t size() const { return size_; }
  const std::string& path() const { return path_; }
  // The open file, for reading the image back (a mapping of it).
  int fd() const { return fd_; }
  // The SHA-256 of what was written (once).
  std::string sha256() { return digest_.hex(); }

  // Removes the file now.
  void remove();
  // Someone else removed the file: it is only closed.
  void forget();

 private:
  NewImage(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  void close();
  friend ReplaceOutcome replaceExecutable(const std::string&, NewImage&);

  std::string path_;
  int fd_ = -1;
  uint64_t size_ = 0;
  Sha256 digest_;
};

}  // namespace cvn::update
