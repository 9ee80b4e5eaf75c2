// The game set-up screen over a demo installation whose game folders the
// tests fill: the list types it falls back to, what each choice puts into
// the game settings, the option controls, the sliders, Start and a game that
// cannot be built.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/core/settings_store.h"
#include "tools/lib/demo_hf4_install.h"
#include "tools/lib/hf4_gadget_writer.h"
#include "tools/lib/hf4_help_writer.h"
#include "tools/lib/hf4_images.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/command_screen.h"
#include "wargame/shell/tests/blank_screen.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/op_definition.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/media.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/system_glue.h"
#include "wargame/shell/tests/display_fixture.h"
#include "wargame/shell/tests/fake_dialog.h"
#include "wargame/shell/window.h"

namespace hf4::testing {
namespace command_screen_checks {

struct FatalExit {
  std::string text;
};
void ThrowFatal(std::string_view text) { throw FatalExit{std::string(text)}; }

std::vector<uint8_t> Definition(const std::string& description, int kind) {
  OpDefinition d;
  d.description = description;
  d.kind = kind;
  return EncodeOpDefinition(d);
}

// A saved game's bytes with its settings block.
std::vector<uint8_t> SaveBytes(int mode, int side, std::array<int32_t, 2> strength) {
  Operation save;
  save.settings.gameMode = mode;
  save.settings.playerSide = static_cast<int8_t>(side);
  save.settings.strength = strength;
  save.definition.description = "Saved";
  save.definition.kind = mode == 1 ? 1 : 2;
  plat::ByteWriter w;
  save.Save(w);
  return w.Take();
}

class SetUpScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::UseBackend(plat::BackendKind::Headless);
    plat::headless::Reset();
    plat::SetConfigFolderForTests(temp_ / "config");
    const std::string root = temp_ / "demo";
    ASSERT_TRUE(demo::WriteHf4Installation(root));
    ASSERT_TRUE(demo::WriteHf4Images(root));
    ASSERT_TRUE(demo::WriteHf4Gadgets(root));
    ASSERT_TRUE(demo::WriteHf4HelpFiles(root + "/Program/Data/HELP"));
    ASSERT_TRUE(demo::SealHf4Media(root));
    ASSERT_TRUE(plat::SetCurrentFolder(root + "/Program"));
    StartDisplay(false, &fatals_, &reports_);
    OpenSettingsKey();
    LoadSettings(false);
    InitFolderTable();
    ASSERT_EQ(SetUpDataFolders(), 0);
    ASSERT_TRUE(CreatePlatformWindow("set-up", 800, 600));
    MainWindowProc(Message{WindowMessage::SetFocus});
    // Active, so that pumping messages does not wait (the first activation
    // is only consumed).
    MainWindowProc(Message{WindowMessage::ActivateApp, 1});
    MainWindowProc(Message{WindowMessage::ActivateApp, 1});
    CreateStatusBar();
    CreateScreenSurface();
    ResetScreenManager();
    SetGraphicsFolderForTest(root + "/Program/Graphics");
    ASSERT_EQ(OpenImageArchive(), 1);
    LoadGadgetImages(0);
    ScreenNeighbours n = DefaultScreenNeighbours();
    n.createScreen = [](ScreenClass c) -> HFScreen* {
      if (c == ScreenClass::Command) return new CommandScreen;
      return new BlankScreen;
    };
    SetScreenNeighbours(n);
    SetFatalExitHook(&ThrowFatal);
    GetGameSetupSelection() = GameSetupSelection{};
    SetDialogRunnerForTest([this](const plat::DialogLayout& layout, AppWindow*, plat::DialogHandlers h) {
      FakeDialog d(layout);
      if (h.init) h.init(d);
      ++dialogs_;
      if (names_.empty()) return 2;
      const std::string name = names_.front();
      names_.erase(names_.begin());
      if (name.empty()) return 2;  // cancelled
      d.SetText(1031, name);  // a game's name
      d.SetText(1030, name);  // a copy's file name
      if (!(h.command && h.command(d, 1))) d.End(1);
      return d.result;
    });
  }
  void TearDown() override {
    SetDialogRunnerForTest({});
    SetFatalExitHook(nullptr);
    DestroyGameFileLists();
    GetGameSetupSelection() = GameSetupSelection{};
    GoToMode(0);
    ResetScreenManager();
    SetScreenNeighbours(DefaultScreenNeighbours());
    UnloadGadgetImages();
    SetGraphicsFolderForTest("");
    DestroyStatusBar();
    MainWindowProc(Message{WindowMessage::KillFocus});
    DestroyPlatformWindow();
    FreeFolders();
    CloseSettingsKey();
    StopDisplay();
    plat::SetCurrentFolder(HFKS_BINARY_DIR);
    plat::SetConfigFolderForTests("");
  }
  static std::string Folder(ProgramFolder which) { return GetFolderPath(GetProgramFolder(which)->index); }
  static void Put(ProgramFolder which, const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(plat::WriteFileAtomic(Folder(which) + name, bytes)) << name;
  }
  // Empties the five game folders.
  static void ClearGameFolders() {
    for (ProgramFolder f : {ProgramFolder::BattleData, ProgramFolder::Operations, ProgramFolder::Campaign,
                            ProgramFolder::SavedBattles, ProgramFolder::SavedGames})
      for (const plat::FolderEntry& e : plat::ListFolder(Folder(f) + "*.*"))
        if (!e.folder) plat::DeleteFile(Folder(f) + e.name);
  }
  // Enters the set-up mode afresh (the screen object is kept for the run).
  CommandScreen& Open() {
    GoToMode(kModeMainMenu);
    GoToMode(kModeGameSetUp);
    return *GetCommandScreen();
  }
  Gadget* Slot(int slot) { return GetGadget(GetCommandScreen()->gadgets, slot); }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& box : plat::headless::Recorded().messageBoxes) texts.push_back(box.text);
    return texts;
  }

  plat::testing::TempFolder temp_;
  std::vector<std::string> fatals_, reports_;
  std::vector<std::string> names_;
  int dialogs_ = 0;
};

TEST(SetUpScreenHelpers, TimeMenuRowsAndKnobPositions) {
  const std::pair<int32_t, int> times[] = {{0, 0}, {1, 1}, {3, 3}, {4, 0},        {9000, 0},  {9001, 1},
                                           {18000, 1}, {18001, 2}, {27000, 2}, {27001, 3}, {36000, 3}, {99999, 3}};
  for (const auto& [value, row] : times) EXPECT_EQ(TimeMenuRow(value), row) << value;
  // The first of equally near positions wins.
  const std::pair<int, int> knobs[] = {{400, 0}, {503, 0}, {515, 0}, {516, 1}, {566, 2}, {604, 4}, {700, 4}};
  for (const auto& [x, index] : knobs) EXPECT_EQ(NearestKnobPosition(kLeftKnobX, x), index) << x;
}

TEST_F(SetUpScreen, ListTypesFallBackToListsWithEntries) {
  struct Case {
    const char* what;
    std::vector<int> filled;  // list types with one entry each
    int upper, lower, focus;  // the selection before
    int wantUpper, wantLower, wantFocus;
    bool fatal;
  };
  const Case cases[] = {
      {"nothing at all ends the program", {}, 1, 4, 0, 0, 0, 0, true},
      {"only own games end the program too", {4, 5}, 1, 4, 0, 0, 0, 0, true},
      {"single battles come first", {1, 2, 3, 4}, 3, 4, 0, 3, 4, 0, false},
      {"an empty upper list falls back to single battles", {1, 2}, 3, 4, 0, 1, 4, 0, false},
      {"then to operations", {2, 3}, 1, 4, 0, 2, 4, 0, false},
      {"then to campaigns", {3}, 1, 4, 0, 3, 4, 0, false},
      {"an empty lower list switches to the other", {1, 5}, 1, 4, 1, 1, 5, 1, false},
      {"both lower lists empty move the focus up", {1}, 1, 5, 1, 1, 5, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearGameFolders();
    static const ProgramFolder kFolders[] = {ProgramFolder::BattleData, ProgramFolder::BattleData,
                                             ProgramFolder::Operations, ProgramFolder::Campaign,
                                             ProgramFolder::SavedBattles, ProgramFolder::SavedGames};
    for (int type : c.filled)
      Put(kFolders[type], "Game" + std::to_string(type),
          type == 5 ? SaveBytes(2, 0, {2, 2}) : Definition("Game", type == 1 || type == 4 ? 1 : 2));
    GameSetupSelection& s = GetGameSetupSelection();
    s = GameSetupSelection{};
    s.firstOpen = 0;
    s.upperType = c.upper;
    s.lowerType = c.lower;
    s.focus = static_cast<int16_t>(c.focus);
    if (c.fatal) {
      try {
        Open();
        ADD_FAILURE() << "no fatal error";
      } catch (const FatalExit& e) {
        EXPECT_EQ(e.text, GetResString(kMsgNoGameFiles));
      }
      continue;
    }
    Open();
    EXPECT_EQ(s.upperType, c.wantUpper);
    EXPECT_EQ(s.lowerType, c.wantLower);
    EXPECT_EQ(s.focus, c.wantFocus);
    for (int type = 1; type <= 5; ++type) {
      const bool filled = std::find(c.filled.begin(), c.filled.end(), type) != c.filled.end();
      EXPECT_EQ(IsGadgetEnabled(Slot(kCmdSingleBattles + type - 1)), filled) << type;
    }
  }
}

TEST_F(SetUpScreen, EachKindOfChoiceGivesItsPaths) {
  ClearGameFolders();
  Put(ProgramFolder::BattleData, "Hill", Definition("Hill", 1));
  Put(ProgramFolder::Operations, "Valley.op", Definition("Valley", 2));
  Put(ProgramFolder::SavedBattles, "Mine", Definition("Mine", 1));
  Put(ProgramFolder::SavedGames, "Later", SaveBytes(2, 1, {4, 1}));
  CommandScreen& screen = Open();
  GameSettingsRecord& r = *GetGameSettingsRecord();
  GameSetupSelection& s = GetGameSetupSelection();
  struct Case {
    const char* what;
    int command;  // the type button pressed
    int wantMode;
    std::string wantGame, wantDefinition;
    bool saved, readOnly;
  };
  const Case cases[] = {
      {"single battle", kCmdSingleBattles, 1, Folder(ProgramFolder::BattleData) + "Hill", "", false, false},
      {"operation", kCmdOperations, 2, Folder(ProgramFolder::SavedGames) + "Valley.op",
       Folder(ProgramFolder::Operations) + "Valley.op", false, false},
      {"user battle", kCmdUserBattles, 1, Folder(ProgramFolder::SavedBattles) + "Mine", "", false, false},
      {"saved game", kCmdSavedGames, 2, Folder(ProgramFolder::SavedGames) + "Later", "", true, true},
      {"a single battle again", kCmdSingleBattles, 1, Folder(ProgramFolder::BattleData) + "Hill", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r.definitionPath.clear();
    screen.Command(c.command, 1);
    EXPECT_EQ(r.gameMode, c.wantMode);
    EXPECT_EQ(r.gamePath, c.wantGame);
    EXPECT_EQ(r.definitionPath, c.wantDefinition);
    EXPECT_EQ(r.savedGameChosen != 0, c.saved);
    for (int slot = 13; slot <= 25; ++slot) {
      bool want = !c.readOnly;
      if (slot == kCmdEndSDWarn) want = want && GetSetting(kSetEndSDeath) != 0;
      if (slot == kCmdTimeMenu) want = want && GetSetting(kSetEndTimer) != 0;
      EXPECT_EQ(IsGadgetEnabled(Slot(slot)), want) << slot;
    }
    if (c.saved) {
      // The saved game's side (unchecked stands for side 1) and strengths.
      EXPECT_FALSE(Slot(kCmdSide)->flags & kGadgetChecked);
      EXPECT_EQ(screen.Knob(0).left, kLeftKnobX[0]);
      EXPECT_EQ(screen.Knob(1).left, kRightKnobX[3]);
    } else {
      EXPECT_EQ((Slot(kCmdSide)->flags & kGadgetChecked) != 0, GetSetting(kSetPlayerSide) != 1);
    }
    EXPECT_EQ(s.focus, c.command >= kCmdUserBattles ? 1 : 0);
  }
}

TEST_F(SetUpScreen, WarningAndTimeMenuFollowTheirEndOptions) {
  ClearGameFolders();
  Put(ProgramFolder::BattleData, "Hill", Definition("Hill", 1));
  SetSetting(kSetEndSDeath, 0);
  SetSetting(kSetEndTimer, 0);
  SetSetting(kSetTimerVal, 2);
  CommandScreen& screen = Open();
  EXPECT_TRUE(IsGadgetHidden(Slot(kCmdEndSDWarn)));
  EXPECT_FALSE(IsGadgetEnabled(Slot(kCmdEndSDWarn)));
  EXPECT_FALSE(IsGadgetEnabled(Slot(kCmdTimeMenu)));
  EXPECT_EQ(GetMenuSelection(Slot(kCmdTimeMenu)), 2);
  // The warning box is covered by image set 191.
  int32_t w = 0, h = 0;
  ASSERT_TRUE(GetGadgetImageSize(191, 0, &w, &h));
  // The warning box cannot change while sudden death is off.
  const int32_t warn = GetSetting(kSetEndSDWarn);
  screen.ToggleOption(kCmdEndSDWarn);
  EXPECT_EQ(GetSetting(kSetEndSDWarn), warn);
  screen.Command(kCmdEndSDeath, 1);
  screen.Command(kCmdEndTimer, 1);
  EXPECT_EQ(GetSetting(kSetEndSDeath), 1);
  EXPECT_FALSE(IsGadgetHidden(Slot(kCmdEndSDWarn)));
  EXPECT_TRUE(IsGadgetEnabled(Slot(kCmdEndSDWarn)));
  EXPECT_TRUE(IsGadgetEnabled(Slot(kCmdTimeMenu)));
  // Menu rows become their limits.
  SetMenuSelection(Slot(kCmdTimeMenu), 3);
  screen.Command(kCmdTimeMenu, 1);
  EXPECT_EQ(GetSetting(kSetTimerVal), 36000);
  EXPECT_EQ(GetGameSettingsRecord()->timerValue, 36000);
}

TEST_F(SetUpScreen, StartAsksForANameAndKeepsTheScreenWhenTheGameCannotBeBuilt) {
  ClearGameFolders();
  Put(ProgramFolder::BattleData, "Hill", Definition("Hill", 1));
  Put(ProgramFolder::Operations, "Valley.op", Definition("Valley", 2));
  Put(ProgramFolder::SavedGames, "Taken", SaveBytes(2, 0, {2, 2}));
  CommandScreen& screen = Open();
  GameSettingsRecord& r = *GetGameSettingsRecord();
  screen.Command(kCmdOperations, 1);
  // Cancelled: nothing changes.
  r.fileName = "before";
  names_ = {""};
  screen.Command(kCmdStart, 0);
  EXPECT_EQ(dialogs_, 1);
  EXPECT_EQ(r.fileName, "before");
  EXPECT_EQ(GetCurrentScreen(), &screen);
  // A name of a saved game in other case asks; no asks for the name again.
  dialogs_ = 0;
  names_ = {"TAKEN", "Fresh"};
  plat::headless::QueueAnswer(plat::MessageResult::No);
  const size_t before = Boxes().size();
  screen.Command(kCmdStart, 0);
  EXPECT_EQ(dialogs_, 2);
  ASSERT_GE(Boxes().size(), before + 2);  // the overwrite question, the damaged definition
  EXPECT_EQ(Boxes()[before], GetResString(30009));
  // The definition is not a whole operation: reported, and the screen stays
  // with its lists read again.
  EXPECT_EQ(GetCurrentScreen(), &screen);
  EXPECT_FALSE(plat::Exists(Folder(ProgramFolder::SavedGames) + "Fresh"));

  // A single battle whose file was damaged after the lists were read.
  screen.Command(kCmdSingleBattles, 1);
  Put(ProgramFolder::BattleData, "Hill", {1, 2, 3});
  const size_t boxes = Boxes().size();
  screen.Command(kCmdStart, 0);
  EXPECT_GT(Boxes().size(), boxes);
  EXPECT_EQ(GetCurrentScreen(), &screen);
  EXPECT_EQ(SingleBattlesList()->Count(), 0);

  // A saved game cut short after the lists were read: named once, and the
  // screen stays.
  screen.Command(kCmdSavedGames, 1);
  ASSERT_NE(r.savedGameChosen, 0);
  const std::vector<uint8_t> whole = plat::ReadWholeFile(r.gamePath).value_or(std::vector<uint8_t>{});
  ASSERT_GT(whole.size(), 1000u);
  Put(ProgramFolder::SavedGames, "Taken", std::vector<uint8_t>(whole.begin(), whole.begin() + 1000));
  const size_t saved = Boxes().size();
  screen.Command(kCmdStart, 0);
  ASSERT_EQ(Boxes().size(), saved + 1);
  EXPECT_NE(Boxes().back().find("Taken"), std::string::npos) << Boxes().back();
  EXPECT_EQ(GetCurrentScreen(), &screen);
}

TEST_F(SetUpScreen, DeletingTheLastLowerEntryMovesTheFocusUp) {
  ClearGameFolders();
  Put(ProgramFolder::BattleData, "Hill", Definition("Hill", 1));
  Put(ProgramFolder::SavedBattles, "Mine", Definition("Mine", 1));
  CommandScreen& screen = Open();
  screen.Command(kCmdUserBattles, 1);
  ASSERT_EQ(GetGameSetupSelection().focus, 1);
  plat::headless::QueueAnswer(plat::MessageResult::Yes);
  screen.Command(kCmdDelete, 0);
  EXPECT_FALSE(plat::Exists(Folder(ProgramFolder::SavedBattles) + "Mine"));
  EXPECT_EQ(GetGameSetupSelection().focus, 0);
  EXPECT_FALSE(IsGadgetEnabled(Slot(kCmdDelete)));
  // Files that came while the window was inactive show on its activation.
  Put(ProgramFolder::SavedBattles, "Again", Definition("Again", 1));
  CommandScreenOnActivate();
  EXPECT_EQ(UserBattlesList()->Count(), 1);
}

// The list boxes' scroll bars, Copy and Enter on the focused control each
// reach their command.
TEST_F(SetUpScreen, ScrollCopyAndEnterReachTheirCommands) {
  ClearGameFolders();
  for (int i = 0; i < 20; ++i) {
    const std::string name = "Op" + std::to_string(10 + i) + ".op";
    Put(ProgramFolder::Operations, name, Definition(name, 2));
  }
  Put(ProgramFolder::SavedBattles, "Mine", Definition("Mine", 1));
  CommandScreen& screen = Open();
  GameSetupSelection& s = GetGameSetupSelection();
  screen.Command(kCmdOperations, 1);
  // The upper bar's callback moves the list's top row to the thumb.
  Gadget* bar = Slot(kCmdUpperScroll);
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->scroll, nullptr);
  ASSERT_GT(bar->scroll->max, 3);
  bar->scroll->position = 3;
  bar->scroll->callback(bar->scroll->user);
  EXPECT_EQ(s.upperTop, 3);

  // Copy takes the lower entry under a new name into the user battles.
  screen.Command(kCmdUserBattles, 1);
  ASSERT_EQ(s.focus, 1);
  ASSERT_TRUE(IsGadgetEnabled(Slot(kCmdCopy)));
  names_ = {"Second"};
  screen.Command(kCmdCopy, 0);
  EXPECT_TRUE(plat::Exists(Folder(ProgramFolder::SavedBattles) + "Second"));
  EXPECT_EQ(UserBattlesList()->Count(), 2);

  // Enter runs the focused control's command: Delete asks first.
  screen.Command(kCmdUserBattles, 1);
  screen.gadgets->focused = kCmdDelete;
  plat::headless::QueueAnswer(plat::MessageResult::No);
  const size_t boxes = Boxes().size();
  ScreenInputEvent enter;
  enter.kind = ScreenInputEvent::kCharacter;
  enter.code = 13;
  screen.Key(&enter);
  ASSERT_EQ(Boxes().size(), boxes + 1);
  EXPECT_EQ(Boxes().back(), GetResString(kMsgDeleteQuestion));
  EXPECT_EQ(UserBattlesList()->Count(), 2);
}

// A second click on a list row within the double-click time starts the game
// as Start does; a slower one only selects. The chosen battles are damaged,
// so a start shows itself by the report that names the file.
TEST_F(SetUpScreen, ADoubleClickOnARowStartsTheGame) {
  ClearGameFolders();
  Put(ProgramFolder::BattleData, "Hill", Definition("Hill", 1));
  for (const char* name : {"Alpha", "Beta"}) Put(ProgramFolder::SavedBattles, name, Definition(name, 1));
  CommandScreen& screen = Open();
  GameSetupSelection& s = GetGameSetupSelection();
  // A left button press on row `row` of list box `slot`, in window coordinates.
  const auto click = [&](int slot, int row) {
    Gadget* box = Slot(slot);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->listBox, nullptr);
    ASSERT_GT(box->listBox->rowCount, row);
    int top = box->rect.top;
    for (int i = 0; i < row; ++i) top += box->listBox->rows[static_cast<size_t>(i)].height;
    int32_t ox = 0, oy = 0;
    GetScreenOrigin(&ox, &oy);
    ScreenInputEvent press;
    press.kind = ScreenInputEvent::kButtonDown;
    press.x = ox + box->rect.left + 2;
    press.y = oy + top + box->listBox->rows[static_cast<size_t>(row)].height / 2;
    screen.Mouse(&press);
  };
  struct Case {
    uint32_t pauseMs;
    bool starts;
  };
  for (const Case c : {Case{100, true}, Case{DoubleClickTimeMs + 100, false}}) {
    screen.Command(kCmdUserBattles, 1);
    ASSERT_EQ(s.focus, 1);
    s.lowerRow = 0;
    size_t boxes = Boxes().size();
    click(kCmdLowerBox, 1);
    EXPECT_EQ(s.lowerRow, 1) << c.pauseMs;
    EXPECT_EQ(Boxes().size(), boxes) << "one click only selects";
    // The focus goes to the upper list and back by the second click, which
    // then counts only by its time.
    click(kCmdUpperBox, 0);
    ASSERT_EQ(s.focus, 0);
    plat::headless::Advance(c.pauseMs);
    boxes = Boxes().size();
    click(kCmdLowerBox, 1);
    ASSERT_EQ(Boxes().size(), boxes + (c.starts ? 1 : 0)) << c.pauseMs;
    if (c.starts) {
      EXPECT_NE(Boxes().back().find("Beta"), std::string::npos) << Boxes().back();
    }
    EXPECT_EQ(GetCurrentScreen(), &screen);
    plat::headless::Advance(DoubleClickTimeMs + 1);
  }
  // A click on the row already chosen in the focused list starts at once.
  const size_t boxes = Boxes().size();
  click(kCmdLowerBox, 1);
  EXPECT_EQ(Boxes().size(), boxes + 1);
}

}  // namespace command_screen_checks
}  // namespace hf4::testing
