// The debrief screen over the demo single battle: its controls by game
// mode, previous mode and the operation-over flag, the result pictures, the
// loss tables, the area map, Continue and Leave with a fake turn manager,
// and Save game as.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/campaign/area_graph.h"
#include "wargame/campaign/debrief_screen.h"
#include "wargame/campaign/details_screen.h"
#include "wargame/campaign/operation_files.h"
#include "wargame/campaign/tests/front_end_fixture.h"
#include "wargame/campaign/turn_manager.h"

namespace hf4::testing {
namespace debrief_screen_checks {

// What the fake turn manager, saved games and network were asked.
struct Seen {
  // The calls are kept in order and compared as a whole list, so a test fails on a wrong order and
  // on an extra call as much as on a missing one.
  std::vector<std::string> calls;
  // From here on the members are the answers the fakes give: whether another area follows, whether
  // this machine is the network client, and the result of loading, where the tests use 1 for
  // success and -1 for an unreadable file.
  bool another = false;
  bool client = false;
  int loadResult = 1;
};
// The fakes below are lambdas without captures, so they reach their state through this one object.
// It outlives a single test, which is why SetUp resets it.
Seen& S() {
  static Seen seen;
  return seen;
}
// The entries are matched to the members of DebriefServices by position. Several have the same
// shape (free and begin, or client and fetch), so a swapped pair would still compile and show only
// as wrong calls.
const DebriefServices kFake{
    [] { S().calls.push_back("free"); },
    [](int*, int*, int*) {
      // The three output arguments are left as the caller set them; only the return value steers
      // the screen.
      S().calls.push_back("next");
      return S().another;
    },
    [](Operation*, std::string_view, int withTurns) {
      // The flag becomes part of the entry, so an expected "load 0" also checks the value passed.
      // The file name is not recorded.
      S().calls.push_back("load " + std::to_string(withTurns));
      return S().loadResult;
    },
    [](Operation*) {
      S().calls.push_back("end");
      return true;
    },
    [] { S().calls.push_back("begin"); },
    [] { return S().client; },
    [] {
      S().calls.push_back("fetch");
      return true;
    },
};

// A missing gadget counts as unchecked instead of being dereferenced.
bool Checked(const Gadget* gadget) { return gadget != nullptr && (gadget->flags & kGadgetChecked) != 0; }


class DebriefTest : public FrontEndTest {
 protected:
  void SetUp() override {
    // The base must run first: it installs the screen factory that UseResultScreens then replaces.
    // Without that replacement the debrief mode would open a blank screen.
    FrontEndTest::SetUp();
    UseResultScreens();
    S() = Seen{};
    SetDebriefServices(&kFake);
    // The flag outlasts the screen, so it is cleared here to keep one test's choice out of the
    // next.
    SetDebriefDetailFlag(false);
    SetOperationTurnManagerForTest(&manager_);
  }
  void TearDown() override {
    SetDebriefServices(nullptr);
    // The base leaves the current mode while the test's turn manager is still installed. The
    // pointer is cleared only afterwards, and manager_ is still alive then because fixture members
    // are destroyed after TearDown.
    FrontEndTest::TearDown();
    SetOperationTurnManagerForTest(nullptr);
  }
  // The debrief after the demo single battle, entered from `previous`.
  DebriefScreen& Enter(int previous) {
    // Two mode changes are needed because the debrief chooses its controls by the mode it was
    // entered from.
    GoToMode(previous);
    GoToMode(kModeDebrief);
    EXPECT_EQ(GetCurrentMode(), kModeDebrief);
    return *GetDebriefScreen();
  }
  Gadget* Slot(int slot) { return GetGadget(GetDebriefScreen()->gadgets, slot); }
  // The recorded boxes pile up during a test, so callers look at the last one or compare counts
  // before and after.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& box : plat::headless::Recorded().messageBoxes) texts.push_back(box.text);
    return texts;
  }

  OperationTurnManager manager_;
};

TEST(DebriefHelpers, AreaMapPositionsFollowTheOperationMaps) {
  // The index is the map number an OperationArea is made with, and the point is where its picture
  // starts on the screen port.
  EXPECT_EQ(AreaMapPosition(0), (plat::Point{303, 105}));
  EXPECT_EQ(AreaMapPosition(19), (plat::Point{398, 161}));
  EXPECT_EQ(AreaMapPosition(42), (plat::Point{681, 323}));
}

// The rows spell out the rules. Save as needs game mode 2 or 3 with the operation still running;
// the battle tab is hidden when coming from the strategic map; details are hidden only when the
// operation is also over. The operation tab uses image set 233 in mode 2 and 228 otherwise. The
// status text appears once the operation is over, except on the way back from the details.
TEST_P(DebriefTest, ControlsFollowTheGameModeThePreviousModeAndTheOperationsEnd) {
  StartSingleBattle();
  GameSettingsRecord& r = *GetGameSettingsRecord();
  OperationTurnManager& manager = manager_;
  struct Case {
    const char* what;
    int gameMode, over, previous;
    bool operationTab;
    int operationTabSet;
    bool saveAs, battleTab, details;
    int page;
    bool status;
  } const cases[] = {
      {"single battle", 1, 0, kModeBattle, false, 228, false, true, true, 0, false},
      {"operation", 2, 0, kModeBattle, true, 233, true, true, true, 1, false},
      {"campaign", 3, 0, kModeBattle, true, 228, true, true, true, 1, false},
      {"operation over", 3, 1, kModeBattle, true, 228, false, true, true, 1, true},
      {"over, back from details", 3, 1, kModeDetails2, true, 228, false, true, true, 1, false},
      {"over, from the strategic map", 3, 1, kModeStrategic, true, 228, false, false, false, 1, true},
      {"from the strategic map", 2, 0, kModeStrategic, true, 233, true, false, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r.gameMode = c.gameMode;
    manager.operationOver = static_cast<uint8_t>(c.over);
    // Each row starts with the bar hidden, so a visible bar after Enter is the screen's own doing.
    GetStatusBar()->SetVisible(false);
    DebriefScreen& screen = Enter(c.previous);
    // The table says "shown" and the gadget says "hidden", so the two must differ.
    EXPECT_NE(IsGadgetHidden(Slot(kDbOperationTab)), c.operationTab);
    EXPECT_EQ(Slot(kDbOperationTab)->imageSet, c.operationTabSet);
    EXPECT_NE(IsGadgetHidden(Slot(kDbSaveAs)), c.saveAs);
    EXPECT_NE(IsGadgetHidden(Slot(kDbBattleTab)), c.battleTab);
    EXPECT_NE(IsGadgetHidden(Slot(kDbDetails)), c.details);
    // This holds one way only: a hidden Save as must also be disabled, while a shown one is not
    // checked here.
    EXPECT_TRUE(IsGadgetHidden(Slot(kDbSaveAs)) ? !IsGadgetEnabled(Slot(kDbSaveAs)) : true);
    EXPECT_EQ(screen.Page(), c.page);
    EXPECT_EQ(GetStatusBar()->visible, c.status);
    if (c.status) {
      EXPECT_STREQ(GetStatusBar()->text, GetResString(kMsgOperationOver));
      // A key hides the text, and so does a click.
      screen.Key(nullptr);
      EXPECT_FALSE(GetStatusBar()->visible);
      // The key has just hidden the bar, so it is shown again to give the click something to hide.
      GetStatusBar()->SetVisible(true);
      Click(screen, 5, 5);
      EXPECT_FALSE(GetStatusBar()->visible);
    }
  }
}

TEST_P(DebriefTest, ResultPicturesShowSideOnesLevelOnEitherPage) {
  StartSingleBattle();
  Operation& op = *CurrentOperation();
  GetGameSettingsRecord()->gameMode = 3;
  DebriefScreen& screen = Enter(kModeBattle);
  // The frame is 4 minus side 1's level, so levels 4 to -4 give frames 0 to 8. The operation
  // record gets the opposite sign to tell the pages apart: at level 3 the battle page shows frame
  // 1 and the operation page frame 7.
  for (int level = -4; level <= 4; ++level) {
    SCOPED_TRACE(level);
    op.battleScores[1].resultLevel = level;
    op.battleScores[0].resultLevel = -level;
    op.operationScores[1].resultLevel = -level;
    screen.ShowPage(0);
    EXPECT_EQ(Slot(kDbResult1)->image, 4 - level);
    EXPECT_EQ(Slot(kDbResult2)->image, 4 - level);
    EXPECT_EQ(screen.Page(), 0);
    screen.ShowPage(1);
    EXPECT_EQ(Slot(kDbResult1)->image, 4 + level);
    EXPECT_TRUE(Checked(Slot(kDbOperationTab)));
    EXPECT_FALSE(Checked(Slot(kDbBattleTab)));
  }
}

TEST(DebriefHelpers, LossTablesShowEachSidesLossesFromTheOtherSidesRecord) {
  Operation op;
  // Counter k of side s's record holds 100 s + k + 1.
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < 13; ++k) {
      // Each value names its own source: 111 can only be counter 10 of side 1, since 100 + 10 + 1
      // = 111. A cell read from the wrong side or counter therefore shows at once.
      op.battleScores[size_t(s)].counters[size_t(k)] = int16_t(100 * s + k + 1);
      op.operationScores[size_t(s)].counters[size_t(k)] = int16_t(1000 * s + k + 1);
    }
  // The left block is side 1's record, the right one side 0's.
  const std::vector<LossCell> battle = LossTableCells(op, 0);
  // Each cell is a value with its x and y, and the order of cells counts. Each block starts with
  // counters 10 to 12, followed by 0 to 9; a zero fills the middle column where a row has only two
  // counters. The right block repeats the left one 372 pixels further on, as 152 + 372 = 524.
  const std::vector<LossCell> want = {
      {111, 152, 412}, {112, 248, 412}, {113, 344, 412}, {101, 152, 428}, {102, 248, 428}, {103, 344, 428},
      {104, 152, 463}, {105, 248, 463}, {106, 344, 463}, {107, 152, 479}, {0, 248, 479},   {108, 344, 479},
      {109, 152, 495}, {0, 248, 495},   {110, 344, 495}, {11, 524, 412},  {12, 620, 412},  {13, 716, 412},
      {1, 524, 428},   {2, 620, 428},   {3, 716, 428},   {4, 524, 463},   {5, 620, 463},   {6, 716, 463},
      {7, 524, 479},   {0, 620, 479},   {8, 716, 479},   {9, 524, 495},   {0, 620, 495},   {10, 716, 495},
  };
  EXPECT_EQ(battle, want);
  const std::vector<LossCell> operation = LossTableCells(op, 1);
  // The operation page shows sums: counters 0 and 10, 1 and 11, 3 to 5, 6 and 7, 8 and 9. Counters
  // 2 and 12 enter none of them. Side 1's first total is 1001 + 1011 = 2012, side 0's is 1 + 11 =
  // 12, and the blocks lie 376 pixels apart.
  const std::vector<LossCell> totals = {
      {1001 + 1011, 203, 471}, {1002 + 1012, 203, 487}, {1004 + 1005 + 1006, 351, 463},
      {1007 + 1008, 351, 479}, {1009 + 1010, 351, 495}, {1 + 11, 579, 471},
      {2 + 12, 579, 487},      {4 + 5 + 6, 727, 463},   {7 + 8, 727, 479},
      {9 + 10, 727, 495},
  };
  EXPECT_EQ(operation, totals);
}

TEST_P(DebriefTest, TheDetailToggleSwapsTextsAndLossesAndIsKept) {
  StartSingleBattle();
  DebriefScreen& screen = Enter(kModeBattle);
  EXPECT_FALSE(GetDebriefDetailFlag());
  // This picture of the text display is the baseline for both later comparisons.
  const std::vector<uint16_t> texts = PortPixels(GetScreenPort());
  screen.Command(kDbDetail, 1);
  EXPECT_TRUE(GetDebriefDetailFlag());
  EXPECT_NE(PortPixels(GetScreenPort()), texts);
  // Details and back: the flag stays, the display stays as it was.
  screen.Command(kDbDetails, 1);
  EXPECT_EQ(GetCurrentMode(), kModeDetails2);
  GetDetailsScreen()->Command(kDtBack, 1);
  EXPECT_EQ(GetCurrentMode(), kModeDebrief);
  EXPECT_TRUE(GetDebriefDetailFlag());
  EXPECT_TRUE(Checked(Slot(kDbDetail)));
  // The reference was taken before the trip to the details, so this relies on the same screen
  // object still being there. Switching back must restore every pixel, leaving no trace of the
  // loss table.
  screen.Command(kDbDetail, 1);
  EXPECT_EQ(PortPixels(GetScreenPort()), texts);
}

TEST_P(DebriefTest, TheAreaMapShowsEachAreasStateOnItsMapsImage) {
  StartSingleBattle();
  GetGameSettingsRecord()->gameMode = 2;
  OperationTurnManager& manager = manager_;
  // Two areas: map 5 held by side 1, map 42 contested.
  auto first = std::make_unique<OperationArea>(5);
  first->next = new OperationArea(42);
  first->next->previous = first.get();
  // The list is handed over here and first is empty afterwards, so the areas are reached through
  // the manager from now on.
  manager.SetAreasForTest(std::move(first));
  DebriefScreen& screen = Enter(kModeBattle);
  // The states are set after the screen has opened, so ShowPage has to draw the page again for
  // them to appear.
  manager.Areas()->status = 1;
  manager.Areas()->next->status = 2;
  screen.ShowPage(1);
  DrawPort* port = GetScreenPort();
  const plat::Point at5 = AreaMapPosition(5), at42 = AreaMapPosition(42);
  // The image set is 241 plus the map number and the frame is the area's status: map 5 with status
  // 1 is set 246, frame 1, and map 42 with status 2 is set 283, frame 2.
  EXPECT_EQ(Pixel(port, at5.x + 20, at5.y + 12), GadgetPixel(246, 20, 12, 1));
  EXPECT_EQ(Pixel(port, at42.x + 20, at42.y + 12), GadgetPixel(283, 20, 12, 2));
  // A map without an area shows the page's frame.
  const plat::Point at6 = AreaMapPosition(6);
  // Set 247 would be map 6's picture, so none of its three frames may show at that place.
  for (int state = 0; state < 3; ++state) EXPECT_NE(Pixel(port, at6.x + 20, at6.y + 12), GadgetPixel(247, 20, 12, state));
  manager.SetAreasForTest(nullptr);
}

// Leave stops after freeing, even if another area waits. Continue asks for the next area: if there
// is one, the working file is loaded and no turn ends; if the operation is over, nothing is
// loaded; otherwise the turn ends and a new one begins. A client fetches the file before loading
// it. A failed load stops the chain before the turn ends and gives a warning.
TEST_P(DebriefTest, ContinueAndLeaveGoOnByTheTurnManagersAnswers) {
  StartSingleBattle();
  GameSettingsRecord& r = *GetGameSettingsRecord();
  OperationTurnManager& manager = manager_;
  // The fake load ignores the name, so no such file has to exist.
  r.gamePath = "working";
  struct Case {
    const char* what;
    int gameMode, network, command;
    bool another, over, client;
    int loadResult;
    std::vector<std::string> calls;
    int mode;
    bool warned;
  } const cases[] = {
      {"single battle, Continue", 1, 0, kDbContinue, false, false, false, 1, {"free"}, kModeGameSetUp, false},
      {"single battle, network", 1, 1, kDbContinue, false, false, false, 1, {"free"}, kModeNetSetUp, false},
      {"Leave", 2, 0, kDbLeave, true, false, false, 1, {"free"}, kModeGameSetUp, false},
      {"Leave, network", 2, 1, kDbLeave, true, false, false, 1, {"free"}, kModeNetSetUp, false},
      {"another area", 2, 0, kDbContinue, true, false, false, 1, {"free", "next", "load 0"}, kModeStrategic, false},
      {"operation over", 3, 0, kDbContinue, false, true, false, 1, {"free", "next"}, kModeGameSetUp, false},
      {"operation over, network", 3, 1, kDbContinue, false, true, true, 1, {"free", "next"}, kModeNetSetUp, false},
      {"next turn", 2, 0, kDbContinue, false, false, false, 1, {"free", "next", "load 0", "end", "begin"},
       kModeStrategic, false},
      {"next turn, host", 2, 1, kDbContinue, false, false, false, 1, {"free", "next", "load 0", "end", "begin"},
       kModeStrategic, false},
      {"next turn, client", 2, 1, kDbContinue, false, false, true, 1,
       {"free", "next", "fetch", "load 0", "end", "begin"}, kModeStrategic, false},
      // A working file that cannot be read back leaves for set-up.
      {"another area, unreadable", 2, 0, kDbContinue, true, false, false, -1, {"free", "next", "load 0"},
       kModeGameSetUp, true},
      {"next turn, unreadable, network", 2, 1, kDbContinue, false, false, false, -1, {"free", "next", "load 0"},
       kModeNetSetUp, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r.gameMode = c.gameMode;
    // The screen is entered with the network off, and the row's value is set only just before the
    // command, so it affects the command alone.
    r.networkGame = 0;
    manager.operationOver = c.over ? 1 : 0;
    DebriefScreen& screen = Enter(kModeBattle);
    r.networkGame = c.network;
    // Resetting after Enter drops anything recorded while the screen opened.
    S() = Seen{};
    S().another = c.another;
    S().client = c.client;
    S().loadResult = c.loadResult;
    const auto warnings = [&] {
      const std::vector<std::string> boxes = Boxes();
      return std::count(boxes.begin(), boxes.end(), std::string(GetResString(kMsgContinueFailed)));
    };
    // Boxes from earlier rows are still in the record, so only the increase counts.
    const auto before = warnings();
    screen.Command(c.command, 1);
    EXPECT_EQ(S().calls, c.calls);
    EXPECT_EQ(GetCurrentMode(), c.mode);
    EXPECT_EQ(warnings(), before + (c.warned ? 1 : 0));
    r.networkGame = 0;
  }
}

TEST_P(DebriefTest, SaveGameAsCopiesTheWorkingFileOrSavesTheOperation) {
  StartSingleBattle();
  GameSettingsRecord& r = *GetGameSettingsRecord();
  const std::string saves = GetFolderPath(GetProgramFolder(ProgramFolder::SavedGames)->index);
  const std::vector<uint8_t> working = {1, 2, 3, 4, 5};
  ASSERT_TRUE(plat::WriteFileAtomic(saves + "Working", working));
  ASSERT_TRUE(plat::WriteFileAtomic(saves + "Taken", std::vector<uint8_t>{9}));
  r.fileName = "Working";
  r.gamePath = saves + "Working";
  Enter(kModeBattle);

  // Its own name in any case: nothing written, still reported.
  names_ = {"WORKING"};
  EXPECT_TRUE(SaveGameAs());
  EXPECT_EQ(Boxes().back(), GetResString(kMsgFileCopied));
  // Still just Working and Taken: a copy made under the other spelling would be a third file where
  // names are case-sensitive.
  EXPECT_EQ(plat::ListFolder(saves + "*.*").size(), 2u);
  EXPECT_EQ(plat::ReadWholeFile(saves + "Working"), working);
  // A name in use: No asks again; the copy goes under the next name.
  names_ = {"Taken", "Kept"};
  // Counting starts afresh so that the two dialogs below are this call's: one for Taken, one for
  // Kept.
  dialogs_ = 0;
  // The answer has to wait in the queue beforehand, because the question comes up inside
  // SaveGameAs.
  plat::headless::QueueAnswer(plat::MessageResult::No);
  EXPECT_TRUE(SaveGameAs());
  EXPECT_EQ(dialogs_, 2);
  EXPECT_EQ(plat::ReadWholeFile(saves + "Kept"), working);
  EXPECT_EQ(plat::ReadWholeFile(saves + "Taken"), std::vector<uint8_t>{9});
  EXPECT_EQ(Boxes().back(), GetResString(kMsgFileCopied));
  // Cancelled: false, nothing written.
  names_ = {""};
  // The fixture's fake dialog treats an empty name as a cancel.
  EXPECT_FALSE(SaveGameAs());
  EXPECT_EQ(plat::ListFolder(saves + "*.*").size(), 3u);
  // A copy the system refuses (the name is a folder's) is said so.
  ASSERT_TRUE(plat::CreateFolder(saves + "Dir"));
  names_ = {"Dir"};
  plat::headless::QueueAnswer(plat::MessageResult::Yes);
  // The result is true although the copy failed: false means the player cancelled, and the message
  // box tells how the save went.
  EXPECT_TRUE(SaveGameAs());
  EXPECT_EQ(Boxes().back(), GetResString(kMsgSaveGameFailed));

  // From the strategic map the current operation is written.
  GoToMode(kModeStrategic);
  names_ = {"Written"};
  EXPECT_TRUE(SaveGameAs());
  EXPECT_EQ(Boxes().back(), GetResString(kMsgFileCopied));
  GameSettingsBlock block;
  // The written file is read back in two ways, its settings block alone and then the whole
  // operation, to show that it is a complete save and not a copy of the five-byte working file.
  EXPECT_EQ(ReadSavedSettingsBlock(saves + "Written", block), 1);
  Operation loaded;
  EXPECT_EQ(LoadOperation(&loaded, saves + "Written", 0), 1);
  EXPECT_EQ(loaded.battleGroups, CurrentOperation()->battleGroups);
  names_ = {"Dir"};
  // The folder's name counts as one in use, so Yes is needed to get past the question and reach
  // the failing write.
  plat::headless::QueueAnswer(plat::MessageResult::Yes);
  EXPECT_TRUE(SaveGameAs());
  EXPECT_EQ(Boxes().back(), GetResString(kMsgSaveGameFailed));
}

// Each DebriefTest case runs twice, once per pixel format; the DebriefHelpers tests draw nothing
// and run once.
INSTANTIATE_TEST_SUITE_P(Formats, DebriefTest, ::testing::Bool(), FormatName);

}  // namespace debrief_screen_checks
}  // namespace hf4::testing
