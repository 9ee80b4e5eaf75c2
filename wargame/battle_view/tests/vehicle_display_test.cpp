// Vehicle display objects: the facing trackers, the path templates, the
// crew actions (drive, turn, fire), hit effects and damage texts, the
// aircraft's run over the map and the pre-placed wrecks with their shadows.
#include "wargame/battle_view/vehicle_display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/lib/hf4_overlay_writer.h"
#include "tools/lib/hf4_sprite_writer.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/aircraft_wrecks.h"
#include "wargame/battle_view/draw_list.h"
#include "wargame/battle_view/map_overlay.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/battle_view/soldier_animation.h"
#include "wargame/battle_view/soldier_sprites.h"
#include "wargame/battle_view/sprite_store.h"
#include "wargame/battle_view/vehicle_textures.h"
#include "wargame/battle_view/view_centring.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/sprite_files.h"
#include "wargame/shell/utilities.h"

namespace hf4 {
namespace vehicle_display_checks {
namespace {

TEST(VehicleFacing, TurnsTakeTheShortWayAtMostEightStepsSpreadOverTheirTime) {
  struct Case {
    int from, to;
    int end;  // the facing once the turn is over
  };
  for (const Case& c : {Case{120, 4, 0}, Case{4, 120, 124}, Case{10, 30, 18}, Case{30, 10, 22}, Case{0, 64, 8},
                        Case{7, 7, 7}}) {
    SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
    FacingTracker tracker;
    tracker.facing = c.from;
    tracker.StartTurn(100, 110, c.from, c.to, 0);
    std::vector<int> seen;
    for (int frame = 0; frame < 12; ++frame) {
      tracker.Advance(1.0f);
      seen.push_back(tracker.facing);
    }
    EXPECT_EQ(seen.back(), c.end);
    EXPECT_EQ(tracker.activeCount, 0);
    // Spread over the ten ticks: never a jump of more than one step here.
    int previous = c.from;
    for (int facing : seen) {
      const int step = std::min((facing - previous + 128) % 128, (previous - facing + 128) % 128);
      EXPECT_LE(step, 1);
      previous = facing;
    }
  }
  // Eight turns may run at once; a ninth is dropped.
  FacingTracker busy;
  busy.facing = 0;
  for (int i = 0; i < 9; ++i) busy.StartTurn(0, 100, 0, 40, 0);
  EXPECT_EQ(busy.activeCount, 8);
  busy.Advance(200.0f);
  EXPECT_EQ(busy.facing, 64);
}

TEST(VehiclePaths, TemplatesAreShortStraightLines) {
  const float step = 2 * 3.14159265f / 128;
  for (int d = 0; d < 128; ++d) {
    const PathTemplate& t = VehiclePathTemplate(d);
    ASSERT_GE(t.count, 1);
    ASSERT_LE(t.count, kVehiclePathPoints);
    const float dx = std::sin(step * float(d)), dy = -std::cos(step * float(d));
    for (int k = 0; k < t.count; ++k) {
      const float x = t.offsets[size_t(k)][0], y = t.offsets[size_t(k)][1];
      EXPECT_LE(std::abs(x * dy - y * dx), 1.0f) << "direction " << d << " point " << k;
      EXPECT_GT(x * dx + y * dy, 0.0f) << "direction " << d << " point " << k;
    }
  }
  auto points = [](int d) {
    const PathTemplate& t = VehiclePathTemplate(d);
    std::vector<std::pair<int, int>> out;
    for (int k = 0; k < t.count; ++k) out.emplace_back(t.offsets[size_t(k)][0], t.offsets[size_t(k)][1]);
    return out;
  };
  using P = std::vector<std::pair<int, int>>;
  EXPECT_EQ(points(0), (P{{0, -1}, {0, -2}, {0, -3}, {0, -4}, {0, -5}, {0, -6}, {0, -7}, {0, -8}, {0, -9}, {0, -10}}));
  EXPECT_EQ(points(8), (P{{1, -3}, {2, -5}, {3, -8}, {4, -10}}));
  EXPECT_EQ(points(16), (P{{1, -1}, {2, -2}, {3, -3}, {4, -4}, {5, -5}, {6, -6}}));
  EXPECT_EQ(points(31), (P{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, -1}}));

  // A move one sub-cell north ends on its end point; one east stops at it.
  VehiclePath path;
  BuildVehiclePath(100, 100, 100, 90, path);
  EXPECT_EQ(path.count, 10);
  EXPECT_EQ(path.points[9], (std::array<int32_t, 2>{100, 90}));
  BuildVehiclePath(100, 100, 104, 100, path);
  EXPECT_EQ(path.count, 4);
  EXPECT_EQ(path.points[3], (std::array<int32_t, 2>{104, 100}));
  // The template's last point is short of a longer move: the end is appended.
  BuildVehiclePath(100, 100, 100, 70, path);
  EXPECT_EQ(path.count, 11);
  EXPECT_EQ(path.points[10], (std::array<int32_t, 2>{100, 70}));
}

TEST(VehicleDamage, StatusTextsByFlags) {
  struct Case {
    int flags;
    int text;
  };
  for (const Case& c : {Case{0x40 | 0x10, 295}, Case{0x10 | 0x20, 296}, Case{0x20, 297}, Case{0x08 | 0x04, 298},
                        Case{0x04, 299}, Case{0x00, 301}, Case{0x01, 301}, Case{0x02, 300}, Case{0x03, 300}})
    EXPECT_EQ(VehicleDamageStatusText(nullptr, c.flags), c.text) << c.flags;
}

std::vector<std::pair<int, int>> VehicleItems(ViewObject* object);

// A 20 x 20-tile map, side 0's team 0 riding in vehicle 0 (a tank at tile 21,
// sub-cell 5) with a commander, a driver and a gunner, and its shadow loaded.
class VehicleDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Sides;
    savedMap_ = Map;
    savedTime_ = BattleTime;
    savedTypes_ = VehicleTypes;
    savedWeapons_ = WeaponTypes;
    savedPool_ = WeaponPool;
    Map.columns = 20;
    Map.rows = 20;
    BattleTime = 100;
    const std::string home = ::testing::TempDir() + "hf4_vehicle_data";
    std::filesystem::create_directories(home + "/Data/Base");
    ASSERT_TRUE(demo::WriteHf4SoldierActions(home + "/Data/Base"));
    UseDataSetPaths(home);
    InitBattleViewPools();
    FreeFolders();
    InitVehicleTextures();
    ClearVehicleDisplayTables();
    VehicleTypes.assign(2, VehicleType{});
    VehicleTypes[0].pictureName = "TankA";
    VehicleTypes[0].turretName = "TankA";
    VehicleTypes[0].mountCount = 2;
    VehicleTypes[1].pictureName = "GunA";
    VehicleTypes[1].turretName = "NONE";
    VehicleTypes[1].mountCount = 1;
    for (BattleSide& side : Sides) side = {};
    BattleSide& s = Sides[0];
    s.vehicles.resize(2);
    s.vehicleCount = 1;
    s.teams.resize(1);
    s.teamCount = 1;
    s.soldiers.resize(3);
    s.soldierCount = 3;
    Team& team = s.teams[0];
    team.kind = 1;
    team.forceData.vehicle = 0;
    Vehicle& v = s.vehicles[0];
    v.forceData.type = 0;
    v.team = 0;
    v.position = {21, 5, 5, 5};
    v.mounts[0].facing = 10;
    v.mounts[1].facing = 20;
    v.crewPost = {0, 1, 2, -1, -1, -1, -1};
    for (int i = 0; i < 3; ++i) {
      Soldier& soldier = s.soldiers[size_t(i)];
      soldier.index = int16_t(i);
      soldier.team = 0;
      soldier.tile = 21;
      soldier.subCell = 5;
    }
    int slot = 0;
    ASSERT_FALSE(FindShadowSpriteSlot(v, &slot, 0));
    ASSERT_EQ(slot, kFirstShadowSlot);
    ASSERT_TRUE(BuildSpriteSlot(demo::BuildSpriteFile(demo::DemoVehicleShadow("TankA", false)), false,
                                GetSpriteStore().slots[size_t(slot)]));
    SetVehicleEffectSinkForTest([](int group, int x, int y) { Effects().push_back({group, x, y}); });
    Effects().clear();
    SetVehicleFrameShareForTest(1.0f);
  }
  void TearDown() override {
    SetVehicleFrameShareForTest(-1.0f);
    SetVehicleEffectSinkForTest(nullptr);
    FreeAircraft();
    FreeVehicleDisplayObjects();
    ReleaseBattleViewPools();
    FreeVehicleTextures();
    ClearVehicleDisplayTables();
    Sides = saved_;
    Map = savedMap_;
    BattleTime = savedTime_;
    VehicleTypes = savedTypes_;
    WeaponTypes = savedWeapons_;
    WeaponPool = savedPool_;
  }
  static std::vector<std::array<int, 3>>& Effects() {
    static std::vector<std::array<int, 3>> effects;
    return effects;
  }
  Vehicle& vehicle() { return Sides[0].vehicles[0]; }
  Soldier& crew(int i) { return Sides[0].soldiers[size_t(i)]; }
  ViewObject* object() { return GetVehicleViewObject(&vehicle()); }
  // The man's hand slot takes the action; his vehicle's picture reacts.
  int Act(int man, int code, int duration) {
    crew(man).handAction.code = code;
    crew(man).handAction.duration = duration;
    return VehicleCrewActionChanged(nullptr, &crew(man), &Sides[0].teams[0], BattleTime, 1);
  }
  // Frames at one tick each.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      ++BattleTime;
      StepVehicleDisplayObjects();
    }
  }
  std::array<BattleSide, 2> saved_;
  MapHeader savedMap_;
  int32_t savedTime_ = 0;
  std::vector<VehicleType> savedTypes_;
  std::vector<WeaponType> savedWeapons_;
  std::vector<WeaponInstance> savedPool_;
};

TEST_F(VehicleDisplay, EachVehicleOnTheMapGetsItsPiecesAndShadow) {
  Sides[0].vehicleCount = 2;
  Vehicle& gun = Sides[0].vehicles[1];
  gun.index = 1;
  gun.forceData.type = 1;
  gun.team = 0;
  gun.position = {22, 0, 5, 5};
  CreateVehicleDisplayObjects();
  ASSERT_NE(object(), nullptr);
  EXPECT_EQ(object()->kind, 4);
  EXPECT_EQ(object()->x, 40 + 15);
  EXPECT_EQ(object()->y, 40 + 15);
  EXPECT_EQ(object()->spriteSet, kFirstShadowSlot);
  EXPECT_EQ(object()->sprite[0], 5);  // the shadow of hull facing 10 (direction 5)
  ASSERT_NE(object()->hull, nullptr);
  EXPECT_NE(object()->hull->tilt, nullptr);
  EXPECT_NE(object()->turret, nullptr);
  EXPECT_EQ(VehicleTracker(&vehicle(), 1)->facing, 20);
  int markerX = 0;
  ASSERT_TRUE(TeamVehicleMarkerX(Sides[0].teams[0], &markerX));
  EXPECT_EQ(markerX, 56);
  // "NONE" is no turret; "none" names one.
  ViewObject* gunObject = GetVehicleViewObject(&gun);
  ASSERT_NE(gunObject, nullptr);
  EXPECT_EQ(gunObject->turret, nullptr);
  EXPECT_EQ(gunObject->spriteSet, kFirstShadowSlot);  // a type not in the name table
  VehicleTypes[1].turretName = "none";
  CreateVehicleDisplayObjects();
  EXPECT_NE(GetVehicleViewObject(&gun)->turret, nullptr);
  // Off the map, or an aircraft: no view object.
  vehicle().position.tile = -1;
  VehicleTypes[1].vehicleClass = 6;
  CreateVehicleDisplayObjects();
  EXPECT_EQ(object(), nullptr);
  EXPECT_EQ(GetVehicleViewObject(&gun), nullptr);
  EXPECT_EQ(GetAircraftSlot(0).picture.vehicleType, 1);
}

TEST_F(VehicleDisplay, ADriveFollowsItsPathToTheEndAndIdlesThere) {
  CreateVehicleDisplayObjects();
  vehicle().nextPoint = {21, 6, 5, 5};  // one sub-cell east
  ASSERT_EQ(Act(1, 17, 10), 0);
  ASSERT_NE(object()->queue1.first, nullptr);
  EXPECT_EQ(object()->queue1.first->animation, 1);
  Frames(1);
  // While it drives, exhaust smoke now and then behind it; none for a
  // mounted team's vehicle.
  Effects().clear();
  for (int i = 0; i < 6; ++i) VehicleItems(object());
  ASSERT_EQ(Effects().size(), 1u);
  EXPECT_EQ(Effects()[0][0], kExhaustEffectGroup);
  Sides[0].teams[0].kind = 13;
  for (int i = 0; i < 6; ++i) VehicleItems(object());
  EXPECT_EQ(Effects().size(), 1u);
  Sides[0].teams[0].kind = 1;
  const VehiclePath* path = VehicleDrivePath(&vehicle());
  ASSERT_EQ(path->count, 10);
  EXPECT_EQ(path->points[9], (std::array<int32_t, 2>{65, 55}));
  int lastX = 55;
  for (int i = 0; i < 8; ++i) {
    Frames(1);
    EXPECT_GE(object()->x, lastX);
    EXPECT_EQ(object()->y, 55);
    lastX = object()->x;
  }
  Frames(3);
  EXPECT_EQ(object()->x, 65);
  EXPECT_EQ(object()->queue1.first->animation, 0);  // the idle run took its place
  // A man with no post makes no picture react.
  vehicle().crewPost[2] = -1;
  EXPECT_EQ(Act(2, 18, 10), -1);
}

TEST_F(VehicleDisplay, TurnsAndGunFireShowOnThePicture) {
  CreateVehicleDisplayObjects();
  vehicle().mounts[0].wantedFacing = 40;
  ASSERT_EQ(Act(1, 18, 8), 0);  // the driver turns the hull, the turret keeps its bearing
  Frames(10);
  EXPECT_EQ(VehicleTracker(&vehicle(), 0)->facing, 18);
  EXPECT_EQ(VehicleTracker(&vehicle(), 1)->facing, 28);
  EXPECT_EQ(object()->sprite[0], 9);  // the shadow of hull facing 18

  WeaponTypes.assign(8, WeaponType{});
  WeaponTypes[6].weaponClass = 9;
  WeaponPool.assign(1, WeaponInstance{});
  WeaponPool[0].weaponType = 6;
  crew(2).weapon[0] = 0;
  crew(2).weaponSlot = 0;
  crew(2).targetPoint = {25, 5};
  const int before = [] {
    int n = 0;
    for (const StreakNode* s = ActiveStreaks(); s != nullptr; s = s->link) ++n;
    return n;
  }();
  ASSERT_EQ(Act(2, 12, 5), 0);
  int after = 0;
  for (const StreakNode* s = ActiveStreaks(); s != nullptr; s = s->link) ++after;
  EXPECT_EQ(after, before + 1);
}

TEST_F(VehicleDisplay, HitsShowByLevelAndKind) {
  CreateVehicleDisplayObjects();
  struct Case {
    int kind, level;
    int group;  // -1: nothing shown
  };
  for (const Case& c : {Case{3, 7, -1}, Case{3, 8, 7}, Case{9, 8, 5}, Case{3, 0x108, 7}, Case{0x103, 9, 7}}) {
    Effects().clear();
    ShowVehicleHitEffect(&vehicle(), 0, c.kind, c.level);
    if (c.group < 0) {
      EXPECT_TRUE(Effects().empty()) << c.kind << "/" << c.level;
    } else {
      ASSERT_EQ(Effects().size(), 1u) << c.kind << "/" << c.level;
      EXPECT_EQ(Effects()[0], (std::array<int, 3>{c.group, 55, 55}));
    }
  }
}

// The kinds and depths of a vehicle's draw items in drawing order.
std::vector<std::pair<int, int>> VehicleItems(ViewObject* object) {
  InitDrawList();
  GetViewGeometry().visible = {0, 0, 800, 600};
  AddVehicleObjectItems(object, 0);
  std::vector<std::pair<int, int>> out;
  for (const DrawItem* item = DrawListHead(); item != nullptr; item = item->next) out.emplace_back(item->kind, item->depth);
  EmptyDrawList();  // kept: freeing the list would free the view's pools
  return out;
}

TEST_F(VehicleDisplay, TheShadowLiesUnderHullAndTurret) {
  CreateVehicleDisplayObjects();
  using Items = std::vector<std::pair<int, int>>;
  EXPECT_EQ(VehicleItems(object()), (Items{{kDrawSprite, 0}, {kDrawPolygon, 3}, {kDrawPolygon, 3}}));
}

TEST_F(VehicleDisplay, AVehicleWhoseShadowIsMissingIsDrawnWithoutOne) {
  FreeSpriteSlot(GetSpriteStore().slots[kFirstShadowSlot]);
  CreateVehicleDisplayObjects();
  ASSERT_NE(object(), nullptr);
  EXPECT_EQ(object()->sprite[0], kNoSpriteFrame);
  EXPECT_EQ(ShadowDirectionFrame(kFirstShadowSlot, 3), -1);
  using Items = std::vector<std::pair<int, int>>;
  EXPECT_EQ(VehicleItems(object()), (Items{{kDrawPolygon, 3}, {kDrawPolygon, 3}}));
}

TEST_F(VehicleDisplay, AnAircraftFliesInFromOutsideTheMapAndReleasesOverItsTarget) {
  const BattleViewGeometry geometry = GetViewGeometry();
  GetViewGeometry().mapWidth = 2000;
  GetViewGeometry().mapHeight = 2000;
  SetUpAircraft(&vehicle(), 0);
  StartAircraftRun(1000, 1000, 0, 32);
  const AircraftSlot& slot = GetAircraftSlot(0);
  ASSERT_EQ(slot.active, 1);
  EXPECT_FALSE(slot.x > 0 && slot.x < 2000 && slot.y > 0 && slot.y < 2000);
  const int steps = slot.runCounter;
  // A second strike only moves the target.
  StartAircraftRun(900, 950, 0, 0);
  EXPECT_EQ(slot.targetX, 900);
  EXPECT_EQ(slot.runCounter, steps);
  EXPECT_EQ(slot.facing, 32.0f);
  // 450 pixels out from the target, 50 a step: 11 steps reach the edge (12
  // when the sum lands a hair inside it), and one more.
  EXPECT_GE(steps, 12);
  EXPECT_LE(steps, 13);
  BattleClockRunning = true;
  // The shown part of the map lies around the target; while the run waits
  // for its start the fly-over sound is due.
  GetViewGeometry().visible = plat::Rect{800, 800, 1200, 1200};
  StepAircraft(0);
  EXPECT_TRUE(AircraftSoundPending());
  BattleTime += 30;
  int frames = 0, sounds = 0;
  const auto step = [&] {
    const bool due = AircraftSoundPending();
    StepAircraft(0);
    if (due && !AircraftSoundPending()) ++sounds;
    ++frames;
  };
  while (slot.runCounter > 0 && frames < 100) step();
  EXPECT_EQ(frames, steps);
  // It flies on and leaves the map behind by 100 pixels.
  while (slot.active != 0 && frames < 200) step();
  EXPECT_EQ(slot.active, 0);
  EXPECT_EQ(sounds, 1) << "the fly-over sound plays once, as the aircraft comes into view";
  EXPECT_TRUE(slot.x < -100 || slot.x > 2100 || slot.y < -100 || slot.y > 2100);
  BattleClockRunning = false;
  GetViewGeometry() = geometry;
}

// A crew inside its vehicle is shown where the vehicle's picture is, and the
// vehicle records for its own side which overlay chunk it stands in; a
// mounted team's men are not replaced by their vehicle.
TEST_F(VehicleDisplay, ACrewInsideItsVehicleIsShownAndHoldsCoverWhereItsPictureIs) {
  CreateVehicleDisplayObjects();
  ASSERT_NE(object(), nullptr);
  object()->x = 300;  // mid-drive, away from the vehicle's own location
  object()->y = 210;
  Team& team = Sides[0].teams[0];
  const struct {
    int kind;
    bool shown;
  } cases[] = {{1, true}, {2, true}, {22, true}, {30, true}, {13, false}, {21, false}, {0, false}};
  for (const auto& c : cases) {
    team.kind = c.kind;
    int x = 0, y = 0;
    EXPECT_EQ(TeamViewPosition(&team, &x, &y), c.shown) << c.kind;
    EXPECT_EQ(x, c.shown ? 300 : -1) << c.kind;
    EXPECT_EQ(y, c.shown ? 210 : -1) << c.kind;
  }
  team.kind = 1;
  object()->x = object()->y = 55;

  // One building chunk over the vehicle's sub-cell.
  const std::vector<MapTile> savedTiles = MapTiles;
  MapTiles.assign(400, MapTile{});
  MapTiles[21].nearSolidMask = MapTiles[21].buildingPartMask = uint16_t(1u << 5);
  demo::OverlayChunkSpec chunk{40, 40, 80, 80, std::vector<uint16_t>(40 * 40), std::vector<uint16_t>(40 * 40)};
  ASSERT_TRUE(LoadMapOverlayFromBytes(demo::BuildOverlayForm1({chunk}), 800, 800));
  RefreshUnitOverlayVisibility(1);
  EXPECT_EQ(object()->overlayHitCount, 1);
  EXPECT_TRUE(MapOverlay().chunks[0].Occupied(0));
  EXPECT_FALSE(MapOverlay().chunks[0].Occupied(1));
  FreeMapOverlay();
  MapTiles = savedTiles;

  // Off the map the crew has nowhere to be shown.
  vehicle().position.tile = -1;
  CreateVehicleDisplayObjects();
  int x = 0, y = 0;
  EXPECT_FALSE(TeamViewPosition(&team, &x, &y));
  EXPECT_EQ(x, -1);
}

TEST_F(VehicleDisplay, WrecksOfOneTypeShareTheirShadowSlot) {
  PreplacedWreckList list;
  InitPreplacedWrecks(&list);
  AddPreplacedWreck(&list, 0, 21, 5, 2);
  AddPreplacedWreck(&list, 0, 45, 0, 3);
  AddPreplacedWreck(&list, 1, 46, 0, 3);
  ASSERT_NE(list.first, nullptr);
  const PreplacedWreck* gun = list.first;
  const PreplacedWreck* second = gun->next;
  const PreplacedWreck* first = second->next;
  EXPECT_EQ(first->shadowSlot, kFirstWreckShadowSlot);
  EXPECT_EQ(second->shadowSlot, kFirstWreckShadowSlot);
  EXPECT_EQ(gun->shadowSlot, kFirstWreckShadowSlot + 1);
  EXPECT_EQ(list.nextShadowSlot, kFirstWreckShadowSlot + 2);
  // No shadow entries in this test's archives: every wreck lies without one.
  EXPECT_EQ(first->shadowFrame, -1);
  EXPECT_EQ(first->x, 55);
  FreePreplacedWrecks(&list);
  EXPECT_EQ(list.first, nullptr);
}

}  // namespace
}  // namespace vehicle_display_checks
}  // namespace hf4
