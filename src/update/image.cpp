/*
 * Vets a downloaded build as its bytes arrive. The running build's ELF class, byte order and
 * machine are fixed at compile time, and checkElfHead compares the first 20 header bytes against
 * them. ImageCheck counts bytes against the size limits and gathers the head across pieces,
 * checking it once it is whole. complete() runs the checks that need the whole image.
 */
#include "update/image.h"

#include <elf.h>

#include <cstring>

namespace cvn::update {

namespace {

#if defined(__x86_64__)
constexpr std::uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr std::uint16_t kMachine = EM_386;
#elif defined(__arm__)
constexpr std::uint16_t kMachine = EM_ARM;
#elif defined(__riscv)
constexpr std::uint16_t kMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr std::uint16_t kMachine = EM_PPC64;
#elif defined(__s390x__)
constexpr std::uint16_t kMachine = EM_S390;
#else
#error "name the ELF machine of this architecture"
#endif

// A build with 8-byte pointers is a 64-bit build, so its class is ELFCLASS64.
constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kByteOrder = ELFDATA2MSB;
#endif

// A half-word of the header, in the byte order the header declares (already checked to be
// this machine's).
std::uint16_t half(std::string_view head, size_t at) {
  // memcpy reads the two bytes from any offset without needing alignment.
  std::uint16_t v;
  std::memcpy(&v, head.data() + at, sizeof v);
  return v;
}

}  // namespace

std::uint16_t elfMachine() {
  return kMachine;
}

Status checkElfHead(std::string_view head) {
  // A head shorter than kElfHeadSize reaches this check only from complete() on an image that
  // ended early, and it is refused as not an ELF file.
  if (head.size() < kElfHeadSize || std::memcmp(head.data(), ELFMAG, SELFMAG) != 0) {
    return Error("the download is not an ELF executable");
  }
  // e_type and e_machine sit at the same places in both classes.
  if (head[EI_CLASS] != static_cast<char>(kClass) ||
      head[EI_DATA] != static_cast<char>(kByteOrder) || half(head, 18) != kMachine) {
    return Error("the download is an executable for another kind of machine");
  }
  std::uint16_t type = half(head, 16);
  if (type != ET_EXEC && type != ET_DYN) return Error("the download is not an ELF executable");
  return {};
}

Status ImageCheck::take(std::string_view piece) {
  // Written as a subtraction so it cannot overflow; size_ never exceeds maxSize, so the difference
  // does not wrap. With maxSize 1000 and size_ 999, a 2-byte piece is refused.
  if (piece.size() > limits_.maxSize - size_) {
    return Error("the download is larger than " + sizeText(limits_.maxSize));
  }
  size_ += piece.size();
  if (!headChecked_) {
    // substr clamps its count, so a long piece adds only the bytes up to the 20th, while a short
    // piece adds all of itself.
    head_.append(piece.substr(0, kElfHeadSize - head_.size()));
    if (head_.size() == kElfHeadSize) {
      headChecked_ = true;
      // The head is checked only once, and later pieces skip this branch.
      return checkElfHead(head_);
    }
  }
  return {};
}

Status ImageCheck::complete() const {
  if (size_ == 0) return Error("the download is empty");
  // The head is checked again here so that an image shorter than the head is refused; a head
  // already checked in take gives the same answer as before.
  if (Status head = checkElfHead(head_); !head) return head;
  if (size_ < limits_.minSize)
    return Error("the download is smaller than " + sizeText(limits_.minSize));
  return {};
}

std::string sizeText(std::uint64_t bytes) {
  // One mebibyte is 1 << 20, or 1048576 bytes. Zero is excluded so that it reads "0 bytes", and
  // 536870912 gives "512 MiB".
  if (bytes != 0 && bytes % (1ull << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace cvn::update
