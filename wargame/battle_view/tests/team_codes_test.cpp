// The team classifications the battle screen's displays share: activity
// codes, rounds left, soldier state pictures and marks, vehicle damage.
#include <gtest/gtest.h>

#include <memory>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/battle_view/team_bars.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/shell/tests/shell_fixture.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"

namespace hf4::testing {
namespace team_codes_checks {
namespace {

// Pins down the picture and code numbers that the battle screen derives from a team, soldier or
// vehicle, and the layout and redraw rules of the team bars. The fixture sets up a small empty map
// with one team on side 0, and most tests feed a table of records straight to the classifying
// functions. The team has no control until a test calls GiveControl, so the case without one can
// be checked first. Orders and controls refer to the team, so TearDown removes them before it
// restores the saved sides.
class TeamCodes : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    CreateGameSettingsRecord();
    GetGameSettingsRecord()->playerSide = 0;
    GetGameSettingsRecord()->networkGame = 0;
    savedMap_ = Map;
    Map = MapHeader{};
    // The sizes have to agree: 30 x 30 is 900 tiles, and blocks of 3 x 3 tiles give the 10 x 10
    // megatiles and grid cells made below.
    Map.columns = Map.rows = 30;
    Map.tileCount = 900;
    Map.megatileCount = 100;
    Megatiles.assign(100, Megatile{});
    GridColumns = GridRows = 10;
    GridCells.assign(100, GridCell{});
    savedSides_ = Sides;
    savedPool_ = WeaponPool;
    savedTypes_ = WeaponTypes;
    Sides[0].teams.assign(1, Team{});
    team().index = 0;
    team().side = 0;
  }
  void TearDown() override {
    // A queued order keeps a pointer to the team, so the queues are emptied while the team still
    // exists.
    ClearOrderQueues();
    if (team().control != nullptr) {
      // The test's task is dropped before the control that owns it is destroyed.
      team().control->task.reset();
      DestroyAllTeamControls();
    }
    Sides = savedSides_;
    WeaponPool = savedPool_;
    WeaponTypes = savedTypes_;
    GridCells.clear();
    GridColumns = GridRows = 0;
    Megatiles.clear();
    Map = savedMap_;
    ShellTest::TearDown();
  }
  Team& team() { return Sides[0].teams[0]; }
  // Needs the map and grid from SetUp. TearDown destroys the control, so a test need not do it.
  void GiveControl() {
    GridPos at;
    at.InitTile(0, 0, 5);
    team().control = CreateTeamControl("Team", 0, &at, &team(), 1, 1, 0);
  }

  MapHeader savedMap_;
  std::array<BattleSide, 2> savedSides_;
  std::vector<WeaponInstance> savedPool_;
  std::vector<WeaponType> savedTypes_;
};

TEST_F(TeamCodes, ActivityBeforeTheStartFollowsThePendingOrder) {
  GetGameSettingsRecord()->battleStarted = 0;
  EXPECT_EQ(TeamActivityCode(nullptr), -1);
  EXPECT_EQ(TeamActivityCode(&team()), -1) << "a team without its TeamControl";
  GiveControl();
  EXPECT_EQ(TeamActivityCode(&team()), 42) << "no pending order";
  // The order stays reachable through this pointer after it is queued, and changing its kind in
  // place later is enough to change the code.
  PlayerOrder* order = NewOrderRecord();
  order->kind = kOrderDefend;
  order->team = &team();
  order->teamIndex = 0;
  order->side = 0;
  AppendOrder(GetPendingOrderQueue(), order);
  EXPECT_EQ(TeamActivityCode(&team()), 43);
  // The flag turns a defend order's 43 into 44. It is cleared again before the smoke order, whose
  // 35 is checked without it.
  team().orderFlag = 1;
  EXPECT_EQ(TeamActivityCode(&team()), 44);
  team().orderFlag = 0;
  order->kind = kOrderSmoke;
  EXPECT_EQ(TeamActivityCode(&team()), 35);
}

TEST_F(TeamCodes, ActivityAfterTheStartFollowsTheTask) {
  GetGameSettingsRecord()->battleStarted = 1;
  GiveControl();
  EXPECT_EQ(TeamActivityCode(&team()), 42) << "no task";
  // Defending gives 45 when automatic and 43 when ordered, and the flag turns the automatic 45
  // into 44. Kind 3 and the unknown kind 20 keep their codes even with the flag set.
  const struct {
    const char* name;
    int kind, moveMode, automatic, flag;
    int code;
  } cases[] = {
      {"move", 2, 1, 0, 0, 18},
      {"move fast", 2, 0, 0, 0, 49},
      {"sneak", 1, 2, 0, 0, 51},
      {"defend on its own", 9, 3, 1, 0, 45},
      {"defend on its own, flag byte set", 9, 3, 1, 1, 44},
      {"defend by order", 9, 3, 0, 0, 43},
      {"hide on its own", 11, 3, 1, 0, 18},
      {"fire", 6, 3, 1, 0, 5},
      {"kind 3 is final", 3, 3, 1, 1, 15},
      {"an unknown task is final", 20, 3, 1, 1, 42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto task = std::make_unique<TeamTask>();
    task->kind = c.kind;
    task->moveMode = c.moveMode;
    task->automatic = c.automatic;
    // The control takes ownership, and the task of the previous row is destroyed here.
    team().control->task = std::move(task);
    // Written for each row, so a flag set by one row cannot leak into the next.
    team().orderFlag = static_cast<uint8_t>(c.flag);
    EXPECT_EQ(TeamActivityCode(&team()), c.code);
  }
}

// Rounds left are the full loads in stock times the rounds per load, plus what is in the weapon: 2
// x 8 + 5 = 21. With a round chambered the stock is that of lastKind and the round itself counts:
// 4 x 8 + 5 + 1 = 38.
TEST_F(TeamCodes, AmmoLeftCountsTheLoadedKindsStock) {
  WeaponTypes.assign(2, WeaponType{});
  WeaponTypes[1].roundsPerLoad = 8;
  WeaponPool.assign(4, WeaponInstance{});
  WeaponInstance& rifle = WeaponPool[3];
  rifle.index = 3;
  rifle.weaponType = 1;
  rifle.loadedKind = 0;
  rifle.lastKind = 1;
  rifle.rounds = 5;
  Soldier s;
  s.side = 0;
  s.weapon[0] = 3;
  s.ammo[0][0] = 2;
  s.ammo[0][1] = 4;
  EXPECT_EQ(SoldierAmmoLeft(&s), 2 * 8 + 5) << "slot -1 reads slot 0, the first kind";
  rifle.flags |= kWeaponChambered;
  EXPECT_EQ(SoldierAmmoLeft(&s), 4 * 8 + 5 + 1) << "chambered: the second kind and the round in the chamber";
  s.weapon[0] = -1;
  EXPECT_EQ(SoldierAmmoLeft(&s), 0);
  EXPECT_EQ(SoldierAmmoLeft(nullptr), 0);
  // A mounted weapon counts its vehicle mount's stock.
  s.weapon[0] = 3;
  // Clearing the flags takes away the chambered round and brings the first kind back, so only the
  // source of the stock differs from the first check.
  rifle.flags = 0;
  rifle.vehicle = 0;
  rifle.mount = 1;
  rifle.position = 2;
  Sides[0].vehicles.assign(1, Vehicle{});
  Sides[0].vehicleCount = 1;
  // Found through the weapon's mount 1, position 2 and kind 0. The soldier still carries 2 loads
  // of his own, which would give 21, so 29 proves that the mount's stock is read.
  Sides[0].vehicles[0].mounts[1].mountAmmo[2][0] = 3;
  EXPECT_EQ(SoldierAmmoLeft(&s), 3 * 8 + 5);
}

TEST_F(TeamCodes, SoldierStatePicturesAndMarks) {
  // Health 3 and 4 decide the picture before morale does: morale 0 gives 187 at health 1 but 126
  // at health 3. The mark is found separately: status 6 and 8 show 356 whatever the picture,
  // health 2 shows 357, and -1 is no mark.
  const struct {
    const char* name;
    int health, morale, suppression, stress, status;
    int image, mark;
  } cases[] = {
      {"calm", 0, 4, 1, 100, 0, 112, 352},
      {"wounded (state 2)", 2, 4, 1, 100, 0, 218, 357},
      {"incapacitated (state 3)", 3, 0, 0, 0, 0, 126, 353},
      {"dead (state 4)", 4, 0, 0, 0, 0, 84, 355},
      {"state 5 by condition 0", 0, 4, 2, 0, 0, 191, -1},
      {"state 5 wounded", 2, 4, 2, 0, 0, 191, 357},
      {"state 8, condition below 3", 1, 0, 0, 0, 0, 187, 354},
      {"state 16 stressed", 1, 4, 1, 400, 0, 91, 352},
      {"state 17", 0, 4, 1, 200, 0, 217, -1},
      {"status 6 shows 356", 0, 4, 1, 100, 6, 112, 356},
      {"status 8 shows 356", 0, 0, 0, 0, 8, 187, 356},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Soldier s;
    s.healthState = c.health;
    s.moraleState = static_cast<int8_t>(c.morale);
    s.suppressionState = static_cast<int8_t>(c.suppression);
    s.stress = c.stress;
    s.status = c.status;
    EXPECT_EQ(SoldierStateImage(&s), c.image);
    EXPECT_EQ(SoldierStateMark(&s), c.mark);
  }
}

TEST_F(TeamCodes, VehicleDamageTakesTheFirstMatch) {
  // Where several bits are set, 0x10 or 0x40 wins even with the rest set (0x7F gives 265), 0x20
  // and 0x02 each win over 0x01, and 0x08 wins over 0x04.
  const struct {
    uint8_t bits;
    int image;
  } cases[] = {{0x00, 280}, {0x01, 270}, {0x02, 274}, {0x03, 274}, {0x04, 260}, {0x08, 271},
               {0x0C, 271}, {0x20, 272}, {0x21, 272}, {0x10, 265}, {0x40, 265}, {0x7F, 265}};
  for (const auto& c : cases) {
    Vehicle v;
    v.damage = c.bits;
    EXPECT_EQ(VehicleDamageImage(&v), c.image) << "bits " << int(c.bits);
  }
  EXPECT_EQ(VehicleDamageImage(nullptr), -1);
}


TEST_F(TeamCodes, TeamBarsLayOutColumnByColumnAndRedrawOnlyWhatChanged) {
  GetGameSettingsRecord()->battleStarted = 0;
  // Team 1 gets no bar, so 17 teams compete for 15 slots. Slot 0 holds team 0 and slot n after it
  // holds team n + 1, which leaves out teams 16 and 17.
  Sides[0].teams.assign(18, Team{});
  for (int i = 0; i < 18; ++i) {
    Team& t = Sides[0].teams[size_t(i)];
    t.index = static_cast<int16_t>(i);
    t.kind = i == 1 ? -1 : 3;
    t.cohesion = 300;
  }
  LayoutTeamBarsAt(500);
  const auto& slots = TeamBarSlots();
  // Three bars to a column, 31 pixels apart downwards and 124 across. Slot 14 is column 4, row 2:
  // left 1 + 4 x 124 = 497, top 502 + 2 x 31 = 564.
  EXPECT_EQ(slots[0].rect, (plat::Rect{1, 502, 124, 533}));
  EXPECT_EQ(slots[1].rect, (plat::Rect{1, 533, 124, 564}));
  EXPECT_EQ(slots[3].rect, (plat::Rect{125, 502, 248, 533}));
  EXPECT_EQ(slots[14].rect, (plat::Rect{497, 564, 620, 595}));
  EXPECT_EQ(slots[0].teamIndex, 0);
  EXPECT_EQ(slots[1].teamIndex, 2) << "a team of kind -1 gets no bar";
  EXPECT_EQ(slots[14].teamIndex, 15);
  for (const TeamBarSlot& slot : slots) EXPECT_NE(slot.teamIndex, 16) << "a sixteenth team gets no bar";
  // Column 1, row 1, hence slot 3 + 1 = 4. The next point lies right of the last column, which
  // ends at 620.
  EXPECT_EQ(TeamBarSlotAt(130, 540), 4);
  EXPECT_EQ(TeamBarSlotAt(700, 540), -1);

  DrawTeamBars(0, 0);
  EXPECT_EQ(TeamBarsDrawnLastPass(), 15) << "the first pass draws every slot";
  DrawTeamBars(0, 0);
  EXPECT_EQ(TeamBarsDrawnLastPass(), 0) << "nothing changed";
  // RatingClass puts 300 and 290 in class 3 and 100 in class 0, so just one of these two changes
  // calls for a redraw.
  Sides[0].teams[3].cohesion = 100;  // another cohesion class
  Sides[0].teams[4].cohesion = 290;  // the same class
  DrawTeamBars(0, 0);
  EXPECT_EQ(TeamBarsDrawnLastPass(), 1);
  // Team 5 sits in slot 4, because team 1 has no bar.
  Sides[0].teams[5].state = 4;
  DrawTeamBars(0, 0);
  EXPECT_EQ(TeamBarsDrawnLastPass(), 1);
  EXPECT_EQ(slots[4].code, -1) << "a gone team shows no activity";
  DrawTeamBars(0, 1);
  EXPECT_EQ(TeamBarsDrawnLastPass(), 15) << "forced";
  // The bars hold the teams: none is left for a later test to draw.
  for (Team& t : Sides[0].teams) t.kind = -1;
  LayoutTeamBarsAt(500);
}

}  // namespace
}  // namespace team_codes_checks
}  // namespace hf4::testing
