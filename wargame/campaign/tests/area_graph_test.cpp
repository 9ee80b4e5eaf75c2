// The operation's areas on hand-made graphs: move orders and their
// resolution, distances, supply, spotting, scattering, the enemy a side
// sees, entry locations and the strategic screen's arrows.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/area_graph.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/tests/area_graph_fixture.h"
#include "wargame/campaign/tests/campaign_fixture.h"

namespace hf4::testing {
namespace area_graph_checks {

using Graph = AreaGraphFixture;

// Who stands where after the phase's moves; groups by map.
struct Standing {
  // -1 in side0 or side1 means that side has no group on the map.
  int map, side0, side1;
};

// Each row builds a graph, gives orders, resolves them once and compares standings and reports. In
// the first row group 1 (side 0, priority 5) and group 2 (side 1, priority 3) are ordered into
// each other's areas: group 1 goes to map 1, group 2 loses its order and both stand there. With
// priorities of 4 and 4, group 2 moves to map 0 instead.
TEST_F(Graph, MovesResolveHeadOnThenAlongChains) {
  struct Order {
    int group, map;
  };
  const struct Row {
    const char* what;
    std::vector<int> maps;
    std::vector<Link> links;
    std::vector<Place> groups;  // map, side, group
    std::vector<Order> orders;
    // May be empty where the outcome does not depend on it, as in the rows with side 0 alone.
    std::vector<std::pair<int, int>> priorities;  // group, priority
    std::vector<Standing> after;
    // Groups expected in the two reports, in order. The head-on list names group 1 when side 0's
    // group loses its move, but stays empty when side 1's group is the loser.
    std::vector<int> headOn, blocked;
  } rows[] = {
      {"head-on: the higher priority moves, the loser stays with it",
       {0, 1},
       {{0, 1, 0}, {1, 0, 1}},
       {{0, 0, 1}, {1, 1, 2}},
       {{1, 1}, {2, 0}},
       {{1, 5}, {2, 3}},
       {{0, -1, -1}, {1, 1, 2}},
       {},
       {}},
      {"head-on with equal priority: side 1 moves",
       {0, 1},
       {{0, 1, 0}, {1, 0, 1}},
       {{0, 0, 1}, {1, 1, 2}},
       {{1, 1}, {2, 0}},
       {{1, 4}, {2, 4}},
       {{0, 1, 2}, {1, -1, -1}},
       {1},
       {}},
      {"three friendly groups around a cycle all arrive",
       {0, 1, 2},
       {{0, 1, 0}, {1, 2, 0}, {2, 0, 0}},
       {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}},
       {{1, 1}, {2, 2}, {3, 0}},
       {},
       {{0, 3, -1}, {1, 1, -1}, {2, 2, -1}},
       {},
       {}},
      {"a group blocked by a friendly group that stays is reported",
       {0, 1},
       {{0, 1, 0}},
       {{0, 0, 1}, {1, 0, 2}},
       {{1, 1}},
       {},
       {{0, 1, -1}, {1, 2, -1}},
       {},
       {1}},
      {"a second order into an area cancels the first",
       {0, 1, 2},
       {{0, 2, 0}, {1, 2, 0}, {2, 0, 0}, {2, 1, 0}},
       {{0, 0, 1}, {1, 0, 2}},
       {{1, 2}, {2, 2}},
       {},
       {{0, 1, -1}, {1, -1, -1}, {2, 2, -1}},
       {},
       {}},
      {"a chain ending at a group that stays is blocked all along, nobody waits",
       {0, 1, 2},
       {{0, 1, 0}, {1, 2, 0}},
       {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}},
       {{1, 1}, {2, 2}},
       {},
       {{0, 1, -1}, {1, 2, -1}, {2, 3, -1}},
       {},
       {2, 1}},
      {"a chain moves from its head: each group into the area just left",
       {0, 1, 2},
       {{0, 1, 0}, {1, 2, 0}},
       {{0, 0, 1}, {1, 0, 2}},
       {{1, 1}, {2, 2}},
       {},
       {{0, -1, -1}, {1, 1, -1}, {2, 2, -1}},
       {},
       {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Build(r.maps, r.links, {});
    for (const Place& p : r.groups) Put(p);
    // Priorities belong to the definition row, not the group, so Put must run first to choose that
    // row. They outlast the table row: Build does not reset them.
    for (auto [group, priority] : r.priorities) BattleGroupDefs[size_t(Def(group))].movePriority = priority;
    // Each order is accepted when given, even one that is later cancelled or blocked. In the row
    // with two orders into map 2, group 1's order is accepted and then gives way to group 2's.
    for (const Order& o : r.orders) EXPECT_TRUE(head->OrderGroupMove(o.group, o.map)) << o.group;
    GroupReport headOn, blocked;
    // The reports must start cleared, because the comparison below expects -1 in each entry past
    // the listed groups.
    ClearReport(headOn);
    ClearReport(blocked);
    head->ResolveAllMoves(headOn, blocked);
    for (const Standing& s : r.after) {
      const OperationArea* a = head->FindAreaOfMap(s.map);
      EXPECT_EQ(a->groups[0], s.side0) << "map " << s.map;
      EXPECT_EQ(a->groups[1], s.side1) << "map " << s.map;
      // 255 means no order. Resolving uses up the orders of blocked and cancelled groups too, so
      // none is carried into the next phase.
      EXPECT_EQ(a->moveTarget, (std::array<uint8_t, 2>{255, 255})) << "map " << s.map;
    }
    // The whole report is compared, so an extra group fails as well as a missing one. The blocked
    // chain is listed from its front: group 2, which met the staying group 3, then group 1 behind
    // it.
    for (size_t k = 0; k < kReportEntries; ++k) {
      EXPECT_EQ(headOn[k], k < r.headOn.size() ? r.headOn[k] : -1);
      EXPECT_EQ(blocked[k], k < r.blocked.size() ? r.blocked[k] : -1);
    }
    // A group set aside during the resolution must be back in an area's groups by its end; a
    // leftover entry here would be a group that stands nowhere.
    for (const OperationArea* a = head; a; a = a->next) EXPECT_EQ(a->waiting, (std::array<int32_t, 2>{-1, -1}));
  }
}

TEST_F(Graph, AFullReportTakesNoMoreGroups) {
  GroupReport report;
  ClearReport(report);
  // The last entry must still hold the group that filled it, so the three further appends have not
  // replaced it.
  for (int g = 0; g < kReportEntries + 3; ++g) AppendToReport(report, g);
  EXPECT_EQ(report[kReportEntries - 1], kReportEntries - 1);
}

TEST_F(Graph, AnUnownedEmptyAreaLeavesItsMapsGridAlone) {
  Build({0}, {}, {});
  // The grid is filled with 1 so that a rewrite for side 0 shows as a 0. With no group, no points
  // and no owner the status becomes 255 and the 1 stays; once group 1 stands there the status is 0
  // and the grid follows.
  op->grids[0].fill(1);
  head->RefreshStatus(op);
  EXPECT_EQ(head->status, 255);
  EXPECT_EQ(op->grids[0][0], 1);
  Put({0, 0, 1});
  head->RefreshStatus(op);
  EXPECT_EQ(head->status, 0);
  EXPECT_EQ(op->grids[0][0], 0);
}

// A refusal returns false and leaves its reason in LastMoveError, which is read through the class
// and not through one area, so it has to be checked before the next order. Orders go through the
// head even for a group standing in another area, such as group 2 on map 1.
TEST_F(Graph, OrdersAreRefusedWithTheirReason) {
  Build({0, 1, 2}, {{0, 1, 1}, {1, 2, 1}}, {});
  Put({0, 0, 1});
  Put({1, 1, 2});
  EXPECT_FALSE(head->OrderGroupMove(1, 2));
  EXPECT_EQ(OperationArea::LastMoveError(), 0);  // not a neighbour
  EXPECT_FALSE(head->OrderGroupMove(1, 1));
  EXPECT_EQ(OperationArea::LastMoveError(), 1);  // the road is side 1's
  EXPECT_FALSE(head->OrderGroupMove(1, 0));
  EXPECT_EQ(OperationArea::LastMoveError(), -1);  // its own area
  EXPECT_TRUE(head->OrderGroupMove(2, 2));
  std::array<int, kAreaNeighbours> out{};
  // Map 1's one road leads to map 2 and is held by side 1, so side 1 gets a count of 1 with map 2
  // in the first place.
  EXPECT_EQ(head->FindAreaOfMap(1)->ReachableNeighbours(1, out), 1);
  EXPECT_EQ(out[0], 2);
}

TEST_F(Graph, EnteringAnEmptyEnemyAreaTakesItWithoutABattle) {
  Build({0, 1}, {{0, 1, 0}}, {});
  op->locationPoints[1][0] = 100;
  op->owners[1][0] = 1;
  // Build does not work out who holds an area, so the status is set by hand to match the owner
  // given above.
  head->FindAreaOfMap(1)->status = 1;
  Put({0, 0, 1});
  ASSERT_TRUE(head->OrderGroupMove(1, 1));
  GroupReport headOn, blocked;
  ClearReport(headOn);
  ClearReport(blocked);
  head->ResolveAllMoves(headOn, blocked);
  OperationArea* valley = head->FindAreaOfMap(1);
  // The status is worked out again after the move: side 0's group now stands there alone, so the
  // area turns from 1 to 0 and is not contested.
  valley->RefreshStatus(op);
  EXPECT_FALSE(valley->IsContested());
  EXPECT_EQ(valley->status, 0);
  // The map the group came from is kept for its side, here map 0.
  EXPECT_EQ(valley->enteredFrom[0], 0);
  EXPECT_EQ(op->owners[1][0], 0);  // the map's control follows
}

TEST_F(Graph, DistancesAndReachability) {
  // Roads run one way and area 3 has none. The road from 1 to 2 is side 1's, yet it counts like
  // the others, since distance does not look at who holds a road.
  Build({0, 1, 2, 3, 4}, {{0, 1, 0}, {1, 0, 0}, {1, 2, 1}, {2, 4, 0}, {4, 0, 0}}, {});
  EXPECT_EQ(head->Distance(0), 0);
  EXPECT_EQ(head->Distance(1), 1);
  EXPECT_EQ(head->Distance(2), 2);
  EXPECT_EQ(head->Distance(4), 3);
  // The road from 2 to 4 cannot be used backwards, so the way is 4, 0, 1, 2: three steps.
  EXPECT_EQ(head->FindAreaOfMap(4)->Distance(2), 3);
  EXPECT_EQ(head->Distance(3), kUnreachable);
  EXPECT_TRUE(head->Reachable(4));
  EXPECT_FALSE(head->Reachable(3));
  EXPECT_FALSE(head->FindAreaOfMap(3)->Reachable(0));
}

TEST_F(Graph, SupplyRunsOverHeldRoadsFromAnEntryArea) {
  // 0 is side 0's entry area, 3 side 1's; 1 and 2 lie between.
  Build({0, 1, 2, 3}, {{0, 1, 0}, {1, 0, 0}, {1, 2, 0}, {2, 1, 0}, {2, 3, 1}, {3, 2, 1}}, {{0, 0}, {3, 1}});
  // Side 0 holds all four areas at first, so what separates the two groups is the roads and the
  // entry areas.
  for (int map : {0, 1, 2}) head->FindAreaOfMap(map)->status = 0;
  head->FindAreaOfMap(3)->status = 0;
  Put({2, 0, 1});  // linked back to the entry area over held ground
  Put({3, 0, 2});  // the other side's entry area, held, but its road out is side 1's
  // Both groups start at level 1, below the operation's resupply level of 3, so a rise and a drop
  // can both be seen.
  for (int g : {1, 2}) op->battleGroups.groups[size_t(g)].SetSupplyLevels(1, 1);
  head->FindAreaOfMap(3)->fought[0] = 1;
  EXPECT_TRUE(head->FindAreaOfMap(2)->InSupply(0));
  EXPECT_FALSE(head->FindAreaOfMap(3)->InSupply(0));
  head->UpdateSupply(op);
  // A supplied group is brought up to the resupply level, here from 1 to 3.
  EXPECT_EQ(op->battleGroups.groups[1].supplyLevel, 3);
  EXPECT_EQ(head->FindAreaOfMap(2)->supplied[0], 1);
  // Fought and cut off: its level drops, it is shown supplied, it is not.
  EXPECT_EQ(op->battleGroups.groups[2].supplyLevel, 0);
  EXPECT_EQ(op->battleGroups.groups[2].shownSupplyLevel, 3);
  EXPECT_EQ(head->FindAreaOfMap(3)->supplied[0], 0);
  // Area 1 falls to side 1: area 2 is cut off as well.
  head->FindAreaOfMap(1)->status = 1;
  // Area 2's way back to entry area 0 runs through area 1, so losing that one area is enough to
  // cut it off.
  head->UpdateSupply(op);
  EXPECT_EQ(head->FindAreaOfMap(2)->supplied[0], 0);
}

TEST_F(Graph, TheSpottingRollTakesItsDrawsOnlyWhereTheyCount) {
  Build({0, 1, 2}, {}, {});
  Put({0, 1, 1});
  Put({1, 1, 2});
  Put({1, 0, 3});
  Draws draws({99});
  EXPECT_FALSE(head->RollSpotting(1));  // side 1's groups are seen only in clear weather
  EXPECT_EQ(g_drawsTaken, 0);
  EXPECT_TRUE(head->RollSpotting(0));
  EXPECT_EQ(g_drawsTaken, 2);
  // The flag is indexed by the side that was seen, not by the side that sees.
  EXPECT_EQ(head->spotted[1], 1);
  // The local player on side 1: a side-0 group alone is seen on a draw below 5.
  head->FindAreaOfMap(1)->spotted = {0, 0};
  head->spotted = {0, 0};
  GetGameSettingsRecord()->playerSide = 1;
  Put({2, 0, 4});
  // The first roll takes the 5 and misses, the second takes the 4 and spots group 4 on map 2.
  // Setting the script directly does not reset the count as the Draws constructor does, so that is
  // done by hand.
  g_draws = {5, 4};
  g_drawsTaken = 0;
  EXPECT_FALSE(head->RollSpotting(0));  // map 1 is contested: no draw there
  EXPECT_EQ(g_drawsTaken, 1);
  EXPECT_TRUE(head->RollSpotting(0));
  EXPECT_EQ(head->FindAreaOfMap(2)->spotted[0], 1);
  // A player who sees every enemy rolls for nothing.
  GetGameSettingsRecord()->Aid(kAidSeeEnemy, 1) = 1;
  head->FindAreaOfMap(2)->spotted = {0, 0};
  g_drawsTaken = 0;
  EXPECT_FALSE(head->RollSpotting(0));
  EXPECT_EQ(g_drawsTaken, 0);
}

TEST_F(Graph, ScatteringPicksAnotherRoadAndEndsWhenThereIsNone) {
  // Two exits of map 0 lead to map 1: no other map to scatter to.
  Build({0, 1, 2}, {{0, 1, 0}, {0, 1, 0}, {1, 2, 0}, {1, 0, 0}}, {});
  Put({0, 0, 1});
  ASSERT_TRUE(head->OrderGroupMove(1, 1));
  GroupReport report;
  ClearReport(report);
  Draws draws({5});
  head->ScatterOrders(report);
  // The 5 passes the 20 % roll, but the sole other exit leads to the same target. The search has
  // to end without a further draw, leaving the order as it was and the report empty.
  EXPECT_EQ(g_drawsTaken, 1);
  EXPECT_EQ(head->moveTarget[0], 1);
  EXPECT_EQ(report[0], -1);
  // From map 1 the roads lead to 2 and 0: drawn 0 (the target) then 1.
  Put({1, 0, 2});
  ASSERT_TRUE(head->OrderGroupMove(2, 2));
  // Group 1's order is removed so that the next draws are taken for group 2 alone.
  head->moveTarget[0] = 255;
  // 19 passes the roll, 0 picks the first exit, which leads to the ordered map 2 and is rejected,
  // and 1 picks the second exit, to map 0. Group 1 standing there does not prevent it.
  g_draws = {19, 0, 1};
  head->ScatterOrders(report);
  EXPECT_EQ(head->FindAreaOfMap(1)->moveTarget[0], 0);
  EXPECT_EQ(report[0], 2);
  EXPECT_TRUE(g_draws.empty());
  g_draws = {20};
  // The scattered order is put back to map 2, so a changed target would show.
  head->FindAreaOfMap(1)->moveTarget[0] = 2;
  head->ScatterOrders(report);
  EXPECT_EQ(head->FindAreaOfMap(1)->moveTarget[0], 2);  // 20 % misses
}

TEST_F(Graph, TheEnemyIsSeenWhenContactedSpottedContestedOrAllSeen) {
  Build({0}, {}, {});
  Put({0, 1, 3});
  const struct {
    const char* what;
    // Sets up the one condition the row is about.
    void (*set)(OperationArea&);
    int seen;
  } rows[] = {
      {"hidden", [](OperationArea&) {}, -1},
      {"spotted", [](OperationArea& a) { a.spotted[1] = 1; }, 3},
      {"recent contact", [](OperationArea& a) { a.contact[1] = 0; }, 3},
      {"contested", [](OperationArea& a) { a.groups[0] = 1; }, 3},
      {"the see-enemy aid", [](OperationArea&) { GetGameSettingsRecord()->Aid(kAidSeeEnemy, 0) = 1; }, 3},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The rows share one area and one settings record, so each condition is undone first;
    // otherwise an earlier row could make the enemy visible in a later one.
    head->spotted = {0, 0};
    head->contact = {-1, -1};
    head->groups[0] = -1;
    GetGameSettingsRecord()->Aid(kAidSeeEnemy, 0) = 0;
    r.set(*head);
    EXPECT_EQ(head->VisibleEnemyGroup(0), r.seen);
  }
  EXPECT_EQ(head->VisibleEnemyGroup(1), -1);  // side 1 sees no side-0 group here
}

TEST_F(Graph, EntryFromOutsideTakesTheSidesOwnOffMapExitFirst) {
  Build({0, 1}, {}, {});
  head->neighbourCount = 0;
  // An off-map link of 254 is not enough to be an entry: location 0 has it with 200 points and is
  // passed over. Locations 1 and 2 differ only in name, and the name gives location 2 to side 1.
  SetLocation(*head, 0, 200, 254, "Crossroads");
  SetLocation(*head, 1, 50, 254, "West road");
  SetLocation(*head, 2, 50, 254, "to The Reich");
  SetLocation(*head, 3, 50, 1, "East road");
  // SetLocation writes the location but not the neighbour list, so the area that location 3 leads
  // to is added by hand.
  head->neighbours[size_t(head->neighbourCount++)] = head->next;
  EXPECT_EQ(head->OffMapEntryLocation(0), 1);
  EXPECT_EQ(head->OffMapEntryLocation(1), 2);
  EXPECT_EQ(head->ExitLocationTo(1), 3);
  EXPECT_EQ(head->ExitLocationTo(7), 255);
  // Without its own way in, a side enters by a road from an area it holds.
  SetLocation(*head, 2, 100, 254, "Farm");
  // Location 2 no longer serves side 1, and West road is not offered in its place. The area beyond
  // East road is now held by side 1, so location 3 is chosen.
  head->next->status = 1;
  EXPECT_EQ(head->OffMapEntryLocation(1), 3);
}

TEST_F(Graph, ArrowsShowTheOrderDirectionAndSwaps) {
  // In these rows kind 0 is no order, 1 and 4 run from the lower map to the higher, 2 and 5 run
  // back, and 3 and 6 are swaps, side 1's kinds being side 0's plus 3. The slot stays the same
  // whichever way the arrow runs between two maps.
  Build({0, 1, 6}, {{0, 1, 0}, {1, 0, 0}, {0, 6, 1}, {6, 0, 1}}, {});
  const struct {
    int from, side, target;
    bool swap;
    int kind, slot;
  } rows[] = {
      {0, 0, 255, false, 0, -1}, {0, 0, 1, false, 1, 0}, {1, 0, 0, false, 2, 0}, {0, 0, 1, true, 3, 0},
      {0, 1, 6, false, 4, 1},    {6, 1, 0, false, 5, 1}, {6, 1, 0, true, 6, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.from << " side " << r.side << " to " << r.target);
    for (OperationArea* a = head; a; a = a->next) {
      a->groups = {-1, -1};
      a->moveTarget = {255, 255};
    }
    OperationArea* from = head->FindAreaOfMap(r.from);
    from->groups[size_t(r.side)] = 1;
    from->moveTarget[size_t(r.side)] = static_cast<uint8_t>(r.target);
    // A swap is two groups of the same side ordered into each other's areas, so a second group on
    // the target map is ordered back.
    if (r.swap) {
      OperationArea* to = head->FindAreaOfMap(r.target);
      to->groups[size_t(r.side)] = 2;
      to->moveTarget[size_t(r.side)] = static_cast<uint8_t>(r.from);
    }
    EXPECT_EQ(from->ArrowKind(r.side), r.kind);
    EXPECT_EQ(from->ArrowSlot(r.side), r.slot);
  }
}

TEST_F(Graph, AreaRecordsRoundTripAndRefuseWhatTheOperationCannotHold) {
  Build({0, 1}, {{0, 1, 0}}, {});
  Put({0, 0, 1});
  Put({1, 1, 2});
  head->moveTarget[0] = 1;
  head->next->enteredFrom[1] = 254;
  head->next->contact[0] = 1;
  head->next->fought = {0, 1};
  plat::ByteWriter w;
  head->WriteAreas(w);
  const std::vector<uint8_t> bytes = w.Take();
  ASSERT_EQ(bytes.size(), 2u * kAreaRecordSize);
  // Rebuilding gives fresh areas, so the values checked below must come from the bytes. The groups
  // keep the sides that Put gave them, which the reader needs to tell whose place a group may
  // take.
  Build({0, 1}, {{0, 1, 0}}, {});
  plat::ByteReader r(bytes);
  ASSERT_TRUE(head->ReadAreas(r, *op));
  EXPECT_EQ(head->groups, (std::array<int32_t, 2>{1, -1}));
  EXPECT_EQ(head->next->groups, (std::array<int32_t, 2>{-1, 2}));
  EXPECT_EQ(head->moveTarget[0], 1);
  // 254 is accepted as the place entered from, although it is past the maps, while 60 is refused
  // below.
  EXPECT_EQ(head->next->enteredFrom[1], 254);
  EXPECT_EQ(head->next->contact[0], 1);
  EXPECT_EQ(head->next->fought[1], 1);
  const struct {
    const char* what;
    size_t at;
    uint8_t value;
  } bad[] = {{"a group past the list", 0, 40}, {"a side-1 group in side 0's place", 0, 2},
             {"a target past the maps", 8, 43}, {"entered from past the maps", 10, 60},
             {"a status", 20, 7},               {"a fought flag", 29, 2}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.what);
    // One byte of a copy of the accepted record is changed each time, so a refusal is due to that
    // byte. Group 2, for example, exists but belongs to side 1, so it may not stand in side 0's
    // place.
    std::vector<uint8_t> hostile = bytes;
    hostile[b.at] = b.value;
    plat::ByteReader h(hostile);
    EXPECT_FALSE(head->ReadAreas(h, *op));
  }
  plat::ByteReader shortRecord(bytes.data(), 40);
  EXPECT_FALSE(head->ReadAreas(shortRecord, *op));
}

}  // namespace area_graph_checks
}  // namespace hf4::testing
