// The battle group screen over the demo single battle: team places, plates,
// marks, names, the details panel and its spots, Rename, the entries that
// select team 0 or keep the selection, Back, and Fight alone and in a
// network game.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/team_classes.h"
#include "wargame/campaign/battle_groups.h"
#include "wargame/campaign/tests/front_end_fixture.h"
#include "wargame/shell/intro.h"

namespace hf4::testing {
namespace battle_group_screen_checks {

// What the fake network and sound saw.
struct Seen {
  std::vector<std::string> calls;
  std::vector<int> sounds;
  bool host = false;
  bool continueAgain = false;  // the other player's continue comes again mid-launch
};
Seen& S() {
  static Seen seen;
  return seen;
}
// What net_OnPeerContinue does when the continue comes while Fight is pressed.
void ContinueAgainMidLaunch() {
  if (!std::exchange(S().continueAgain, false)) return;
  SetOpponentReady(true);
  BattleGroupScreen::LaunchBattle();
}
const BattleGroupServices kFake{
    [] { S().calls.push_back("continue"); },
    [] { return S().host; },
    [] {
      S().calls.push_back("wait names");
      ContinueAgainMidLaunch();
      return true;
    },
    [](int group) {
      S().calls.push_back("send names " + std::to_string(group));
      ContinueAgainMidLaunch();
      return true;
    },
    [] { S().calls.push_back("registered"); },
    [](int sound) { S().sounds.push_back(sound); },
};

class BattleGroupTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    S() = Seen{};
    SetBattleGroupServices(&kFake);
  }
  Gadget* Slot(int slot) { return GetGadget(GetBattleGroupScreen()->gadgets, slot); }
  ForceBlock& Force() { return *BattleGroupScreenForce(); }
  // The first filled place and its team.
  std::pair<int, int> FirstFilled() {
    const auto& places = GetBattleGroupScreen()->Places();
    for (int i = 0; i < kTeamPlaces; ++i)
      if (places[size_t(i)] >= 0) return {i, places[size_t(i)]};
    return {-1, -1};
  }
};

TEST(BattleGroupHelpers, PoolBandsAndPlaceGeometry) {
  const std::pair<int, int> bands[] = {{0, 0}, {1, 0}, {25, 0}, {26, 1}, {50, 1}, {51, 2},
                                       {75, 2}, {76, 3}, {100, 3}, {-5, 0}, {400, 3}};
  for (const auto& [percent, band] : bands) EXPECT_EQ(PoolStrengthBand(percent), band) << percent;
  // Middle, left and right columns; rows 67 apart.
  EXPECT_EQ(TeamPlatePosition(0), (plat::Point{446, 141}));
  EXPECT_EQ(TeamIconPosition(0), (plat::Point{366, 115}));
  EXPECT_EQ(TeamPlatePosition(6), (plat::Point{231, 208}));
  EXPECT_EQ(TeamIconPosition(14), (plat::Point{581, 383}));
}

TEST_P(BattleGroupTest, PlacesPlatesIconsAndMarksFollowTheForceBlock) {
  BattleGroupScreen& screen = StartSingleBattle();
  ForceBlock& force = Force();
  // Two more teams of the first one's type.
  for (int k = 0; k < 2; ++k)
    ASSERT_GE(AddForceTeam(force.teams[0].record.teamType, force.teams[0].side, &force, 0, 0), 0);
  ASSERT_GE(force.teamCount, 3);
  // Every team in its definition slot; a later team of the same slot wins.
  SetForceTeamDefinitionSlot(force.teams[0], 3);
  SetForceTeamDefinitionSlot(force.teams[1], 3);
  for (int t = 2; t < force.teamCount; ++t) SetForceTeamDefinitionSlot(force.teams[size_t(t)], 14);
  screen.BuildTeamPlaces();
  screen.UpdateGroupControls();
  screen.Redraw();
  const auto& places = screen.Places();
  EXPECT_EQ(places[3], 1);
  EXPECT_EQ(places[14], force.teamCount - 1);
  for (int i = 0; i < kTeamPlaces; ++i) {
    SCOPED_TRACE(i);
    const int team = places[size_t(i)];
    if (team < 0) {
      EXPECT_EQ(Slot(kBgPlates + i)->image, 4);
      EXPECT_TRUE(IsGadgetHidden(Slot(kBgIcons + i)));
    } else {
      EXPECT_EQ(Slot(kBgPlates + i)->image, RatingClass(ForceTeamValue(force, team)));
      EXPECT_FALSE(IsGadgetHidden(Slot(kBgIcons + i)));
      const TeamType* type = TeamTypeOf(force.teams[size_t(team)].side & 1, force.teams[size_t(team)].record.teamType);
      EXPECT_EQ(Slot(kBgIcons + i)->imageSet, 17 + type->pictureNumber);
    }
  }
  // A click on an empty place selects nothing.
  SetSelectedForceTeam(0);
  const plat::Point emptyIcon = TeamIconPosition(0);
  Click(screen, emptyIcon.x + 10, emptyIcon.y + 10);
  EXPECT_EQ(GetSelectedForceTeam(), 0);
  // A click on a filled place's icon or plate selects its team.
  const plat::Point plate = TeamPlatePosition(3);
  Click(screen, plate.x + 100, plate.y + 5);
  EXPECT_EQ(GetSelectedForceTeam(), 1);
  EXPECT_EQ(Slot(kBgIcons + 3)->image, 1);
  EXPECT_TRUE(IsGadgetEnabled(Slot(kBgRename)));
}

TEST_P(BattleGroupTest, SoldierMarksShowEachPostByItsState) {
  BattleGroupScreen& screen = StartSingleBattle();
  const auto [place, team] = FirstFilled();
  ASSERT_GE(place, 0);
  ForceTeamEntry& entry = Force().teams[size_t(team)];
  TeamType& type = TeamTypes[size_t(entry.side & 1)][size_t(entry.record.teamType)];
  // Posts 0-2 filled with status 1, 2 and 5; post 3 empty but defined; post 4
  // empty and undefined.
  const int statuses[3] = {1, 2, 5};
  for (int k = 0; k < 3; ++k) {
    const int member = entry.record.member[size_t(k)];
    ASSERT_GE(member, 0);
    Force().soldiers[size_t(member)].data.health = statuses[k];
  }
  entry.record.member[3] = entry.record.member[4] = -1;
  type.soldierType[3] = 0;
  type.soldierType[4] = 0xFF;
  screen.Redraw();
  int32_t w = 0, h = 0;
  ASSERT_TRUE(GetGadgetImageSize(498, 0, &w, &h));
  const plat::Point plate = TeamPlatePosition(place);
  DrawPort* port = GetScreenPort();
  auto markPixel = [&](int k) { return Pixel(port, plate.x + 18 - w - 3 + k * (w + 2) + 2, plate.y + 22 + 2); };
  EXPECT_EQ(markPixel(0), GadgetPixel(497, 2, 2));
  EXPECT_EQ(markPixel(1), GadgetPixel(500, 2, 2));
  EXPECT_EQ(markPixel(2), GadgetPixel(498, 2, 2));
  EXPECT_EQ(markPixel(3), GadgetPixel(499, 2, 2));
  // An undefined empty post leaves the background.
  for (int set : {497, 498, 499, 500}) EXPECT_NE(markPixel(4), GadgetPixel(set, 2, 2));
}

TEST_P(BattleGroupTest, RenameTakesADialogsNameAndCancelOrEmptyChangeNothing) {
  BattleGroupScreen& screen = StartSingleBattle();
  ASSERT_EQ(GetSelectedForceTeam(), 0);
  ForceTeamEntry& entry = Force().teams[0];
  const std::string before(entry.record.name.data());
  names_ = {""};
  screen.Command(kBgRename, 1);
  EXPECT_EQ(dialogs_, 1);
  EXPECT_EQ(std::string(entry.record.name.data()), before);
  names_ = {"Able Team"};
  screen.Command(kBgRename, 1);
  EXPECT_EQ(dialogs_, 2);
  EXPECT_EQ(std::string(entry.record.name.data()), "Able Team");
  // Without a selected team nothing is asked.
  SetSelectedForceTeam(-1);
  names_ = {"Baker"};
  screen.Command(kBgRename, 1);
  EXPECT_EQ(dialogs_, 2);
  EXPECT_EQ(std::string(entry.record.name.data()), "Able Team");
  EXPECT_EQ(GetCurrentMode(), kModeBattleGroups);
}

TEST_P(BattleGroupTest, EntryFromSetUpSelectsTeamZeroAndTheMapKeepsTheSelection) {
  BattleGroupScreen& screen = StartSingleBattle();
  EXPECT_EQ(GetSelectedForceTeam(), 0);
  EXPECT_EQ(GetDetailsGroup(), 0);
  EXPECT_EQ(GetBattleGroupPreviousMode(), kModeGameSetUp);
  const auto [place, team] = FirstFilled();
  ASSERT_GE(team, 0);
  SetSelectedForceTeam(Force().teamCount - 1);
  screen.Command(kBgMap, 1);
  EXPECT_EQ(GetCurrentMode(), kModeMap);
  GetMapScreen()->Command(kMapBack, 1);
  EXPECT_EQ(GetCurrentMode(), kModeBattleGroups);
  EXPECT_EQ(GetSelectedForceTeam(), Force().teamCount - 1);
  screen.Command(kBgDetails, 1);
  EXPECT_EQ(GetCurrentMode(), kModeDetails);
  GoToMode(kModeBattleGroups);
  EXPECT_EQ(GetSelectedForceTeam(), Force().teamCount - 1);
  // Back in a single battle returns to the set-up screen.
  screen.Command(kBgBack, 1);
  EXPECT_EQ(GetCurrentMode(), kModeGameSetUp);
}

TEST_P(BattleGroupTest, BackInAnOperationLeavesForTheMainMenuOrTheNetworkSetUp) {
  StartSingleBattle();
  GameSettingsRecord& r = *GetGameSettingsRecord();
  struct Case {
    int network;
    bool opponentReady;
    int expected;
  } const cases[] = {{0, false, kModeMainMenu}, {1, false, kModeNetSetUp}, {1, true, kModeBattleGroups}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.network);
    r.gameMode = 2;
    r.networkGame = c.network;
    GoToMode(kModeStrategic);
    GoToMode(kModeBattleGroups);
    EXPECT_EQ(Slot(kBgBack)->imageSet, 204);
    SetOpponentReady(c.opponentReady);
    GetBattleGroupScreen()->Command(kBgBack, 1);
    EXPECT_EQ(GetCurrentMode(), c.expected);
    SetOpponentReady(false);
  }
  r.networkGame = 0;
}

TEST_P(BattleGroupTest, FightPlaysTheEntryMovieOrLoadsTheBattle) {
  BattleGroupScreen& screen = StartSingleBattle();
  screen.Command(kBgFight, 1);
  EXPECT_EQ(GetCurrentMode(), kModeBattleLoading);
  // With videos on the movie follows the sides entering from outside: the
  // battle map's state (1 side 0 enters, 0 side 1, other both), and an
  // operation past its first turn without supports (none).
  SetSetting(kSetPlayVideos, 1);
  Operation& op = *CurrentOperation();
  const int map = op.FirstBattleMap();
  struct Case {
    int kind, state, turn;
    int entries, movie;
  } const cases[] = {{1, 1, 0, 1, 4}, {1, 0, 0, 2, 5}, {1, 2, 0, 3, 6}, {2, 2, 3, 0, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movie);
    op.definition.kind = c.kind;
    op.definition.mapState[size_t(map)] = static_cast<int8_t>(c.state);
    op.settings.turn = c.turn;
    ASSERT_EQ(BattleEntrySides(), c.entries);
    GoToMode(kModeBattleGroups);
    MovieToPlay = -1;
    ModeAfterMovie = -1;
    GetBattleGroupScreen()->Command(kBgFight, 1);
    EXPECT_EQ(MovieToPlay, c.movie);
    EXPECT_EQ(ModeAfterMovie, kModeBattleLoading);
    EXPECT_EQ(GetCurrentMode(), kModeMovie);
  }
}

TEST_P(BattleGroupTest, FightInANetworkGameWaitsForBothPlayers) {
  BattleGroupScreen& screen = StartSingleBattle();
  GameSettingsRecord& r = *GetGameSettingsRecord();
  r.networkGame = 1;
  struct Case {
    const char* what;
    bool host, opponentFirst;
    std::vector<std::string> calls;
    bool continueAgain = false;
  } const cases[] = {
      {"client first", false, false, {"continue", "send names 0"}},
      {"host first", true, false, {"continue", "wait names", "registered"}},
      {"client second", false, true, {"continue", "send names 0"}},
      {"host second", true, true, {"continue", "wait names", "registered"}},
      // A second continue while the host waits for the names or the client
      // sends them launches nothing more.
      {"host, continue twice", true, false, {"continue", "wait names", "registered"}, true},
      {"client, continue twice", false, true, {"continue", "send names 0"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    S() = Seen{};
    S().host = c.host;
    S().continueAgain = c.continueAgain;
    GoToMode(kModeStrategic);
    GoToMode(kModeBattleGroups);
    SetOpponentReady(c.opponentFirst);
    screen.Command(kBgFight, 1);
    if (!c.opponentFirst) {
      // Waiting: the status text, Back still allowed, no battle yet.
      EXPECT_TRUE(IsLocalReady());
      EXPECT_TRUE(GetStatusBar()->visible);
      EXPECT_STREQ(GetStatusBar()->text, GetResString(kMsgWaitingForOpponent));
      EXPECT_EQ(GetCurrentMode(), kModeBattleGroups);
      // The peer's continue arrives.
      SetOpponentReady(true);
      BattleGroupScreen::LaunchBattle();
    }
    EXPECT_EQ(S().calls, c.calls);
    EXPECT_EQ(GetCurrentMode(), kModeBattleLoading);
    EXPECT_FALSE(IsLocalReady());
    EXPECT_FALSE(IsOpponentReady());
    EXPECT_FALSE(GetStatusBar()->visible);
  }
  r.networkGame = 0;
}

TEST_P(BattleGroupTest, EquipmentSpotsSoundTheirWeaponOrTheAmmunition) {
  BattleGroupScreen& screen = StartSingleBattle();
  const auto& spots = screen.Spots();
  ASSERT_NE(spots[0].sound, -1) << "team 0 carries a weapon";
  const int weapon = [&] {
    EquipmentSummary s;
    ForceTeamEquipmentSummary(Force().teams[0].index, &Force(), &s, 0);
    return int(s.weaponType[0]);
  }();
  EXPECT_EQ(spots[0].sound, WeaponTypes[size_t(weapon)].fireSound);
  // The weapon's icon is on the panel.
  EXPECT_EQ(Pixel(GetScreenPort(), spots[0].rect.left + 20, spots[0].rect.top + 6),
            GadgetPixel(374 + WeaponTypes[size_t(weapon)].iconNumber, 20, 6));
  Click(screen, spots[0].rect.left + 1, spots[0].rect.top + 1);
  for (int k = 6; k < 8; ++k)
    if (spots[size_t(k)].sound != -1) {
      EXPECT_EQ(spots[size_t(k)].sound, kSoundAmmunition);
      Click(screen, spots[size_t(k)].rect.left + 1, spots[size_t(k)].rect.top + 1);
    }
  // Outside every spot: nothing.
  Click(screen, 600, 470);
  std::vector<int> expected{WeaponTypes[size_t(weapon)].fireSound};
  for (int k = 6; k < 8; ++k)
    if (spots[size_t(k)].sound != -1) expected.push_back(kSoundAmmunition);
  EXPECT_EQ(S().sounds, expected);
}

// The screen as the demo single battle opens it, then with a team renamed
// (its name above the plate, its type's name on it) and another selected.
TEST_P(BattleGroupTest, TheScreenMatchesItsGoldenPictures) {
  BattleGroupScreen& screen = StartSingleBattle();
  ForceBlock& force = Force();
  ASSERT_GE(AddForceTeam(force.teams[0].record.teamType, force.teams[0].side, &force, 0, 6), 0);
  GoToMode(kModeMap);
  GoToMode(kModeBattleGroups);
  ExpectScreenGolden("battle_group");
  names_ = {"Able"};
  screen.Command(kBgRename, 1);
  const plat::Point icon = TeamIconPosition(6);
  Click(screen, icon.x + 40, icon.y + 30);
  ExpectScreenGolden("battle_group_renamed");
}

INSTANTIATE_TEST_SUITE_P(Formats, BattleGroupTest, ::testing::Bool(), FormatName);

}  // namespace battle_group_screen_checks
}  // namespace hf4::testing
