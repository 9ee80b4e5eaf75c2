// The unit info panel of the control panel and the selected team's roster,
// drawn over the test view with the demo battle gadget file and the
// built-in fixed font.
#include <gtest/gtest.h>

#include <cstdio>

#include "tools/lib/hf4_gadget_writer.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/battle_screen.h"
#include "wargame/battle_view/dirty_rects.h"
#include "wargame/battle_view/roster_panel.h"
#include "wargame/battle_view/tests/view_fixture.h"
#include "wargame/battle_view/unit_info.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/shell/display_glue.h"
#include "wargame/Tools/qdFont.h"
#include "wargame/Tools/qdText.h"
#include "wargame/shell/colour_index.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/info_panels.h"
#include "wargame/shell/palette.h"
#include "wargame/shell/system_glue.h"
#include "wargame/shell/tests/shell_fixture.h"

namespace hf4::testing {
namespace unit_info_roster_checks {
namespace {

using plat::Rect;

// Copies a rectangle of the port row by row, right and bottom edges left out, so {198, 500, 548,
// 536} gives 350 * 36 pixels. The result is empty when the port cannot be locked. The rectangle is
// not clipped, so the caller must keep it inside the surface.
std::vector<uint16_t> RegionPixels(DrawPort* port, const Rect& r) {
  std::vector<uint16_t> out;
  if (!qd_LockPortPixels(port)) return out;
  SurfaceWrapper& s = port->surface;
  // The pitch counts bytes and the pixels are 16 bits wide, so half the pitch is the step from one
  // row to the next.
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) out.push_back(s.pixels[y * (s.pitch / 2) + x]);
  qd_UnlockPortPixels(port);
  return out;
}

// Runs the panels on small battle tables of its own. The real tables are global, so SetUp keeps
// copies, fills in one team type a side and one weapon type, and TearDown puts the copies back.
// Each test then adds its teams with AddTeam.
class TeamPanels : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function only, so the failure has to be
    // looked for here before going on.
    if (::testing::Test::HasFatalFailure()) return;
    plat::SetConfigFolderForTests(temp_ / "config");
    LoadResourceLibraryFrom(BuiltResource("HFResourceDLL"));
    // Every font request gets the fixed face, keeping only the size, weight, italic and underline,
    // so the text in the golden pictures does not depend on the fonts installed. It is set before
    // InitFonts, which comes next.
    SetFontMakerForTest([](const LogFont& lf) {
      return plat::OpenFont({plat::kFixedFontFace, std::abs(lf.height), lf.weight, lf.italic != 0, lf.underline != 0});
    });
    InitFonts();
    // The gadget file has to be on disk, and the graphics folder pointed at it, before
    // LoadGadgetImages below looks for it.
    ASSERT_TRUE(demo::WriteGadgetFile(temp_ / kBattleGadgetFile, demo::Hf4DemoGadgetSets(true)));
    SetGraphicsFolderForTest(temp_.path());
    ResetGadgetImages();
    LoadGadgetImages(1);
    CreateGameSettingsRecord();
    GetGameSettingsRecord()->playerSide = 0;
    GetGameSettingsRecord()->battleStarted = 0;
    savedSides_ = Sides;
    savedTeamTypes_ = TeamTypes;
    savedVehicleTypes_ = VehicleTypes;
    savedPool_ = WeaponPool;
    savedWeaponTypes_ = WeaponTypes;
    // Both sides start empty, which makes the first team and soldier that AddTeam gives a side
    // number 0.
    for (BattleSide& side : Sides) side = BattleSide{};
    // One type a side is enough, because AddTeam gives its teams type 0. The single weapon type
    // below serves its rifles in the same way.
    for (auto& types : TeamTypes) types.assign(1, TeamType{});
    TeamTypes[0][0].displayName = "Rifle Squad";
    TeamTypes[0][0].pictureNumber = 3;
    WeaponTypes.assign(1, WeaponType{});
    WeaponTypes[0].iconNumber = 5;
    WeaponTypes[0].roundsPerLoad = 10;
    BattleViewGeometry& g = GetViewGeometry();
    g.view = {0, 0, 800, 462};
    g.visible = {0, 0, 800, 462};
    ResetDirtyRects();
    EmptyDirtyList();
  }
  // The selection is a pointer into a side's team vector and the roster shows that team, so both
  // are let go before the tables under them are replaced.
  void TearDown() override {
    DeselectTeam();
    FreeRosterList();
    ResetUnitInfo();
    Sides = savedSides_;
    TeamTypes = savedTeamTypes_;
    VehicleTypes = savedVehicleTypes_;
    WeaponPool = savedPool_;
    WeaponTypes = savedWeaponTypes_;
    FreeGameSettingsRecord();
    UnloadGadgetImages();
    SetGraphicsFolderForTest("");
    SetFontMakerForTest({});
    FreeStringCache();
    plat::SetConfigFolderForTests("");
    ViewTest::TearDown();
  }
  // A team of `men` soldiers (each with a rifle of 3 rounds and 2 loads).
  Team& AddTeam(int side, int men, const char* name) {
    BattleSide& s = Sides[size_t(side)];
    Team t;
    t.side = static_cast<int8_t>(side);
    // Taken before the push_back below, the vector's size is the place the team will have in it.
    // Soldiers and rifles get their numbers the same way.
    t.index = static_cast<int16_t>(s.teams.size());
    t.kind = 3;
    t.forceData.teamType = 0;
    t.cohesion = 300;
    std::snprintf(t.displayName.data(), t.displayName.size(), "%s", name);
    for (int i = 0; i < men; ++i) {
      Soldier man;
      man.side = static_cast<int8_t>(side);
      man.index = static_cast<int16_t>(s.soldiers.size());
      man.team = t.index;
      // Ranks run 0, 1, 2, 3 and start over, so a fifth man has rank 0 again.
      man.data.rank = static_cast<int8_t>(i % 4);
      std::snprintf(man.data.name.data(), man.data.name.size(), "Pvt %c", 'A' + i);
      WeaponInstance rifle;
      // The pool is not emptied by SetUp, so the rifle's number comes from the pool's present size
      // and is not assumed to start at 0.
      rifle.index = static_cast<int16_t>(WeaponPool.size());
      rifle.weaponType = 0;
      rifle.loadedKind = 0;
      rifle.rounds = 3;
      man.weapon[0] = rifle.index;
      man.weaponSlot = 0;
      man.ammo[0][0] = 2;
      WeaponPool.push_back(rifle);
      // Members are kept as soldier numbers, not pointers, and so stay right when the soldier
      // vector grows. The number of men must fit the member table; nothing here checks it.
      t.forceData.member[size_t(i)] = man.index;
      s.soldiers.push_back(man);
    }
    // A team without men keeps the leader a new Team starts with.
    if (men > 0) t.leader = t.forceData.member[0];
    s.teams.push_back(t);
    s.teamCount = static_cast<int16_t>(s.teams.size());
    // The reference holds only until the next team is added to the same side, as the vector may
    // then move its elements.
    return s.teams.back();
  }
  // Teams and soldiers may move when more are added: select by index.
  void Select(int side, int index) { SelectTeam(&Sides[size_t(side)].teams[size_t(index)]); }

  TempFolder temp_;
  std::array<BattleSide, 2> savedSides_;
  std::array<std::vector<TeamType>, 2> savedTeamTypes_;
  std::vector<VehicleType> savedVehicleTypes_;
  std::vector<WeaponInstance> savedPool_;
  std::vector<WeaponType> savedWeaponTypes_;
};

// Each pair is a level and its colour, taken at the ends of the bands: 2 and 3 give 24, 4 and 6
// give 56, 7 and 10 give 88. Levels outside the scale, 11 and -1 here, share colour 6.
TEST(UnitInfoRules, WeaponBarColoursAndRankPictures) {
  const int colours[][2] = {{0, 255}, {1, 255}, {2, 24}, {3, 24}, {4, 56}, {6, 56}, {7, 88}, {10, 88}, {11, 6}, {-1, 6}};
  for (const auto& c : colours) EXPECT_EQ(WeaponBarColour(c[0]), c[1]) << c[0];
  // The image numbers do not rise with the class, so they cannot be had by adding a base to it.
  const int cohesion[5] = {22, 26, 25, 27, 23};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(InfoCohesionImage(k), cohesion[k]);
}

// GatherUnitInfo compares the team with the snapshot of the call before, stores the new one and
// returns whether they differed. Calling it twice after a change therefore gives true, then false.
TEST_P(TeamPanels, UnitInfoRedrawsOnlyWhenOneOfItsValuesChanged) {
  AddTeam(0, 4, "Able");
  Team& team = Sides[0].teams[0];
  EXPECT_TRUE(GatherUnitInfo(&team)) << "the first snapshot";
  EXPECT_FALSE(GatherUnitInfo(&team)) << "nothing changed";
  struct Change {
    const char* name;
    void (*apply)(Team&);
  } changes[] = {
      {"state", [](Team& t) { t.state = 1; }},
      {"command value", [](Team& t) { t.commandValue += 3; }},
      {"mean morale", [](Team& t) { t.menMorale += 1; }},
      {"mean experience", [](Team& t) { t.menExperience += 1; }},
      {"a man's mark", [](Team& t) { Sides[0].soldiers[size_t(t.forceData.member[2])].status = 6; }},
  };
  // The changes pile up, as none is undone. That does no harm, because each is compared with the
  // snapshot just before it and not with the first one.
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    c.apply(team);
    EXPECT_TRUE(GatherUnitInfo(&team));
    EXPECT_FALSE(GatherUnitInfo(&team));
  }
  // The men's marks begin at value 8, one for each member, so 8 + 2 is the third man, whose status
  // the last change set to 6.
  EXPECT_EQ(CurrentUnitInfo().values[8 + 2], 356) << "status 6 shows mark 356";
  EXPECT_EQ(CurrentUnitInfo().values[8 + 4], -1) << "no fifth man";
  // The weapon levels are copied beside the values, not compared.
  team.firepower[0][0] = 7;
  EXPECT_FALSE(GatherUnitInfo(&team));
  // The false return above did not keep the new level out of the stored record.
  EXPECT_EQ(CurrentUnitInfo().levels[0][0], 7);
}

TEST_P(TeamPanels, UnitInfoPanelPicture) {
  AddTeam(0, 5, "Able");
  Team& team = Sides[0].teams[0];
  // The first row of levels runs 0, 2, 4, 6, 8, 10 and the second runs back from 10 to 0, so short
  // and long bars both appear in the picture.
  for (int i = 0; i < 6; ++i) {
    team.firepower[0][i] = static_cast<int16_t>(i * 2);
    team.firepower[1][i] = static_cast<int16_t>(10 - i * 2);
  }
  team.menExperience = 300;
  team.cohesion = 100;  // class 0: the name in colour 3
  DrawPort* back = GetBattleViewPort();
  // A plain ground under the panel keeps whatever was drawn on the port earlier out of the golden
  // picture.
  FillRectIndex({0, 0, 800, 600}, 244, back);
  GatherUnitInfo(&team);
  DrawUnitInfoPanel(&team, 198, 500);
  ExpectGolden(RegionPixels(back, {198, 500, 548, 536}), 350, 36, is555(), "unit_info_panel");
  // A type name 85 pixels or wider is cut to 86 and drawn a pixel left.
  TeamTypes[0][0].displayName = std::string(60, 'W');
  FillRectIndex({0, 0, 800, 600}, 244, back);
  DrawUnitInfoPanel(&team, 198, 500);
  // The strip starts at 281, one pixel left of the name's usual x of 282, and is 91 wide, so it
  // reaches past the limit and would show a name that runs over.
  const auto cut = RegionPixels(back, {281, 500, 372, 536});
  // Colour 3 is turned into a pixel of the current format, so the search works for both values of
  // the test parameter.
  const uint16_t ink = PaletteToPixel(3);
  int rightmost = -1;
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 91; ++x)
      if (cut[size_t(y * 91 + x)] == ink) rightmost = std::max(rightmost, x);
  // Without this check a name that was not drawn at all would pass the limit below. With it, the
  // last inked column must lie from 0 to 87.
  EXPECT_GE(rightmost, 0);
  EXPECT_LE(281 + rightmost, 282 + 86) << "cut to 86 pixels from x 282";
}

TEST_P(TeamPanels, InspectorRecordComesFromTheViewObjectAndThePools) {
  AddTeam(0, 2, "Able");
  ViewObject object;
  // Only the soldier is set; the team expected below has to be found from his side and team
  // number.
  object.soldier = &Sides[0].soldiers[1];
  object.value = 17;
  object.x = 120;
  object.y = 80;
  object.overlayHitCount = 2;
  UnitInfo info;
  ASSERT_TRUE(FillUnitInfo(&object, &info));
  EXPECT_EQ(info.team, &Sides[0].teams[0]);
  EXPECT_EQ(info.soldier, &Sides[0].soldiers[1]);
  EXPECT_EQ(info.number, 17);
  EXPECT_EQ(info.x, 120);
  EXPECT_EQ(info.y, 80);
  EXPECT_FALSE(info.hasRun);
  EXPECT_EQ(info.extra, 2);
  // The pools' free counts are compared with what the pools report now, as no fixed number can be
  // relied on here.
  EXPECT_EQ(info.freeViewObjects, FreeViewObjectCount());
  EXPECT_EQ(info.freeRuns, FreeAnimationRunCount());
  ViewObject loose;
  EXPECT_FALSE(FillUnitInfo(&loose, &info)) << "an element without a team";
  EXPECT_FALSE(FillUnitInfo(nullptr, &info));
}

TEST_P(TeamPanels, RosterDocksDragsAndFollowsTheTeam) {
  AddTeam(0, 3, "Able");
  AddTeam(0, 5, "Baker");
  CreateRosterList();
  EXPECT_EQ(RosterPlacementMode(), kRosterDockedCorner);
  Select(0, 0);
  LayoutTeamRoster();
  RedrawSelectedTeamPanel();
  ASSERT_TRUE(IsRosterPanelShown());
  const Rect view = GetViewGeometry().view;
  Rect r = RosterPanelRect();
  // With three men the height is 3 * 31 + 6 = 99, so in the 800 x 462 view the panel is {602, 363,
  // 800, 462}.
  EXPECT_EQ(r, (Rect{view.right - 198, view.bottom - (3 * 31 + 6), view.right, view.bottom}))
      << "three man rows in the corner";
  // Dragged up and left it stays where it was put...
  RosterFollowCursor(200, 150);
  r = RosterPanelRect();
  EXPECT_EQ(RosterPlacementMode(), kRosterFree);
  // The cursor holds the panel by its middle: half of 198 is 99, and half of 99 rounds down to 49,
  // which puts the corner at 101, 101.
  EXPECT_EQ(r.left, 200 - 99);
  EXPECT_EQ(r.top, 150 - 49);
  // ... and over the bottom edge it is fitted inside the view and docks.
  RosterFollowCursor(300, 1000);
  RedrawRosterPanel(true);
  r = RosterPanelRect();
  EXPECT_EQ(r.bottom, view.bottom);
  EXPECT_EQ(RosterPlacementMode(), kRosterDockedBottom);
  // Another team: still docked at the bottom where it was left.
  Select(0, 1);
  LayoutTeamRoster();
  const Rect next = RosterPanelRect();
  EXPECT_EQ(next.left, r.left);
  EXPECT_EQ(next.bottom, view.bottom);
  // Five rows make 161 pixels. As the bottom edge stays on the view's, the taller panel grows
  // upward.
  EXPECT_EQ(next.height(), 5 * 31 + 6);
}

// The battle's panels come before any team is laid out: until then the
// roster's record must not claim the view, or a right press anywhere in it
// would start dragging a roster that is not there.
TEST_P(TeamPanels, RosterRecordStaysHiddenUntilLaidOut) {
  AddTeam(0, 3, "Able");
  // SetViewRectangles below changes the shared view, so the geometry and the screen rectangle are
  // both kept for the end of the test.
  const BattleViewGeometry savedGeometry = GetViewGeometry();
  const Rect savedScreen = BattleScreenRect();
  SetViewRectangles({0, 0, 800, 600});
  CreateBattlePanels();
  CreateRosterList();
  const BattlePanel* panel = FindBattlePanel(kPanelRoster);
  // An ASSERT would leave the test here and skip the clean-up at its end, hence the EXPECT
  // followed by a test of the pointer.
  EXPECT_NE(panel, nullptr);
  if (panel != nullptr) {
    EXPECT_EQ(panel->shown, 0);
    Select(0, 0);
    LayoutTeamRoster();
    EXPECT_EQ(panel->shown, 1);
    EXPECT_EQ(panel->rect, RosterPanelRect());
  }
  FreeRosterList();
  FreeBattlePanels();
  GetViewGeometry() = savedGeometry;
  SetViewRectangles(savedScreen);
}

TEST_P(TeamPanels, RosterHidesForAVehicleAloneAndAnEnemyTeam) {
  AddTeam(0, 2, "Able");
  Team& crew = AddTeam(0, 0, "Tank");
  crew.kind = 1;
  Vehicle tank;
  tank.side = 0;
  tank.index = 0;
  tank.team = crew.index;
  tank.forceData.type = 0;
  Sides[0].vehicles.assign(1, tank);
  // This is the team just added as the tank's, number 1 on its side; its vehicle number is the
  // place of the tank in the side's vehicle vector.
  Sides[0].teams[1].forceData.vehicle = 0;
  VehicleTypes.assign(1, VehicleType{});
  AddTeam(1, 3, "Enemy");
  CreateRosterList();
  Select(0, 0);
  LayoutTeamRoster();
  RedrawSelectedTeamPanel();
  ASSERT_TRUE(IsRosterPanelShown());
  // A copy is kept, because hiding the roster empties the last drawn rectangle and the dirty list
  // is compared with it afterwards.
  const Rect drawn = RosterLastDrawnRect();
  EXPECT_FALSE(drawn.empty());
  // Only a vehicle: hidden, and its last rectangle goes to the dirty list.
  EmptyDirtyList();
  Select(0, 1);
  LayoutTeamRoster();
  EXPECT_FALSE(IsRosterPanelShown());
  EXPECT_TRUE(RosterLastDrawnRect().empty());
  ASSERT_EQ(DirtyRects().size(), 1u);
  EXPECT_EQ(DirtyRects()[0], drawn);
  // An enemy team gets no rows.
  Gadget* list = RosterList();
  ASSERT_NE(list, nullptr);
  // Filled directly, without selecting the team. The player is still side 0, so the three men of
  // side 1 give no rows.
  FillRosterList(&Sides[1].teams[0], list);
  EXPECT_EQ(list->listBox->rowCount, 0);
  GetGameSettingsRecord()->playerSide = 1;  // the log's pick makes it the selected team
  Select(1, 0);
  LayoutTeamRoster();
  EXPECT_FALSE(IsRosterPanelShown());
}

TEST_P(TeamPanels, DirtyRectanglesUnderTheRoster) {
  AddTeam(0, 4, "Able");
  CreateRosterList();
  Select(0, 0);
  LayoutTeamRoster();
  RedrawSelectedTeamPanel();
  const Rect panel = RosterLastDrawnRect();
  ASSERT_FALSE(panel.empty());
  EmptyDirtyList();
  const Rect outside{10, 10, 40, 40};
  const Rect inside1{panel.left + 10, panel.top + 10, panel.left + 30, panel.top + 20};
  const Rect inside2{panel.left + 40, panel.top + 30, panel.left + 60, panel.top + 40};
  const Rect partial{panel.left - 20, panel.top + 10, panel.left + 20, panel.top + 20};
  // The walk drops inside1 at place 1 and the last entry, the second inside1, moves there. That is
  // dropped too and partial takes its place, where the walk stops with inside2 still behind it.
  for (const Rect& r : {outside, inside1, inside2, partial, inside1}) AddDirtyRect(r);
  EXPECT_TRUE(DropDirtyRectsInsideRoster()) << "stops at the rectangle that overlaps in part";
  std::vector<Rect> left(DirtyRects().begin(), DirtyRects().end());
  // The inside ones before it are gone, each gap filled by the last entry;
  // the walk stopped at the partial one before reaching the rest.
  EXPECT_EQ(left, (std::vector<Rect>{outside, partial, inside2}));
  EmptyDirtyList();
  for (const Rect& r : {outside, inside2}) AddDirtyRect(r);
  // With no partly overlapping rectangle in the list the walk reaches its end and returns false,
  // having dropped inside2 alone.
  EXPECT_FALSE(DropDirtyRectsInsideRoster());
  EXPECT_EQ(DirtyRects().size(), 1u);
  // Duplicates of the drawn panel are dropped while it is pending.
  RedrawRosterPanel(true);
  EmptyDirtyList();  // the outlines drawn on the view
  AddDirtyRect(outside);
  AddDirtyRect(panel);
  DropRosterDuplicates();
  left.assign(DirtyRects().begin(), DirtyRects().end());
  EXPECT_EQ(left, (std::vector<Rect>{outside}));
}

TEST_P(TeamPanels, RosterRowsPictureAndChangedRowsOnly) {
  AddTeam(0, 3, "Able");
  Sides[0].soldiers[1].data.crewRole = 1;
  Sides[0].soldiers[2].weapon[0] = -1;  // no weapon, no ammunition
  CreateRosterList();
  Select(0, 0);
  DrawPort* back = GetBattleViewPort();
  FillRectIndex({0, 0, 800, 600}, 244, back);
  LayoutTeamRoster();
  RedrawSelectedTeamPanel();
  EXPECT_EQ(RosterRowsDrawnLastPass(), 3);
  const Rect panel = RosterLastDrawnRect();
  ExpectGolden(RegionPixels(back, panel), panel.width(), panel.height(), is555(), "roster_rows");
  // Straight onto the screen, only the row whose rounds changed: the
  // pending panel was presented, nothing under it changed.
  DrawPort* screen = BattleScreenPort();
  // The row counts below need a screen apart from the view's port, so the rest is skipped where
  // the two are one.
  if (screen == nullptr || screen == back) GTEST_SKIP() << "the view draws on the screen itself";
  AddDirtyRect({10, 10, 40, 40});
  AddDirtyRect({12, 12, 42, 42});
  DropRosterDuplicates();
  EmptyDirtyList();
  // This rectangle lies far from the roster and no man has changed, so the next pass has no row to
  // draw.
  AddDirtyRect({10, 10, 40, 40});
  RedrawRosterPanel(false);
  EXPECT_EQ(RosterRowsDrawnLastPass(), 0);
  // The rounds belong to the rifle in the pool, reached by the number in the man's weapon slot.
  // Going from 3 to 1 alters the first man's row only.
  WeaponPool[size_t(Sides[0].soldiers[0].weapon[0])].rounds = 1;
  RedrawRosterPanel(false);
  EXPECT_EQ(RosterRowsDrawnLastPass(), 1);
}

// Every TEST_P above runs twice, once for each value; the plain TEST of the rules does not use the
// fixture and runs once.
INSTANTIATE_TEST_SUITE_P(Formats, TeamPanels, ::testing::Values(true, false), FormatName);

}  // namespace
}  // namespace unit_info_roster_checks
}  // namespace hf4::testing
