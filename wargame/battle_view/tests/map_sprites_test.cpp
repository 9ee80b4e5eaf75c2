// The map layer: commands in layer order with change propagation, painting
// into the map surface (with the terrain store's blended replacements),
// covering moving things, victory flags, the hit table, and the option hooks
// that keep trees and the fallen in line with their settings.
#include "wargame/battle_view/map_sprites.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/core/settings_store.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_view/battle_lifecycle.h"
#include "wargame/battle_view/sprite_store.h"
#include "wargame/battle_view/tests/view_fixture.h"
#include "wargame/battle_view/vehicle_textures.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/Tools/qdText.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/sprite_files.h"
#include "wargame/shell/utilities.h"

namespace hf4::testing {
namespace {

constexpr int kTree = 78, kCrater = 4, kFlagSide0 = 38, kFlagSide1 = 2, kFlagNobody = 41;

class MapSpritesTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    if (::testing::Test::HasFatalFailure()) return;
    // The settings changed here go to a store of the test's own.
    config_ = std::filesystem::temp_directory_path() / ("hf4_map_sprites_" + std::to_string(::getpid()));
    plat::SetConfigFolderForTests(config_.string());
    OpenSettingsKey();
    ASSERT_TRUE(BuildSpriteSlot(demo::BuildSpriteFile(demo::DemoTerrainSprites()), true,
                                GetSpriteStore().slots[kTerrainSpriteSlot]));
    ClearMapDrawCommands();
    ResetHitCounters();
    SetSetting(kSetShowTrees, 1);
    SetSetting(kSetDrawKIA, 1);
    GetViewGeometry().visible = plat::Rect::XYWH(0, 0, 640, 480);
    EmptyDrawList();
  }
  void TearDown() override {
    ClearMapDrawCommands();
    EmptyDrawList();
    FreeSpriteSlot(GetSpriteStore().slots[kTerrainSpriteSlot]);
    CloseSettingsKey();
    plat::SetConfigFolderForTests("");
    std::filesystem::remove_all(config_);
    ViewTest::TearDown();
  }
  std::filesystem::path config_;
  static std::vector<const MapDrawCommand*> Chain() {
    std::vector<const MapDrawCommand*> out;
    for (const MapDrawCommand* c = MapDrawCommandHead(); c != nullptr; c = c->next) out.push_back(c);
    return out;
  }
  std::vector<uint16_t> MapArea(const plat::Rect& r) {
    std::vector<uint16_t> out;
    EXPECT_TRUE(qd_LockPortPixels(map_));
    const SurfaceWrapper& s = map_->surface;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) out.push_back(s.pixels[y * (s.pitch / 2) + x]);
    qd_UnlockPortPixels(map_);
    return out;
  }
  // Items of the draw list: set, frame and depth.
  static std::vector<std::array<int, 3>> Items() {
    std::vector<std::array<int, 3>> out;
    for (const DrawItem* item = DrawListHead(); item != nullptr; item = item->next)
      out.push_back({item->spriteSet, item->spriteIndex, item->depth});
    return out;
  }
};

TEST_P(MapSpritesTest, CommandsChainByLayerAndAMarkUnderATreeRepaintsTheTree) {
  MapDrawCommand* tree = AddMapDrawCommand(3, kTree, kTreeLayer, 100, 100);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->spriteIndex, TerrainImageFirstFrame(kTree));
  EXPECT_EQ(tree->colour, kUntintedCommand);
  EXPECT_FALSE(tree->box.empty());
  MapDrawCommand* far = AddMapDrawCommand(3, kTree, kTreeLayer, 1000, 1000);
  RedrawChangedMapSprites(false);
  EXPECT_EQ(tree->redraw, kMapSpriteClean);
  // A crater beside the tree goes before it in the chain and marks it; the
  // far tree stays clean.
  MapDrawCommand* crater = AddMapDrawCommand(3, kCrater, kGroundMarkLayer, 102, 98);
  ASSERT_NE(crater, nullptr);
  EXPECT_EQ(Chain(), (std::vector<const MapDrawCommand*>{crater, tree, far}));
  EXPECT_EQ(tree->redraw, kMapSpriteRepaint);
  EXPECT_EQ(far->redraw, kMapSpriteClean);
  RedrawChangedMapSprites(false);
  for (const MapDrawCommand* c : Chain()) EXPECT_EQ(c->redraw, kMapSpriteClean);
}

TEST_P(MapSpritesTest, AFullArrayDropsTheNewCommand) {
  for (int i = 0; i < kMapDrawCommandCapacity; ++i)
    ASSERT_NE(AddMapDrawCommand(3, kCrater, kGroundMarkLayer, (i % 40) * 40, (i / 40) * 8), nullptr);
  EXPECT_EQ(AddMapDrawCommand(3, kCrater, kGroundMarkLayer, 10, 10), nullptr);
  EXPECT_EQ(NextMapDrawCommand(), nullptr);
  EXPECT_EQ(MapDrawCommandCount(), kMapDrawCommandCapacity);
  EXPECT_EQ(static_cast<int>(Chain().size()), kMapDrawCommandCapacity);
}

TEST_P(MapSpritesTest, HiddenTreesAreNeitherPaintedNorDrawnOverUnits) {
  MapDrawCommand* tree = AddMapDrawCommand(3, kTree, kTreeLayer, 200, 200);
  const plat::Rect box = tree->box;
  const std::vector<uint16_t> before = MapArea(box);
  SetSetting(kSetShowTrees, 0);
  RedrawChangedMapSprites(false);
  EXPECT_EQ(MapArea(box), before);
  ViewObject soldier;
  soldier.kind = 1;
  soldier.spriteSet = kTerrainSpriteSlot;
  soldier.sprite[0] = 0;
  soldier.depth = 1;
  soldier.x = 200;
  soldier.y = 205;
  CoverMovingObject(&soldier);
  EXPECT_TRUE(Items().empty());
  SetSetting(kSetShowTrees, 1);
  MarkTreeSprites();
  RedrawChangedMapSprites(false);
  EXPECT_NE(MapArea(box), before);
  CoverMovingObject(&soldier);
  EXPECT_EQ(Items(), (std::vector<std::array<int, 3>>{{3, tree->spriteIndex, kTreeLayer}}));
  EXPECT_EQ(tree->redraw, kMapSpriteCovering);
  // Once added this frame the tree is not added again.
  CoverMovingObject(&soldier);
  EXPECT_EQ(DrawListCount(), 1);
}

TEST_P(MapSpritesTest, ACoveringSpriteCoversTheNextLayerOnce) {
  // A mark at layer 5 over the soldier, a tree whose top row meets the
  // mark's bottom row but lies clear of the soldier.
  const SpriteSlot& slot = GetSpriteStore().slots[kTerrainSpriteSlot];
  const int soldierFrame = TerrainImageFirstFrame(kCrater);
  const SpriteFrameHeader treeFrame = slot.FrameHeader(TerrainImageFirstFrame(kTree));
  const SpriteFrameHeader soldierHeader = slot.FrameHeader(soldierFrame);
  MapDrawCommand* mark = AddMapDrawCommand(3, 165, 5, 300, 300);
  MapDrawCommand* tree = AddMapDrawCommand(3, kTree, kTreeLayer, 300, mark->box.bottom - 1 + treeFrame.anchorY);
  MapDrawCommand* below = AddMapDrawCommand(3, kCrater, 0, 300, 300);  // not above the soldier's depth 2
  RedrawChangedMapSprites(false);
  ViewObject soldier;
  soldier.kind = 1;
  soldier.spriteSet = kTerrainSpriteSlot;
  soldier.sprite[0] = static_cast<uint16_t>(soldierFrame);
  soldier.depth = 2;
  soldier.x = 300;
  soldier.y = mark->box.top + soldierHeader.anchorY;
  ASSERT_LT(mark->box.top + soldierHeader.rowCount, tree->box.top);
  CoverMovingObject(&soldier);
  EXPECT_EQ(mark->redraw, kMapSpriteCovering);
  EXPECT_EQ(tree->redraw, kMapSpriteCovering);
  EXPECT_EQ(below->redraw, kMapSpriteClean);
  EXPECT_EQ(DrawListCount(), 2);
  // Without the mark over him the tree stays off the draw list.
  EmptyDrawList();
  RedrawChangedMapSprites(false);
  mark->inView = 0;
  CoverMovingObject(&soldier);
  EXPECT_EQ(DrawListCount(), 0);
}

TEST_P(MapSpritesTest, AVehicleLeavesOutWhatLiesWhollyUnderItsHull) {
  TexturedPolygon hull;
  hull.bounds = {-20, -20, 20, 20};
  ViewObject vehicle;
  vehicle.kind = 4;
  vehicle.hull = &hull;
  vehicle.sprite[0] = kNoSpriteFrame;
  vehicle.depth = 1;
  vehicle.x = 400;
  vehicle.y = 400;
  MapDrawCommand* under = AddMapDrawCommand(3, 12, 5, 400, 400);   // small, inside the hull
  MapDrawCommand* burning = AddMapDrawCommand(3, 88, 5, 402, 402);  // inside too, but always shown
  MapDrawCommand* tree = AddMapDrawCommand(3, kTree, kTreeLayer, 410, 400);  // reaches past the hull
  MapDrawCommand* away = AddMapDrawCommand(3, kTree, kTreeLayer, 500, 500);
  RedrawChangedMapSprites(false);
  CoverMovingObject(&vehicle);
  EXPECT_EQ(under->redraw, kMapSpriteClean);
  EXPECT_EQ(burning->redraw, kMapSpriteCovering);
  EXPECT_EQ(tree->redraw, kMapSpriteCovering);
  EXPECT_EQ(away->redraw, kMapSpriteClean);
  // Out of sight nothing is tested.
  EmptyDrawList();
  RedrawChangedMapSprites(false);
  vehicle.x = vehicle.y = 1500;
  CoverMovingObject(&vehicle);
  EXPECT_EQ(DrawListCount(), 0);
}

TEST_P(MapSpritesTest, ReplacementsBlendIntoTheMapAndStayInsideIt) {
  const int image = 11;  // replaced by store image 70
  const std::optional<TerrainImage> replacement = GetTerrainImage(70);
  ASSERT_TRUE(replacement.has_value());
  const int w = replacement->width, h = replacement->height, hx = replacement->hotspotX, hy = replacement->hotspotY;
  const plat::Rect area = plat::Rect::XYWH(0, 0, 2 * w + 24, h + 16);
  // Painted with its replacement, and the same image at layer -10 with its
  // sprite.
  AddMapDrawCommand(3, image, kGroundMarkLayer, hx + 2, hy + 2);
  AddMapDrawCommand(3, image, -10, w + 16, hy + 6);
  RedrawChangedMapSprites(false);
  ExpectGolden(MapArea(area), area.width(), area.height(), is555(), "map_sprites_replacement");
  // One that would start left of the map is drawn as its sprite; one past
  // the right edge is not painted at all.
  ClearMapDrawCommands();
  const plat::Rect edge = plat::Rect::XYWH(kTestMapWidth - 40, 100, 40, 30);
  const std::vector<uint16_t> before = MapArea(edge);
  AddMapDrawCommand(3, image, kGroundMarkLayer, kTestMapWidth - replacement->width + replacement->hotspotX + 1, 110);
  RedrawChangedMapSprites(false);
  EXPECT_EQ(MapArea(edge), before);
  const plat::Rect left = plat::Rect::XYWH(0, 200, 20, 20);
  const std::vector<uint16_t> untouched = MapArea(left);
  AddMapDrawCommand(3, image, kGroundMarkLayer, replacement->hotspotX - 1, 210);
  RedrawChangedMapSprites(false);
  EXPECT_NE(MapArea(left), untouched);
}

TEST_P(MapSpritesTest, VictoryFlagsFollowTheirOwnersAndRepaintAlone) {
  Operation* op = CreateOperation();
  ASSERT_NE(op, nullptr);
  op->battle.map = 0;
  op->locationPoints[0][0] = 100;
  op->locationPoints[0][1] = 200;
  VictoryLocation& a = op->battle.locations[0];
  a.column = 1, a.row = 1, a.value = 100;
  std::memcpy(a.raw.data() + 8, "Church", 6);
  VictoryLocation& b = op->battle.locations[1];
  b.column = 5, b.row = 2, b.value = 200;
  std::memcpy(b.raw.data() + 8, "Mill", 4);
  op->owners[0][0] = 0;
  op->owners[0][1] = 7;  // not recorded: nobody's flag
  PlaceVictoryLabels();
  std::vector<const MapDrawCommand*> flags, labels;
  for (const MapDrawCommand* c : Chain()) (c->spriteArgument == kTextCommand ? labels : flags).push_back(c);
  ASSERT_EQ(flags.size(), 2u);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(flags[0]->spriteArgument, kFlagSide0);
  EXPECT_EQ(flags[0]->x, 180);
  EXPECT_EQ(flags[0]->y, 180);
  EXPECT_EQ(flags[1]->spriteArgument, kFlagNobody);
  EXPECT_STREQ(labels[0]->text, "Church");
  EXPECT_EQ(labels[0]->colour, kLabelColour);
  EXPECT_EQ(labels[0]->box.top, 182);
  EXPECT_EQ(labels[0]->box.bottom, 196);
  EXPECT_EQ(labels[1]->spriteSet, StyleSizeForValue(200));
  RedrawChangedMapSprites(false);
  UpdateVictoryFlags();
  for (const MapDrawCommand* c : Chain()) EXPECT_EQ(c->redraw, kMapSpriteClean);
  op->owners[0][1] = 1;
  UpdateVictoryFlags();
  EXPECT_EQ(flags[1]->spriteArgument, kFlagSide1);
  EXPECT_EQ(flags[1]->spriteIndex, TerrainImageFirstFrame(kFlagSide1));
  for (const MapDrawCommand* c : Chain())
    EXPECT_EQ(c->redraw, c == flags[1] ? kMapSpriteRepaint : kMapSpriteClean);
  FreeCurrentOperation();
}

TEST_P(MapSpritesTest, HitsLookUpTheirEffectsSoundsAndMarks) {
  Operation* op = CreateOperation();
  struct Case {
    int type, group, alternateGroup, sound, mark, openMark;
  };
  const Case cases[] = {{0, 3, 3, 43, 4, 156}, {1, 36, 4, 44, 6, 158}, {2, 37, 5, 45, 7, 159},
                        {3, 38, 6, 46, 8, 160},  {4, 38, 6, 49, 8, 160}, {5, -1, -1, -1, -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    for (int terrain : {0, 3}) {
      op->terrainClass = static_cast<uint8_t>(terrain);
      ResetHitCounters();
      const HitLook first = LookUpHit(c.type), second = LookUpHit(c.type), third = LookUpHit(c.type);
      EXPECT_EQ(first.group, c.group);
      EXPECT_EQ(second.group, c.alternateGroup);
      EXPECT_EQ(third.group, c.group);
      EXPECT_EQ(first.mark, terrain == 3 ? c.openMark : c.mark);
      // Types 3 and 4 rotate through three sounds.
      const int step = c.type >= 3 ? 1 : 0;
      EXPECT_EQ(first.sound, c.sound);
      EXPECT_EQ(second.sound, c.sound < 0 ? -1 : c.sound + step);
      EXPECT_EQ(third.sound, c.sound < 0 ? -1 : c.sound + 2 * step);
    }
  }
  // Mark kinds: 1 the hit's own, 3-6 drawn from their ranges, others none.
  const HitLook look{3, 43, 4};
  EXPECT_EQ(HitMarkImage(look, 1), 4);
  EXPECT_EQ(HitMarkImage(look, 0), -1);
  EXPECT_EQ(HitMarkImage(look, 2), -1);
  EXPECT_EQ(HitMarkImage(look, 7), -1);
  const std::pair<int, std::set<int>> ranges[] = {
      {3, {11, 12, 13, 14}}, {4, {19, 20, 21, 22}}, {5, {74, 75, 76, 77}}, {6, {161, 162, 163}}};
  for (const auto& [kind, expected] : ranges) {
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) seen.insert(HitMarkImage(look, kind));
    EXPECT_EQ(seen, expected) << kind;
  }
  FreeCurrentOperation();
}

TEST_P(MapSpritesTest, HitMarksLieNearTheHitAndDueHitsAreFreed) {
  Operation* op = CreateOperation();
  op->terrainClass = 0;
  const int32_t savedTime = BattleTime;
  // The cosmetic draws leave the battle's generator alone.
  const int32_t battleSeed = RandomState();
  for (int i = 0; i < 100; ++i) ShowHit(1, 200, 300, 1, 0);
  EXPECT_EQ(RandomState(), battleSeed);
  ASSERT_EQ(MapDrawCommandCount(), 100);
  for (const MapDrawCommand* c : Chain()) {
    EXPECT_EQ(c->layer, kGroundMarkLayer);
    EXPECT_EQ(c->spriteArgument, 6);
    EXPECT_GE(c->x, 197);
    EXPECT_LE(c->x, 202);
    EXPECT_GE(c->y, 297);
    EXPECT_LE(c->y, 302);
  }
  // Kind 2 and kinds without a mark leave none.
  ShowHit(1, 200, 300, 2, 0);
  ShowHit(1, 200, 300, 0, 1);
  EXPECT_EQ(MapDrawCommandCount(), 100);
  ClearMapDrawCommands();
  // Pending hits (the combat code's terrain changes): only the due ones are
  // placed and freed, the count following; a negative type leaves no mark,
  // a no-mark entry none at battle start.
  const std::vector<TerrainChange> saved = TerrainChanges;
  const int16_t savedCount = TerrainChangeCount;
  TerrainChanges.assign(kTerrainChangeRoom, TerrainChange{});
  BattleTime = 100;
  const auto pending = [](int16_t tile, int32_t type, uint8_t noMark, int32_t due) {
    TerrainChange c;
    c.tile = tile;
    c.subCell = 5;
    c.strength = type;
    c.resultKind = 1;
    c.spreadA = noMark;
    c.dueTime = due;
    return c;
  };
  TerrainChanges[0] = pending(10, 0, 0, 90);
  TerrainChanges[1] = pending(11, 0, 0, 150);
  TerrainChanges[2] = pending(12, -1, 0, 50);
  TerrainChanges[3] = pending(13, 2, 1, 50);
  TerrainChangeCount = 4;
  PlaceDueGroundMarks();
  EXPECT_EQ(MapDrawCommandCount(), 1);
  EXPECT_EQ(TerrainChanges[0].tile, -1);
  EXPECT_EQ(TerrainChanges[1].tile, 11);
  EXPECT_EQ(TerrainChanges[2].tile, -1);
  EXPECT_EQ(TerrainChanges[3].tile, -1);
  EXPECT_EQ(TerrainChangeCount, 2);
  BattleTime = 150;
  PlaceDueHitMarks();
  EXPECT_EQ(MapDrawCommandCount(), 2);
  EXPECT_EQ(TerrainChanges[1].tile, -1);
  EXPECT_EQ(TerrainChangeCount, 0);
  TerrainChanges = saved;
  TerrainChangeCount = savedCount;
  BattleTime = savedTime;
  FreeCurrentOperation();
}

TEST_P(MapSpritesTest, OptionHooksKeepTreesAndTheFallenInLine) {
  CreateGameSettingsRecord();
  GetGameSettingsRecord()->battleStarted = 1;
  GetBattleFlags().battleActive = true;
  ViewObject fallen;
  fallen.visibility = -3;
  MapDrawCommand* tree = AddMapDrawCommand(3, kTree, kTreeLayer, 100, 100);
  NextMapDrawCommand()->object = &fallen;
  MapDrawCommand* body = AddMapDrawCommand(0, 0, 1, 300, 300);
  ASSERT_EQ(body->object, &fallen);
  RedrawChangedMapSprites(false);
  // "DrawKIA" off: the map is reloaded (the fallen stay hidden) and the
  // trees are marked again.
  SetSetting(kSetDrawKIA, 0);
  ApplyDrawKIAOption();
  EXPECT_EQ(fallen.visibility, -3);
  EXPECT_EQ(tree->redraw, kMapSpriteRepaint);
  EXPECT_EQ(body->redraw, kMapSpriteClean);
  // Back on: the fallen are revealed and the trees marked.
  RedrawChangedMapSprites(false);
  SetSetting(kSetDrawKIA, 1);
  ApplyDrawKIAOption();
  EXPECT_EQ(fallen.visibility, 3);
  EXPECT_EQ(body->redraw, kMapSpriteRepaint);
  EXPECT_EQ(tree->redraw, kMapSpriteRepaint);
  // The mirror: "ShowTrees" off reloads and repaints the fallen.
  RedrawChangedMapSprites(false);
  fallen.visibility = -2;
  SetSetting(kSetShowTrees, 0);
  ApplyShowTreesOption();
  EXPECT_EQ(tree->redraw, kMapSpriteClean);
  EXPECT_EQ(fallen.visibility, 2);
  EXPECT_EQ(body->redraw, kMapSpriteRepaint);
  // During deployment, or outside a battle, nothing is marked.
  RedrawChangedMapSprites(false);
  GetGameSettingsRecord()->battleStarted = 0;
  SetSetting(kSetShowTrees, 1);
  ApplyShowTreesOption();
  EXPECT_EQ(tree->redraw, kMapSpriteClean);
  GetBattleFlags().battleActive = false;
  GetGameSettingsRecord()->battleStarted = 1;
  ApplyShowTreesOption();
  EXPECT_EQ(tree->redraw, kMapSpriteClean);
  FreeGameSettingsRecord();
}

TEST_P(MapSpritesTest, TheGeneratorSeedRoundTrips) {
  const int32_t saved = GetRandomSeed();
  SeedRandom(123456);
  EXPECT_EQ(GetRandomSeed(), 123456);
  SeedRandom(saved);
}

INSTANTIATE_TEST_SUITE_P(Formats, MapSpritesTest, ::testing::Bool(), FormatName);

}  // namespace
}  // namespace hf4::testing
