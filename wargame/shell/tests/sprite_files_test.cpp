// Sprite files and shadow entries loaded into the sprite store, in both
// pixel formats, from the demo writers' files: the tables, the frames fixed
// up exactly once, and files whose counts or sizes do not fit loading
// nothing (the sanitizer sees any access outside the file's bytes).
#include "wargame/shell/sprite_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>

#include "tools/lib/hf4_adb_writer.h"
#include "tools/lib/hf4_azp_writer.h"
#include "tools/lib/hf4_sprite_writer.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/shell/archives.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/tests/shell_fixture.h"

namespace hf4 {
namespace {

class SpriteFiles : public testing::ShellTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetDisplay555(GetParam());
    InitFolderTable();
    ASSERT_EQ(FindOrAddFolder(nullptr, temp_.path(), &folder_), kFileOk);
    ClearVehicleDisplayTables();
  }
  void TearDown() override {
    ClearVehicleDisplayTables();
    SetArchiveForTest(Archive::Shadows, nullptr);
    for (BattleSide& side : Sides) side = BattleSide{};
    VehicleTypes.clear();
    FreeFolderId(folder_);
    SetDisplay555(false);
    ShellTest::TearDown();
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) { testing::WriteFile(temp_ / name, bytes); }
  int Load(const std::vector<uint8_t>& bytes, int slot = 0) {
    Write("Sprites", bytes);
    return LoadSpriteFile(*folder_, "Sprites", store_, slot);
  }
  FolderIdPtr folder_;
  SpriteStore store_;
};

// The frame's run-length data as the fix-up leaves it, done here once.
std::vector<uint8_t> FixedUpOnce(const demo::SpriteFrameSpec& spec, SpriteFrameHeader* header) {
  std::vector<uint8_t> data = demo::EncodeSpriteFrame(spec);
  *header = {static_cast<uint16_t>(spec.width), static_cast<uint16_t>(spec.height),
             static_cast<int16_t>(spec.anchorX), static_cast<int16_t>(spec.anchorY),
             static_cast<uint32_t>(data.size())};
  FrameRect rect;
  EXPECT_NE(FixUpSpriteFrame(data, rect, *header), nullptr);
  return data;
}

TEST_P(SpriteFiles, TheDemoSoldiersFillTheirSlotsTables) {
  const demo::SpriteFileSpec spec = demo::DemoSoldierTestSprites();
  ASSERT_EQ(Load(demo::BuildSpriteFile(spec), 5), 0);
  EXPECT_EQ(store_.loadCount, 1);
  const SpriteSlot& slot = store_.slots[5];
  ASSERT_TRUE(slot.loaded());
  ASSERT_TRUE(slot.headerCopy);
  EXPECT_EQ((*slot.headerCopy)[0], 16);
  EXPECT_EQ((*slot.headerCopy)[2], 5);
  EXPECT_EQ((*slot.headerCopy)[4], 2);
  ASSERT_EQ(slot.frames.size(), 16u);
  ASSERT_EQ(slot.rects.size(), 16u);
  ASSERT_EQ(slot.rowTables.size(), 16u);
  for (size_t i = 0; i < spec.frames.size(); ++i) {
    SCOPED_TRACE(i);
    SpriteFrameHeader want;
    const std::vector<uint8_t> data = FixedUpOnce(spec.frames[i], &want);
    const SpriteFrameHeader got = slot.FrameHeader(static_cast<int>(i));
    EXPECT_EQ(got.rowCount, want.rowCount);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.anchorY, want.anchorY);
    // Two empty rows at the top and bottom are trimmed; the pixels are
    // converted once (a second conversion would change them again).
    EXPECT_EQ(got.rowCount, 28);
    EXPECT_EQ(std::memcmp(slot.frames[i] + kSpriteFrameHeaderSize, data.data(), data.size()), 0);
    EXPECT_EQ(slot.rowTables[i], slot.frames[i] + kSpriteFrameHeaderSize + 2 * (2 + 2));
    EXPECT_EQ(slot.rects[i].top, 2 - 29);
    EXPECT_EQ(slot.rects[i].bottom - slot.rects[i].top, 28);
  }
  ASSERT_EQ(slot.sequences.size(), 5u);
  for (size_t i = 0; i < spec.sequences.size(); ++i) {
    const SpriteSequenceEntry& s = slot.sequences[i];
    EXPECT_EQ(s.mode, spec.sequences[i].mode);
    ASSERT_EQ(s.stepCount, spec.sequences[i].steps.size());
    for (int k = 0; k < s.stepCount; ++k) EXPECT_EQ(s.Value(k), spec.sequences[i].steps[static_cast<size_t>(k)]);
  }
  EXPECT_EQ(slot.sequences[0].kind(), 2);
  EXPECT_EQ(slot.sequences[2].endRule(), 3);
  // No steps: no values, and the next record lies 8 bytes on.
  EXPECT_EQ(slot.sequences[3].values, nullptr);
  EXPECT_EQ(slot.sequences[4].record - slot.sequences[3].record, 8);
  ASSERT_EQ(slot.directionSets.size(), 2u);
  EXPECT_EQ(slot.directionSets[1].count, 8);
  EXPECT_EQ(slot.directionSets[1].Frame(3), 11);
  EXPECT_EQ(slot.directionSets[1].record, slot.directionSets[0].record + 6 + 16);
  // The pointer slots inside the image stay as stored.
  uint32_t stored = 0;
  std::memcpy(&stored, slot.sequences[0].record + 4, 4);
  EXPECT_EQ(stored, 0u);
}

TEST_P(SpriteFiles, FilesThatAreNotSpriteFilesOrDoNotFitLoadNothing) {
  std::vector<uint8_t> good = demo::BuildSpriteFile(demo::DemoTerrainSprites());
  demo::SpriteFileSpec version2 = demo::DemoTerrainSprites();
  version2.version = 2;
  // Tint codes past the remap table's nine entries have no colours.
  demo::SpriteFileSpec badTint = demo::DemoTerrainSprites();
  badTint.frames[0].pixels[0] = demo::TintedPixel(0x1234, 9);
  auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> out = good;
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<ptrdiff_t>(at));
    return out;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"version 2", demo::BuildSpriteFile(version2)},
      {"tint code 0xC9", demo::BuildSpriteFile(badTint)},
      {"empty", {}},
      {"magic only", {0x49, 0x52, 0x50, 0x53}},
      {"not a sprite file", std::vector<uint8_t>(64, 'x')},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"frame count past the end", patched(10, {0xFF, 0x7F})},
      {"sequence count past the end", patched(12, {0xFF, 0x7F})},
      {"set count past the end", patched(14, {0xFF, 0x7F})},
      {"frame size past the end", patched(28, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"row count past the frame", patched(22, {0xFF, 0x7F})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Load(c.bytes, 3), 0);
    EXPECT_FALSE(store_.slots[3].loaded());
    EXPECT_FALSE(store_.slots[3].headerCopy);
    EXPECT_EQ(store_.loadCount, 0);
  }
  // Every cut short of the whole file.
  for (size_t size = 8; size < good.size(); size += 13) {
    EXPECT_EQ(Load(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(size)), 3), 0) << size;
    EXPECT_FALSE(store_.slots[3].loaded()) << size;
  }
  // A slot outside the store.
  EXPECT_EQ(Load(good, kSpriteSlots), 0);
  EXPECT_EQ(Load(good, -1), 0);
  EXPECT_EQ(store_.loadCount, 0);
  // A missing file answers its open code.
  EXPECT_NE(LoadSpriteFile(*folder_, "Missing", store_, 3), 0);
  // The whole file loads.
  EXPECT_EQ(Load(good, 3), 0);
  EXPECT_TRUE(store_.slots[3].loaded());
  EXPECT_EQ(store_.loadCount, 1);
}

TEST_P(SpriteFiles, VehicleShadowsLoadOncePerType) {
  const std::vector<uint8_t> tankShadow = demo::BuildSpriteFile(demo::DemoVehicleShadow("tank", false));
  const std::vector<uint8_t> gunShadow = demo::BuildSpriteFile(demo::DemoVehicleShadow("gun", false));
  const std::vector<uint8_t> zoomed = demo::BuildSpriteFile(demo::DemoVehicleShadow("tank", true));
  std::vector<uint8_t> cut(gunShadow.begin(), gunShadow.end() - 3);
  Write("Shadows.azp", demo::WriteAzpArchive({{"tank_norm_sh.spr", tankShadow},
                                              {"tank_zoom_sh.spr", zoomed},
                                              {"gun_norm_sh.spr", cut}}));
  SetArchiveForTest(Archive::Shadows, std::make_unique<ZFile>(*folder_, "Shadows.azp"));
  VehicleTypes.assign(3, VehicleType{});
  VehicleTypes[0].pictureName = "tank";
  VehicleTypes[1].pictureName = "gun";
  VehicleTypes[2].pictureName = "plane";
  for (BattleSide& side : Sides) side.vehicles.assign(4, Vehicle{});
  auto place = [](int s, int i, int type, int team) {
    Sides[size_t(s)].vehicles[size_t(i)].forceData.type = static_cast<int8_t>(type);
    Sides[size_t(s)].vehicles[size_t(i)].team = static_cast<int16_t>(team);
  };
  place(0, 0, 0, 1);   // tank: slot 10
  place(0, 1, -1, -1); // empty record: skipped
  place(0, 2, 0, 2);   // a second tank: not loaded again
  place(1, 0, 1, 0);   // gun: slot 11, its entry cut short
  place(1, 1, 2, 3);   // plane: slot 12, no entry
  Sides[0].vehicleCount = 3;
  Sides[1].vehicleCount = 2;

  LoadAllVehicleShadows(store_);
  EXPECT_EQ(store_.loadCount, 1);
  const SpriteSlot& tank = store_.slots[10];
  ASSERT_TRUE(tank.loaded());
  EXPECT_EQ(tank.frames.size(), 64u);
  ASSERT_EQ(tank.directionSets.size(), 1u);
  EXPECT_EQ(tank.directionSets[0].record, nullptr);  // made for the entry, not in the image
  EXPECT_EQ(tank.directionSets[0].Frame(5), 5);
  EXPECT_FALSE(store_.slots[11].loaded());
  EXPECT_FALSE(store_.slots[12].loaded());
  EXPECT_FALSE(store_.slots[13].loaded());

  // Already loaded: nothing happens, zoomed or not.
  LoadVehicleShadow(Sides[0].vehicles[2], 0, store_, true);
  EXPECT_EQ(store_.loadCount, 1);
  int slot = 0;
  ASSERT_TRUE(FindShadowSpriteSlot(Sides[0].vehicles[0], &slot, 0));
  EXPECT_EQ(slot, 10);

  // After the names are cleared, the zoomed entry replaces the slot.
  ClearVehicleDisplayTables();
  LoadVehicleShadow(Sides[0].vehicles[0], 0, store_, true);
  EXPECT_EQ(store_.loadCount, 2);
  EXPECT_EQ(store_.slots[10].frames.size(), 64u);
  EXPECT_GT(store_.slots[10].FrameHeader(0).width, 0);
  EXPECT_LE(store_.slots[10].FrameHeader(0).width, 24);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, SpriteFiles, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "555" : "565"; });

}  // namespace
}  // namespace hf4
