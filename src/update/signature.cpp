/*
 * Base64 and Ed25519 helpers built on OpenSSL. decodeBase64 accepts only the one canonical text
 * for given bytes, and decodePublicKey trims surrounding white space and requires exactly
 * kPublicKeySize bytes. verifyEd25519 checks one signature over a whole message, turning every
 * size or OpenSSL failure into false. verifyFileSignature maps a file read-only so that it can be
 * verified in one piece.
 */
#include "update/signature.h"

#include <openssl/evp.h>
#include <sys/mman.h>

#include <memory>

namespace cvn::update {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

// Strips up to two '=' and re-pads to a multiple of 4, so unpadded text is accepted too. For
// example, 3 characters with one '=' pad to 4, decode to 3 bytes and are trimmed by 1 to 2 bytes.
std::optional<std::string> decodeBase64(std::string_view text) {
  size_t padding = 0;
  while (!text.empty() && text.back() == '=' && padding < 2) {
    text.remove_suffix(1);
    ++padding;
  }
  // A length of 1 mod 4 cannot encode whole bytes, and given padding must bring the length to a
  // multiple of 4.
  if (text.size() % 4 == 1 || (padding && (text.size() + padding) % 4 != 0)) return std::nullopt;
  std::string padded(text);
  padded.append((4 - padded.size() % 4) % 4, '=');
  std::string out(padded.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(padded.data()),
                          static_cast<int>(padded.size()));
  if (n < 0) return std::nullopt;
  out.resize(out.size() - (padded.size() - text.size()));  // the padding decodes to zeros
  // Only the one text that encodes these bytes is taken: no white space, no stray bits.
  if (encodeBase64(out) != padded) return std::nullopt;
  return out;
}

std::string encodeBase64(std::string_view bytes) {
  // EVP_EncodeBlock writes 4 characters per 3 bytes, rounded up, plus a terminating NUL; the extra
  // byte makes room for it, and resizing to n drops it. For example, 31 bytes give 44 characters.
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

Result<std::string> decodePublicKey(std::string_view base64) {
  while (!base64.empty() && isSpace(base64.front())) base64.remove_prefix(1);
  while (!base64.empty() && isSpace(base64.back())) base64.remove_suffix(1);
  auto key = decodeBase64(base64);
  // An undecodable text and a wrong length give the same error.
  if (!key || key->size() != kPublicKeySize) {
    return Error("CVN_UPDATE_PUBLIC_KEY is not the base64 of a 32-byte Ed25519 public key");
  }
  return *key;
}

bool verifyEd25519(std::string_view publicKey, std::string_view signature, std::string_view data) {
  // Wrong sizes return false before OpenSSL is called.
  if (publicKey.size() != kPublicKeySize || signature.size() != kSignatureSize) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                  reinterpret_cast<const unsigned char*>(publicKey.data()),
                                  publicKey.size()),
      EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // No digest type is given, since Ed25519 does its own hashing; any init failure is treated as a
  // mismatch.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return false;
  }
  // Ed25519 takes the message in one piece.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                          data.size()) == 1;
}

Status verifyFileSignature(std::string_view publicKey, std::string_view signature, int fd,
                           std::uint64_t size) {
  const Error mismatch("the download does not match its published signature");
  // A zero-length mapping cannot be made, so an empty file is verified as an empty message.
  if (size == 0) return verifyEd25519(publicKey, signature, {}) ? Status() : Status(mismatch);
  // Maps the whole file read-only, because Ed25519 must see the message in one piece; it is
  // unmapped before the result is returned.
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) return Error("the download could not be read back to check it");
  bool valid = verifyEd25519(publicKey, signature,
                             {static_cast<const char*>(mapped), static_cast<size_t>(size)});
  ::munmap(mapped, size);
  return valid ? Status() : Status(mismatch);
}

}  // namespace cvn::update
