// The operation turn manager over hand-made area graphs: orders and
// supports with their refusals, the capacities of each turn, a phase from
// resolution to its end, the next battle, arrivals, the saved section and
// the peer's orders.
#include <gtest/gtest.h>

#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core/paths.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/video/backend.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/game_files.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/operation_files.h"
#include "wargame/campaign/strategic_planner.h"
#include "wargame/campaign/tests/area_graph_fixture.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/net/session_state.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/services_net_campaign.h"
#include "wargame/shell/utilities.h"

namespace hf4::testing {
namespace turn_manager_checks {

class TurnManager : public AreaGraphFixture {
 protected:
  void SetUp() override {
    AreaGraphFixture::SetUp();
    SetOperationTurnManagerForTest(&manager);
    GetGameSettingsRecord()->gamePath = statePath = stateFolder / "state.sav";
  }
  void TearDown() override {
    SetOperationTurnManagerForTest(nullptr);
    NetSession() = NetSessionState{};
    net_SetStateFileAnnounced(false);
    AreaGraphFixture::TearDown();
  }

  // The state file a phase without battles is saved to.
  plat::testing::TempFolder stateFolder;
  std::string statePath;

  // The manager reset for the operation (start turn, turns, option), then
  // the graph put in its hands.
  void Start(int startTurn, int turns, int option, const std::vector<int>& maps, const std::vector<Link>& links,
             const std::vector<std::pair<int, int>>& entries) {
    op->definition.startTurn = startTurn;
    op->definition.turnCount = static_cast<int8_t>(turns);
    op->definition.option = option;
    op->definition.mapState.fill(-1);
    op->settings.turn = 0;
    op->settings.phase = 0;
    ASSERT_TRUE(manager.Reset(op));
    Build(maps, links, entries);
    manager.SetAreasForTest(std::move(graph));
  }
  // Two areas: 0 side 0's way in, 1 side 1's, joined by a road each side
  // holds in its own direction; group 1 (side 0) on 0, group 2 (side 1) on 1.
  void StartTwoAreas(int startTurn, int turns = 4) {
    Start(startTurn, turns, 0, {0, 1}, {{0, 1, 0}, {1, 0, 1}}, {{0, 0}, {1, 1}});
    Put({0, 0, 1});
    Put({1, 1, 2});
    manager.RefreshAreas();
  }
  void Placements(int side, int count) {
    op->definition.placements[size_t(side)].assign(size_t(count), OpPlacement{});
  }

  OperationTurnManager manager;
};

TEST_F(TurnManager, SupportIsAssignedOncePerKindWhileTheCountLasts) {
  Placements(0, 13);
  StartTwoAreas(9);  // side 0 on turn 9: air 5, artillery 5, resupply 1
  Put({0, 0, 3});
  EXPECT_TRUE(manager.AssignAirSupport(1));
  EXPECT_FALSE(manager.AssignAirSupport(1));
  EXPECT_EQ(manager.LastError(), kErrHasAir);
  EXPECT_TRUE(manager.AssignArtillery(1));
  EXPECT_FALSE(manager.AssignArtillery(1));
  EXPECT_EQ(manager.LastError(), kErrHasArtillery);
  EXPECT_TRUE(manager.AssignResupply(1));
  EXPECT_FALSE(manager.AssignResupply(1));
  EXPECT_EQ(manager.LastError(), kErrHasResupply);
  EXPECT_FALSE(manager.AssignResupply(3));
  EXPECT_EQ(manager.LastError(), kErrNoneLeft);
  manager.UnassignResupply(1);
  EXPECT_TRUE(manager.AssignResupply(3));
  // After the battle: the air strike flown is spent, the artillery unused
  // comes back.
  EXPECT_EQ(manager.Support(0).remaining[kAirSupport], 4);
  manager.ConsumeSupport(1, true, false);
  EXPECT_EQ(manager.Support(0).remaining[kAirSupport], 4);
  EXPECT_EQ(manager.Support(0).remaining[kArtillery], 5);
  for (int kind : {kAirSupport, kArtillery})
    for (int32_t g : manager.Support(0).slots[size_t(kind)]) EXPECT_EQ(g, -1);
}

TEST_F(TurnManager, TheTurnsCountsShrinkWithFewGroupsAndTheSupportLevel) {
  const struct {
    int placements, level;
    int air, artillery, resupply;
  } rows[] = {{1, 0, 1, 1, 1}, {3, 0, 3, 3, 1}, {8, 0, 4, 4, 1},
              {13, 0, 5, 5, 1}, {13, 1, 0, 5, 1}, {13, 2, 0, 0, 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.placements << " placements, level " << r.level);
    Placements(0, r.placements);
    op->definition.supportLevel = {r.level, 0};
    StartTwoAreas(9);
    EXPECT_EQ(manager.Support(0).remaining[kAirSupport], r.air);
    EXPECT_EQ(manager.Support(0).remaining[kArtillery], r.artillery);
    EXPECT_EQ(manager.Support(0).remaining[kResupply], r.resupply);
  }
  // A side of one group holds one assignment of a kind at a time.
  Placements(0, 1);
  op->definition.supportLevel = {0, 0};
  StartTwoAreas(9);
  Put({0, 0, 3});
  EXPECT_TRUE(manager.AssignAirSupport(1));
  EXPECT_FALSE(manager.AssignAirSupport(3));
  EXPECT_EQ(manager.LastError(), kErrNoneLeft);
}

TEST_F(TurnManager, WeatherAndCapacitiesFollowTheOption) {
  const int weather[16] = {1, 2, 2, 1, 1, 1, 3, 2, 0, 0, 0, 0, 3, 2, 2, 2};
  const int air0[16] = {0, 2, 2, 1, 0, 0, 0, 2, 4, 5, 3, 4, 0, 1, 2, 2};
  const int air1[16] = {0, 2, 3, 1, 0, 0, 0, 3, 4, 2, 1, 1, 0, 1, 1, 2};
  StartTwoAreas(0);
  for (int t = 0; t < 16; ++t) {
    EXPECT_EQ(manager.Weather(t), weather[t]) << t;
    EXPECT_EQ(OperationTurnManager::Tables().air[0][size_t(t)], air0[t]) << t;
    EXPECT_EQ(OperationTurnManager::Tables().air[1][size_t(t)], air1[t]) << t;
    EXPECT_EQ(OperationTurnManager::Tables().resupply[0][size_t(t)], int(t == 9 || t == 10 || t == 11 || t >= 13)) << t;
    EXPECT_EQ(OperationTurnManager::Tables().resupply[1][size_t(t)], int(t >= 7 && t <= 9)) << t;
  }
  EXPECT_EQ(ArtilleryCapacity(0, 5), 4);
  EXPECT_EQ(ArtilleryCapacity(1, 7), 3);
  EXPECT_EQ(manager.Weather(-1), 1);
  op->definition.mapState.fill(-1);  // no area to build from files
  {
    // Drawn: 2 mod 4; 30 after weather 2 is 24: 1; 40 after weather 1 is 35: 3.
    Draws draws({2, 30, 40});
    op->definition.option = 1;
    ASSERT_TRUE(manager.Reset(op));
    EXPECT_EQ(manager.Weather(0), 2);
    EXPECT_EQ(manager.Weather(1), 1);
    EXPECT_EQ(manager.Weather(2), 3);
  }
  SetRandomState(7);
  ASSERT_TRUE(manager.Reset(op));
  const CampaignTables first = OperationTurnManager::Tables();
  SetRandomState(7);
  ASSERT_TRUE(manager.Reset(op));
  EXPECT_EQ(OperationTurnManager::Tables(), first);
  for (int t = 0; t < 16; ++t) {
    EXPECT_LE(first.weather[size_t(t)], 3);
    if (first.weather[size_t(t)] == 3) {
      EXPECT_EQ(first.air[0][size_t(t)] + first.air[1][size_t(t)], 0);
    }
  }
  op->definition.option = 2;
  ASSERT_TRUE(manager.Reset(op));
  EXPECT_EQ(OperationTurnManager::Tables(), CampaignTables{});
}

TEST_F(TurnManager, OnTheFirstMorningOnlySideOneMoves) {
  StartTwoAreas(0);
  EXPECT_FALSE(manager.OrderMove(1, 1));
  EXPECT_EQ(manager.LastError(), kErrFirstMorning);
  std::array<int, kAreaNeighbours> out{};
  EXPECT_EQ(manager.Destinations(1, out), 0);
  EXPECT_EQ(out[0], -1);
  EXPECT_EQ(manager.Destinations(2, out), 1);
  EXPECT_EQ(out[0], 0);
  // An order to its own area is taken and changes nothing.
  EXPECT_TRUE(manager.OrderMove(2, 1));
  EXPECT_TRUE(manager.Resting(2));
  EXPECT_EQ(manager.Areas()->next->moveTarget[1], 255);
  EXPECT_TRUE(manager.OrderMove(2, 0));
  EXPECT_FALSE(manager.Resting(2));
  // A group on no area: refused without a code to show.
  Put({-1, 1, 5});
  EXPECT_FALSE(manager.OrderMove(5, 0));
  EXPECT_EQ(manager.LastError(), -1);
  EXPECT_FALSE(manager.RemoveGroup(5, 1, op));
  EXPECT_EQ(manager.LastError(), -1);
}

TEST_F(TurnManager, APhaseResolvesAndEndsOnceAndSavesOnlyWithoutBattles) {
  StartTwoAreas(3);
  manager.ResolveTurn();
  EXPECT_TRUE(manager.NoBattlePending());
  ASSERT_TRUE(manager.OrderMove(2, 0));
  manager.ResolveTurn();  // resolved already: the order waits
  EXPECT_EQ(manager.Areas()->groups[1], -1);
  ASSERT_TRUE(manager.EndTurn(op));
  EXPECT_TRUE(plat::Exists(statePath));
  EXPECT_EQ(manager.Phase(), 1);
  EXPECT_EQ(op->settings.phase, 1);
  plat::DeleteFile(statePath);
  ASSERT_TRUE(manager.EndTurn(op));
  EXPECT_FALSE(plat::Exists(statePath));
  EXPECT_EQ(manager.Phase(), 1);

  // The next phase: side 1 attacks, the battle is fought, the phase ends
  // through the battle's path without a save.
  manager.BeginTurn();
  ASSERT_TRUE(manager.OrderMove(2, 0));
  manager.ResolveTurn();
  EXPECT_EQ(manager.PendingCount(), 1);
  int map = -1, own = -1, enemy = -1;
  ASSERT_TRUE(manager.NextContestedArea(&map, &own, &enemy));
  EXPECT_EQ(map, 0);
  manager.RecordBattle();
  EXPECT_EQ(manager.PendingCount(), 0);
  EXPECT_EQ(manager.FoughtAreas()[0], 0);
  EXPECT_FALSE(manager.NextContestedArea(&map, &own, &enemy));
  ASSERT_TRUE(manager.EndTurnIfDone(op));
  EXPECT_EQ(manager.Phase(), 0);
  EXPECT_EQ(manager.Turn(), 4);
  EXPECT_FALSE(plat::Exists(statePath));
  EXPECT_FALSE(manager.Resting(1));  // fought
}

TEST_F(TurnManager, TheOperationEndsOnItsLastAfternoonOrWhenOneSideHoldsAll) {
  StartTwoAreas(3, 1);
  ASSERT_TRUE(manager.EndTurn(op));
  EXPECT_FALSE(IsOperationEnded());
  manager.BeginTurn();
  manager.ResolveTurn();
  ASSERT_TRUE(manager.EndTurn(op));
  EXPECT_TRUE(IsOperationEnded());
  EXPECT_EQ(manager.Phase(), 1);

  StartTwoAreas(3, 4);
  manager.Areas()->next->groups[1] = -1;  // side 1 leaves; its road is side 0's too
  op->owners[1][0] = 0;
  ASSERT_TRUE(manager.EndTurn(op));
  EXPECT_TRUE(IsOperationEnded());
  EXPECT_EQ(manager.Phase(), 0);
}

TEST_F(TurnManager, SupportsAreReleasedAtThePhasesEndByTheTurnsCapacities) {
  Placements(0, 13);
  Placements(1, 13);
  StartTwoAreas(9);  // side 0: air 5, artillery 5, resupply 1; side 1: air 2
  Put({0, 0, 3});
  ASSERT_TRUE(manager.AssignAirSupport(1));
  ASSERT_TRUE(manager.AssignAirSupport(3));
  ASSERT_TRUE(manager.AssignArtillery(2));
  manager.ResolveTurn();
  ASSERT_TRUE(manager.EndTurn(op));
  for (int side = 0; side < 2; ++side)
    for (int kind : {kAirSupport, kArtillery})
      for (int32_t g : manager.Support(side).slots[size_t(kind)]) EXPECT_EQ(g, -1);
  EXPECT_EQ(manager.Support(0).remaining[kAirSupport], 5);
  EXPECT_EQ(manager.Support(1).remaining[kArtillery], 2);
}

TEST_F(TurnManager, TheNextBattleIsToldFromTheLocalPlayersSide) {
  GetGameSettingsRecord()->playerSide = 1;
  Placements(0, 13);
  Placements(1, 13);
  StartTwoAreas(9);
  ASSERT_TRUE(manager.AssignArtillery(2));
  ASSERT_TRUE(manager.AssignAirSupport(1));
  ASSERT_TRUE(manager.OrderMove(2, 0));
  manager.ResolveTurn();
  int map = -1, own = -1, enemy = -1;
  ASSERT_TRUE(manager.NextContestedArea(&map, &own, &enemy));
  EXPECT_EQ(map, 0);
  EXPECT_EQ(own, 2);
  EXPECT_EQ(enemy, 1);
  uint8_t entry1 = 0, entry0 = 0, artillery = 0, air = 0;
  manager.BattleSupport(&entry1, &entry0, &artillery, &air);
  EXPECT_EQ(entry1, 0);    // the road from map 1
  EXPECT_EQ(entry0, 255);  // side 0 came from nowhere
  EXPECT_EQ(artillery, 1);
  EXPECT_EQ(air, 0);
  int current = -1, ownGroup = -1;
  manager.CurrentBattle(&current, &ownGroup);
  EXPECT_EQ(current, 0);
  EXPECT_EQ(ownGroup, 2);
}

TEST_F(TurnManager, ArrivalsComeByPointsIntoFreeOrNearestEntryAreas) {
  UseBattleGroupRows(60);
  for (int g = 3; g <= 6; ++g) op->battleGroups.groups[size_t(g)].force.teams[0].record.teamType = 0;
  BattleGroupDefs[size_t(21 + 4)].teamKinds[1] = 3;  // group 4 is worth two points
  // 0 and 2 are side 0's ways in, 3 as well but cut off.
  Start(3, 4, 0, {0, 1, 2, 3}, {{0, 1, 0}, {1, 0, 0}, {1, 2, 0}, {2, 1, 0}}, {{0, 0}, {2, 0}, {3, 0}});
  for (int g = 3; g <= 6; ++g) Put({-1, 0, g});
  op->battleGroups.groups[5].SetSupplyLevels(1, 1);
  op->definition.placements[0] = {{21 + 3, 1, 3, -1}, {21 + 4, 1, 3, -1}, {21 + 5, 2, 1, -1}, {21 + 6, 1, 2, -1}};
  manager.Areas()->status = 1;  // map 0 is held by the enemy
  std::array<int32_t, kCampaignGroups> out;
  out.fill(-1);
  EXPECT_EQ(manager.PlaceArrivals(0, 3, out), 2);
  EXPECT_EQ(out[1], 3);  // reported only, so both want map 1
  EXPECT_EQ(manager.Areas()->FindAreaOfGroup(3), nullptr);
  EXPECT_EQ(manager.PlaceArrivals(0, 3), 3);
  OperationArea* head = manager.Areas();
  EXPECT_EQ(head->FindAreaOfMap(1)->groups[0], 4);
  EXPECT_EQ(head->groups[0], 3);  // nearest free way in
  EXPECT_EQ(head->enteredFrom[0], kFromOutside);
  EXPECT_EQ(head->FindAreaOfMap(2)->groups[0], 5);
  EXPECT_EQ(op->battleGroups.groups[5].supplyLevel, 3);  // late, into supply
  EXPECT_EQ(head->FindAreaOfGroup(6), nullptr);  // only the cut-off way in is left

  // More eligible placements than the old room of 21, all for the cut-off
  // way in.
  for (int k = 0; k < 30; ++k) {
    const int g = op->battleGroups.Add(21 + 7 + k, -1, 0, 0);
    op->definition.placements[0].push_back({21 + 7 + k, 3, 3, -1});
    op->battleGroups.groups[size_t(g)].force.teams[0].record.teamType = 0;
  }
  out.fill(-1);
  EXPECT_EQ(manager.PlaceArrivals(0, 3, out), 30);
  std::array<int32_t, kCampaignGroups> preview;
  manager.PreviewArrivals(3, preview);
  EXPECT_NE(preview[3], -1);
}

TEST_F(TurnManager, TheSavedSectionComesBackAndAHostileOneIsRefused) {
  plat::testing::TempFolder dir;
  const std::string path = dir / "section";
  Placements(0, 13);
  Placements(1, 13);
  StartTwoAreas(9);
  ASSERT_TRUE(manager.AssignAirSupport(1));
  ASSERT_TRUE(manager.OrderMove(2, 0));
  manager.ResolveTurn();
  int map;
  ASSERT_TRUE(manager.NextContestedArea(&map, nullptr, nullptr));
  {
    GameFile file;
    ASSERT_TRUE(file.Open(path, "wb"));
    ASSERT_TRUE(manager.Write(file));
  }
  OperationTurnManager loaded;
  auto reload = [&](const std::vector<uint8_t>& bytes) {
    EXPECT_TRUE(plat::WriteFileAtomic(path, bytes));
    op->definition.mapState.fill(-1);
    EXPECT_TRUE(loaded.Reset(op));
    Build({0, 1}, {{0, 1, 0}, {1, 0, 1}}, {{0, 0}, {1, 1}});
    loaded.SetAreasForTest(std::move(graph));
    GameFile file;
    EXPECT_TRUE(file.Open(path, "rb"));
    return loaded.Read(file);
  };
  const std::vector<uint8_t> bytes = *plat::ReadWholeFile(path);
  ASSERT_EQ(bytes.size(), 926u + 2 * kAreaRecordSize + kSightingsSize);
  ASSERT_TRUE(reload(bytes));
  for (int side = 0; side < 2; ++side) EXPECT_EQ(loaded.Support(side), manager.Support(side));
  EXPECT_EQ(loaded.PendingAreas(), manager.PendingAreas());
  EXPECT_EQ(loaded.PendingCount(), 1);
  EXPECT_EQ(loaded.CurrentBattleMap(), 255);
  EXPECT_EQ(loaded.Resting(2), manager.Resting(2));
  EXPECT_TRUE(loaded.LoadedFromFile());
  EXPECT_EQ(loaded.Areas()->groups, (std::array<int32_t, 2>{1, 2}));
  EXPECT_EQ(loaded.Areas()->enteredFrom[1], 1);
  EXPECT_EQ(loaded.Areas()->status, 2);

  const struct {
    const char* what;
    size_t at;
    uint8_t value;
  } bad[] = {{"an air slot past the groups", 4, 40},   {"a side-1 group in side 0's slots", 4, 2},
             {"a fought area past the maps", 216, 43},  {"a phase", 388, 2},
             {"a resting flag", 393, 5},                {"a report entry", 437, 60},
             {"a pending area", 689, 99},               {"the weather", 861, 4},
             {"the current battle map", 925, 50},       {"an area's group", 926, 77}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.what);
    std::vector<uint8_t> hostile = bytes;
    hostile[b.at] = b.value;
    EXPECT_FALSE(reload(hostile));
  }
  EXPECT_FALSE(reload(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 900)));
}

TEST_F(TurnManager, ThePeersTurnBlockMovesOnlyThePeersOwnGroups) {
  Placements(0, 13);
  Placements(1, 13);
  Start(9, 4, 0, {0, 1, 2}, {{0, 1, 0}, {1, 0, 1}, {1, 2, 1}, {2, 1, 1}}, {{0, 0}, {1, 1}});
  Put({0, 0, 1});
  Put({1, 1, 2});
  Put({-1, 1, 3});
  std::array<uint8_t, 860> block;
  block.fill(255);
  auto record = [&](int i, int group, int target) {
    std::memcpy(block.data() + i * 20 + 16, &group, 4);
    block[size_t(i * 20 + 13)] = static_cast<uint8_t>(target);
  };
  auto support = [&](int i, int offset, int32_t group) { std::memcpy(block.data() + i * 20 + offset, &group, 4); };
  record(0, 1, 1);   // the local side's group
  record(1, 2, 2);   // the peer's own group, where it stands
  record(2, 3, 1);   // a peer group that stands elsewhere
  support(1, 0, 2);  // artillery for the peer's group
  support(5, 4, 1);  // air support for a local group
  support(6, 8, 999);
  manager.ApplyPeerTurnBlock(block);
  EXPECT_EQ(manager.Areas()->moveTarget[0], 255);
  EXPECT_EQ(manager.Areas()->FindAreaOfMap(1)->moveTarget[1], 2);
  EXPECT_EQ(manager.Areas()->FindAreaOfMap(2)->groups[1], -1);
  EXPECT_EQ(manager.Support(1).slots[kArtillery][0], 2);
  for (int32_t g : manager.Support(0).slots[kAirSupport]) EXPECT_EQ(g, -1);
  // A target outside the operation is refused too.
  manager.CancelMove(2);
  record(1, 2, 40);
  manager.ApplyPeerTurnBlock(block);
  EXPECT_EQ(manager.Areas()->FindAreaOfMap(1)->moveTarget[1], 255);
  // The local side's own block names its orders and supports.
  ASSERT_TRUE(manager.OrderMove(1, 1));
  ASSERT_TRUE(manager.AssignArtillery(1));
  const std::array<uint8_t, 860> own = manager.BuildTurnBlock();
  EXPECT_EQ(own[13], 1);
  EXPECT_EQ(own[16], 1);
  EXPECT_EQ(own[20], 1);
  EXPECT_EQ(own[20 * 3 + 12], 255);  // map 3 is no area
}

TEST_F(TurnManager, ANetworkClientThatCannotLoadTheHostsStateEndsThePhaseWithFalse) {
  plat::UseBackend(plat::BackendKind::Headless);
  plat::headless::Reset();
  LoadResourceLibraryFrom(std::string(HFKS_BINARY_DIR) + "/wargame/resources/HFResourceDLL");
  StartTwoAreas(3);
  GetGameSettingsRecord()->networkGame = 1;
  NetSession().isHost = 0;
  net_SetStateFileAnnounced(true);
  // No host is there to send it: the link is gone, so the wait gives up.
  SetNetworkLinkLost(true);
  manager.ResolveTurn();
  EXPECT_FALSE(plat::Exists(statePath));  // no state file came
  EXPECT_FALSE(manager.EndTurn(op));
  EXPECT_FALSE(net_StateFileAnnounced());
  SetNetworkLinkLost(false);
}

}  // namespace turn_manager_checks
}  // namespace hf4::testing
