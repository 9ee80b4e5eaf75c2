// Soldier sprites: the view table, the restart rules as action slots change,
// walking runs and falls.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/lib/hf4_sprite_writer.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/draw_list.h"
#include "wargame/battle_view/soldier_animation.h"
#include "wargame/battle_view/soldier_sprites.h"
#include "wargame/battle_view/sprite_store.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/battle_view/view_centring.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/sprite_files.h"
#include "wargame/shell/utilities.h"

namespace hf4 {
namespace soldier_sprites_checks {
namespace {

// Checks that changes in a soldier's leg and hand actions put the right animation runs in his view
// object's queue, and that stepping those runs moves him and picks his frame. The fixture swaps in
// its own map, sides, sprites and four-row animation table, then restores the shared globals.
// Tests set fields on soldier(), call UpdateSoldierSprite with index, side, time and slot (0 legs,
// 1 hands), and read queue1 through object(). View objects point at the soldiers they show, so
// rosters are filled before the objects are made and outlive them. The constants are the animation
// numbers that open the table's rows.
constexpr int kWalk = 0, kStand = 4, kAim = 1, kGiveUp = 2;

// A test starts with soldiers 0 and 1 of side 0 on tiles 21 and 22, which are pixels (55, 55) and
// (95, 55), an unused third roster slot, an empty side 1 and the battle clock at 100.
class SoldierSprites : public ::testing::Test {
 protected:
  // Sprites, pools and animation table have to be in place before CreateSoldierViewObjects,
  // because a new object already holds a run chosen from the table.
  void SetUp() override {
    savedSides_ = Sides;
    savedMap_ = Map;
    savedTime_ = BattleTime;
    savedWeaponTypes_ = WeaponTypes;
    savedPool_ = WeaponPool;
    Map.columns = 20;
    Map.rows = 20;
    BattleTime = 100;
    ASSERT_TRUE(BuildSpriteSlot(demo::BuildSpriteFile(demo::DemoSoldierTestSprites()), true,
                                GetSpriteStore().slots[kSoldierSpriteSlot]));
    InitPoolsWithoutTable();
    // Row order decides, since the first matching row wins: a man who walks and aims gets 0, as
    // the walk row stands above the aim row, while giving up stands above walking and gives 2. The
    // last row matches anything, so standing, or an action without a row such as firing (12),
    // gives 4.
    SetSoldierAnimationTable(ParseSoldierAnimationTable(
        "2 * SOL_ACT_SURRENDER * *\n0 * * SOL_ACT_MOVE_SLOW *\n1 * SOL_ACT_AIM * *\n4 * * * *\n"));
    for (BattleSide& side : Sides) side = {};
    Sides[0].soldiers.resize(3);
    Sides[0].soldierCount = 3;
    for (int i = 0; i < 3; ++i) {
      Soldier& s = Sides[0].soldiers[static_cast<size_t>(i)];
      s.index = static_cast<int16_t>(i);
      s.tile = static_cast<int16_t>(21 + i);
      s.subCell = 5;
    }
    Sides[0].soldiers[2].status = -1;  // an empty roster slot
    // Comes after slot 2 is marked empty, because the roster as it stands now decides who gets an
    // object.
    CreateSoldierViewObjects();
  }
  // The view objects go first: they point into the test's soldiers, which restoring Sides
  // replaces.
  void TearDown() override {
    FreeSoldierViewTable();
    ReleaseBattleViewPools();
    FreeSpriteSlot(GetSpriteStore().slots[kSoldierSpriteSlot]);
    Sides = savedSides_;
    Map = savedMap_;
    BattleTime = savedTime_;
    WeaponTypes = savedWeaponTypes_;
    WeaponPool = savedPool_;
  }
  // The pools as the view's set-up makes them, the table given by the test.
  static void InitPoolsWithoutTable() {
    // The demo action file is written and the data paths set before InitBattleViewPools runs.
    // SetUp then puts its own table in place, so the tests do not depend on the demo rows.
    const std::string home = ::testing::TempDir() + "hf4_sprites_data";
    std::filesystem::create_directories(home + "/Data/Base");
    ASSERT_TRUE(demo::WriteHf4SoldierActions(home + "/Data/Base"));
    UseDataSetPaths(home);
    InitBattleViewPools();
    FreeFolders();
  }
  Soldier& soldier() { return Sides[0].soldiers[0]; }
  ViewObject* object() { return GetSoldierViewObject(0, 0); }
  // Follows the links from the run that plays first to the one queued last, so the result is in
  // playing order.
  std::vector<int> Animations() {
    std::vector<int> out;
    for (AnimationRun* run = object()->queue1.first; run != nullptr; run = run->link) out.push_back(run->animation);
    return out;
  }
  // Puts a weapon of the class and picture in the soldier's hands, aimed at
  // a point five tiles right of him.
  void Arm(int weaponClass, int picture) {
    // The lookup goes from the soldier's slot 0 to pool entry 0 and from there to type 3. Both
    // vectors are refilled on each call, so nothing from an earlier Arm remains.
    WeaponTypes.assign(4, WeaponType{});
    WeaponTypes[3].weaponClass = weaponClass;
    WeaponTypes[3].firePicture = picture;
    WeaponPool.assign(1, WeaponInstance{});
    WeaponPool[0].weaponType = 3;
    soldier().weapon[0] = 0;
    soldier().weaponSlot = 0;
    // The pair is tile and sub-cell. From tile 21 the target is tile 26, still in row 1 of the
    // 20-column map (tiles 20 to 39), so the shot runs straight right.
    soldier().targetPoint = {static_cast<int16_t>(soldier().tile + 5), 5};
  }
  // Streaks pile up over a test, so callers compare this number before and after an update.
  static int StreakCount() {
    int n = 0;
    for (const StreakNode* node = ActiveStreaks(); node != nullptr; node = node->link) ++n;
    return n;
  }
  // Copies of shared globals, taken at the start of SetUp so that TearDown can undo a test's
  // changes to them.
  std::array<BattleSide, 2> savedSides_;
  std::vector<WeaponType> savedWeaponTypes_;
  std::vector<WeaponInstance> savedPool_;
  MapHeader savedMap_;
  int32_t savedTime_ = 0;
};

TEST_F(SoldierSprites, EverySoldierStandsAtHisTileInHisTablePose) {
  ASSERT_NE(object(), nullptr);
  EXPECT_EQ(object()->soldier, &soldier());
  // Tile 21 of a 20-column map, sub-cell 5: column 1, row 1, sub (1, 1).
  EXPECT_EQ(object()->x, 40 + 15);
  EXPECT_EQ(object()->y, 40 + 15);
  EXPECT_EQ(Animations(), std::vector<int>{kStand});
  EXPECT_NE(GetSoldierViewObject(1, 0), nullptr);
  // Empty roster slots, indices past the roster and sides other than 0 and 1
  // have none.
  EXPECT_EQ(GetSoldierViewObject(2, 0), nullptr);
  // Index 3 is one past the roster of three, and {0, 1} has no object because SetUp emptied side
  // 1.
  for (auto [index, side] : {std::pair{3, 0}, {-1, 0}, {0, 2}, {0, -1}, {0, 1}})
    EXPECT_EQ(GetSoldierViewObject(index, side), nullptr) << index << "," << side;
  // A peer's out-of-range side or index changes nothing.
  UpdateSoldierSprite(0, 7, 100, 0);
  UpdateSoldierSprite(-4, 0, 100, 1);
}

// Each case seeds the queue with one run, changes one action slot and updates at time 120. The
// queue's length and last animation then tell whether the run was kept, lengthened, replaced or
// followed by another.
TEST_F(SoldierSprites, RestartRulesFollowTheSlotAndTheLastRun) {
  struct Case {
    const char* name;
    int slot;
    bool lastMoving;      // the queue's last run walks on the legs' slot
    bool sameAction;      // the changed slot keeps the last run's action
    int handAction = 0;   // when the action differs
    int expectCount;
    int expectLast;
  };
  // Only the legs repeating a walk queue a second run. When the legs stop during a walk, code 1
  // would find kStand, yet the expected kWalk shows that the walk already queued is left to play.
  const Case cases[] = {
      {"hands, same action", 1, false, true, 0, 1, kStand},
      {"hands, new action", 1, false, false, 11, 1, kAim},
      {"hands while walking", 1, true, false, 11, 1, kWalk},
      {"hands giving up while walking", 1, true, false, 13, 1, kGiveUp},
      {"legs, same action while walking: queued", 0, true, true, 0, 2, kWalk},
      {"legs, same action standing: longer", 0, false, true, 0, 1, kStand},
      {"legs, new action while walking", 0, true, false, 0, 1, kWalk},
      {"legs, new action standing", 0, false, false, 0, 1, kWalk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying the queue and both slots keeps one case from feeding the next.
    ClearRuns(object(), 1);
    soldier().legAction = {};
    soldier().handAction = {};
    soldier().legAction.code = c.lastMoving ? 19 : 1;
    soldier().legAction.targetTile = 22;
    soldier().legAction.targetSubCell = 5;
    // The run is made while the slots still hold the old codes. The codes change only afterwards,
    // which is what makes the action new compared with the last run.
    AnimationRun* last = MakeSoldierAnimationRun(soldier(), c.lastMoving ? kWalk : kStand, object()->x, object()->y,
                                                 100, 110, false, c.lastMoving);
    AppendRun(object(), last, 1);
    if (c.slot == 1 && !c.sameAction) soldier().handAction.code = c.handAction;
    // Flips the legs to the opposite of what the run shows: a walker gets 1 and stands, a standing
    // man gets 19 and walks.
    if (c.slot == 0 && !c.sameAction) soldier().legAction.code = c.lastMoving ? 1 : 19;
    ActionSlot& changed = c.slot == 0 ? soldier().legAction : soldier().handAction;
    // Set after the run was made with end time 110, so a lengthened run has to end at 120 + 30 =
    // 150.
    changed.duration = 30;
    UpdateSoldierSprite(0, 0, 120, c.slot);
    EXPECT_EQ(object()->queue1.count, c.expectCount);
    ASSERT_NE(object()->queue1.last, nullptr);
    EXPECT_EQ(object()->queue1.last->animation, c.expectLast);
    if (c.expectCount == 2) {
      // The second walk starts where the first ends.
      EXPECT_EQ(object()->queue1.last->startX, last->endX);
      EXPECT_EQ(object()->queue1.last->startY, last->endY);
    }
    // Reading last is valid here because this update keeps the same run in the queue and only
    // moves its end time from 110 to 150.
    if (std::string(c.name) == "legs, same action standing: longer") {
      EXPECT_EQ(last->endTime, 150.0f);
    }
  }
  // An empty queue restarts; one finished run is replaced.
  ClearRuns(object(), 1);
  soldier().legAction.code = 1;
  UpdateSoldierSprite(0, 0, 120, 0);
  EXPECT_EQ(Animations(), std::vector<int>{kStand});
  // Marks the kStand run as played out by hand, so the next update has to replace it and not add a
  // second run behind it.
  object()->queue1.finished = 1;
  soldier().handAction.code = 11;
  UpdateSoldierSprite(0, 0, 120, 1);
  EXPECT_EQ(Animations(), std::vector<int>{kAim});
  // The new run plays: the finished flag was the replaced run's.
  StepSoldierSprite(object());
  EXPECT_EQ(Animations(), std::vector<int>{kAim});
}

// The walk covers 40 pixels, from tile 21 to tile 22, in the 40 time units from 100 to 140, so he
// moves one pixel per unit and stands at startX + 20 at time 120.
TEST_F(SoldierSprites, WalkingRunsMoveByTimeAndWaitWhenGoingNowhere) {
  ClearRuns(object(), 1);
  soldier().legAction.code = 19;
  soldier().legAction.targetTile = 22;  // one tile right
  soldier().legAction.targetSubCell = 5;
  const int startX = object()->x;
  AppendRun(object(), MakeSoldierAnimationRun(soldier(), kWalk, startX, object()->y, 100, 140, true, true), 1);
  AnimationRun* run = object()->queue1.first;
  // Outside a running battle no frame share accrues: the run's own clock is
  // set as the battle clock would have moved it.
  const struct {
    float time;
    int x;
  } steps[] = {{110, startX + 10}, {120, startX + 20}, {139, startX + 39}, {140, startX + 40}};
  for (const auto& step : steps) {
    run->currentTime = step.time;
    StepSoldierSprite(object());
    EXPECT_EQ(object()->x, step.x) << step.time;
  }
  // The last step set the run's clock to 140, its end time, and reaching that time is enough to
  // finish it.
  EXPECT_EQ(object()->queue1.finished, 1);
  EXPECT_EQ(object()->facing, 2);  // east
  // Start and end at one point: the run only waits for its end time.
  ClearRuns(object(), 1);
  soldier().legAction.targetTile = soldier().tile;
  soldier().legAction.targetSubCell = soldier().subCell;
  // The walk left the object at x 95 while the soldier's own tile never changed. Without putting
  // it back on that tile, the check against startX below would fail.
  MapLocationToPixels(soldier().tile, soldier().subCell, object()->x, object()->y);
  AppendRun(object(), MakeSoldierAnimationRun(soldier(), kWalk, object()->x, object()->y, 200, 210, true, true), 1);
  // The clock stands at the run's start, ten units before its end at 210, so the run must still be
  // waiting.
  BattleTime = 200;
  StepSoldierSprite(object());
  EXPECT_EQ(object()->queue1.finished, 0);
  EXPECT_EQ(object()->x, startX);
}

// A fall queues two runs, the fall itself and then a lying pose picked by kind and health state.
// Kind 1 with state 4 gives 85 then 90, with state 3 it gives 85 then 94. Kinds 0 and 9 share fall
// 86, the one for kinds outside 1 to 3.
TEST_F(SoldierSprites, FallsLieInThePoseOfTheirKindAndCountForTheVoice) {
  const struct {
    int kind, condition, fall, lying;
  } falls[] = {{1, 4, 85, 90}, {1, 3, 85, 94}, {2, 4, 88, 89}, {3, 4, 87, 92}, {3, 3, 87, 95},
               {0, 4, 86, 91}, {9, 3, 86, 93}};
  for (const auto& f : falls) {
    soldier().healthState = f.condition;
    // The counter is a running total, so only the difference over one call is checked.
    const int32_t before = SoldierFallCount();
    PlaySoldierHitAnimation(&soldier(), 1, 100, f.kind);
    // Finding exactly two runs on each pass also shows that a new fall replaces the pair left by
    // the previous one.
    EXPECT_EQ(Animations(), (std::vector<int>{f.fall, f.lying})) << f.kind << "," << f.condition;
    EXPECT_EQ(object()->depth, 0);
    EXPECT_EQ(SoldierFallCount(), before + 1);
  }
  // A light hit shows no fall.
  const int32_t before = SoldierFallCount();
  // Health state 3 and kind 1 would give fall 85 in the loop above, so it is the second argument,
  // 3, that holds the fall back. The empty queue shows that the runs of the last fall were cleared
  // all the same.
  PlaySoldierHitAnimation(&soldier(), 3, 100, 1);
  EXPECT_TRUE(Animations().empty());
  EXPECT_EQ(SoldierFallCount(), before);
}

// A reload rebuilds each queue from the soldier's state. The fallen man gets his lying pose 91
// alone, without fall 86 playing again, and the living man gets the animation his actions now call
// for.
TEST_F(SoldierSprites, AReloadRestartsTheLivingAndLaysTheFallenInTheirPose) {
  EXPECT_FALSE(SoldierSpritesNeedReload());
  soldier().healthState = 4;
  PlaySoldierHitAnimation(&soldier(), 0, 100, 0);  // fall 86
  Soldier& other = Sides[0].soldiers[1];
  // No UpdateSoldierSprite follows, so his queue still holds the standing run from SetUp. Finding
  // kAim later proves that the reload looked his animation up again.
  other.handAction.code = 11;
  RequestSoldierSpriteReload();
  EXPECT_TRUE(SoldierSpritesNeedReload());
  LoadSoldierSpriteSets();
  EXPECT_FALSE(SoldierSpritesNeedReload());
  EXPECT_EQ(Animations(), std::vector<int>{91});
  ViewObject* living = GetSoldierViewObject(1, 0);
  ASSERT_NE(living->queue1.first, nullptr);
  EXPECT_EQ(living->queue1.first->animation, kAim);
}

// The position is the average over the fit members who have a view object. When no member is fit,
// the average is taken over the others.
TEST_F(SoldierSprites, ATeamIsShownWhereItsFitMenStandElseWhereItsDownMenLie) {
  Team team;
  team.side = 0;
  // The entries are soldier indices, with -1 for an unused place.
  team.forceData.member = {0, 1, 2, -1, -1, -1, -1, -1, -1, -1};
  int x = 0, y = 0;
  ASSERT_TRUE(TeamViewPosition(&team, &x, &y));
  EXPECT_EQ(x, (55 + 95) / 2);  // soldiers 0 and 1; slot 2 has no soldier
  EXPECT_EQ(y, 55);
  // A man in no team slot counts with the down men, not the fit.
  Sides[0].soldiers[0].teamSlot = 0xFF;
  ASSERT_TRUE(TeamViewPosition(&team, &x, &y));
  EXPECT_EQ(x, 95);
  // Now neither man counts as fit, so the fallback averages both: (55 + 95) / 2 = 75.
  Sides[0].soldiers[1].teamSlot = 0xFF;
  ASSERT_TRUE(TeamViewPosition(&team, &x, &y));
  EXPECT_EQ(x, (55 + 95) / 2);
  // Both get a team slot again, so from here only health and status decide who is fit.
  Sides[0].soldiers[0].teamSlot = 0;
  Sides[0].soldiers[1].teamSlot = 1;
  Sides[0].soldiers[0].healthState = 3;
  ASSERT_TRUE(TeamViewPosition(&team, &x, &y));
  EXPECT_EQ(x, 95);  // the fit man alone
  Sides[0].soldiers[1].status = 7;
  ASSERT_TRUE(TeamViewPosition(&team, &x, &y));
  EXPECT_EQ(x, (55 + 95) / 2);  // both down or gone: the fallback
  // With no members there is nothing to average: the call returns false and sets both coordinates
  // to -1.
  team.forceData.member.fill(-1);
  EXPECT_FALSE(TeamViewPosition(&team, &x, &y));
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -1);
}

// Facings 0 to 7 pick one of eight frames. The standing set starts at frame 8, so facing 3 gives
// 11 and facing 7 gives 15, while 8 is the first value outside the set.
TEST_F(SoldierSprites, AFacingPastTheDirectionTableShowsNoFrame) {
  ClearRuns(object(), 1);
  AnimationRun* run = MakeSoldierAnimationRun(soldier(), kStand, object()->x, object()->y, 100, 105, false, false);
  AppendRun(object(), run, 1);
  const struct {
    uint8_t facing;
    uint16_t frame;
  } cases[] = {{3, 11}, {7, 15}, {8, kNoSpriteFrame}, {200, kNoSpriteFrame}};
  for (const auto& c : cases) {
    run->facing = c.facing;
    // Rewinding makes each pass read the same animation step, so the facing alone changes the
    // frame.
    run->position = 0;
    AdvanceRun(object(), 1);
    EXPECT_EQ(object()->sprite[0], c.frame) << int(c.facing);
  }
}


TEST_F(SoldierSprites, AWeaponsPictureGivesItsFlashAndStreakAndAFlameThrowerOnlyItsStream) {
  // Pictures 0, 1, 2 and 3 give flash kinds 0, 1, 7 and 6, and others give none (-1). Picture 3
  // has no streak. Class 5 overrides the picture and leaves only the flame.
  const struct {
    int picture, weaponClass;
    FirePicture expect;
  } cases[] = {{0, 1, {0, 3}},  {1, 7, {1, 3}},  {2, 9, {7, 3}},   {3, 4, {6, -1}},
               {4, 1, {-1, 3}}, {-1, 1, {-1, 3}}, {0, 5, {-1, -1, true}}, {3, 5, {-1, -1, true}}};
  for (const auto& c : cases) {
    const FirePicture p = FirePictureFor(c.picture, c.weaponClass);
    EXPECT_EQ(p.flashKind, c.expect.flashKind) << c.picture << "," << c.weaponClass;
    EXPECT_EQ(p.streakPattern, c.expect.streakPattern) << c.picture << "," << c.weaponClass;
    EXPECT_EQ(p.flame, c.expect.flame) << c.picture << "," << c.weaponClass;
  }
}

TEST_F(SoldierSprites, AimThenFireRestartsOnceWithOneStreakAndLeavesTheBattleDrawsAlone) {
  Arm(1, 0);
  // An enemy nobody has spotted: his streak starts at a cosmetic offset.
  for (Soldier& s : Sides[0].soldiers) s.side = 0;
  CreateGameSettingsRecord();
  // The soldier belongs to side 0, so this makes him an enemy of the player.
  GetGameSettingsRecord()->playerSide = 1;
  soldier().handAction.code = 11;
  soldier().handAction.duration = 10;
  UpdateSoldierSprite(0, 0, 100, 1);
  EXPECT_EQ(Animations(), std::vector<int>{kAim});
  EXPECT_EQ(StreakCount(), 0);
  // The streak's random offset must not come from the battle's own generator, or what is displayed
  // would change the battle's later draws. Comparing the state after the shot shows that none was
  // taken.
  const int32_t randomBefore = RandomState();
  // Firing has no row in the test table, so the last row applies and the aim run gives way to
  // kStand.
  soldier().handAction.code = 12;
  UpdateSoldierSprite(0, 0, 110, 1);
  EXPECT_EQ(Animations(), std::vector<int>{kStand});
  ASSERT_EQ(StreakCount(), 1);
  EXPECT_EQ(ActiveStreaks()->pattern, 3);
  EXPECT_EQ(ActiveStreaks()->colour, 88);
  EXPECT_EQ(RandomState(), randomBefore);
  // The same fire action again keeps the run but shows the next shot.
  UpdateSoldierSprite(0, 0, 111, 1);
  EXPECT_EQ(object()->queue1.count, 1);
  EXPECT_EQ(StreakCount(), 2);
  // A flame thrower shows its stream instead of a streak; no weapon, nothing.
  Arm(5, 0);
  UpdateSoldierSprite(0, 0, 112, 1);
  EXPECT_EQ(StreakCount(), 2);
  soldier().weaponSlot = -1;
  Arm(1, 0);
  // Must follow Arm, which puts pool entry 0 into this slot.
  soldier().weapon[0] = -1;
  UpdateSoldierSprite(0, 0, 113, 1);
  EXPECT_EQ(StreakCount(), 2);
  FreeGameSettingsRecord();
}

TEST_F(SoldierSprites, CrewsInsideTheirVehicleAndMountedWeaponsLeaveTheSpriteAlone) {
  Arm(7, 0);
  // Marks the weapon as mounted. It stays so in each case, and the last one shows that without a
  // vehicle it fires like a hand weapon.
  WeaponPool[0].mount = 0;
  Sides[0].teams.assign(1, Team{});
  soldier().team = 0;
  // Kinds 1 and 22 ride inside vehicle 0, kind 13 works outside it, and vehicle -1 means none. No
  // two neighbouring rows use the same hand action, which matters because the seeded run is made
  // before the slots are reset.
  const struct {
    int kind, vehicle, slot, action;
    bool restarts;
  } cases[] = {
      {1, 0, 0, 19, false},   // rides inside
      {22, 0, 1, 11, false},  // rides inside
      {13, 0, 1, 12, false},  // serves the gun from outside: the mounted weapon fires from the vehicle
      {13, 0, 1, 11, true},   // serves the gun from outside and aims on foot
      {1, -1, 1, 12, true},   // no vehicle: a man like any other
  };
  for (const auto& c : cases) {
    Sides[0].teams[0].kind = c.kind;
    Sides[0].teams[0].forceData.vehicle = static_cast<int8_t>(c.vehicle);
    ClearRuns(object(), 1);
    AppendRun(object(), MakeSoldierAnimationRun(soldier(), kStand, object()->x, object()->y, 100, 110, false, false),
              1);
    soldier().legAction = {};
    soldier().handAction = {};
    (c.slot == 0 ? soldier().legAction : soldier().handAction).code = c.action;
    const int streaks = StreakCount();
    UpdateSoldierSprite(0, 0, 120, c.slot);
    // Firing and standing share one animation here, so the start time tells the runs apart: 100 is
    // the seeded run, 120 a new one.
    EXPECT_EQ(object()->queue1.last->startTime, c.restarts ? 120.0f : 100.0f) << c.kind << "," << c.action;
    EXPECT_EQ(StreakCount(), streaks + (c.restarts && c.action == 12 ? 1 : 0)) << c.kind << "," << c.action;
  }
}

TEST_F(SoldierSprites, TheLeaderOfAnOwnTeamAndThePickedSelectedManCarryTheirMarks) {
  // Grades of 5 and more share frame 45, 4 and 3 have their own, and anything from 2 down, -1
  // included, gets 48.
  const struct {
    int grade, frame;
  } grades[] = {{9, 45}, {5, 45}, {4, 46}, {3, 47}, {2, 48}, {0, 48}, {-1, 48}};
  for (const auto& g : grades) EXPECT_EQ(LeaderMarkFrame(g.grade), g.frame) << g.grade;

  Sides[0].teams.assign(1, Team{});
  Team& team = Sides[0].teams[0];
  team.forceData.member = {0, 1, -1, -1, -1, -1, -1, -1, -1, -1};
  team.leader = 0;
  for (int i = 0; i < 2; ++i) Sides[0].soldiers[static_cast<size_t>(i)].team = 0;
  soldier().data.rank = 4;
  soldier().stance = 2;
  SetTeamSoldiersSelected(&team);
  ViewObject* other = GetSoldierViewObject(1, 0);
  // Both men are selected but only this one is picked, so he alone should carry the selection
  // mark, frame 63.
  SetPickedSoldierObject(other);
  CreateGameSettingsRecord();
  ASSERT_TRUE(BuildSpriteSlot(demo::BuildSpriteFile(demo::DemoTerrainSprites()), true,
                              GetSpriteStore().slots[kTerrainSpriteSlot]));
  const plat::Rect savedVisible = GetViewGeometry().visible;
  // Covers both men, at (55, 55) and (95, 55). The geometry is shared, so the old rectangle is put
  // back at the end.
  GetViewGeometry().visible = plat::Rect::XYWH(0, 0, 640, 480);
  InitDrawList();
  struct Seen {
    int set, frame, depth, x, y;
    bool operator==(const Seen&) const = default;
  };
  // Keeps the marks and skips the soldiers' own sprites, because the marks come from the terrain
  // sprite set.
  auto marks = [] {
    std::vector<Seen> out;
    for (const DrawItem* item = DrawListHead(); item != nullptr; item = item->next)
      if (item->spriteSet == kTerrainSpriteSlot) {
        EXPECT_EQ(item->outline, kNoOutline);
        out.push_back({item->spriteSet, item->spriteIndex, item->depth, item->x, item->y});
      }
    return out;
  };
  AddSoldierDrawItems();
  // Two soldiers, one leader mark and one selection mark. Rank 4 gives the leader frame 46.
  EXPECT_EQ(DrawListCount(), 4);
  EXPECT_EQ(marks(), (std::vector<Seen>{{3, 46, 0, object()->x, object()->y}, {3, 63, 9, other->x, other->y}}));
  EXPECT_EQ(object()->depth, 2);
  // Another man picked: no selection mark; an enemy team's leader: no mark.
  EmptyDrawList();
  SetPickedSoldierObject(nullptr);
  GetGameSettingsRecord()->playerSide = 1;
  GetGameSettingsRecord()->battleStarted = 1;
  // Keeps the enemy team on display, so the missing marks are not due to missing men: two soldier
  // items are still drawn.
  team.spottedLevel = 1;
  AddSoldierDrawItems();
  EXPECT_EQ(DrawListCount(), 2);
  EXPECT_TRUE(marks().empty());
  EmptyDrawList();
  GetViewGeometry().visible = savedVisible;
  FreeSpriteSlot(GetSpriteStore().slots[kTerrainSpriteSlot]);
  FreeGameSettingsRecord();
}

TEST_F(SoldierSprites, TheDemoFileAnimatesEveryRowOfItsTableAndItsWalksMoveByTheirFlag) {
  SpriteSlot& slot = GetSpriteStore().slots[kSoldierSpriteSlot];
  // The slot still holds the small file from SetUp, which is released before the demo file takes
  // its place.
  FreeSpriteSlot(slot);
  ASSERT_TRUE(BuildSpriteSlot(demo::BuildSpriteFile(demo::DemoSoldierSprites()), true, slot));
  std::vector<int> animations;
  for (const SoldierAnimationRow& row : ParseSoldierAnimationTable(demo::DemoSoldierActionTable()))
    animations.push_back(row.animation);
  // Falls and lying poses use fixed numbers that no table row has to name, so they are added here.
  for (int fixed = 84; fixed <= 95; ++fixed) animations.push_back(fixed);
  for (int animation : animations) {
    SCOPED_TRACE(animation);
    ASSERT_LT(animation, static_cast<int>(slot.sequences.size()));
    const SpriteSequenceEntry& sequence = slot.sequences[static_cast<size_t>(animation)];
    ASSERT_GT(sequence.stepCount, 0);
    // In a sequence of this kind a step's value is an index into directionSets, and each set needs
    // eight entries to serve facings 0 to 7.
    ASSERT_EQ(sequence.kind(), 2);
    for (int step = 0; step < sequence.stepCount; ++step)
      EXPECT_EQ(slot.directionSets.at(sequence.Value(step)).count, 8);
  }
  // The stances and actions find their own animations.
  SetSoldierAnimationTable(ParseSoldierAnimationTable(demo::DemoSoldierActionTable()));
  // The last row has him walking (19) and giving up (13) at once. The answer is 11 and not the
  // walk, 1, so giving up wins in the demo table too.
  const struct {
    int stance, hand, leg, animation;
  } rows[] = {{2, 0, 1, 0}, {1, 0, 1, 2}, {0, 0, 1, 4}, {2, 0, 19, 1}, {1, 0, 20, 3}, {0, 0, 21, 5},
              {2, 11, 1, 6}, {2, 12, 1, 7}, {1, 12, 1, 9}, {0, 11, 1, 10}, {2, 13, 19, 11}};
  for (const auto& r : rows) {
    soldier().stance = static_cast<uint8_t>(r.stance);
    soldier().handAction.code = r.hand;
    soldier().legAction.code = r.leg;
    EXPECT_EQ(FindSoldierAnimation(soldier()), r.animation) << r.stance << "," << r.hand << "," << r.leg;
  }
  // A walking animation moves him though the run's own walking flag is clear.
  ClearRuns(object(), 1);
  soldier().legAction.targetTile = 22;
  soldier().legAction.targetSubCell = 5;
  const int startX = object()->x;
  AnimationRun* run = MakeSoldierAnimationRun(soldier(), 1, startX, object()->y, 100, 140, false, true);
  ASSERT_NE(run, nullptr);
  AppendRun(object(), run, 1);
  // Halfway between 100 and 140, so he has covered half of the 40 pixels.
  run->currentTime = 120;
  StepSoldierSprite(object());
  EXPECT_EQ(object()->x, startX + 20);
}

}  // namespace
}  // namespace soldier_sprites_checks
}  // namespace hf4
