/*
 * Checks what the battle screen's information panels say and where they put it. The label, task
 * and number helpers are called directly and compared with resource strings or literals, while the
 * printing and popup tests lay the panels out first and then draw into the display port. The suite
 * is instantiated over a Bool, so the whole set runs twice, with FormatName naming the runs.
 */
#include "wargame/shell/info_panels.h"

#include <gtest/gtest.h>

#include "wargame/battle_data/battle_records.h"
#include "wargame/shell/tests/screens_fixture.h"
#include "wargame/tasks/team_control.h"

namespace hf4 {
namespace {

class InfoPanels : public testing::ScreensTest {};

TEST_P(InfoPanels, RoleLabelsByRoleByte) {
  // Bytes 8 and 10, 11 and 13, and 14 and 16 share a label in pairs, and 20 and 254 give the same
  // one, while -1 has a string of its own. The blank at the start of the literal labels is part of
  // the expected text.
  const struct {
    int role;
    std::string label;
  } cases[] = {
      {0, GetResString(32108)},  {1, GetResString(32103)},  {2, GetResString(32104)},
      {3, GetResString(32107)},  {4, GetResString(32110)},  {5, " Flame Thrower"},
      {6, GetResString(32105)},  {7, GetResString(32106)},  {8, GetResString(32112)},
      {10, GetResString(32112)}, {11, GetResString(32109)}, {13, GetResString(32109)},
      {14, GetResString(32111)}, {16, GetResString(32111)}, {17, " Commander"},
      {18, " Command Halftrack"}, {19, " Command Tank"},    {-1, GetResString(32113)},
      {20, GetResString(32114)}, {254, GetResString(32114)},
  };
  for (const auto& c : cases) EXPECT_EQ(RoleLabel(c.role), c.label) << c.role;
}

TEST_P(InfoPanels, ThePenMovesTenDownPerLine) {
  // The two halves of the band from the battle screen's bar down to the
  // view's bottom (no panels here: the band starts at the screen's bottom).
  LayoutUnitInfoPanel();
  const int top = GetBattleBarTop();
  EXPECT_EQ(GetLeftInfoPanel(), (plat::Rect{0, top, 400, 600}));
  EXPECT_EQ(GetRightInfoPanel(), (plat::Rect{400, top, 800, 600}));
  DrawPort* display = GetDisplayPort();
  qd_SetGWorld(display);
  ASSERT_TRUE(qd_OpenPortDC());
  int y = 20;
  // y is passed by reference: with a last argument of 1 the call moves it from 20 to 30, with 0 it
  // leaves it at 30.
  PrintInfoPanelLine("one", 5, y, 1);
  EXPECT_EQ(y, 30);
  PrintInfoPanelLine("two", 5, y, 0);
  EXPECT_EQ(y, 30);
  qd_ClosePortDC();
}

TEST_P(InfoPanels, TheTeamPanelIsClearedWhenTeamControlsDropped) {
  // The count of the previous call is remembered and only a fall from it gives true: 3 to 2 and 5
  // to 0 do, a repeat or the rise from 2 to 5 does not.
  EXPECT_FALSE(NoteTeamControlCount(3));
  EXPECT_FALSE(NoteTeamControlCount(3));
  EXPECT_TRUE(NoteTeamControlCount(2));
  EXPECT_FALSE(NoteTeamControlCount(2));
  EXPECT_FALSE(NoteTeamControlCount(5));
  EXPECT_TRUE(NoteTeamControlCount(0));
}

TEST_P(InfoPanels, TeamControlLinesAndTasks) {
  TeamControl control;
  control.name = "Able";
  control.teamClass = 2;
  control.cohesion = 70;
  control.strength = 9;
  control.maxStrength = 12;
  const auto columns = TeamControlLineColumns(&control);
  ASSERT_EQ(columns.size(), 6u);
  EXPECT_EQ(columns[0], "Able");
  EXPECT_EQ(columns[1], GetResString(32104));
  EXPECT_EQ(columns[2], GetResString(32116));
  EXPECT_EQ(columns[4], FillNumbers(GetResString(32118), {70, 9, 12}));
  EXPECT_EQ(columns[5], std::string(GetResString(32119)) + GetResString(32075) + GetResString(32120) +
                            GetResString(32075) + GetResString(32126));
  TeamTask task;
  EXPECT_EQ(TaskDescription(&task), GetResString(32076));  // not live
  task.flags = kTaskLive;
  task.kind = kTaskWait;
  EXPECT_EQ(TaskDescription(&task), GetResString(32093));
  task.kind = 10;
  EXPECT_EQ(TaskDescription(&task), GetResString(32102));
  // Drawing with the fixed font leaves text on the left panel.
  LayoutUnitInfoPanel();
  DrawTeamInfoPopup(&control, OpponentSummary{});
  // One pixel of palette entry 255 in this box is enough, so the check does not depend on the
  // shapes of the letters.
  int ink = 0;
  for (int x = 5; x < 60; ++x)
    for (int y = 12; y < 24; ++y) ink += testing::PixelAt(GetDisplayPort()->surface, x, y) == PaletteToPixel(255);
  EXPECT_GT(ink, 0);
}

TEST_P(InfoPanels, FillNumbersTakesOnlyWhatItIsGiven) {
  EXPECT_EQ(FillNumbers("%d, %d", {3, -4}), "3, -4");
  // "%%" becomes one percent sign, "%s" and "%n" are copied as they stand, and the second "%d"
  // stays because the list holds one number.
  EXPECT_EQ(FillNumbers("%d%% %s %n %d", {7}), "7% %s %n %d");
  EXPECT_EQ(FillNumbers("plain", {1, 2}), "plain");
  EXPECT_EQ(FillNumbers("end %", {1}), "end %");
}

INSTANTIATE_TEST_SUITE_P(Formats, InfoPanels, ::testing::Bool(), testing::FormatName);

}  // namespace
}  // namespace hf4
