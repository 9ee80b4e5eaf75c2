// The map overlay: the demo overlays and damaged tables, the chunks opening
// and closing with their occupants in both forms and pixel formats against
// golden images, the near zone, the eleventh chunk, and hiding by the
// watching side with and without see-all.
#include "wargame/battle_view/map_overlay.h"

#include <gtest/gtest.h>

#include "tools/lib/hf4_map_writer.h"
#include "tools/lib/hf4_overlay_writer.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_view/tests/view_fixture.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/shell/pixel_formats.h"

namespace hf4 {
namespace map_overlay_checks {

void PatchOverlay32(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + size_t(i)) = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// A chunk of w x h at (left, top): the closed picture a blue ramp, the open
// one a red ramp with a white (form 2: transparent) border.
demo::OverlayChunkSpec TestChunk(int left, int top, int w, int h) {
  demo::OverlayChunkSpec c{left, top, left + w, top + h, {}, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      c.closed.push_back(static_cast<uint16_t>(4 << 5 | ((x + y) & 31)));
      const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      c.open.push_back(border ? uint16_t{0x7FFF} : static_cast<uint16_t>(((x * 3) & 31) << 10 | (y & 31) << 5));
    }
  return c;
}

TEST(OverlayTable, TheDemoOverlaysLoadInTheirForms) {
  const demo::MapSpec hamlet = demo::DemoSmallMap(), valley = demo::DemoLargeMap();
  const std::vector<uint8_t> h = demo::BuildOverlayForm2(demo::DemoOverlayChunks(hamlet, true));
  const std::vector<uint8_t> v = demo::BuildOverlayForm1(demo::DemoOverlayChunks(valley, false));
  const auto ht = DecodeOverlayTable(h, h.size(), hamlet.columns * 40, hamlet.rows * 40);
  const auto vt = DecodeOverlayTable(v, v.size(), valley.columns * 40, valley.rows * 40);
  ASSERT_TRUE(ht && vt);
  EXPECT_EQ(ht->form, 2);
  EXPECT_EQ(vt->form, 1);
  EXPECT_GE(ht->chunks.size(), 2u);
  EXPECT_GE(vt->chunks.size(), 2u);
  // Hamlet's closed pictures are the map picture under them.
  const std::vector<uint16_t> picture = demo::DemoMapPicture(hamlet, 40);
  std::vector<uint16_t> closed;
  ASSERT_TRUE(ReadOverlayPicture(h, *ht, 0, false, closed));
  const plat::Rect r = ht->chunks[0].rect;
  EXPECT_EQ(closed[0], picture[size_t(r.top * hamlet.columns * 40 + r.left)]);
}

TEST(OverlayTable, DamagedTablesAreRefused) {
  const std::vector<demo::OverlayChunkSpec> chunks = {TestChunk(10, 10, 8, 6), TestChunk(40, 20, 5, 5)};
  const std::vector<uint8_t> form1 = demo::BuildOverlayForm1(chunks), form2 = demo::BuildOverlayForm2(chunks);
  ASSERT_TRUE(DecodeOverlayTable(form1, form1.size(), 100, 100));
  ASSERT_TRUE(DecodeOverlayTable(form2, form2.size(), 100, 100));
  struct Case {
    const char* what;
    bool form2;
    size_t at;
    int32_t value;
    int mapSize;
  } const cases[] = {
      {"a huge count", false, 4, 0x7FFFFFFF, 100},
      {"a negative count", true, 4, -3, 100},
      {"one chunk more than the table holds", false, 4, 3, 100},
      {"a chunk past the map's right", false, 0, 0, 42},
      {"right left of left (form 1)", false, 16, 10 | (5 << 16), 100},
      {"a negative left (form 2)", true, 16 + 108, -1, 100},
      {"rows shorter than the width", true, 16 + 104, 10, 100},
      {"a closed picture past the file", true, 16 + 124, 1 << 20, 100},
      {"an open picture past the file", false, 16 + 12, 1 << 20, 100},
      {"a negative offset", true, 16 + 128, -200, 100},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.form2 ? form2 : form1;
    if (c.at != 0) PatchOverlay32(bytes, c.at, c.value);
    std::string why;
    EXPECT_FALSE(DecodeOverlayTable(bytes, bytes.size(), c.mapSize, c.mapSize, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
  std::vector<uint8_t> cut = form2;
  cut.resize(16 + 132 + 60);
  EXPECT_FALSE(DecodeOverlayTable(cut, cut.size(), 100, 100));
}

class OverlayChunks : public testing::ViewTest {
 protected:
  void SetUp() override {
    testing::ViewTest::SetUp();
    if (HasFatalFailure()) return;
    CreateGameSettingsRecord();
    GetGameSettingsRecord()->playerSide = 0;
    savedTiles_ = MapTiles;
    // Tile 0: sub-cell 0 inside a building, sub-cell 1 only near one, 2 neither.
    MapTiles.assign(4, MapTile{});
    MapTiles[0].nearSolidMask = 0b011;
    MapTiles[0].buildingPartMask = 0b001;
  }
  void TearDown() override {
    FreeMapOverlay();
    MapTiles = savedTiles_;
    FreeGameSettingsRecord();
    testing::ViewTest::TearDown();
  }
  // A thing at (x, y) on sub-cell `sub` of tile 0.
  struct Thing {
    Soldier soldier;
    ViewObject object;
  };
  std::unique_ptr<Thing> Put(int side, int x, int y, int sub) {
    auto t = std::make_unique<Thing>();
    t->soldier.side = static_cast<int8_t>(side);
    t->soldier.tile = 0;
    t->soldier.subCell = static_cast<uint8_t>(sub);
    t->object.x = x;
    t->object.y = y;
    t->object.soldier = &t->soldier;
    return t;
  }
  std::vector<uint16_t> MapCorner(int w, int h) {
    std::vector<uint16_t> out;
    DrawPort* port = BattleMapSurface();
    if (!qd_LockPortPixels(port)) return out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.push_back(port->surface.pixels[y * (port->surface.pitch / 2) + x]);
    qd_UnlockPortPixels(port);
    return out;
  }
  std::vector<MapTile> savedTiles_;
};

TEST_P(OverlayChunks, AnOccupantOpensItsChunkAndItClosesOnTheFrameAfter) {
  for (int form : {1, 2}) {
    SCOPED_TRACE(form);
    const std::vector<demo::OverlayChunkSpec> chunks = {TestChunk(4, 3, 14, 10), TestChunk(28, 14, 6, 8)};
    ASSERT_TRUE(LoadMapOverlayFromBytes(form == 1 ? demo::BuildOverlayForm1(chunks) : demo::BuildOverlayForm2(chunks),
                                        testing::kTestMapWidth, testing::kTestMapHeight));
    const std::vector<uint16_t> before = MapCorner(34, 24);
    auto own = Put(0, 6, 5, 0);
    MarkOverlayOccupancy(0, &own->object);
    ASSERT_EQ(own->object.overlayHitCount, 1);
    EXPECT_EQ(own->object.overlayHits[0], kOverlayInsideHit + 0);
    UpdateMapOverlay();
    EXPECT_EQ(MapOverlay().chunks[0].state, 0);
    EXPECT_EQ(MapOverlay().chunks[1].state, 1);
    testing::ExpectGolden(MapCorner(34, 24), 34, 24, is555(), "overlay_open_form" + std::to_string(form));
    // Next frame he has fallen: he holds it no more and the closed picture
    // returns (the map picture under the chunk, as it was cut out).
    UpdateBattleView();
    own->soldier.healthState = 3;
    MarkOverlayOccupancy(0, &own->object);
    UpdateMapOverlay();
    EXPECT_EQ(MapOverlay().chunks[0].state, 1);
    std::vector<uint16_t> closed = MapCorner(34, 24);
    for (int y = 3; y < 13; ++y)
      for (int x = 4; x < 18; ++x) {
        uint16_t want = chunks[0].closed[size_t((y - 3) * 14 + x - 4)];
        if (!is555()) ConvertPixels555To565(&want, 1);
        ASSERT_EQ(closed[size_t(y * 34 + x)], want) << x << "," << y;
      }
    EXPECT_EQ(closed[0], before[0]);
  }
}

TEST_P(OverlayChunks, TheNearZoneOpensButDoesNotHide) {
  const std::vector<demo::OverlayChunkSpec> chunks = {TestChunk(100, 100, 20, 20)};
  ASSERT_TRUE(LoadMapOverlayFromBytes(demo::BuildOverlayForm2(chunks), testing::kTestMapWidth,
                                      testing::kTestMapHeight));
  // An enemy 15 pixels left of the chunk, and one inside on a sub-cell that
  // is only near the building: both near hits.
  auto left = Put(1, 85, 110, 0);
  auto nearOnly = Put(1, 110, 110, 1);
  auto outside = Put(1, 110, 110, 2);
  for (auto* t : {left.get(), nearOnly.get(), outside.get()}) MarkOverlayOccupancy(1, &t->object);
  EXPECT_EQ(left->object.overlayHits[0], kOverlayNearHit);
  EXPECT_EQ(nearOnly->object.overlayHits[0], kOverlayNearHit);
  EXPECT_EQ(outside->object.overlayHitCount, 0);
  EXPECT_FALSE(IsHiddenByOverlay(1, &left->object));
  EXPECT_FALSE(IsHiddenByOverlay(1, &nearOnly->object));
  // The enemy opens it when every side counts (see-all).
  GetGameSettingsRecord()->showAllMarkers = 1;
  UpdateMapOverlay();
  EXPECT_EQ(MapOverlay().chunks[0].state, 0);
}

TEST_P(OverlayChunks, TheEleventhChunkIsNeitherRecordedNorMarked) {
  std::vector<demo::OverlayChunkSpec> chunks;
  for (int i = 0; i < 11; ++i) chunks.push_back(TestChunk(200 + i, 200 + i, 20, 20));
  ASSERT_TRUE(LoadMapOverlayFromBytes(demo::BuildOverlayForm1(chunks), testing::kTestMapWidth,
                                      testing::kTestMapHeight));
  auto own = Put(0, 215, 215, 0);
  MarkOverlayOccupancy(0, &own->object);
  EXPECT_EQ(own->object.overlayHitCount, 10);
  EXPECT_TRUE(MapOverlay().chunks[9].Occupied(0));
  EXPECT_FALSE(MapOverlay().chunks[10].Occupied(0));
}

TEST_P(OverlayChunks, ThingsInsideAChunkTheWatchingSideDoesNotHoldAreHidden) {
  const std::vector<demo::OverlayChunkSpec> chunks = {TestChunk(300, 300, 30, 30)};
  ASSERT_TRUE(LoadMapOverlayFromBytes(demo::BuildOverlayForm2(chunks), testing::kTestMapWidth,
                                      testing::kTestMapHeight));
  GameSettingsRecord& settings = *GetGameSettingsRecord();
  auto enemy = Put(1, 310, 310, 0);
  auto fallenOwn = Put(0, 312, 312, 0);
  fallenOwn->soldier.healthState = 3;
  auto own = Put(0, 312, 312, 0);
  MarkOverlayOccupancy(1, &enemy->object);
  MarkOverlayOccupancy(0, &fallenOwn->object);
  // The player's side does not hold it: the enemy and his own fallen man are
  // hidden; a live man of his is never hidden.
  EXPECT_TRUE(IsHiddenByOverlay(1, &enemy->object));
  EXPECT_TRUE(IsHiddenByOverlay(0, &fallenOwn->object));
  // See-all: the enemy is watched by his own side, which holds the chunk.
  settings.showAllMarkers = 1;
  EXPECT_FALSE(IsHiddenByOverlay(1, &enemy->object));
  settings.showAllMarkers = 0;
  // See-enemy counts once the battle has started.
  settings.Aid(kAidSeeEnemy, 0) = 1;
  settings.battleStarted = 0;
  EXPECT_TRUE(IsHiddenByOverlay(1, &enemy->object));
  settings.battleStarted = 1;
  EXPECT_FALSE(IsHiddenByOverlay(1, &enemy->object));
  settings.Aid(kAidSeeEnemy, 0) = 0;
  // The player's man walks in: the chunk is his side's, nothing is hidden.
  MarkOverlayOccupancy(0, &own->object);
  EXPECT_FALSE(IsHiddenByOverlay(0, &own->object));
  EXPECT_FALSE(IsHiddenByOverlay(1, &enemy->object));
  EXPECT_FALSE(IsHiddenByOverlay(0, &fallenOwn->object));
}

INSTANTIATE_TEST_SUITE_P(Formats, OverlayChunks, ::testing::Bool(), testing::FormatName);

}  // namespace map_overlay_checks
}  // namespace hf4
