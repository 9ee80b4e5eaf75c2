/*
 * Checks the palette and cursor code against a resource map held in memory. The fixture loads the
 * text library, fills the map and installs a lookup over it, so a test can damage or remove an
 * entry and run the loader again to see the failure. The decoder test at the end needs no fixture,
 * because it passes raw bytes straight in.
 */
#include "wargame/shell/cursors.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tools/lib/hf4_cursors.h"
#include "tools/lib/hf4_palette.h"
#include "wargame/shell/colour_index.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/palette.h"
#include "wargame/shell/tests/display_fixture.h"

namespace hf4 {
namespace {

class ProgramResources : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::UseResourceLibrary();
    resources_[{kPaletteResourceType, kPaletteResourceId}] = demo::Hf4Palette();
    for (auto& [id, bytes] : demo::Hf4Cursors()) resources_[{kCursorResourceType, id}] = bytes;
    // The lambda returns spans that point into resources_, so an entry must stay unchanged while
    // loaded bytes are in use. It also captures the fixture, which is why TearDown replaces it
    // before the map is destroyed.
    SetProgramResourcesForTest([this](uint32_t type, uint32_t id) -> std::optional<std::span<const uint8_t>> {
      auto it = resources_.find({type, id});
      if (it == resources_.end()) return std::nullopt;
      return std::span<const uint8_t>(it->second);
    });
  }
  void TearDown() override { SetProgramResourcesForTest({}); }
  std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> resources_;
};

TEST_F(ProgramResources, PaletteComesFromTheResourceAndIsPatched) {
  ASSERT_TRUE(BuildPalette());
  EXPECT_EQ(PaletteToRGB(249), 250u | 100u << 8);
  EXPECT_EQ(PaletteToRGB(0), 0xFFFFFFu);
  EXPECT_EQ(RGBToPalette(0x0000FF), 24);

  // A palette that is missing or not 256 entries of three bytes is fatal.
  std::vector<std::string> fatals;
  SetDisplayFatalHook([&](std::string_view text) { fatals.emplace_back(text); });
  auto& clut = resources_[{kPaletteResourceType, kPaletteResourceId}];
  // Leaves 767 bytes instead of 256 * 3 = 768, so the size check has to be exact.
  clut.pop_back();
  EXPECT_FALSE(BuildPalette());
  // This also ends the life of the clut reference, which must not be used from here on.
  resources_.clear();
  EXPECT_FALSE(BuildPalette());
  SetDisplayFatalHook({});
  ASSERT_EQ(fatals.size(), 2u);
  EXPECT_NE(fatals[0].find("palette"), std::string::npos) << fatals[0];
}

TEST_F(ProgramResources, CursorSlotsFollowTheIdRule) {
  LoadCursors();
  EXPECT_EQ(CurrentCursorSlot(), 0);
  for (int slot = 0; slot < kCursorCount; ++slot) {
    const int id = kFirstCursorId + slot;
    const bool carried = resources_.count({kCursorResourceType, uint32_t(id)}) != 0;
    // Ids 139 to 157 stay unloaded even when the map carries them. Slot 24 is id 152, so ids start
    // at 128 and the excluded slots are 11 to 29.
    EXPECT_EQ(IsCursorSlotLoaded(slot), carried && (id < 139 || id > 157)) << id;
  }
  EXPECT_FALSE(IsCursorSlotLoaded(24));  // 152 is carried but never loaded
  SetCursorShape(12);                    // no cursor for id 140
  SetCursorShape(32);
  SetCursorShape(-1);
  EXPECT_EQ(CurrentCursorSlot(), 0);
  SetCursorShape(1);
  EXPECT_EQ(CurrentCursorSlot(), 1);
  ShowArrowCursor();
  EXPECT_EQ(CurrentCursorSlot(), kArrowCursorSlot);
}

TEST(CursorResource, DamagedCursorsAreRefused) {
  const std::vector<uint8_t> good = demo::CursorBytes(2, 2, 1, 1, {0, 1, 2, 0});
  const auto shape = DecodeCursor(good);
  ASSERT_TRUE(shape);
  // Cell 0 becomes fully transparent, 1 opaque black and 2 opaque white.
  EXPECT_EQ(shape->pixels, (std::vector<uint32_t>{0, 0xFF000000, 0xFFFFFFFF, 0}));
  const std::vector<uint8_t> bad[] = {
      {},
      std::vector<uint8_t>(good.begin(), good.end() - 1),  // short of pixels
      demo::CursorBytes(0, 2, 0, 0, {}),
      demo::CursorBytes(2, 2, 2, 0, {0, 0, 0, 0}),  // hot spot outside
      demo::CursorBytes(2, 2, 0, 0, {0, 3, 0, 0}),  // unknown cell
      demo::CursorBytes(65, 1, 0, 0, std::vector<uint8_t>(65, 0)),
  };
  // The 65-wide cursor brings all of its 65 cells, so its size alone must get it refused.
  for (const auto& bytes : bad) EXPECT_FALSE(DecodeCursor(bytes));
}

}  // namespace
}  // namespace hf4
