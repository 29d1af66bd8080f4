#pragma once
// For tests: images a self-update accepts or refuses, and a throw-away signing key.
#include <elf.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "update/image.h"
#include "update/signature.h"

namespace cvn::update::testing {

// The first kElfHeadSize bytes of an ELF header; by default of an executable this machine runs.
inline std::string elfHead(std::uint16_t machine = elfMachine(), std::uint16_t type = ET_DYN,
                           unsigned char elfClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32,
                           unsigned char byteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
                                                         ? ELFDATA2LSB
                                                         : ELFDATA2MSB) {
  std::string head(kElfHeadSize, '\0');
  std::memcpy(head.data(), ELFMAG, SELFMAG);
  head[EI_CLASS] = static_cast<char>(elfClass);
  head[EI_DATA] = static_cast<char>(byteOrder);
  head[EI_VERSION] = EV_CURRENT;
  std::memcpy(head.data() + 16, &type, sizeof type);
  std::memcpy(head.data() + 18, &machine, sizeof machine);
  return head;
}

// An image of `size` bytes that passes for a build of this machine; `fill` tells two apart.
inline std::string plausibleImage(size_t size = kMinImageSize, char fill = 'n') {
  std::string image = elfHead();
  image.resize(std::max(size, image.size()), fill);
  return image;
}

// An Ed25519 key made for one test.
class TestSigner {
 public:
  TestSigner() {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    if (ctx && EVP_PKEY_keygen_init(ctx.get()) == 1) EVP_PKEY_keygen(ctx.get(), &key);
    key_.reset(key);
  }
  // Base64 of the 32 raw bytes, as CVN_UPDATE_PUBLIC_KEY holds it.
  std::string publicKey() const {
    std::string raw(kPublicKeySize, '\0');
    size_t length = raw.size();
    EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()), &length);
    return encodeBase64(raw);
  }
  // The 64 raw signature bytes, as `openssl pkeyutl -sign -rawin` writes them.
  std::string sign(std::string_view data) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::string signature(kSignatureSize, '\0');
    size_t length = signature.size();
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get());
    EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return signature;
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, EVP_PKEY_free};
};

}  // namespace cvn::update::testing
