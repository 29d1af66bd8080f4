#pragma once
// Ed25519 signatures of published builds. The maker signs the bytes of a build with its
// private key (`openssl pkeyutl -sign -inkey key.pem -rawin -in console -out console.sig`);
// the console holds the public key, so a download host that is not the maker's cannot hand
// out a build the console installs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace cvn::update {

inline constexpr size_t kPublicKeySize = 32;
inline constexpr size_t kSignatureSize = 64;

// The 32 raw bytes of a public key written as base64 (white space around it is ignored).
Result<std::string> decodePublicKey(std::string_view base64);

// Strict base64 (the standard alphabet, padding optional, unused bits zero); absent
// otherwise.
std::optional<std::string> decodeBase64(std::string_view text);
std::string encodeBase64(std::string_view bytes);

// Whether `signature` is the Ed25519 signature of `data` by the key whose raw bytes are
// `publicKey`.
bool verifyEd25519(std::string_view publicKey, std::string_view signature, std::string_view data);

// The same over the first `size` bytes of the open file `fd`, read through a mapping (the
// signature covers the whole image at once, which is never held in memory).
Status verifyFileSignature(std::string_view publicKey, std::string_view signature, int fd,
                           std::uint64_t size);

}  // namespace cvn::update
