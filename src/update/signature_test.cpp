/*
 * Checks the update signature helpers against fixed inputs and real signatures: strict base64 both
 * ways, turning base64 text into a 32-byte public key, Ed25519 verification against a published
 * test vector, verification of an image written to disk through its descriptor, and a signature
 * made by the system's openssl program. Keys and signatures come from a throw-away TestSigner or
 * from openssl itself.
 */
#include "update/signature.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "update/replace.h"
#include "update/test_image.h"
#include "util/temp_dir.h"

namespace cvn::update {
namespace {

// Reads each pair of hex digits as one byte; because the loop needs i + 1 inside the text, a lone
// final digit is ignored.
std::string fromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

TEST(Base64, StrictDecoding) {
  struct Case {
    const char* text;
    std::optional<std::string> want;
  };
  // Padding may be left out but, when present, must complete the last group of four: "Zg=" and
  // "Zg===" are refused, as is "=" after a full group and a single character, which cannot carry a
  // whole byte. Spaces inside the text are refused here; only decodePublicKey trims around it.
  const Case cases[] = {
      {"", std::string()},          {"Zg==", std::string("f")},
      {"Zg", std::string("f")},     {"Zm8=", std::string("fo")},
      {"Zm9v", std::string("foo")}, {"+/+/", std::string("\xfb\xff\xbf")},
      {"Zh==", std::nullopt},  // unused bits set
      {"Z", std::nullopt},          {"Zg=", std::nullopt},
      {"Zg===", std::nullopt},      {"Zm9v=", std::nullopt},
      {"Zm 9v", std::nullopt},      {"Zm-_", std::nullopt},  // the URL alphabet is another encoding
  };
  for (const Case& c : cases) EXPECT_EQ(decodeBase64(c.text), c.want) << c.text;
  // Lengths from zero to four cover every padding case of the encoder, so each must decode back to
  // its input.
  for (std::string bytes : {"", "a", "ab", "abc", "abcd", "\xff\x00\x80"}) {
    EXPECT_EQ(decodeBase64(encodeBase64(bytes)), bytes);
  }
}

TEST(DecodePublicKey, ThirtyTwoBytesOnly) {
  const std::string raw(32, '\x5a');
  EXPECT_EQ(decodePublicKey(encodeBase64(raw)).value(), raw);
  // Leading blanks and a trailing newline, as a file or an environment variable holds them, are
  // trimmed before decoding.
  EXPECT_EQ(decodePublicKey("  " + encodeBase64(raw) + "\n").value(), raw);
  const std::string error =
      "CVN_UPDATE_PUBLIC_KEY is not the base64 of a 32-byte Ed25519 public key.";
  // Every refusal, whether of wrong length, not base64 at all, or a 44-byte wrapped key, gives the
  // one message that names the environment variable.
  for (std::string bad : {std::string(), encodeBase64(std::string(31, 'a')),
                          encodeBase64(std::string(33, 'a')), std::string("not base64 at all"),
                          // The PEM body of such a key: a whole SubjectPublicKeyInfo, not the key.
                          encodeBase64(std::string(12, '0') + raw)}) {
    auto key = decodePublicKey(bad);
    ASSERT_FALSE(key.ok()) << bad;
    EXPECT_EQ(key.error().display(), error);
  }
}

// The key, signature and empty message are fixed published values, so verifyEd25519 is checked
// against an independent result rather than against TestSigner.
TEST(VerifyEd25519, KnownAnswer) {
  // The first test vector of RFC 8032 (section 7.1): the empty message.
  const std::string key =
      fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  const std::string signature = fromHex(
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9"
      "b46bd25bf5f0595bbe24655141438e7a100b");
  EXPECT_TRUE(verifyEd25519(key, signature, ""));
  EXPECT_FALSE(verifyEd25519(key, signature, "x"));
  std::string flipped = signature;
  // One flipped bit in the signature must be enough to fail it.
  flipped[10] ^= 1;
  EXPECT_FALSE(verifyEd25519(key, flipped, ""));
  // A signature or key of the wrong size is refused outright, not read short or past its end.
  EXPECT_FALSE(verifyEd25519(key, signature.substr(0, 63), ""));
  EXPECT_FALSE(verifyEd25519(key.substr(0, 31), signature, ""));
}

// The image is appended in two pieces split at byte 777 so that the signed bytes span more than
// one write, and the check then reads them back through the descriptor and size alone.
TEST(VerifyFileSignature, OverTheWrittenFile) {
  util::TempDir dir{"cvn-signature"};
  testing::TestSigner signer;
  const std::string key = *decodePublicKey(signer.publicKey());
  const std::string image = testing::plausibleImage(100000, 'z');
  auto file = NewImage::create(dir.path() + "/console");
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE(file->append(image.substr(0, 777)).ok());
  ASSERT_TRUE(file->append(image.substr(777)).ok());
  ASSERT_TRUE(file->finish().ok());
  EXPECT_EQ(file->size(), image.size());
  EXPECT_TRUE(verifyFileSignature(key, signer.sign(image), file->fd(), file->size()).ok());
  // Signing one extra byte gives a valid signature of other data, which must fail with the fixed
  // message the operator sees.
  Status wrong = verifyFileSignature(key, signer.sign(image + "x"), file->fd(), file->size());
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().display(), "The download does not match its published signature.");
  EXPECT_EQ(file->sha256(), sha256Hex(image));
}

// What the README tells the maker to run, with the openssl program of the system.
TEST(VerifyEd25519, SignatureMadeByTheOpensslProgram) {
  // Without the openssl program there is nothing to compare against, so the test is skipped rather
  // than failed.
  if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl program";
  util::TempDir dir{"cvn-openssl"};
  const std::string d = dir.path();
  const std::string data = "a build\n" + std::string(5000, 'b');
  std::ofstream(d + "/console", std::ios::binary) << data;
  // Generates a key, signs the raw file, and keeps the last 32 bytes of the DER public key, which
  // hold the raw key; base64 adds a newline that decodePublicKey trims.
  std::string commands = "cd '" + d +
                         "' && openssl genpkey -algorithm ed25519 -out key.pem 2>/dev/null"
                         " && openssl pkeyutl -sign -inkey key.pem -rawin -in console"
                         " -out console.sig"
                         " && openssl pkey -in key.pem -pubout -outform DER | tail -c 32 |"
                         " base64 > key.txt";
  ASSERT_EQ(std::system(commands.c_str()), 0);
  auto read = [&](const std::string& name) {
    std::ifstream in(d + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  auto key = decodePublicKey(read("key.txt"));
  ASSERT_TRUE(key.ok()) << read("key.txt");
  EXPECT_TRUE(verifyEd25519(*key, read("console.sig"), data));
  // The signature covers the exact bytes, so one appended newline must fail it.
  EXPECT_FALSE(verifyEd25519(*key, read("console.sig"), data + "\n"));
}

}  // namespace
}  // namespace cvn::update
