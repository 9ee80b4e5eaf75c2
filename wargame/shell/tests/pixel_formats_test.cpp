#include "wargame/shell/pixel_formats.h"

#include <gtest/gtest.h>

#include <vector>

namespace hf4 {
namespace {

class DisplayFormat : public ::testing::Test {
 protected:
  void TearDown() override { SetDisplay555(false); }
};

TEST_F(DisplayFormat, ConvertKeepsRedAndBlueAndFullGreen) {
  SetDisplay555(false);
  struct Case { uint16_t in, out; } cases[] = {
      {0x03E0, 0x07E0},  // pure green stays full (63)
      {0x7FFF, 0xFFFF},  // white
      {0x7C00, 0xF800},  // pure red
      {0x001F, 0x001F},  // pure blue
      {0x03C0, 0x0780},  // green 30 becomes 60, low bit clear
      {0xFFFF, 0xFFFF},  // bit 15 is ignored
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Convert555To565(c.in), c.out) << std::hex << c.in;
    uint16_t row[1] = {c.in};
    ConvertPixels555To565(row, 1);
    EXPECT_EQ(row[0], c.out) << std::hex << c.in;
  }
  SetDisplay555(true);
  EXPECT_EQ(Convert555To565(0x03E0), 0x03E0);
}

// Builds run-length data from rows of codes (an empty vector is an empty row).
std::vector<uint8_t> Frame(const std::vector<std::vector<uint8_t>>& rows) {
  std::vector<uint8_t> table, streams;
  for (const auto& row : rows) {
    uint16_t offset = row.empty() ? 0xFFFF : static_cast<uint16_t>(streams.size());
    table.push_back(static_cast<uint8_t>(offset));
    table.push_back(static_cast<uint8_t>(offset >> 8));
    streams.insert(streams.end(), row.begin(), row.end());
  }
  table.insert(table.end(), streams.begin(), streams.end());
  return table;
}

TEST_F(DisplayFormat, SpritePixelsLoseTheLowGreenBit) {
  SetDisplay555(false);
  auto data = Frame({{0xFF, 2, 0xE0, 0x03, 0xFF, 0x7F, 0xED}});
  SpriteFrameHeader h{0, 1, 0, 0, static_cast<uint32_t>(data.size())};
  FrameRect rect;
  ASSERT_NE(FixUpSpriteFrame(data, rect, h), nullptr);
  EXPECT_EQ(data[2 + 2] | (data[2 + 3] << 8), 0x07C0);
  EXPECT_EQ(data[2 + 4] | (data[2 + 5] << 8), 0xFFDF);
  EXPECT_EQ(h.width, 2);

  SetDisplay555(true);  // only trimming on a 5-5-5 display
  data = Frame({{0xFF, 1, 0xE0, 0x03, 0xED}});
  h = {0, 1, 0, 0, 0};
  ASSERT_NE(FixUpSpriteFrame(data, rect, h), nullptr);
  EXPECT_EQ(data[2 + 2] | (data[2 + 3] << 8), 0x03E0);
}

TEST_F(DisplayFormat, TrimsLeadingAndTrailingRowsAndMovesTheTable) {
  SetDisplay555(true);
  std::vector<std::vector<uint8_t>> rows(10);
  for (int r = 2; r < 8; ++r) rows[r] = {0x00, static_cast<uint8_t>(3 + r), 0xF7, 2, 0xED};
  rows[5] = {0x00, 3, 0xFF, 1, 0x11, 0x22, 0x00, 9, 0xF5, 1, 0xED};
  auto data = Frame(rows);
  std::vector<uint8_t> oldTable(data.begin(), data.begin() + 20);
  SpriteFrameHeader h{0, 10, 7, 6, 0};
  FrameRect rect;
  uint8_t* start = FixUpSpriteFrame(data, rect, h);
  ASSERT_EQ(start, data.data() + 8);
  EXPECT_EQ(h.rowCount, 6);
  EXPECT_EQ(h.anchorY, 4);
  EXPECT_EQ(h.anchorX, 4);  // left margin 3 trimmed
  // The kept six entries end where the ten ended.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(start[i * 2], oldTable[(2 + i) * 2]);
    EXPECT_EQ(start[i * 2 + 1], oldTable[(2 + i) * 2 + 1]);
  }
  // Every row's first skip lost 3; a later skip is unchanged.
  const size_t streams = 20;
  for (int r = 2; r < 8; ++r) {
    size_t off = oldTable[r * 2] | (oldTable[r * 2 + 1] << 8);
    EXPECT_EQ(data[streams + off + 1], r == 5 ? 0 : r) << r;
  }
  size_t off5 = oldTable[10] | (oldTable[11] << 8);
  EXPECT_EQ(data[streams + off5 + 7], 9);
  // Widest row: 3 + 1 + 9 + 1 = 14 in row 5, 3 + 7 + 2 = 12 in row 7.
  EXPECT_EQ(h.width, 11);
  EXPECT_EQ(rect.left, 3 - 7);
  EXPECT_EQ(rect.top, 2 - 6);
  EXPECT_EQ(rect.right, rect.left + 11);
  EXPECT_EQ(rect.bottom, rect.top + 6);
}

TEST_F(DisplayFormat, RowsSharingTheirDataAreFixedUpOnce) {
  SetDisplay555(false);
  // Three identical rows, all pointing at one stream: skip 3, one pixel.
  std::vector<uint8_t> data = {0, 0, 0, 0, 0, 0, 0x00, 3, 0xFF, 1, 0xE0, 0x03, 0xED};
  SpriteFrameHeader h{0, 3, 0, 0, 0};
  FrameRect rect;
  ASSERT_EQ(FixUpSpriteFrame(data, rect, h), data.data());
  EXPECT_EQ(data[6 + 1], 0);                          // margin trimmed once, not wrapped
  EXPECT_EQ(data[6 + 4] | (data[6 + 5] << 8), 0x07C0);  // converted once
  EXPECT_EQ(h.width, 1);
  EXPECT_EQ(h.rowCount, 3);
  EXPECT_EQ(rect.left, 3);
}

TEST_F(DisplayFormat, ShadowFirstMeansNoLeftTrim) {
  SetDisplay555(true);
  auto data = Frame({{0x00, 4, 0xFF, 1, 0, 0, 0xED}, {0xF5, 2, 0xED}});
  SpriteFrameHeader h{0, 2, 0, 0, 0};
  FrameRect rect;
  ASSERT_NE(FixUpSpriteFrame(data, rect, h), nullptr);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(h.width, 5);
  EXPECT_EQ(data[4 + 1], 4);  // the skip is kept
}

TEST_F(DisplayFormat, EmptyFrameHasWidthZero) {
  auto data = Frame({{}, {}, {}});
  SpriteFrameHeader h{9, 3, 1, 1, 0};
  FrameRect rect;
  ASSERT_EQ(FixUpSpriteFrame(data, rect, h), data.data() + 6);
  EXPECT_EQ(h.width, 0);
  EXPECT_EQ(h.rowCount, 0);
  EXPECT_EQ(rect.right - rect.left, 0);
}

TEST_F(DisplayFormat, MalformedFramesAreRefusedWithoutReadingPastTheData) {
  SetDisplay555(false);
  const std::vector<std::vector<uint8_t>> cases[] = {
      {{0xFF, 4, 1, 2, 0xED}},   // pixel run past the end
      {{0x00, 3}},               // no end code
      {{0xF7}},                  // count missing
  };
  for (const auto& rows : cases) {
    auto data = Frame(rows);  // the data ends right after the broken row
    SpriteFrameHeader h{0, 1, 0, 0, 0};
    FrameRect rect;
    EXPECT_EQ(FixUpSpriteFrame(data, rect, h), nullptr);
  }
  // A row offset beyond the data, and a row table larger than the data.
  std::vector<uint8_t> badOffset = {0x40, 0x00, 0xED};
  SpriteFrameHeader h{0, 1, 0, 0, 0};
  FrameRect rect;
  EXPECT_EQ(FixUpSpriteFrame(badOffset, rect, h), nullptr);
  std::vector<uint8_t> shortTable = {0xFF, 0xFF};
  h = {0, 5, 0, 0, 0};
  EXPECT_EQ(FixUpSpriteFrame(shortTable, rect, h), nullptr);
}

}  // namespace
}  // namespace hf4
