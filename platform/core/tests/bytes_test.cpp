/*
 * Checks the byte reader and writer against fixed byte patterns: field order, the failed state
 * after short input, and what the writer lays down when read back.
 */
#include "platform/core/bytes.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteReader, ReadsLittleAndBigEndianFields) {
  const uint8_t bytes[] = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x12, 0x34, 0xFF};
  plat::ByteReader r(bytes, sizeof bytes);
  EXPECT_EQ(r.u8(), 0x01);
  EXPECT_EQ(r.u16(), 0x1234);
  EXPECT_EQ(r.u32(), 0x12345678u);
  // The fields take 1, 2, 4, 2 and 1 bytes, exactly the ten in the array, so the reader ends
  // without failing.
  EXPECT_EQ(r.u16be(), 0x1234);
  EXPECT_EQ(r.i8(), -1);
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(r.AtEnd());
}

TEST(ByteReader, ShortInputFailsStickilyAndYieldsZero) {
  const uint8_t bytes[] = {1, 2, 3};
  plat::ByteReader r(bytes, sizeof bytes);
  EXPECT_EQ(r.u32(), 0u);
  EXPECT_TRUE(r.failed());
  EXPECT_EQ(r.u8(), 0);  // nothing more is read once failed at the end
  EXPECT_TRUE(r.failed());
  uint8_t out[4] = {9, 9, 9, 9};
  plat::ByteReader r2(bytes, sizeof bytes);
  EXPECT_FALSE(r2.Bytes(out, 4));
  EXPECT_EQ(out[0], 0);
  EXPECT_FALSE(r2.Seek(4));
}

TEST(ByteReader, FixedStringsAlwaysTerminate) {
  const uint8_t bytes[] = {'a', 'b', 'c', 'd', 'x', 0, 'y', 'z'};
  plat::ByteReader r(bytes, sizeof bytes);
  EXPECT_EQ(r.FixedString(4), "abcd");  // no terminator inside the field
  EXPECT_EQ(r.FixedString(4), "x");
  EXPECT_EQ(r.FixedString(4), "");      // past the end
  EXPECT_TRUE(r.failed());
}

TEST(ByteWriter, RoundTripsThroughTheReader) {
  plat::ByteWriter w;
  w.u16(0xBEEF);
  w.i32(-2);
  w.FixedString("toolongname", 5);
  w.u32be(0x01020304);
  // Offset 2 is just past the u16, so the patch replaces the four bytes of -2.
  w.PatchU32(2, 7);
  plat::ByteReader r(w.bytes());
  EXPECT_EQ(r.u16(), 0xBEEF);
  EXPECT_EQ(r.i32(), 7);
  // The five-byte field keeps its last byte for the terminator, which leaves room for "tool".
  EXPECT_EQ(r.FixedString(5), "tool");
  EXPECT_EQ(r.u32be(), 0x01020304u);
  EXPECT_TRUE(r.AtEnd());
}

}  // namespace
