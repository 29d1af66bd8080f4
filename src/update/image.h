#pragma once
// What a downloaded build must look like before anything else is asked of it: an executable
// of this machine's kind and of a believable size. An error page, an empty reply or a build
// for another architecture is refused as it arrives.
#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.h"

namespace cvn::update {

// No build of the console is smaller than this, and none may grow past the cap while it is
// being downloaded.
inline constexpr std::uint64_t kMinImageSize = 1ull << 20;
inline constexpr std::uint64_t kMaxImageSize = 512ull << 20;

struct ImageLimits {
  std::uint64_t minSize = kMinImageSize;
  std::uint64_t maxSize = kMaxImageSize;
};

// The ELF machine of the running build (EM_X86_64 on x86-64, EM_AARCH64 on arm64, ...).
std::uint16_t elfMachine();
// The bytes of the ELF header that are checked: identification, type and machine.
inline constexpr size_t kElfHeadSize = 20;

// Whether the first bytes of an image (at least kElfHeadSize of them, fewer only when the
// image is that short) begin an executable the running build could be replaced by: the ELF
// magic, the class and byte order of this build, type executable or shared object (a
// position-independent executable), this machine.
Status checkElfHead(std::string_view head);

// Follows an image as it arrives: refuses it as soon as it is too long or its head is not an
// executable of this machine, and once it is complete when it is empty or too short.
class ImageCheck {
 public:
  explicit ImageCheck(ImageLimits limits) : limits_(limits) {}
  // Takes the next piece; an error means the image is refused (nothing more is to be taken).
  Status take(std::string_view piece);
  // The whole image has arrived.
  Status complete() const;

 private:
  ImageLimits limits_;
  std::uint64_t size_ = 0;
  std::string head_;  // the first kElfHeadSize bytes, until checked
  bool headChecked_ = false;
};

// "1 MiB" for whole mebibytes, otherwise "<n> bytes".
std::string sizeText(std::uint64_t bytes);

}  // namespace cvn::update
