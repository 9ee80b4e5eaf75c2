// The details screens over the demo single battle: one team a page in mode
// 14 with its rows (ratings, decorations, tallies, weapons and their
// sounds), the group after a battle in mode 15 (icons, gauges, a click that
// selects a team), and the walk from the debrief to the details and on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/paths.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_files.h"
#include "wargame/battle_data/battle_rosters.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/campaign/battle_groups.h"
#include "wargame/campaign/debrief_screen.h"
#include "wargame/campaign/details_screen.h"
#include "wargame/campaign/tests/front_end_fixture.h"
#include "wargame/shell/map_pictures.h"

namespace hf4::testing {
namespace details_screen_checks {

std::vector<int>& Sounds() {
  static std::vector<int> sounds;
  return sounds;
}



class DetailsTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    UseResultScreens();
    Sounds().clear();
    SetDetailsSoundHook([](int sound) { Sounds().push_back(sound); });
  }
  void TearDown() override {
    SetDetailsSoundHook(nullptr);
    FrontEndTest::TearDown();
  }
  BattleGroup& Group() { return CurrentOperation()->battleGroups.groups[0]; }
  ForceBlock& Force() { return Group().force; }
  // The force block holds at least `teams` teams, each in its own place.
  void EnsureTeams(int teams) {
    ForceBlock& force = Force();
    while (force.teamCount < teams)
      ASSERT_GE(AddForceTeam(force.teams[0].record.teamType, force.teams[0].side, &force, 0, force.teamCount + 5), 0);
  }
  DetailsScreen& OpenUnitDetails() {
    GoToMode(kModeBattleGroups);
    GetBattleGroupScreen()->Command(kBgDetails, 1);
    EXPECT_EQ(GetCurrentMode(), kModeDetails);
    return *GetDetailsScreen();
  }
  DetailsScreen& OpenAfterBattle() {
    GoToMode(kModeBattle);
    GoToMode(kModeDebrief);
    GetDebriefScreen()->Command(kDbDetails, 1);
    EXPECT_EQ(GetCurrentMode(), kModeDetails2);
    return *GetDetailsScreen();
  }
  Gadget* Slot(int slot) { return GetGadget(GetDetailsScreen()->gadgets, slot); }
  SoldierData& Member(int team, int k) {
    return Force().soldiers[size_t(Force().teams[size_t(team)].record.member[size_t(k)])].data;
  }
};

TEST(DetailsHelpers, RatingClassesStatusFramesTalliesAndDecorationPlaces) {
  const std::pair<int, int> classes[] = {{-5, 0},  {35, 0},  {36, 1},  {113, 1}, {114, 2}, {161, 2},  {162, 3},
                                         {197, 3}, {198, 4}, {228, 4}, {229, 5}, {255, 5}, {256, 6},  {282, 6},
                                         {283, 7}, {313, 7}, {314, 8}, {349, 8}, {350, 9}, {397, 9},  {398, 10}};
  for (const auto& [value, rating] : classes) EXPECT_EQ(SoldierRatingClass(value), rating) << value;
  // A soldier flagged in the scenario shows frame 1 whatever his class.
  const struct {
    int statusClass;
    bool flag;
    int frame;
  } frames[] = {{0, false, 0}, {2, false, 2}, {6, false, 3}, {10, false, 4}, {5, false, 0},
                {0, true, 1},  {6, true, 1},  {10, true, 1}};
  for (const auto& f : frames) EXPECT_EQ(SoldierStatusFrame(f.statusClass, f.flag), f.frame) << f.statusClass;
  // Tallies count halves.
  const std::pair<int, const char*> tallies[] = {{0, ""}, {1, "0 .5"}, {3, "1 .5"}, {4, "2"}, {9, "4 .5"}};
  for (const auto& [value, text] : tallies) EXPECT_EQ(TallyText(value), text) << value;
  // Decorations from 5 down to 0 take the places in turn; a change alone counts.
  MemberValues m;
  m.decorations[1] = 1;
  m.decorations[4] = 3;
  int count = 0;
  std::array<int, 6> places = DecorationPlaces(m, &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(places[0], 4);
  EXPECT_EQ(places[1], 1);
  m.decorationChanges[5] = -1;
  places = DecorationPlaces(m, &count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(places[0], 5);
  // Posts by side.
  const struct {
    int post, side, text;
  } posts[] = {{0, 0, 31026}, {0, 1, 31027}, {1, 0, 31030}, {2, 1, 31029}, {3, 0, 30565},
               {4, 0, 31023}, {6, 1, 31024}, {7, 0, 31024}, {10, 0, 31022}, {5, 0, 31028}};
  for (const auto& p : posts) EXPECT_EQ(PostTextId(p.post, p.side), p.text) << p.post;
}

TEST_P(DetailsTest, UnitDetailsPageThroughTheTeamsOneAtATime) {
  StartSingleBattle();
  EnsureTeams(3);
  SetSelectedForceTeam(0);
  DetailsScreen& screen = OpenUnitDetails();
  EXPECT_EQ(screen.Mode(), kModeDetails);
  EXPECT_EQ(screen.TeamCount(), Force().teamCount);
  EXPECT_FALSE(IsGadgetEnabled(Slot(kDtUnused)));
  const int last = screen.TeamCount() - 1;
  for (int team = 0; team <= last; ++team) {
    SCOPED_TRACE(team);
    EXPECT_EQ(GetSelectedForceTeam(), team);
    EXPECT_EQ(IsGadgetEnabled(Slot(kDtPrevious)), team > 0);
    EXPECT_EQ(IsGadgetEnabled(Slot(kDtNext)), team < last);
    int members = 0;
    for (int16_t m : Force().teams[size_t(team)].record.member) members += m != -1;
    EXPECT_EQ(screen.MemberCounts()[size_t(team)], members);
    screen.Command(kDtNext, 1);
  }
  EXPECT_EQ(GetSelectedForceTeam(), last);
  screen.Command(kDtPrevious, 1);
  EXPECT_EQ(GetSelectedForceTeam(), last - 1);
  // A selection past the group's teams shows its last one.
  SetSelectedForceTeam(kDetailsTeams + 3);
  OpenUnitDetails();
  EXPECT_EQ(GetSelectedForceTeam(), last);
  // A group of one team: both buttons disabled.
  Force().teamCount = 1;
  SetSelectedForceTeam(0);
  OpenUnitDetails();
  EXPECT_FALSE(IsGadgetEnabled(Slot(kDtPrevious)));
  EXPECT_FALSE(IsGadgetEnabled(Slot(kDtNext)));
  // Back returns to the battle group screen.
  GetDetailsScreen()->Command(kDtBack, 1);
  EXPECT_EQ(GetCurrentMode(), kModeBattleGroups);
}

TEST_P(DetailsTest, RowsShowRatingBarsDecorationsTalliesAndWeapons) {
  StartSingleBattle();
  SetSelectedForceTeam(0);
  SoldierData& d = Member(0, 0);
  d.baseMorale = 0;    // rating 1: class 0, no bar
  d.leadership = 500;  // rating 2: class 10, frame 5
  d.attrI = 0;         // rating 3: no bar
  d.physical = 150;    // rating 4: class 2, frame 1
  d.awards = {0, 1, 0, 0, 2};
  d.woundCount = 0;
  d.careerTallies = {1, 4, 0, 0, 0, 2, 1};
  DetailsScreen& screen = OpenUnitDetails();
  const MemberValues& m = screen.Members()[0][0];
  EXPECT_EQ(m.ratings, (std::array<int, 5>{0, 10, 0, 2, SoldierRatingClass(d.experience)}));
  EXPECT_EQ(m.decorations, (std::array<int32_t, 6>{0, 1, 0, 0, 2, 0}));
  EXPECT_EQ(m.decorationChanges, (std::array<int32_t, 6>{}));

  DrawPort* port = GetScreenPort();
  const int x = 20, y = 163;  // row 0
  auto background = [&](int dx, int dy) { return GadgetPixel(685, dx, dy, 0); };
  EXPECT_EQ(Pixel(port, x + 313 + 10, y + 14), background(323, 14));
  EXPECT_EQ(Pixel(port, x + 336 + 10, y + 14), GadgetPixel(676, 10, 10, 5));
  EXPECT_EQ(Pixel(port, x + 359 + 10, y + 14), background(369, 14));
  EXPECT_EQ(Pixel(port, x + 382 + 10, y + 14), GadgetPixel(676, 10, 10, 1));
  // Decoration 4 in place 1, decoration 1 in place 2, place 3 empty.
  EXPECT_EQ(Pixel(port, x + 259 + 10, y + 14), GadgetPixel(660, 10, 10, 0));
  EXPECT_EQ(Pixel(port, x + 230 + 10, y + 14), GadgetPixel(661, 10, 10, 0));
  EXPECT_EQ(Pixel(port, x + 202 + 10, y + 14), background(212, 14));
  // Tallies 0 and 1 show their images, 2 (zero) none.
  EXPECT_EQ(Pixel(port, x + 713 + 5, y + 8 + 3), GadgetPixel(674, 5, 3, 0));
  EXPECT_EQ(Pixel(port, x + 666 + 5, y + 8 + 3), GadgetPixel(675, 5, 3, 0));
  EXPECT_EQ(Pixel(port, x + 617 + 5, y + 8 + 3), background(622, 11));

  // The weapon's spot sounds it; a member without a weapon has no spot.
  const int weapon = ForceMemberWeapon(0, Force(), 0, 0);
  ASSERT_NE(weapon, 255) << "the demo team's first member carries a weapon";
  const WeaponSpot spot = screen.WeaponSpots()[0];
  EXPECT_EQ(spot.sound, WeaponTypes[size_t(weapon)].fireSound);
  EXPECT_EQ(spot.rect, (plat::Rect{x + 3, y + 33, x + 43, y + 45}));
  EXPECT_EQ(Pixel(port, spot.rect.left + 20, spot.rect.top + 6),
            GadgetPixel(374 + WeaponTypes[size_t(weapon)].iconNumber, 20, 6));
  Click(screen, spot.rect.left + 1, spot.rect.top + 1);
  EXPECT_EQ(Sounds(), std::vector<int>{WeaponTypes[size_t(weapon)].fireSound});
  Member(0, 0).soldierType = -1;
  OpenUnitDetails();
  EXPECT_EQ(GetDetailsScreen()->WeaponSpots()[0].sound, -1);
  Click(*GetDetailsScreen(), spot.rect.left + 1, spot.rect.top + 1);
  EXPECT_EQ(Sounds().size(), 1u);
}

TEST_P(DetailsTest, AfterABattleTheGroupsIconsSelectATeamAndARedrawTakesTheFirstAgain) {
  StartSingleBattle();
  EnsureTeams(2);
  Group().PublishSoldiers();
  // The scenario's record: the first soldier flagged, one more award.
  const int soldier = Force().teams[0].record.member[0];
  SideSoldierEntry& entry = SideSoldierTable[0][size_t(soldier)];
  entry.lost = 1;
  entry.data.awards[2] = Member(0, 0).awards[2] + 2;
  DetailsScreen& screen = OpenAfterBattle();
  EXPECT_EQ(screen.Mode(), kModeDetails2);
  EXPECT_EQ(screen.Group(), 0);
  EXPECT_EQ(GetSelectedForceTeam(), 0);
  const MemberValues& m = screen.Members()[0][0];
  EXPECT_TRUE(m.scenarioFlag);
  EXPECT_EQ(m.decorationChanges[2], 2);
  DrawPort* port = GetScreenPort();
  EXPECT_EQ(Pixel(port, 19 + 289 + 10, 157 + 3 + 10), GadgetPixel(671, 10, 10, 1));

  // The gauges and the group's icon.
  const BattleGroupDef* definition = Group().Definition();
  ASSERT_NE(definition, nullptr);
  EXPECT_EQ(Slot(kDtGroupPicture)->image, definition->image);
  EXPECT_EQ(Slot(kDtPriority)->image, definition->movePriority);
  EXPECT_EQ(Slot(kDtPoolBand)->image, PoolStrengthBand(Group().Pool()->StrengthPercent()));
  ASSERT_NE(screen.IconSurface(), nullptr);
  const int cell = Group().definition;
  const plat::PixelFormat format = is555() ? plat::PixelFormat::RGB555 : plat::PixelFormat::RGB565;
  EXPECT_EQ(Pixel(port, 686 + 16, 86 + 14),
            plat::PackRGB(format, uint8_t(40 + cell * 5), uint8_t(cell % 2 ? 140 : 90), uint8_t(200 - cell * 4)));
  // The white border of the icon is transparent.
  EXPECT_NE(Pixel(port, 686 + 1, 86 + 1), plat::PackRGB(format, 255, 255, 255));

  // Team icons by definition slot; a click selects, a redraw takes the first again.
  const auto& spots = screen.TeamIconSpots();
  for (int i = 0; i < kDetailsTeams; ++i) {
    SCOPED_TRACE(i);
    const ForceTeamEntry& team = Force().teams[size_t(i)];
    ASSERT_EQ(spots[size_t(i)].visible, team.record.teamType != -1);
    if (!spots[size_t(i)].visible) continue;
    const int s = ForceTeamDefinitionSlot(team);
    const int left = s < 5 ? 662 : s < 10 ? 587 : 733;
    EXPECT_EQ(spots[size_t(i)].rect, (plat::Rect{left, 173 + 43 * (s % 5), left + 37, 198 + 43 * (s % 5)}));
  }
  const plat::Rect second = spots[1].rect;
  Click(screen, second.left + 18, second.top + 12);
  EXPECT_EQ(GetSelectedForceTeam(), 1);
  const TeamType* type = TeamTypeOf(0, Force().teams[1].record.teamType);
  EXPECT_EQ(Slot(kDtTeamPicture)->imageSet, 17 + type->pictureNumber);
  screen.Redraw();
  EXPECT_EQ(GetSelectedForceTeam(), 0);
  // Back to the debrief.
  screen.Command(kDtBack, 1);
  EXPECT_EQ(GetCurrentMode(), kModeDebrief);
}

TEST_P(DetailsTest, UnitIconsThatCannotBeReadEndTheProgram) {
  StartSingleBattle();
  ASSERT_TRUE(plat::DeleteFile(root_ + "/Program/Graphics/uniticons.bmp"));
  OpenAfterBattle();
  ASSERT_FALSE(fatals_.empty());
  EXPECT_EQ(fatals_.back(), GetResString(kMsgUnitIconsUnreadable));
  EXPECT_EQ(GetDetailsScreen()->IconSurface(), nullptr);
}

// The debrief's battle page, the details after the battle and back, then
// Continue leaves the single battle for the set-up screen; each screen as
// its golden picture.
TEST_P(DetailsTest, AWalkFromTheDebriefThroughTheDetailsAndOn) {
  StartSingleBattle();
  Operation& op = *CurrentOperation();
  op.battleScores[1].resultLevel = 2;
  op.battleScores[0].counters[10] = 3;
  op.battleScores[1].counters[3] = 1;
  Group().PublishSoldiers();
  // What the battle left: its map's pictures in the Temp folder, why it ended.
  BattleData data;
  ASSERT_TRUE(ReadBattleData(&op, &data, FirstOperationMap()));
  CopyMapImagesToTemp(data.mapName);
  GoToMode(kModeBattle);
  op.endCode = 2;
  GoToMode(kModeDebrief);
  DebriefScreen& debrief = *GetDebriefScreen();
  EXPECT_EQ(debrief.Page(), 0);
  EXPECT_EQ(GetGadget(debrief.gadgets, kDbResult1)->image, 2);
  ExpectScreenGolden("debrief");
  debrief.Command(kDbDetails, 1);
  ASSERT_EQ(GetCurrentMode(), kModeDetails2);
  ExpectScreenGolden("details_after_battle");
  GetDetailsScreen()->Command(kDtBack, 1);
  ASSERT_EQ(GetCurrentMode(), kModeDebrief);
  debrief.Command(kDbDetail, 1);
  ExpectScreenGolden("debrief_losses");
  SetDebriefDetailFlag(false);
  debrief.Command(kDbContinue, 1);
  EXPECT_EQ(GetCurrentMode(), kModeGameSetUp);
  // Unit details of the group, as the battle group screen opens them.
  StartSingleBattle();
  SetSelectedForceTeam(0);
  OpenUnitDetails();
  ExpectScreenGolden("unit_details");
}

INSTANTIATE_TEST_SUITE_P(Formats, DetailsTest, ::testing::Bool(), FormatName);

}  // namespace details_screen_checks
}  // namespace hf4::testing
