// CRC check values, word-wise copy and fill, extensions and substitution.
#include "shooter/system/util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ks2 {
namespace {

// The empty block shows the start value by itself: with no byte folded in, the all-ones register
// comes back as it is, so no final inversion is applied, and a null pointer goes with a length of
// 0.
TEST(UtilTest, CrcIsTheMpeg2Variant) {
  EXPECT_EQ(crc32_Block("123456789", 9), 0x0376E6E7u);
  EXPECT_EQ(crc32_Block("abc", 3), 0x9B73448Cu);
  EXPECT_EQ(crc32_Block(nullptr, 0), 0xFFFFFFFFu);
  // One byte of zero: the table entry for 0xFF, the polynomial's own step.
  const uint8_t zero = 0;
  // The all-ones register becomes 0xFFFFFF00 once its top byte has chosen the entry, and
  // 0xFFFFFF00 xor 0xB1F740B4 gives 0x4E08BFB4.
  EXPECT_EQ(crc32_Block(&zero, 1), 0x4E08BFB4u);
}

TEST(UtilTest, BlockCopyAndFillWorkInWholeWords) {
  uint8_t source[12], target[12];
  for (int i = 0; i < 12; ++i) source[i] = static_cast<uint8_t>(i + 1);
  std::memset(target, 0xEE, sizeof target);
  // 10 bytes hold two whole words, so 8 bytes move and the odd 2 are dropped; the 0xEE filling
  // shows that they stay untouched.
  mmx_CopyBlock(source, target, 10);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(target[i], i + 1);
  EXPECT_EQ(target[8], 0xEE);
  EXPECT_EQ(target[9], 0xEE);

  uint32_t words[4] = {0, 0, 0, 0};
  mmx_FillBlock(words, 0xA5A5F00Du, 11);
  EXPECT_EQ(words[0], 0xA5A5F00Du);
  EXPECT_EQ(words[1], 0xA5A5F00Du);
  EXPECT_EQ(words[2], 0u);

  // Overlapping blocks are copied in ascending order, word by word.
  uint32_t ring[4] = {1, 2, 3, 4};
  // Each word read was just written by the step before, so the 1 runs through the block; a copy
  // that guards against overlap would leave 3 in the last word.
  mmx_CopyBlock(ring, ring + 1, 12);
  EXPECT_EQ(ring[3], 1u);
}

TEST(UtilTest, SetExtensionReplacesAfterTheFirstDot) {
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {{"demo", "demo.ksr"}, {"a.b.c", "a.ksr"}, {"x.", "x.ksr"}, {"", ".ksr"}};
  for (const auto& k : cases) {
    char buffer[32];
    std::strcpy(buffer, k.name);
    // The buffer is edited in place and needs room for the longer name. The dot is supplied here,
    // so the extension comes without one.
    util_SetExtension(buffer, "ksr");
    EXPECT_STREQ(buffer, k.want);
  }
}

TEST(UtilTest, SubstituteTextFillsPlaceholders) {
  // A null argument counts as empty text, which is why the result starts with a space.
  EXPECT_STREQ(app_SubstituteText("$A killed $B", nullptr, "Bob", nullptr), " killed Bob");
  EXPECT_STREQ(app_SubstituteText("$C: $A$B$A", "1", "2", "three"), "three: 121");
  EXPECT_STREQ(app_SubstituteText("$D stays, $ too, $a too, end$", "x", "y", "z"),
               "$D stays, $ too, $a too, end$");
  EXPECT_STREQ(app_SubstituteText("", "x", "y", "z"), "");
  EXPECT_STREQ(app_SubstituteText(nullptr, "x", "y", "z"), "");
}

TEST(UtilTest, SubstituteTextStopsAt255Characters) {
  // 200 + 5 + 200 characters would make 405; the cut leaves 50 of the second name.
  std::string longName(200, 'n');
  std::string result = app_SubstituteText("$A and $A", longName.c_str(), nullptr, nullptr);
  EXPECT_EQ(result.size(), 255u);
  EXPECT_EQ(result, (longName + " and " + longName).substr(0, 255));
  // Exactly 255 fits whole.
  std::string exact(255, 'e');
  EXPECT_EQ(std::string(app_SubstituteText(exact.c_str(), nullptr, nullptr, nullptr)), exact);
}

}  // namespace
}  // namespace ks2
