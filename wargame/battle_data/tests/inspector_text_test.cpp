// The unit inspector's lines.
#include <gtest/gtest.h>

#include "wargame/battle_data/inspector_text.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/battle_data/unit_ratings.h"
#include "wargame/tasks/team_control.h"

namespace hf4::test {
namespace {

// Fields are set by hand after Build, then the pieces sent to the sink are joined into lines.
// Comparing rfind(text, 0) with 0 checks only how a line starts, leaving its tail open.
TEST_F(RosterTest, SoldierInspectorLines) {
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kRifleman, 4, 5);
  AddTeam(f, 0, kSquad, {0});
  ASSERT_EQ(Build(0, f), 1);
  Soldier& s = S(0, 0);
  // 1 x 12 + 1 = 13, which the second line prints as 1-1(13).
  s.tile = static_cast<int16_t>(13);  // column 1, row 1 of 12
  s.subCell = 6;
  s.fireInfo = 27;
  s.legMode = 9;
  s.flags = 0x05;
  const auto lines = InspectorLines([&](const InspectorSink& out) { SoldierInspectorPieces(s, out); });
  ASSERT_EQ(lines.size(), 13u);  // the waiting leg mode puts its value on a line of its own
  EXPECT_EQ(lines[0].rfind("Name:         Man 0 (0) - P:300, I:250, L:200, E:200, BM:250  M:", 0), 0u);
  EXPECT_EQ(lines[1].rfind("Lc-Mo-Str-Ld: T:1-1(13) E:6 M:0-0(0) - ", 0), 0u);
  // The hand action names the current weapon's ammunition: 4 in the load, 9 held.
  EXPECT_EQ(lines[2].rfind("Hand Action:  Rest   ", 0), 0u);
  EXPECT_NE(lines[2].find(" Ammo:AP(4-9)   0 of 0    "), std::string::npos);
  EXPECT_EQ(lines[3], "Leg Action:   Rest   " + std::string(21, ' ') + " 0 of 0    " + " ");
  EXPECT_EQ(lines[4], "Cond-Stat:    Normal  (0) - Good       (0)      ");
  EXPECT_EQ(lines[5], "Hlt-Stn-Fac:  Healthy     - Prone    -  N  ");
  EXPECT_EQ(lines[7].rfind("  Fire Info:  Unknown      Hn:", 0), 0u);
  EXPECT_EQ(lines[8], "Leg Mode:     WAITING                    ");
  EXPECT_EQ(lines[9], "Value 0    ");
  // Flags print from the lowest bit up: 0x05 has bits 0 and 2 set, so the first and third letters
  // are Y. Eight letters and six spaces make the 14 characters compared.
  EXPECT_EQ(lines[10].substr(lines[10].size() - 14), "YNYNNNNN      ");
  EXPECT_EQ(lines[11].rfind("Cover:          ", 0), 0u);
  // Only the separator is checked here, not the values on either side of it.
  EXPECT_NE(lines[11].find(" / "), std::string::npos);
}

// One vehicle and one team are reused throughout; each check changes a field and builds the text
// again, so earlier settings stay in force until they are overwritten.
TEST_F(RosterTest, VehicleAndTeamInspectorTexts) {
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kCrewman, 2);
  AddVehicle(f, 0, kTank);
  AddTeam(f, 0, kTankCrew, {0}, 0);
  ASSERT_EQ(Build(0, f), 1);
  Vehicle& v = V(0, 0);
  auto conditionLine = [&] {
    const auto lines = InspectorLines([&](const InspectorSink& out) { VehicleInspectorPieces(v, out); });
    return lines[3];
  };
  // Two bits, 0x02 and 0x04, give two words on the line.
  v.damage = 0x06;
  EXPECT_EQ(conditionLine().rfind("Cond-Drv-Spd: Abandoned Immobilized  - STOPPED", 0), 0u);
  // 0x40 and 0x08 are both set, but Burned Out stands alone.
  v.damage = 0x48;
  EXPECT_EQ(conditionLine().rfind("Cond-Drv-Spd: Burned Out - STOPPED", 0), 0u);
  v.damage = 0;
  EXPECT_EQ(conditionLine().rfind("Cond-Drv-Spd: Good         - STOPPED", 0), 0u);

  Team& t = T(0, 0);
  // The kind stays changed after the call, so the stress check further down still runs with kind
  // 3.
  auto kindText = [&](int kind) {
    t.kind = kind;
    const auto lines = InspectorLines([&](const InspectorSink& out) { TeamInspectorPieces(t, out); });
    return lines[0];
  };
  EXPECT_EQ(kindText(8), "Team:         Team 0 - (0)No Order      ");
  // Kinds 13 and 21 share one tag, while kind 8 above has none and its order text follows the
  // number directly.
  EXPECT_EQ(kindText(13), "Team:         Team 0 - (0) - GNC  No Order      ");
  EXPECT_EQ(kindText(21), "Team:         Team 0 - (0) - GNC  No Order      ");
  EXPECT_EQ(kindText(11), "Team:         Team 0 - (0) - MG   No Order      ");
  // State 2 puts Prisoner in place of the team's name; the kind's tag is still printed. The state
  // goes back to 0 before the next check.
  t.state = 2;
  EXPECT_EQ(kindText(3), "Team:         Prisoner - (0) - CRW  No Order      ");
  t.state = 0;
  t.stressFlags = 0x00000100u;
  const auto lines = InspectorLines([&](const InspectorSink& out) { TeamInspectorPieces(t, out); });
  // The single bit set fills only the second half of the pair, so the first half still reads No
  // Problem. The line is counted from the end of the list.
  EXPECT_EQ(lines[lines.size() - 2], "Stress Bd-Gd: No Problem   - Outnumber                             ");
  int y = 0;
  WriteTeamInspectorLines(&t, 10, y);
  // The writer takes y by reference and must have moved it down from 0.
  EXPECT_GT(y, 0);
}

// With a command record the team's first line carries the planner's view:
// cell, cohesion and strengths, the order flags and the two tasks.
TEST_F(RosterTest, TeamInspectorPlannerLine) {
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kRifleman, 4, 5);
  AddTeam(f, 0, kSquad, {0});
  ASSERT_EQ(Build(0, f), 1);
  Team& t = T(0, 0);
  // A kind without a tag, so the planner's text follows the (0) directly.
  t.kind = 8;
  // The team holds only a plain pointer to this local record, which must therefore outlive every
  // call to firstLine.
  TeamControl control;
  control.position = std::make_unique<GridPos>();
  control.position->column = 6;
  control.position->row = 2;
  control.cohesion = 300;
  control.strength = 12;
  control.maxStrength = 15;
  control.sightFlags = kSightSeen;
  // Each task owns its target, so replacing or resetting a task frees both.
  auto task = [](int kind, int column, int row, uint32_t flags) {
    auto made = std::make_unique<TeamTask>();
    made->kind = kind;
    made->flags = flags;
    made->target = std::make_unique<GridPos>();
    made->target->column = static_cast<int8_t>(column);
    made->target->row = static_cast<int8_t>(row);
    return made;
  };
  control.task = task(2, 9, 4, kTaskLive);
  control.moveTask = task(1, 7, 3, kTaskLive | kTaskHandOver);
  t.control = &control;
  t.automaticOrder = 1;
  auto firstLine = [&] {
    return InspectorLines([&](const InspectorSink& out) { TeamInspectorPieces(t, out); })[0];
  };
  // Cohesion, strength and maximum strength print as 300/12/15. Task kind 2 shows as SM with its
  // target, and after the colon the move task of kind 1 shows as TM.
  EXPECT_EQ(firstLine(), "Team:         Team 0 - (0)6, 2 300/12/15 O S SM 9, 4:TM 7, 3 LT: 0          ");
  t.automaticOrder = 0;
  t.firstOrder = 1;
  control.sightFlags = 0;
  // Without kTaskLive the task prints as INVD and its target is left out; an absent move task
  // prints as NONE. The letters O, P and S keep fixed columns, with a space for each one not set,
  // which is why P has two spaces on both sides.
  control.task->flags = 0;
  control.moveTask.reset();
  EXPECT_EQ(firstLine(), "Team:         Team 0 - (0)6, 2 300/12/15  P  INVD:NONE LT: 0          ");
  const struct {
    int kind;
    const char* text;
  } kinds[] = {{3, "WT"}, {4, "FU 9, 4"}, {5, "FS 9, 4"}, {6, "HN 9, 4"}, {7, "AB"}, {8, "CM"}, {12, "SF 9, 4"}, {9, "??"}};
  // Every task here has the target 9, 4, yet WT, AB and CM leave it out. Kind 9 shows the fallback
  // for a kind without an abbreviation.
  for (const auto& k : kinds) {
    const auto made = task(k.kind, 9, 4, kTaskLive);
    EXPECT_EQ(TaskAbbreviation(made.get()), k.text);
  }
  // Brings back the plain order text, and leaves the team with no pointer to the local record when
  // the test ends.
  t.control = nullptr;
  EXPECT_EQ(firstLine(), "Team:         Team 0 - (0)No Order      ");
}

}  // namespace
}  // namespace hf4::test
