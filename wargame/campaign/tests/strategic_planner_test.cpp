// The campaign's computer opponent over hand-made area graphs: its
// posture, the worth of each area, the weights of its choices, the sort,
// the way two groups after the same area settle it, its supports, its
// memory of enemy groups and that memory in a saved operation.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/bytes.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/strategic_planner.h"
#include "wargame/campaign/tests/area_graph_fixture.h"
#include "wargame/campaign/turn_manager.h"

namespace hf4::testing {
namespace strategic_planner_checks {

// The computer plays side 1 against the local player's side 0.
class Planner : public AreaGraphFixture {
 protected:
  void SetUp() override {
    AreaGraphFixture::SetUp();
    SetOperationTurnManagerForTest(&manager);
    op->definition.startTurn = 5;
    op->definition.turnCount = 16;
    op->definition.mapState.fill(-1);
    op->settings.turn = 0;
    ASSERT_TRUE(manager.Reset(op));
    ASSERT_NE(manager.Planner(), nullptr);
    ASSERT_EQ(manager.Planner()->side, 1);
  }
  void TearDown() override {
    SetPlannerRatingForTest(nullptr);
    SetOperationTurnManagerForTest(nullptr);
    AreaGraphFixture::TearDown();
  }
  // The graph handed to the manager, each area with the holder given.
  void Start(const std::vector<int>& maps, const std::vector<Link>& links,
             const std::vector<std::pair<int, int>>& holders,
             const std::vector<std::pair<int, int>>& entries = {}) {
    Build(maps, links, entries);
    for (auto [map, status] : holders) head->FindAreaOfMap(map)->status = static_cast<uint8_t>(status);
    manager.SetAreasForTest(std::move(graph));
    manager.SetGroupsOnMapForTest(0, 1);
  }
  // A group of the computer's side of the class on the map, listed in the
  // side's placements.
  void Own(int group, int map, int groupClass) {
    Put({map, 1, group});
    BattleGroupDefs[size_t(Def(group))].groupClass = groupClass;
    op->definition.placements[1].push_back({Def(group), static_cast<int8_t>(map), 0, -1});
  }
  void Enemy(int group, int map) {
    Put({map, 0, group});
    BattleGroupDefs[size_t(Def(group))].groupClass = 0;
  }
  StrategicPlanner& planner() { return *manager.Planner(); }
  OperationArea* Area(int map) { return manager.Areas()->FindAreaOfMap(map); }
  float Score(int group, int destination) {
    for (const PlanEntry& e : planner().Entries(group))
      if (e.destination == destination) return e.score;
    ADD_FAILURE() << "no entry for map " << destination;
    return 0.0f;
  }
  // What the weights added to the score of a destination.
  float Weighed(int group, int destination) {
    const float base = planner().AreaValue(destination) -
                       static_cast<float>(manager.Areas()->FindAreaOfGroup(group)->Distance(destination));
    return Score(group, destination) - base;
  }
  // Both-way roads all held by the computer's side.
  static std::vector<Link> Roads(const std::vector<std::pair<int, int>>& pairs) {
    std::vector<Link> links;
    for (auto [a, b] : pairs) {
      links.push_back({a, b, 1});
      links.push_back({b, a, 1});
    }
    return links;
  }

  OperationTurnManager manager;
};

TEST_F(Planner, PostureFollowsTheResultLevelMirroredForSideOne) {
  // Levels -4..4 for side 0; side 1 reads the same table from the other end.
  const int side0[] = {0, 0, 1, 1, 2, 3, 3, 4, 4};
  for (int level = -4; level <= 4; ++level) {
    EXPECT_EQ(StrategicPlanner::PostureFor(0, level), side0[level + 4]) << level;
    EXPECT_EQ(StrategicPlanner::PostureFor(1, level), side0[4 - level]) << level;
  }
  for (int level : {-5, 5, 100})
    for (int side : {0, 1}) EXPECT_EQ(StrategicPlanner::PostureFor(side, level), 2);
  Start({1}, {}, {{1, 1}});
  op->operationScores[1].resultLevel = -4;  // side 1 far ahead
  planner().Plan();
  EXPECT_EQ(planner().Posture(), 4);
}

TEST_F(Planner, AreasAreValuedByHolderFrontierEntryAndMap) {
  // 5 - 11 - 28 - 31, and 30 between 11 and 28; the computer (side 1)
  // holds 5 and 11 and comes in at 5, side 0 holds 28 and 31 and comes in
  // at 28, nobody holds 30.
  const auto roads = Roads({{5, 11}, {11, 28}, {11, 30}, {28, 30}, {28, 31}});
  Start({5, 11, 28, 30, 31}, roads, {{5, 1}, {11, 1}, {28, 0}, {30, 255}, {31, 0}}, {{5, 1}, {28, 0}});
  planner().Plan();
  const struct {
    int map;
    float value;
  } withEnemy[] = {{5, -5.0f}, {11, 5.0f}, {28, 20.0f}, {30, 12.0f}, {31, 8.0f}, {0, 0.0f}};
  for (const auto& row : withEnemy) EXPECT_FLOAT_EQ(planner().AreaValue(row.map), row.value) << row.map;

  // With no enemy group on the map its own ground is worth nothing.
  manager.SetGroupsOnMapForTest(0, 0);
  planner().Plan();
  EXPECT_FLOAT_EQ(planner().AreaValue(5), -250.0f);
  EXPECT_FLOAT_EQ(planner().AreaValue(11), -240.0f);

  // Its own way in lost, the other side's taken.
  manager.SetGroupsOnMapForTest(0, 1);
  Area(5)->status = 0;
  Area(28)->status = 1;
  planner().Plan();
  EXPECT_FLOAT_EQ(planner().AreaValue(5), 10.0f);
  EXPECT_FLOAT_EQ(planner().AreaValue(28), 9.0f);
}

TEST_F(Planner, SightingsClassesKeyMapsAndStanceWeighTheDestinations) {
  // The group stands on 1; 2 and 3 (side 0's) lie beyond, 20 (a key map)
  // beside it. Turn 5, posture 2.
  Start({1, 2, 3, 20}, Roads({{1, 2}, {2, 3}, {1, 20}}), {{1, 1}, {2, 0}, {3, 0}, {20, 0}});
  const Sighting class2Now{0, 5, 2}, lastTurn{1, 4, 2}, twoOld{0, 3, 2}, threeOld{1, 2, 2}, fourOld{0, 1, 2};
  const struct {
    const char* what;
    int groupClass;
    Sighting seen;
    int map;
    float added;
  } rows[] = {
      {"seen this turn: its class, plus one", 0, class2Now, 2, 1.0f + 3.0f - 6.0f},
      {"seen last turn", 0, lastTurn, 2, 1.0f + 3.0f - 6.0f},
      {"two turns old, class 1 still counts it", 1, twoOld, 2, 2.0f - 6.0f},
      {"three turns old, class 1", 1, threeOld, 2, 2.0f - 6.0f},
      {"two turns old, other classes forget", 0, twoOld, 2, 0.0f},
      {"four turns old, class 1 forgets", 1, fourOld, 2, 0.0f},
      {"nothing seen", 0, Sighting{}, 2, 0.0f},
      {"heavy class heads for enemy ground", 4, Sighting{}, 3, 10.0f},
      {"light class holds its own ground", 0, Sighting{}, 1, 10.0f},
      {"key map, class 0", 0, Sighting{}, 20, 1.0f},
      {"key map, class 2", 2, Sighting{}, 20, -1.0f + 10.0f},
      {"key map, class 3", 3, Sighting{}, 20, -1.0f + 10.0f},
  };
  Own(3, 1, 0);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    BattleGroupDefs[size_t(Def(3))].groupClass = row.groupClass;
    planner().sightings.fill(Sighting{});
    planner().sightings[size_t(row.map)] = row.seen;
    planner().Plan();
    EXPECT_FLOAT_EQ(Weighed(3, row.map), row.added);
  }
  // A sighting on ground it holds itself counts for nothing.
  BattleGroupDefs[size_t(Def(3))].groupClass = 0;
  planner().sightings.fill(Sighting{});
  planner().sightings[1] = class2Now;
  planner().Plan();
  EXPECT_FLOAT_EQ(Weighed(3, 1), 10.0f);
}

TEST_F(Planner, PostureZeroKeepsEveryClassButTwoWhereItStandsAndAnEnemyThereDoublesIt) {
  Start({1, 2}, Roads({{1, 2}}), {{1, 2}, {2, 0}});
  op->operationScores[1].resultLevel = 4;  // side 0 far ahead
  Own(3, 1, 0);
  for (int c = 0; c < kGroupClasses; ++c) {
    BattleGroupDefs[size_t(Def(3))].groupClass = c;
    planner().Plan();
    ASSERT_EQ(planner().Posture(), 0);
    EXPECT_FLOAT_EQ(Weighed(3, 1), c == 2 ? 0.0f : 10.0f) << c;
  }
  Enemy(4, 1);
  BattleGroupDefs[size_t(Def(3))].groupClass = 0;
  planner().Plan();
  EXPECT_FLOAT_EQ(Weighed(3, 1), 20.0f);
}

TEST_F(Planner, NearScoresKeepTheirOrderAndWholePointsMoveAhead) {
  const struct {
    std::vector<float> in, out;
  } rows[] = {
      {{0.0f, 0.6f, 1.2f}, {0.0f, 0.6f, 1.2f}},
      {{0.0f, 2.0f, 0.5f, 3.0f}, {3.0f, 2.0f, 0.0f, 0.5f}},
      {{-999.0f, 5.0f, 5.9f, 7.0f}, {7.0f, 5.0f, 5.9f, -999.0f}},
  };
  for (const auto& row : rows) {
    std::vector<PlanEntry> entries;
    for (float s : row.in) entries.push_back({s, 0, 0});
    StrategicPlanner::SortEntries(entries);
    std::vector<float> sorted;
    for (const PlanEntry& e : entries) sorted.push_back(e.score);
    EXPECT_EQ(sorted, row.out);
  }
}

// Two groups of class 4 on 1 and 3 both want 2 (side 0's), over roads
// their side holds.
class PlannerConflict : public Planner {
 protected:
  void StartLine(bool secondWayOut) {
    std::vector<std::pair<int, int>> pairs{{1, 2}, {2, 3}};
    std::vector<std::pair<int, int>> holders{{1, 1}, {2, 0}, {3, 1}};
    if (secondWayOut) {
      pairs.push_back({3, 4});
      holders.push_back({4, 0});
    }
    std::vector<int> maps{1, 2, 3};
    if (secondWayOut) maps.push_back(4);
    Start(maps, Roads(pairs), holders);
    Own(5, 1, 4);
    Own(6, 3, 4);
  }
  static int RatingByGroup(int group) { return group == 5 ? g_rating5 : 4; }
  static inline int g_rating5 = 4;
};

TEST_F(PlannerConflict, FewerWaysOnThenLowerFirepowerThenACoinKeepTheMove) {
  // The group on 3 could also go to 4: the one on 1 has nowhere else.
  StartLine(true);
  g_rating5 = 9;
  SetPlannerRatingForTest(&RatingByGroup);
  planner().Plan();
  EXPECT_EQ(planner().MoveTarget(5), 2);
  EXPECT_EQ(planner().MoveTarget(6), 4);
  EXPECT_EQ(Area(1)->moveTarget[1], 2);
  EXPECT_EQ(Area(3)->moveTarget[1], 4);
}

TEST_F(PlannerConflict, EqualWaysOnGoToTheWeakerThenToTheCoin) {
  StartLine(false);
  SetPlannerRatingForTest(&RatingByGroup);
  const struct {
    int rating5;
    std::vector<int> draws;
    int keeper, loser;
  } rows[] = {{3, {}, 5, 6}, {6, {}, 6, 5}, {4, {1}, 6, 5}, {4, {0}, 5, 6}};
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << "rating " << row.rating5);
    g_rating5 = row.rating5;
    g_draws.assign(row.draws.begin(), row.draws.end());
    SetCampaignRandomForTest(&ScriptedDraw);
    Area(1)->moveTarget = {kNoMap, kNoMap};
    Area(3)->moveTarget = {kNoMap, kNoMap};
    planner().Plan();
    EXPECT_EQ(planner().MoveTarget(row.keeper), 2);
    // The loser has no other way into ground it does not hold: it stays.
    EXPECT_EQ(planner().MoveTarget(row.loser), 255);
    EXPECT_TRUE(g_draws.empty());
  }
}

TEST_F(Planner, WithNoGroupHavingAWayOnTheBestScoreKeepsTheMove) {
  // Everything is the computer's: 2 in the middle, 28 (a key map) beyond.
  // The class-2 group on 1 wants 2 itself, the class-0 group on 3 wants 28
  // through 2 and scores higher.
  Start({1, 2, 3, 28}, Roads({{1, 2}, {2, 3}, {2, 28}}), {{1, 1}, {2, 1}, {3, 1}, {28, 1}});
  Own(5, 1, 2);
  Own(6, 3, 0);
  planner().Plan();
  EXPECT_EQ(planner().MoveTarget(6), 2);
  EXPECT_EQ(planner().MoveTarget(5), 255);
}

TEST_F(Planner, AGroupBestWhereItStandsIsOrderedToItsOwnMapWithoutEffect) {
  Start({1, 2}, Roads({{1, 2}}), {{1, 1}, {2, 1}});
  Own(5, 1, 0);
  planner().Plan();
  EXPECT_EQ(planner().MoveTarget(5), 1);
  EXPECT_EQ(Area(1)->moveTarget[1], kNoMap);
}

TEST_F(Planner, SupportsGoToTheWeakestAndStrongestFrontierMoversAndTheWorstSupplied) {
  // Groups 5, 6, 7 on 1, 2, 3 each face a map of side 0's (21, 22, 23); 8
  // on 9 stands behind 1, away from the front. All move; 6 and 8 are cut
  // off.
  Start({1, 2, 3, 9, 21, 22, 23}, Roads({{1, 21}, {2, 22}, {3, 23}, {9, 1}}),
        {{1, 1}, {2, 1}, {3, 1}, {9, 1}, {21, 0}, {22, 0}, {23, 0}});
  for (auto [g, map] : {std::pair{5, 1}, {6, 2}, {7, 3}, {8, 9}}) Own(g, map, 4);
  SetPlannerRatingForTest([](int group) { return group == 5 ? 3 : group == 6 ? 8 : group == 7 ? 3 : 0; });
  Area(2)->supplied[1] = 0;
  Area(9)->supplied[1] = 0;
  op->battleGroups.groups[6].SetSupplyLevels(2, 2);
  op->battleGroups.groups[8].SetSupplyLevels(1, 2);
  SideSupport& support = manager.SupportForTest(1);
  support.Clear();
  support.remaining = {1, 1, 1};  // resupply, air, artillery
  planner().Plan();
  EXPECT_EQ(planner().MoveTarget(8), 1);
  EXPECT_EQ(support.slots[kAirSupport][0], 5);  // the first of the two weakest
  EXPECT_EQ(support.slots[kArtillery][0], 6);
  EXPECT_EQ(support.slots[kResupply][0], 8);

  // More than there are candidates: a kind ends at its first empty pick;
  // nothing left gives nothing.
  support.Clear();
  support.remaining = {3, 2, 0};
  planner().Plan();
  EXPECT_EQ(support.slots[kAirSupport][0], 5);
  EXPECT_EQ(support.slots[kAirSupport][1], 7);
  EXPECT_EQ(support.slots[kResupply][0], 8);
  EXPECT_EQ(support.slots[kResupply][1], 6);
  EXPECT_EQ(support.slots[kResupply][2], -1);  // the others are in supply
  EXPECT_EQ(support.remaining[kResupply], 1);
  EXPECT_EQ(support.slots[kArtillery][0], -1);
}

TEST_F(Planner, TheSameSeedGivesTheSameOrders) {
  Start({1, 2, 3, 4}, Roads({{1, 2}, {2, 3}, {3, 4}, {1, 4}}), {{1, 1}, {2, 0}, {3, 1}, {4, 0}});
  Own(5, 1, 4);
  Own(6, 3, 4);
  auto plan = [&] {
    Draws draws{1, 0, 1, 1, 0};
    for (int map : {1, 3}) Area(map)->moveTarget = {kNoMap, kNoMap};
    planner().Plan();
    return std::vector<int>{planner().MoveTarget(5), planner().MoveTarget(6), Area(1)->moveTarget[1],
                            Area(3)->moveTarget[1]};
  };
  const std::vector<int> first = plan();
  EXPECT_EQ(plan(), first);
  EXPECT_NE(first[0], first[1]);
}

TEST_F(Planner, EnemiesSeenAreRememberedUntilTheAreaIsClearAndSaved) {
  Start({1, 2, 3}, Roads({{1, 2}, {2, 3}}), {{1, 2}, {2, 0}, {3, 1}});
  Own(5, 1, 0);
  Own(6, 3, 0);
  Enemy(4, 1);
  Enemy(7, 2);
  // A group of no known class is not remembered: it has no weight.
  BattleGroupDefs[size_t(Def(4))].groupClass = -1;
  planner().ObserveEnemies();
  EXPECT_TRUE(planner().sightings[1].None());
  BattleGroupDefs[size_t(Def(4))].groupClass = 3;
  planner().ObserveEnemies();
  // Only the group it is in contact with is seen.
  EXPECT_EQ(planner().sightings[1].groupClass, 3);
  EXPECT_EQ(planner().sightings[1].turn, 5);
  EXPECT_EQ(planner().sightings[1].phase, 0);
  EXPECT_TRUE(planner().sightings[2].None());

  plat::ByteWriter w;
  planner().WriteSightings(w);
  ASSERT_EQ(w.bytes().size(), size_t(kSightingsSize));
  StrategicPlanner loaded;
  plat::ByteReader r(w.bytes());
  ASSERT_TRUE(loaded.ReadSightings(r));
  EXPECT_EQ(loaded.sightings[1].groupClass, 3);

  // The enemy gone from 1: forgotten there.
  Area(1)->groups[0] = -1;
  planner().ForgetClearedAreas();
  EXPECT_TRUE(planner().sightings[1].None());
}

TEST_F(Planner, ASavedSightingOfAClassOutsideTheSixIsRefused) {
  StrategicPlanner planner;
  planner.sightings[4] = {0, 3, 5};
  for (int32_t bad : {6, -2, 1000}) {
    planner.sightings[7] = {1, 2, bad};
    plat::ByteWriter w;
    planner.WriteSightings(w);
    StrategicPlanner loaded;
    plat::ByteReader r(w.bytes());
    EXPECT_FALSE(loaded.ReadSightings(r)) << bad;
    for (const Sighting& s : loaded.sightings) EXPECT_TRUE(s.None());
  }
  plat::ByteWriter w;
  planner.WriteSightings(w);
  std::vector<uint8_t> shortSection(w.bytes().begin(), w.bytes().end() - 1);
  plat::ByteReader r(shortSection);
  StrategicPlanner loaded;
  EXPECT_FALSE(loaded.ReadSightings(r));
}

}  // namespace strategic_planner_checks
}  // namespace hf4::testing
