// The boot camp and the scenario editor over a demo installation: lessons
// built from their definitions with the boot camp's settings and the
// player's own put back on leaving; scenarios placed, saved among the user
// battles, refused with their messages and loaded back.
#include <filesystem>
#include <fstream>

#include "platform/core/paths.h"
#include "wargame/campaign/boot_camp_screen.h"
#include "wargame/campaign/game_file_lists.h"
#include "wargame/campaign/main_screen.h"
#include "wargame/campaign/scenario_editor_screen.h"
#include "wargame/campaign/tests/front_end_fixture.h"
#include "wargame/shell/front_end_screens.h"

namespace hf4::testing {
namespace {

std::string g_chosenScenario;
bool ChooseForTest(const std::string&, std::string* path) {
  if (g_chosenScenario.empty()) return false;
  *path = g_chosenScenario;
  return true;
}

class TrainingScreens : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    if (HasFatalFailure()) return;
    ScreenNeighbours n = GetScreenNeighbours();
    n.createScreen = [](ScreenClass c) -> HFScreen* {
      switch (c) {
        case ScreenClass::Command:
          return new CommandScreen;
        case ScreenClass::BootCamp:
          return new BootCampScreen;
        case ScreenClass::BMMain:
          return new BMMainScreen;
        default:
          return new BlankScreen;
      }
    };
    SetScreenNeighbours(n);
    // The scenario's name dialog takes the next name and a description.
    SetDialogRunnerForTest([this](const plat::DialogLayout& layout, AppWindow*, plat::DialogHandlers h) {
      FakeDialog d(layout);
      if (h.init) h.init(d);
      ++dialogs_;
      if (names_.empty() || names_.front().empty()) {
        if (!names_.empty()) names_.erase(names_.begin());
        return 2;
      }
      d.SetText(1007, names_.front());
      d.SetText(1004, "Made in a test");
      names_.erase(names_.begin());
      if (!(h.command && h.command(d, 1))) d.End(1);
      return d.result;
    });
    g_chosenScenario.clear();
    SetScenarioFileChooserForTest(&ChooseForTest);
    plat::headless::SetDefaultAnswer(plat::MessageResult::Ok);
  }
  void TearDown() override {
    SetScenarioFileChooserForTest(nullptr);
    FrontEndTest::TearDown();
  }
  static GameSettingsRecord& Record() { return *GetGameSettingsRecord(); }
  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : plat::headless::Recorded().messageBoxes) texts.push_back(box.text);
    return texts;
  }
  std::string Program() const { return root_ + "/Program"; }
};

// ---------------------------------------------------------------- boot camp

TEST_P(TrainingScreens, ALessonStartsItsDefinitionAsABootCampBattleForSideZero) {
  Record().SetPlayerSide(1, false);
  Record().networkGame = 1;
  Record().gameMode = 2;
  GoToMode(kModeBootCamp);
  ExpectScreenGolden("boot_camp");
  BootCampScreen& screen = *GetBootCampScreen();
  // The fourth button of the column starts lesson 3.
  screen.Command(3, 1);
  EXPECT_EQ(GetCurrentMode(), kModeBattleLoading);
  EXPECT_EQ(GetBootCampLesson(), 3);
  const Operation* operation = CurrentOperation();
  ASSERT_NE(operation, nullptr);
  EXPECT_EQ(operation->definition.name, "Boot camp 3");
  EXPECT_EQ(operation->settings.gameMode, 4);
  EXPECT_EQ(Record().gameMode, 4);
  EXPECT_EQ(Record().playerSide, 0);
  EXPECT_EQ(Record().networkGame, 0);
  std::string path;
  BootCampScreen_GetLessonTextPath(&path);
  EXPECT_TRUE(path.ends_with("boot3.txt")) << path;
  EXPECT_EQ(path.substr(0, path.size() - 9), operation->fileName.substr(0, operation->fileName.size() - 8));
  EXPECT_TRUE(operation->fileName.ends_with("boot3.op")) << operation->fileName;
}

TEST_P(TrainingScreens, LeavingPutsThePlayersAidsAndDifficultyBackAndFearIsNeverTouched) {
  for (const int leave : {kBcLeave, kBcLeave2}) {
    SCOPED_TRACE(leave);
    SetSetting(kSetEndTimer, 1);
    SetSetting(kSetPlayerSide, 1);
    Record().aid.fill(1);
    Record().SetDifficulty(3);
    Record().difficulty = 3;
    Record().end = {0, 1, 1, 1, 1};
    GoToMode(kModeMainMenu);
    GoToMode(kModeBootCamp);
    for (const AidOption aid : {kAidSeeEnemy, kAidFullInfo, kAidObey, kAidInitiative})
      for (int index = 0; index < 2; ++index) EXPECT_EQ(Record().Aid(aid, index), 0);
    EXPECT_EQ(Record().Aid(kAidFear, 0), 1);
    EXPECT_EQ(Record().Aid(kAidFear, 1), 1);
    EXPECT_EQ(Record().difficulty, 1);
    EXPECT_EQ(Record().end, (std::array<uint8_t, 5>{1, 0, 0, 0, 1}));
    GetBootCampScreen()->Command(leave, 1);
    EXPECT_EQ(GetCurrentMode(), kModeMainMenu);
    EXPECT_EQ(Record().aid, (std::array<uint8_t, 10>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(Record().difficulty, 3);
    EXPECT_EQ(Record().end[kEndTimer], 1);
    EXPECT_EQ(Record().end[kEndDeath], GetSetting(kSetEndDeath) != 0 ? 1 : 0);
    EXPECT_EQ(Record().playerSide, 1);
  }
}

TEST_P(TrainingScreens, AfterALessonLeavingPutsBackTheBootCampValues) {
  Record().aid.fill(1);
  Record().difficulty = 2;
  GoToMode(kModeBootCamp);
  GetBootCampScreen()->Command(0, 1);
  ASSERT_EQ(GetCurrentMode(), kModeBattleLoading);
  // The lesson's battle returns here: Open takes the settings aside again.
  GoToMode(kModeBootCamp);
  GetBootCampScreen()->Command(kBcLeave, 1);
  for (const AidOption aid : {kAidSeeEnemy, kAidFullInfo, kAidObey, kAidInitiative}) EXPECT_EQ(Record().Aid(aid, 0), 0);
  EXPECT_EQ(Record().Aid(kAidFear, 0), 1);
  EXPECT_EQ(Record().difficulty, 1);
}

TEST_P(TrainingScreens, ALessonWhoseDefinitionCannotBeReadStaysOnTheBootCamp) {
  std::filesystem::remove(Program() + "/Data/Bootcamp/boot1.op");
  GoToMode(kModeBootCamp);
  EXPECT_FALSE(GetBootCampScreen()->StartLesson(1));
  EXPECT_EQ(GetCurrentMode(), kModeBootCamp);
  EXPECT_FALSE(plat::headless::Recorded().messageBoxes.empty());
  // A definition the battle preparation refuses (no group of side 1).
  OpDefinition half;
  ASSERT_EQ(ReadOpDefinition(Program() + "/Data/Bootcamp/boot2.op", half), 1);
  half.placements[1].clear();
  ASSERT_EQ(WriteOpDefinition(Program() + "/Data/Bootcamp/boot2.op", half), 1);
  GetBootCampScreen()->Command(2, 1);
  EXPECT_EQ(GetCurrentMode(), kModeBootCamp);
  EXPECT_TRUE(CurrentOperation()->definition.placements[0].empty());
}

// ---------------------------------------------------------------- editor

// Scenario editing helpers: a press on the screen and its release later.
class ScenarioEditorScreen : public TrainingScreens {
 protected:
  BMMainScreen& Open() {
    GoToMode(kModeMainMenu);
    GoToMode(kModeScenarioSetUp);
    return *GetBMMainScreen();
  }
  static ScenarioEditorState& State() { return GetScenarioEditorState(); }
  // Drags from `from` and lets go at `to` within one tick.
  void Drag(BMMainScreen& screen, plat::Point from, plat::Point to) {
    Click(screen, from.x, from.y);
    int32_t ox = 0, oy = 0;
    GetScreenOrigin(&ox, &oy);
    ScreenInputEvent up{};
    up.kind = ScreenInputEvent::kButtonUp;
    up.x = to.x + ox;
    up.y = to.y + oy;
    BMMainScreenMouseUp(up);
    screen.Tick();
  }
  static plat::Point Centre(const plat::Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  // An icon dragged from its palette onto map m's symbol.
  void Place(BMMainScreen& screen, int icon, int map) {
    const plat::Rect symbol = MapSymbolRect(map);
    Drag(screen, Centre(PaletteIconRect(icon)), {symbol.left + 15, symbol.top + 15});
  }
  std::string Saved(const std::string& name) const { return Program() + "/Games/Battles/" + name; }
};

TEST_P(ScenarioEditorScreen, GroupsDraggedOntoAMapAreSavedAmongTheUserBattlesAndLoadBack) {
  BMMainScreen& screen = Open();
  Place(screen, 0, 0);
  Place(screen, 21, 0);
  EXPECT_EQ(State().placedCount, (std::array<int32_t, 2>{1, 1}));
  EXPECT_EQ(State().definition.mapState[0], 1);
  // A press on the symbol moves it on in its cycle: (1, -1) becomes (2, -1).
  Click(screen, MapSymbolRect(0).left + 15, MapSymbolRect(0).top + 8);
  BMMainScreenMouseUp(ScreenInputEvent{});
  screen.Tick();
  EXPECT_EQ(State().definition.mapState[0], 2);
  screen.Command(kEdSupport0 + 2, 1);
  screen.Command(kEdResupply1 + 1, 1);
  screen.Command(kEdOption + 1, 1);
  ExpectScreenGolden("scenario_editor");

  names_ = {"Orchard"};
  EXPECT_TRUE(screen.SaveScenario());
  OpDefinition saved;
  ASSERT_EQ(ReadOpDefinition(Saved("Orchard"), saved), 1);
  EXPECT_EQ(saved.kind, 1);
  EXPECT_EQ(saved.turnCount, 1);
  EXPECT_EQ(saved.mapCount, 1);
  EXPECT_EQ(saved.option, 1);
  EXPECT_EQ(saved.description, "Made in a test");
  // The file's order: side 0 is the palette of icons 21-41.
  EXPECT_EQ(saved.placements[0], (std::vector<OpPlacement>{{21, 0, 0, -1}}));
  EXPECT_EQ(saved.placements[1], (std::vector<OpPlacement>{{0, 0, 0, -1}}));
  EXPECT_EQ(saved.supportLevel, (std::array<int32_t, 2>{0, 2}));
  EXPECT_EQ(saved.resupplyLevel, (std::array<int32_t, 2>{2, 3}));
  // Back in the editor's order, the count lowered to a span.
  EXPECT_EQ(State().definition.supportLevel, (std::array<int32_t, 2>{2, 0}));
  EXPECT_EQ(State().definition.resupplyLevel, (std::array<int32_t, 2>{3, 2}));
  EXPECT_EQ(State().definition.turnCount, 0);

  // The set-up screen lists it among the user battles.
  CreateGameFileLists();
  GameFileList* battles = UserBattlesList();
  ASSERT_NE(battles, nullptr);
  bool listed = false;
  for (int k = 0; k < battles->Count(); ++k) listed |= std::string(battles->GetEntryName(k)) == "Orchard";
  EXPECT_TRUE(listed);
  DestroyGameFileLists();

  // Loaded into a fresh editor: the same placements, states, levels and option.
  BMMainScreen& again = Open();
  EXPECT_EQ(State().placedCount, (std::array<int32_t, 2>{0, 0}));
  g_chosenScenario = Saved("Orchard");
  again.Command(kEdLoad, 1);
  again.Command(kEdFirstFolder + 3, 1);
  EXPECT_EQ(State().definition.mapState[0], 2);
  EXPECT_EQ(State().cells[0][0].group, (std::array<int32_t, 2>{0, 21}));
  EXPECT_EQ(State().placedCount, (std::array<int32_t, 2>{1, 1}));
  EXPECT_EQ(State().definition.supportLevel, (std::array<int32_t, 2>{2, 0}));
  EXPECT_EQ(State().definition.resupplyLevel, (std::array<int32_t, 2>{3, 2}));
  EXPECT_EQ(State().definition.option, 1);
  EXPECT_EQ(State().definition.turnCount, 0);
  EXPECT_TRUE(State().InSpan(0));
  EXPECT_FALSE(State().InSpan(1));
  EXPECT_TRUE(IsGadgetHidden(GetGadget(again.gadgets, kEdFirstFolder)));
}

TEST_P(ScenarioEditorScreen, RefusedDropsSayWhyAndTheIconGoesBack) {
  BMMainScreen& screen = Open();
  Place(screen, 0, 0);
  Place(screen, 1, 0);
  Place(screen, 21, 0);
  Place(screen, 22, 0);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetResString(kMsgEditorSlotTaken), GetResString(kMsgEditorMapFull)}));
  EXPECT_FALSE(State().icons[1].placed);
  EXPECT_FALSE(State().icons[22].placed);
  EXPECT_EQ(State().placedCount, (std::array<int32_t, 2>{1, 1}));
  // A later turn: seven Axis groups arrive, the eighth is refused.
  State().currentTurn = 3;
  for (int m = 1; m <= 7; ++m) State().definition.mapState[size_t(m)] = 0;
  for (int k = 0; k < 7; ++k) Place(screen, 2 + k, 1 + k);
  State().definition.mapState[8] = 0;
  Place(screen, 9, 8);
  EXPECT_EQ(BoxTexts().back(), GetResString(kMsgEditorTooManyPalette0));
  EXPECT_EQ(State().ArrivalsOfPalette(3, 0), 7);
  // A map outside the operation takes nothing at a later turn, silently.
  const size_t boxes = BoxTexts().size();
  Place(screen, 30, 30);
  EXPECT_EQ(BoxTexts().size(), boxes);
  EXPECT_FALSE(State().icons[30].placed);
}

TEST_P(ScenarioEditorScreen, SavesThatCannotBeMadeSayWhyWriteNothingAndKeepTheScenario) {
  BMMainScreen& screen = Open();
  // One map with two groups of a palette: kind 0, which validation refuses.
  Place(screen, 0, 0);
  Place(screen, 21, 0);
  Place(screen, 22, 1);
  State().definition.mapState[1] = -1;
  State().cells[1][0] = EditorCell{};
  names_ = {"Crowded"};
  EXPECT_FALSE(screen.SaveScenario());
  EXPECT_EQ(BoxTexts().back(), GetResString(kMsgEditorInvalid));
  EXPECT_FALSE(plat::Exists(Saved("Crowded")));
  EXPECT_EQ(State().definition.turnCount, 0);
  EXPECT_EQ(State().definition.resupplyLevel, (std::array<int32_t, 2>{3, 3}));

  // Two maps, neither with a side's entry: the area check's text panel.
  BMMainScreen& second = Open();
  Place(second, 0, 0);
  Place(second, 21, 1);
  State().definition.supportLevel = {1, 2};
  names_ = {"Nowhere"};
  EXPECT_FALSE(second.SaveScenario());
  EXPECT_TRUE(State().errorPanelShown);
  EXPECT_FALSE(plat::Exists(Saved("Nowhere")));
  EXPECT_EQ(State().definition.supportLevel, (std::array<int32_t, 2>{1, 2}));
  EXPECT_EQ(State().definition.turnCount, 15);
  // The next press takes the panel away.
  Click(second, 400, 20);
  EXPECT_FALSE(State().errorPanelShown);

  // A file that cannot be written.
  State().definition.mapStartOwner[0] = 1;
  State().definition.mapStartOwner[1] = 0;
  std::filesystem::create_directories(Saved("Blocked") + "/inside");
  names_ = {"Blocked"};
  plat::headless::QueueAnswer(plat::MessageResult::Yes);
  EXPECT_FALSE(second.SaveScenario());
  EXPECT_EQ(BoxTexts().back(), GetResString(kMsgEditorWriteFailed));

  // Cancelled: nothing asked further, the values back.
  names_ = {""};
  EXPECT_FALSE(second.SaveScenario());
  EXPECT_EQ(State().definition.supportLevel, (std::array<int32_t, 2>{1, 2}));
  EXPECT_EQ(State().definition.turnCount, 15);
  // Written at last: the span saved as a count.
  names_ = {"Valley"};
  State().definition.turnCount = 4;
  EXPECT_TRUE(second.SaveScenario());
  OpDefinition saved;
  ASSERT_EQ(ReadOpDefinition(Saved("Valley"), saved), 1);
  EXPECT_EQ(saved.turnCount, 5);
  EXPECT_EQ(saved.kind, 2);
  EXPECT_EQ(State().definition.turnCount, 4);
}

TEST_P(ScenarioEditorScreen, LoadsThatCannotBeMadeLeaveAnEmptyMap) {
  BMMainScreen& screen = Open();
  screen.Command(kEdLoad, 1);
  screen.Command(kEdFirstFolder, 1);  // the chooser cancelled
  EXPECT_EQ(BoxTexts().back(), GetResString(kMsgEditorLoadCancelled));
  EXPECT_EQ(GetCurrentMode(), kModeScenarioSetUp);
  // A placement past the editor's tables is refused like an unknown file.
  OpDefinition d;
  ASSERT_EQ(ReadOpDefinition(Program() + "/Data/Battles/Crossroads.op", d), 1);
  d.placements[0].push_back({25, 0, 16, -1});
  const std::string path = Saved("Late");
  ASSERT_EQ(WriteOpDefinition(path, d), 1);
  g_chosenScenario = path;
  BMMainScreen& again = Open();
  Place(again, 0, 0);
  again.Command(kEdLoad, 1);
  again.Command(kEdFirstFolder + 3, 1);
  EXPECT_EQ(State().placedCount, (std::array<int32_t, 2>{0, 0}));
  for (int8_t state : State().definition.mapState) EXPECT_EQ(state, -1);
  EXPECT_NE(BoxTexts().back().find("Late"), std::string::npos) << BoxTexts().back();
  // The demo single battle loads as it is.
  g_chosenScenario = Program() + "/Data/Battles/Crossroads.op";
  again.Command(kEdLoad, 1);
  again.Command(kEdFirstFolder, 1);
  EXPECT_EQ(State().definition.mapState[0], 0);
  EXPECT_EQ(State().placedCount, (std::array<int32_t, 2>{1, 1}));
  EXPECT_EQ(State().definition.supportLevel, (std::array<int32_t, 2>{2, 1}));
}

TEST_P(ScenarioEditorScreen, TheHandlesSetTheSpanWithinTheArrivalsAndExitAsksFirst) {
  BMMainScreen& screen = Open();
  Place(screen, 0, 0);
  State().currentTurn = 4;
  State().definition.mapState[2] = 0;
  Place(screen, 21, 2);
  // The end handle cannot come before turn 4's arrivals.
  const plat::Rect end = MapSymbolRect(0);
  (void)end;
  Drag(screen, {636 + State().endOffset + 5, 440}, {200, 440});
  EXPECT_EQ(State().definition.startTurn + State().definition.turnCount, 4);
  Drag(screen, {636 + State().endOffset + 5, 440}, {400, 440});
  EXPECT_EQ(State().LastTurn(), 8);
  // The start handle cannot pass turn 0's arrival.
  Drag(screen, {136 + State().startOffset + 5, 440}, {300, 440});
  EXPECT_EQ(State().definition.startTurn, 0);
  // A press on a turn slot outside the span changes nothing; inside, it shows that turn.
  Drag(screen, {616 + 10, 448}, {616 + 10, 448});
  EXPECT_EQ(State().currentTurn, 0);
  Drag(screen, {146 + 10 + 4 * 31, 448}, {146 + 10 + 4 * 31, 448});
  EXPECT_EQ(State().currentTurn, 4);
  plat::headless::QueueAnswer(plat::MessageResult::Cancel);
  screen.Command(kEdExit, 1);
  EXPECT_EQ(GetCurrentMode(), kModeScenarioSetUp);
  plat::headless::QueueAnswer(plat::MessageResult::Ok);
  screen.Command(kEdExit, 1);
  EXPECT_EQ(GetCurrentMode(), kModeMainMenu);
}

INSTANTIATE_TEST_SUITE_P(Formats, TrainingScreens, ::testing::Bool());
INSTANTIATE_TEST_SUITE_P(Formats, ScenarioEditorScreen, ::testing::Bool());

}  // namespace
}  // namespace hf4::testing
