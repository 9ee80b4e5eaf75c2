// The scenario editor's rules apart from the screen: the map symbols'
// cycle, drops and pick-ups, the span and its count, the kind of scenario
// and the side-order exchange.
#include <gtest/gtest.h>

#include "wargame/campaign/scenario_editor_screen.h"

namespace hf4 {
namespace {

// Runs the scenario editor's rule functions on a bare ScenarioEditorState, with no screen. SetUp
// resets that state before each test, and Drop places an icon at whatever s_.currentTurn holds, so
// a test sets the turn before dropping. The tests then read back the views that drops and pick-ups
// must keep in step: map states, cells, arrivals, icons, slots and the count per palette. The
// later tests cover turning that state into a definition's placement lists, swapping the sides and
// loading a definition back.
class ScenarioEditorRules : public ::testing::Test {
 protected:
  void SetUp() override { NewScenarioState(s_); }
  // Icons 0-20 stand on a palette apart from icons 21-41.
  DropResult Drop(int icon, int map) { return DropIcon(s_, icon, map); }
  ScenarioEditorState s_;
};

TEST_F(ScenarioEditorRules, TheMapSymbolCyclesThroughItsTenPairsAndStaysInTheOperationWhileItHoldsGroups) {
  struct Step {
    int8_t state, owner;
    int image;
    int8_t nextState, nextOwner;
  };
  // Each row's next pair is the following row's pair, and the last returns to the first, so the
  // table walks the whole ring once. Images do not follow ring order: (1, 0) shows 6 but (2, 0)
  // shows 5.
  const Step steps[] = {{-1, -1, 0, 0, -1}, {0, -1, 1, 1, -1}, {1, -1, 2, 2, -1}, {2, -1, 3, 0, 0},
                        {0, 0, 4, 1, 0},    {1, 0, 6, 2, 0},    {2, 0, 5, 0, 1},    {0, 1, 9, 1, 1},
                        {1, 1, 7, 2, 1},    {2, 1, 8, -1, -1}};
  for (const Step& step : steps) {
    EXPECT_EQ(MapSymbolImage(step.state, step.owner), step.image);
    int8_t state = step.state, owner = step.owner;
    NextMapPair(&state, &owner, false);
    EXPECT_EQ(std::make_pair(state, owner), std::make_pair(step.nextState, step.nextOwner))
        << int(step.state) << "," << int(step.owner);
  }
  int8_t state = 2, owner = 1;
  // With the last argument true, the step from (2, 1) skips (-1, -1) and lands on (0, -1).
  NextMapPair(&state, &owner, true);
  EXPECT_EQ(std::make_pair(state, owner), std::make_pair(int8_t(0), int8_t(-1)));

  // A map holding a group on a turn of the span cycles on past (-1, -1);
  // the cycle runs only at the start turn.
  ASSERT_EQ(Drop(3, 5), DropResult::Placed);
  // Set after the drop, because a start-turn drop writes the map's state itself.
  s_.definition.mapState[5] = 2;
  s_.definition.mapStartOwner[5] = 1;
  ASSERT_TRUE(CycleMapState(s_, 5));
  EXPECT_EQ(s_.definition.mapState[5], 0);
  EXPECT_EQ(s_.definition.mapStartOwner[5], -1);
  // Map 6 holds no group, so the same pair (2, 1) does reach -1 here.
  s_.definition.mapState[6] = 2;
  s_.definition.mapStartOwner[6] = 1;
  ASSERT_TRUE(CycleMapState(s_, 6));
  EXPECT_EQ(s_.definition.mapState[6], -1);
  s_.currentTurn = 1;
  EXPECT_FALSE(CycleMapState(s_, 6));
  EXPECT_EQ(s_.definition.mapState[6], -1);
}

TEST_F(ScenarioEditorRules, DropsFollowTheLimitsOfTurnsMapsAndPalettes) {
  // The start turn: any map takes a group, and its state follows the
  // group's side (icons 0-20 are side 1's).
  EXPECT_EQ(Drop(0, 10), DropResult::Placed);
  EXPECT_EQ(s_.definition.mapState[10], 1);
  EXPECT_EQ(Drop(21, 11), DropResult::Placed);
  EXPECT_EQ(s_.definition.mapState[11], 0);
  // The other palette joins the first group; the map's state stays.
  EXPECT_EQ(Drop(22, 10), DropResult::Placed);
  EXPECT_EQ(s_.definition.mapState[10], 1);
  EXPECT_EQ(s_.cells[10][0].count, 2);
  // Icon 1's palette already has icon 0 on this map, so both refusals apply; a full map is
  // reported ahead of a taken slot.
  EXPECT_EQ(Drop(1, 10), DropResult::MapFull);
  EXPECT_EQ(Drop(2, 11), DropResult::Placed);
  EXPECT_EQ(Drop(23, 11), DropResult::MapFull);
  EXPECT_EQ(Drop(3, 12), DropResult::Placed);
  EXPECT_EQ(Drop(4, 12), DropResult::SlotTaken);
  // Palette 0 has icons 0, 2 and 3 down and palette 1 has 21 and 22; refused drops are not
  // counted.
  EXPECT_EQ(s_.placedCount, (std::array<int32_t, 2>{3, 2}));

  // Later turns: only maps in the operation, and seven of a palette a turn.
  s_.currentTurn = 2;
  EXPECT_EQ(Drop(5, 30), DropResult::NoTarget);
  EXPECT_EQ(s_.definition.mapState[30], -1);
  const int maps[] = {10, 11, 12, 13, 14, 15, 16, 17};
  // Maps 10 to 12 joined the operation through the start-turn drops; these five are put in by
  // hand.
  for (int m : {13, 14, 15, 16, 17}) s_.definition.mapState[size_t(m)] = 2;
  for (int k = 0; k < 7; ++k) {
    // Maps 10 and 11 are full on the start turn yet take two more groups here, since room is
    // counted per turn.
    ASSERT_EQ(Drop(5 + k, maps[k]), DropResult::Placed) << k;
    ASSERT_EQ(Drop(24 + k, maps[k]), DropResult::Placed) << k;
  }
  const auto before = s_.placedCount;
  // Map 17 has no arrivals this turn, so only the limit of seven can refuse these two.
  EXPECT_EQ(Drop(12, maps[7]), DropResult::TooManyThisTurn);
  EXPECT_EQ(Drop(31, maps[7]), DropResult::TooManyThisTurn);
  EXPECT_EQ(s_.placedCount, before);
  EXPECT_EQ(s_.ArrivalsOfPalette(2, 0), 7);
  EXPECT_EQ(s_.ArrivalsOfPalette(2, 1), 7);
  // Later arrivals never change a map's state.
  EXPECT_EQ(s_.definition.mapState[13], 2);

  // Every icon of a palette placed: the count stops at 21.
  s_.currentTurn = 0;
  // Eleven icons are left (1, 4 and 12 to 20), each sent to a map without groups. They bring
  // palette 0 to 14 on the start turn, so the limit of seven does not apply there.
  for (int icon = 0; icon < kPaletteIcons; ++icon) {
    if (s_.icons[size_t(icon)].placed) continue;
    EXPECT_EQ(Drop(icon, 20 + icon), DropResult::Placed) << icon;
  }
  EXPECT_EQ(s_.placedCount[0], 21);
}

TEST_F(ScenarioEditorRules, APickedUpGroupLeavesItsCellAndTheMapGoesToTheGroupThatStays) {
  ASSERT_EQ(Drop(0, 4), DropResult::Placed);
  ASSERT_EQ(Drop(21, 4), DropResult::Placed);
  PickUpFromMap(s_, 0);
  EXPECT_EQ(s_.placedCount, (std::array<int32_t, 2>{0, 1}));
  EXPECT_EQ(s_.cells[4][0].count, 1);
  // The entry empties in place; icon 21 is not moved down into it.
  EXPECT_EQ(s_.cells[4][0].group[0], -1);
  EXPECT_EQ(s_.definition.mapState[4], 0);
  EXPECT_EQ(s_.arrivals[0].groups, std::vector<int32_t>{21});
  EXPECT_FALSE(s_.icons[0].placed);
  EXPECT_EQ(s_.slots[0][0].map, -1);
  PickUpFromMap(s_, 21);
  EXPECT_EQ(s_.cells[4][0].occupied, 0);
  EXPECT_EQ(s_.arrivals[0].hasGroups, 0);
  EXPECT_EQ(s_.placedCount, (std::array<int32_t, 2>{0, 0}));
}

TEST_F(ScenarioEditorRules, TheSpanBecomesACountThatFitsTheSixteenTurns) {
  const struct {
    int span, start, count;
  } rows[] = {{0, 0, 1}, {-1, 0, 1}, {1, 0, 2}, {14, 0, 15}, {15, 0, 16}, {16, 0, 16}, {5, 12, 4}, {16, 15, 1}};
  // The count is span plus one, held between 1 and the turns left: span 5 from turn 12 gives 6,
  // cut to 16 - 12 = 4.
  for (const auto& r : rows) EXPECT_EQ(SpanToCount(r.span, r.start), r.count) << r.span << " from " << r.start;
}

TEST_F(ScenarioEditorRules, TheScenarioIsClassifiedByItsMapsAndGroups) {
  const struct {
    std::vector<int> maps;
    std::array<int32_t, 2> placed;
    int kind;
  } rows[] = {{{3}, {1, 1}, 1}, {{3}, {2, 1}, 0}, {{3}, {1, 2}, 0}, {{3, 4}, {1, 1}, 2}, {{3, 4, 5}, {1, 3}, 3}};
  for (const auto& r : rows) {
    // A fresh state per row, or maps marked by earlier rows would be counted too.
    NewScenarioState(s_);
    for (int m : r.maps) s_.definition.mapState[size_t(m)] = 0;
    s_.placedCount = r.placed;
    s_.definition.turnCount = 6;
    ClassifyScenario(s_);
    EXPECT_EQ(s_.definition.kind, r.kind);
    EXPECT_EQ(s_.definition.mapCount, int(r.maps.size()));
    // A single map forces one turn; with more maps the 6 set above stays.
    EXPECT_EQ(s_.definition.turnCount, r.maps.size() == 1 ? 1 : 6);
  }
}

TEST_F(ScenarioEditorRules, SwappingSidesExchangesThePerSideValuesAndLowersTheCount) {
  ASSERT_EQ(Drop(2, 7), DropResult::Placed);
  ASSERT_EQ(Drop(30, 7), DropResult::Placed);
  s_.definition.supportLevel = {1, 2};
  s_.definition.resupplyLevel = {3, 1};
  s_.definition.turnCount = 5;
  // Fills the placement lists from the drops; until the swap, side 0 lists icons 0-20.
  BuildPlacementArrays(s_);
  EXPECT_EQ(s_.definition.placements[0], (std::vector<OpPlacement>{{2, 7, 0, -1}}));
  SwapSides(s_, false, false);
  // The file's order: side 0 has the groups 21-41.
  EXPECT_EQ(s_.definition.placements[0], (std::vector<OpPlacement>{{30, 7, 0, -1}}));
  EXPECT_EQ(s_.definition.supportLevel, (std::array<int32_t, 2>{2, 1}));
  EXPECT_EQ(s_.definition.resupplyLevel, (std::array<int32_t, 2>{1, 3}));
  EXPECT_EQ(s_.definition.turnCount, 5);
  // A second swap restores the per-side values. Both flags change together, so this does not show
  // which one lowers the count.
  SwapSides(s_, true, true);
  EXPECT_EQ(s_.definition.turnCount, 4);
  EXPECT_EQ(s_.definition.supportLevel, (std::array<int32_t, 2>{1, 2}));
  EXPECT_EQ(s_.slots[1][9].group, 30);
  EXPECT_EQ(s_.loadedSlots[0][2].map, 7);
}

TEST_F(ScenarioEditorRules, ALoadedDefinitionMustFitTheEditorsTablesAndKeepsTwoGroupsOfASideOnOneMap) {
  OpDefinition d;
  d.placements[0] = {{21, 3, 0, -1}, {22, 3, 0, -1}};
  d.placements[1] = {{0, 3, 0, -1}};
  EXPECT_TRUE(PlacementsFitEditor(d));
  // Each entry breaks one bound: definition 0-41, map 0-42, arrival turn 0-15.
  for (const OpPlacement bad : {OpPlacement{42, 3, 0, -1}, OpPlacement{-1, 3, 0, -1}, OpPlacement{1, 43, 0, -1},
                                OpPlacement{1, -1, 0, -1}, OpPlacement{1, 3, 16, -1}, OpPlacement{1, 3, -1, -1}}) {
    OpDefinition with = d;
    with.placements[1].push_back(bad);
    EXPECT_FALSE(PlacementsFitEditor(with)) << bad.definition << " " << int(bad.map) << " " << bad.arrivalTurn;
  }
  s_.definition = d;
  s_.definition.startTurn = 14;
  s_.definition.turnCount = 5;
  RebuildFromDefinition(s_);
  // Starting at turn 14 leaves only turns 14 and 15, so 5 is cut to 2.
  EXPECT_EQ(s_.definition.turnCount, 2);
  EXPECT_EQ(s_.currentTurn, 14);
  // Three groups stand on map 3, but the cell counts 2; the arrivals list names all three.
  EXPECT_EQ(s_.cells[3][0].count, 2);
  EXPECT_EQ(s_.arrivals[0].groups, (std::vector<int32_t>{21, 22, 0}));
  // Counted by palette, not by the definition's side: 21 and 22 come from placements[0] but count
  // under index 1.
  EXPECT_EQ(s_.placedCount, (std::array<int32_t, 2>{1, 2}));
}

}  // namespace
}  // namespace hf4
