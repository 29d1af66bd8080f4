/*
 * Tests the machine constant, the piece-by-piece image check with small limits of 100 and 1000
 * bytes, and the wording of sizes.
 */
#include "update/image.h"

#include <gtest/gtest.h>

#include "update/test_image.h"

namespace cvn::update {
namespace {

using testing::elfHead;
using testing::plausibleImage;

TEST(ElfMachine, IsTheMachineOfThisBuild) {
#if defined(__x86_64__)
  // Only x86-64 and arm64 builds have an expectation here; on other machines the test checks
  // nothing.
  EXPECT_EQ(elfMachine(), EM_X86_64);
#elif defined(__aarch64__)
  EXPECT_EQ(elfMachine(), EM_AARCH64);
#endif
}

TEST(ImageCheck, TakesPiecesUntilTheCap) {
  const ImageLimits limits{.minSize = 100, .maxSize = 1000};
  {
    // The head checked across pieces.
    ImageCheck check(limits);
    std::string image = plausibleImage(1000);
    // Three-byte pieces spread the 20-byte head over seven pieces, so the head is checked only
    // once it has been gathered; since 1000 is not a multiple of 3, the last piece is a single
    // byte.
    for (size_t at = 0; at < image.size(); at += 3) {
      ASSERT_TRUE(check.take(std::string_view(image).substr(at, 3)).ok()) << at;
    }
    EXPECT_TRUE(check.complete().ok());
  }
  {
    ImageCheck check(limits);
    ASSERT_TRUE(check.take(plausibleImage(999)).ok());
    // After 999 bytes there is room for only 1 more, so "xy" is refused. The message says "bytes"
    // because 1000 is not a whole number of mebibytes.
    Status over = check.take("xy");
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().display(), "The download is larger than 1000 bytes.");
  }
  {
    // Refused with its first piece.
    ImageCheck check(limits);
    // This piece is at least 20 bytes long, so the head is complete and is refused with the first
    // piece.
    Status html = check.take("<!DOCTYPE html><html>");
    ASSERT_FALSE(html.ok());
    EXPECT_EQ(html.error().display(), "The download is not an ELF executable.");
  }
  {
    ImageCheck check(limits);
    EXPECT_EQ(check.complete().error().display(), "The download is empty.");
  }
  {
    ImageCheck check(limits);
    // Ten bytes never complete the head, so take accepts them and complete refuses them.
    ASSERT_TRUE(check.take(elfHead().substr(0, 10)).ok());
    EXPECT_EQ(check.complete().error().display(), "The download is not an ELF executable.");
  }
  {
    ImageCheck check(limits);
    ASSERT_TRUE(check.take(plausibleImage(99)).ok());
    EXPECT_EQ(check.complete().error().display(), "The download is smaller than 100 bytes.");
  }
}

TEST(SizeText, MebibytesOrBytes) {
  EXPECT_EQ(sizeText(kMinImageSize), "1 MiB");
  EXPECT_EQ(sizeText(kMaxImageSize), "512 MiB");
  EXPECT_EQ(sizeText(4096), "4096 bytes");
  EXPECT_EQ(sizeText(0), "0 bytes");
}

}  // namespace
}  // namespace cvn::update
