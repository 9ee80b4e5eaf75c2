// The battle's life cycle over recording fakes of its neighbours: set-up
// and teardown in order, the clock step, the end requests deferred out of a
// step, the cease-fire exchange, the link check, the next mode and the
// battle time of the pause box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_view/battle_clock.h"
#include "wargame/battle_view/tests/lifecycle_fixture.h"
#include "wargame/shell/intro.h"

namespace hf4 {
namespace battle_lifecycle_checks {

using Strings = std::vector<std::string>;

// Drives battle set-up, clock steps, frame ticks and teardown, and compares the names that
// recording fakes append to log_ with the expected sequence. Calls() hands over the log and
// empties it, while Called() searches what is still there, so a test that uses both has to mind
// their order. A test that replaces a member of fakes_ calls Refresh() before it drives the code
// again. The battle itself lives in globals such as Sides, BattleEndRequest and the battle flags,
// which is why loops over cases put those values back by hand or through ResetBattleLifecycle().
class BattleLifecycle : public testing::LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    // Sides is global, so teams and counts that one test fills in would reach the next. It is
    // emptied after the base set-up here and before the base teardown below.
    Sides = {};
  }
  void TearDown() override {
    Sides = {};
    LifecycleTest::TearDown();
  }
  // One clock step at the next due time.
  void StepWhenDue() {
    // Moving the fake time exactly to the due time makes one step due whatever the period is. A
    // battle clock must exist, so set-up has to come first.
    now_ = GetBattleClock()->nextDue;
    RunClockStep();
  }
};

TEST_F(BattleLifecycle, SetUpRunsItsStepsInOrderYieldingBetweenThem) {
  LoadAndStartBattle();
  // The whole log is compared, so a call that is added, dropped or moved fails the test, and so
  // does a missing yield. A new set-up step has to be entered here at its place.
  const Strings expected = {
      "setBattleDisplayMode", "setBattleStarted", "netClearBattleBytes", "yield", "destroyChatOverlay",
      "openArchives", "loadTerrainSprites", "unloadGadgetImages", "yield", "loadGadgetImages",
      "createMessageLog", "yield", "createBattlePanels", "createOrderMenu", "createMessageLines", "yield",
      "text 271", "loadBattleSprites", "yield", "initVehicleTextures", "text 272", "yield", "text 273", "yield",
      "text 274", "yield", "text 31211", "initPreplacedWrecks", "setInitialControlModes",
      // The simulation side.
      "yield", "prepareNextBattle", "yield", "setViewExtents", "text 19427", "yield", "createSoldierViewObjects",
      "yield", "loadAllVehicleShadows", "yield", "copyMapImagesToTemp", "loadMapOverlay", "yield",
      "resetFlameStreams", "createVehicleDisplayObjects", "placeTileElementSprites", "placeVictoryLabels",
      "placeDueGroundMarks", "placeWreckSprites", "rebuildOldFortifications",
      // The map and the interface.
      "yield", "text 275", "loadBattleMap", "setSoundView", "yield", "yield", "yield", "clearInterfaceState",
      "createSelectionSets", "createMiniMapPanel", "layoutTeamBars", "createRosterList", "createMapViewPanel",
      "createControlPanelGadgets", "createFacingMarkerSets", "createOrderMarkerPictures", "loadEffectStore",
      "layoutBattleView", "text 276", "netStartBattle",
      // Mode 13's own steps after set-up.
      "createControlPanelGadgets", "mode 10", "popup 1 " + Text(31218), "setFrameTime"};
  EXPECT_EQ(log_, expected);
  EXPECT_TRUE(IsBattleActive());
  // The clock has been created but stands still, because the start popup is up and the battle has
  // not begun. The test of the start popup shows boot camp as the exception.
  EXPECT_FALSE(IsBattleClockRunning());
  EXPECT_EQ(BattleClockBase, 1);
  ASSERT_NE(GetBattleClock(), nullptr);
  EXPECT_EQ(GetBattleClock()->period, 100u);
  // 1 is the code of a battle still going on; the tests below treat any other value as its end.
  EXPECT_EQ(Op().endCode, 1);
}

TEST_F(BattleLifecycle, SetUpStartsWithClearedEndsAndTheMoraleReferenceAndCentresOnThePlayersTeams) {
  Map.columns = 20;
  Sides[0].teams.resize(2);
  Sides[0].teamCount = 2;
  // With 20 columns, tile 64 is column 4 of row 3 and tile 150 below is column 10 of row 7. The
  // midpoint is column (4 + 10) / 2 = 7 and row (3 + 7) / 2 = 5, the first two numbers expected of
  // the centring call.
  Sides[0].teams[0].position.tile = 20 * 3 + 4;
  Sides[0].teams[1].position.tile = 20 * 7 + 10;
  Sides[1].soldierCount = 31;
  Sides[0].soldierCount = 12;
  SideCohesion = {640, 320};
  // From here to the refresh, leftovers of an earlier battle are planted on purpose: without them
  // the checks for cleared values would pass even if set-up cleared nothing.
  Settings().moraleWarning = {1, 1};
  GetBattleFlags().agreedEndRequested = true;
  GetBattleFlags().ceaseFireRequested = {true, true};
  BattleEndRequest = true;
  OperationEndLatch = true;
  std::vector<int> centre;
  fakes_.centerViewOnLocation = [&](int column, int row, int sub) { centre = {column, row, sub}; };
  Refresh();
  BattleSetup();
  EXPECT_EQ(centre, (std::vector<int>{7, 5, 5}));
  // The reference is the 640 in the first entry of SideCohesion, not the 320 of the second.
  EXPECT_EQ(Settings().moraleReference, 640);
  EXPECT_EQ(Settings().moraleWarning, (std::array<uint8_t, 2>{0, 0}));
  EXPECT_FALSE(GetBattleFlags().agreedEndRequested);
  EXPECT_EQ(GetBattleFlags().ceaseFireRequested, (std::array<bool, 2>{false, false}));
  EXPECT_FALSE(BattleEndRequest);
  EXPECT_FALSE(OperationEndLatch);
  // The larger of the two sides' counts, 31 against 12.
  EXPECT_EQ(BattleMaxSoldiers(), 31);
  // Map is global too, and TearDown() of this class resets Sides alone.
  Map.columns = 0;
}

TEST_F(BattleLifecycle, TheStartPopupTellsWhoDefendsAndBootCampBeginsAtOnce) {
  struct Case {
    int defender, playerSide, text;
  } const cases[] = {{-1, 0, 31218}, {0, 0, 31216}, {1, 0, 31217}, {1, 1, 31216}};
  for (const Case& c : cases) {
    Op().defender = static_cast<int8_t>(c.defender);
    Settings().playerSide = static_cast<int8_t>(c.playerSide);
    LoadAndStartBattle();
    EXPECT_TRUE(Called("popup 1 " + Text(c.text))) << c.defender << " " << c.playerSide;
    EXPECT_FALSE(IsBattleClockRunning());
    // The last case expects the same text as the second, so an uncleared log would let it pass on
    // the older popup.
    log_.clear();
  }
  Settings().gameMode = 4;
  LoadAndStartBattle();
  EXPECT_TRUE(Called("bootCampSetup"));
  EXPECT_TRUE(Called("beginBattle"));
  EXPECT_FALSE(AnyPopupShown());
  EXPECT_TRUE(IsBattleClockRunning());
}

TEST_F(BattleLifecycle, TeardownWithResultsAppliesThemFreesInOrderAndGoesToTheDebrief) {
  SetUpAndBegin();
  // Leaves an unanswered notice behind, so that the teardown has one to free.
  AnnounceCeaseFire(1, 1);
  ASSERT_NE(GetCeaseFireNotice(), nullptr);
  EndBattleByAgreement();
  log_.clear();
  BattleTeardown();
  // The results are applied before the first of the free calls, and mode 11 is chosen near the
  // end, once the battle's resources are gone. The comparison is exact, so a release added to the
  // teardown needs its place here.
  const Strings expected = {
      "dimScreen", "text 31226", "setInterfaceState", "netResetBattleState", "applyBattleResults",
      "netSetAfterBattleFlag", "clearInterfaceState", "freePreplacedWrecks", "freeSelectionSets",
      "freeMiniMapPanel", "freeMapViewPanel", "freeFacingMarkerSets", "freeOrderMarkerPictures", "freeEffectStore",
      "closeArchives", "restoreScreenDrawing", "postSoundRequest", "setSoundView", "releaseBattleSpriteStore",
      "freeAircraft", "freeVehicleTextures", "freeBattleMap", "freeMapOverlay", "freeTerrainSprites",
      "freeBattlePanels", "freeMessageLog", "deleteOrderMenu", "unloadGadgetImages", "loadGadgetImages",
      "freeMessageLines", "mode 11", "createChatOverlay"};
  EXPECT_EQ(log_, expected);
  EXPECT_EQ(GetCeaseFireNotice(), nullptr);
  EXPECT_EQ(GetBattleClock(), nullptr);
  EXPECT_FALSE(IsBattleActive());
  EXPECT_FALSE(IsBattleClockRunning());
  EXPECT_EQ(Settings().battleStarted, 0);
}

TEST_F(BattleLifecycle, TheNextModeFollowsHowTheBattleEnded) {
  struct Case {
    const char* what;
    int gameMode;
    bool network, linkLost, abandon, quit;
    Strings expected;   // what the teardown must call
    // The forbidden calls matter as much as the expected ones: applying the results and freeing
    // the battle data unused exclude each other, and a wrong mode could otherwise be set beside
    // the right one.
    Strings forbidden;  // and must not
  } const cases[] = {
      {"agreed end", 1, false, false, false, false, {"applyBattleResults", "mode 11"}, {"freeBattleData"}},
      {"quit confirmed", 1, false, false, true, false, {"freeBattleData", "mode 8", "netReportLobbyResult"},
       {"applyBattleResults", "mode 11"}},
      {"quit in a network game", 1, true, false, true, false, {"freeBattleData", "mode 6"}, {"mode 8"}},
      {"link lost", 1, false, true, false, false, {"freeBattleData", "mode 6", "netCloseSession"}, {"mode 8"}},
      {"boot camp", 4, false, false, true, false, {"bootCampTeardown", "mode 20"}, {"mode 8"}},
      {"program quit", 1, false, false, true, true, {"freeBattleData"}, {"mode 8", "createChatOverlay"}},
  };
  for (const Case& c : cases) {
    Settings().gameMode = c.gameMode;
    Settings().networkGame = c.network ? 1 : 0;
    // The agreed end of the first case moves the code away from 1, and the cases share one
    // operation record.
    Op().endCode = 1;
    SetUpAndBegin();
    if (c.linkLost) {
      // The loss is only flagged here. The next frame tick notices it, requests the end of the
      // battle and takes the flag back, which the check after it confirms.
      SetNetworkLinkLost(true);
      GameTick();
      EXPECT_FALSE(IsNetworkLinkLost()) << c.what;
    } else if (c.abandon) {
      ConfirmQuitBattle();
    } else {
      EndBattleByAgreement();
    }
    ASSERT_TRUE(BattleEndRequest) << c.what;
    // Set for the teardown alone and taken back at once, since it is a global that the later cases
    // would see. With it set, the teardown picks no next mode and makes no chat overlay.
    QuitRequest = c.quit;
    BattleTeardown();
    QuitRequest = false;
    for (const std::string& call : c.expected) EXPECT_TRUE(Called(call)) << c.what << ": " << call;
    for (const std::string& call : c.forbidden) EXPECT_FALSE(Called(call)) << c.what << ": " << call;
    BattleEndRequest = false;
    log_.clear();
  }
}

TEST_F(BattleLifecycle, TheResultMovieEndsAnOperationOutsideANetworkGame) {
  // Indexed by result + 4, so the entries run from result -4 to 4. For side 0 a result of 0 is
  // entry 4, code 12; for side 1 a result of -3 is entry 1, code 15.
  const int side0[] = {13, 13, 13, 13, 12, 11, 10, 10, 9};
  const int side1[] = {14, 15, 15, 16, 17, 18, 18, 18, 18};
  for (int result = -4; result <= 4; ++result) {
    EXPECT_EQ(ResultMovieCode(0, result), side0[result + 4]) << result;
    EXPECT_EQ(ResultMovieCode(1, result), side1[result + 4]) << result;
  }
  playVideos_ = operationEnded_ = true;
  Refresh();
  Op().settings.gameMode = 3;
  Settings().playerSide = 1;
  // Side 1 with level -3 gives movie 15 by the table above. The movie's mode 23 comes first, and
  // the debrief's mode 11 is kept for afterwards.
  Op().operationScores[1].resultLevel = -3;
  EndOfBattle();
  EXPECT_EQ(Calls(), Strings{"mode 23"});
  EXPECT_EQ(MovieToPlay, 15);
  EXPECT_EQ(ModeAfterMovie, 11);
  struct Case {
    const char* what;
    bool network, videos, ended;
    // Each row spoils one of the conditions for the movie and leaves the others fulfilled, so a
    // check that went missing shows up in its own row. All four go straight to mode 11.
    int recordedMode;
  } const debriefs[] = {{"network game", true, true, true, 3},
                        {"videos off", false, false, true, 3},
                        {"operation not over", false, true, false, 3},
                        {"operation of mode 2", false, true, true, 2}};
  for (const Case& c : debriefs) {
    Settings().networkGame = c.network ? 1 : 0;
    playVideos_ = c.videos;
    operationEnded_ = c.ended;
    Op().settings.gameMode = c.recordedMode;
    Refresh();
    EndOfBattle();
    EXPECT_EQ(Calls(), Strings{"mode 11"}) << c.what;
  }
}

TEST_F(BattleLifecycle, AClockStepRunsItsPartsInOrder) {
  SetUpAndBegin();
  host_ = true;
  Refresh();
  BattleTime = 8;  // the tick makes it 9: the refresh is due after it
  // Replacing the fake also replaces its recording, so it logs its own name. It moves BattleTime
  // on as well, because the periodic refresh after the tick looks at the new value.
  fakes_.battleTick = [&](Operation*, int16_t) {
    log_.push_back("battleTick");
    ++BattleTime;
  };
  Refresh();
  StepWhenDue();
  EXPECT_EQ(Calls(), (Strings{"netPoll", "drainOrders", "plannerTick", "battleTick", "purgeOrders",
                              "tickAmbientSound", "netFlushStepChanges", "netPeriodicRefresh"}));
  // Not yet due: nothing at all.
  RunClockStep();
  EXPECT_TRUE(Calls().empty());
  // A host whose poll failed drains the orders and stops.
  pollResult_ = false;
  Refresh();
  StepWhenDue();
  EXPECT_EQ(Calls(), (Strings{"netPoll", "drainOrders"}));
  // A client checks the field works' spotting in place of the simulation.
  host_ = false;
  client_ = true;
  Refresh();
  StepWhenDue();
  // No poll appears in a client's step; the frame tick does a client's polling, as the frame tick
  // test below shows.
  EXPECT_EQ(Calls(), (Strings{"drainOrders", "checkSpotted", "purgeOrders", "tickAmbientSound"}));
}

TEST_F(BattleLifecycle, EndRequestsRaisedInsideAStepRunOnceAfterIt) {
  struct Case {
    const char* what;
    // Called from the fake battle tick, so the request arrives in the middle of a step, where it
    // may only be noted and not carried out.
    std::function<void()> request;  // run inside the battle tick
    Strings calls;                  // the end calls after the step
    int endCode;
  } const cases[] = {
      {"cease-fire", [] { RequestCeaseFire(1); }, {"log 19405 19408", "voice 81 0"}, 1},
      {"withdrawal", [] { WithdrawSide(0); }, {"withdraw 0"}, 4},
      {"agreed end", [] { EndBattleByAgreement(); }, {}, 6},
      {"withdrawal and cease-fire after an end with results",
       [] {
         WithdrawSide(1);
         RequestCeaseFire(0);
         // With the end already requested, both noted requests are dropped: no call is made and
         // the code stays 1.
         BattleEndRequest = true;
       },
       {},
       1},
      {"battle end code left 1", [] { CurrentOperation()->endCode = 2; }, {}, 2},
  };
  // Reduces the log to the entries an end request can cause, so the ordinary parts of a step do
  // not count. It goes through Calls() and therefore empties the log each time.
  const auto endCalls = [this] {
    Strings calls = Calls();
    std::erase_if(calls, [](const std::string& call) {
      return !call.starts_with("log") && !call.starts_with("voice") && !call.starts_with("withdraw");
    });
    return calls;
  };
  for (const Case& c : cases) {
    SetUpAndBegin();
    Op().endCode = 1;
    Op().agreeToEnd = {0, 0};
    int ticks = 0;
    fakes_.battleTick = [&](Operation*, int16_t) {
      ++ticks;
      c.request();
      EXPECT_TRUE(endCalls().empty()) << c.what << ": nothing ran inside the step";
      // Inside the step the code must still be 1, even for the withdrawal that ends with 4 and the
      // agreement that ends with 6. The exception is the case whose request writes 2 itself.
      EXPECT_EQ(Op().endCode == 1, c.endCode != 2) << c.what;
    };
    Refresh();
    StepWhenDue();
    EXPECT_EQ(ticks, 1) << c.what;
    EXPECT_EQ(endCalls(), c.calls) << c.what;
    EXPECT_EQ(Op().endCode, c.endCode) << c.what;
    EXPECT_FALSE(GetBattleFlags().discardResults) << c.what;
    // An end is expected wherever the code left 1, and also in the fourth case, which raises the
    // end request itself. That case is recognised by the start of its text, so rewording it
    // changes this check.
    EXPECT_EQ(BattleEndRequest, c.endCode != 1 || std::string(c.what).starts_with("withdrawal and")) << c.what;
    // The request ran once: a second step runs none of it again.
    if (!BattleEndRequest) {
      // The fake that raises the request has to go first, or the second step would raise it anew
      // and prove nothing.
      fakes_.battleTick = [](Operation*, int16_t) {};
      Refresh();
      StepWhenDue();
      EXPECT_TRUE(endCalls().empty()) << c.what;
    }
    ResetBattleLifecycle();
    log_.clear();
  }
}

TEST_F(BattleLifecycle, TheEndCodeLeavingOneDuringAStepEndsTheBattleAndStillFinishesTheStep) {
  SetUpAndBegin();
  host_ = true;
  fakes_.battleTick = [](Operation* operation, int16_t) {
    // The cease-fire is noted first and the code changes afterwards within the same tick, so the
    // step ends with both pending and has to let the code win.
    RequestCeaseFire(0);
    operation->endCode = 3;
  };
  Refresh();
  StepWhenDue();
  EXPECT_TRUE(BattleEndRequest);
  EXPECT_FALSE(GetBattleFlags().discardResults);
  // Neither pass after the step runs a request once the battle's end code
  // has left 1; the step still goes on to the host's flush.
  EXPECT_TRUE(GetBattleFlags().ceaseFireRequested[0]);
  // In an ordinary step the purge follows the tick. Here it is left out, while the host's flush
  // further on still happens.
  EXPECT_FALSE(Called("purgeOrders"));
  EXPECT_TRUE(Called("netFlushStepChanges"));
}

TEST_F(BattleLifecycle, CeaseFireStatesPostTheirTextsAndTheNoticeIsAnnouncedAgainWhenUnanswered) {
  struct Case {
    int side, state;
    Strings calls;
    bool notice;
  } const cases[] = {
      {1, 0, {"log 19405 19407"}, false},
      {1, 1, {"log 19405 19408", "voice 81 0"}, true},
      {1, 2, {"log 19405 19409", "voice 81 0"}, true},
      {0, 1, {"log 19406 19408"}, false},  // the player's own proposal
      {1, 3, {"log 19410 19412", "voice 92 0"}, false},
      {0, 3, {"log 19411 19412"}, false},
  };
  for (const Case& c : cases) {
    // Drops the notice of the case before, which would otherwise be found by a case that expects
    // none.
    ResetBattleLifecycle();
    AnnounceCeaseFire(c.side, c.state);
    EXPECT_EQ(Calls(), c.calls) << c.side << " " << c.state;
    EXPECT_EQ(GetCeaseFireNotice() != nullptr, c.notice) << c.side << " " << c.state;
  }
  // A withdrawal by the other side frees its pending notice; a second
  // proposal while one is pending makes no second notice.
  AnnounceCeaseFire(1, 1);
  const CeaseFireNotice* notice = GetCeaseFireNotice();
  AnnounceCeaseFire(1, 2);
  EXPECT_EQ(GetCeaseFireNotice(), notice);
  // State 2 would have brought text 19409; the pending notice keeps the 19408 it was made with.
  EXPECT_EQ(GetCeaseFireNotice()->messageText, 19408);
  AnnounceCeaseFire(1, 3);
  EXPECT_EQ(GetCeaseFireNotice(), nullptr);

  SetUpAndBegin();
  AnnounceCeaseFire(1, 1);
  // Called for its side effect of emptying the log, so the first announcement cannot pass for a
  // repeated one.
  Calls();
  const uint32_t announced = now_;
  struct Tick {
    uint32_t at;
    bool popup, statusBar, suspended, again;
  } const ticks[] = {{announced + 119999, false, false, false, false},
                     {announced + 120000, true, false, false, false},
                     {announced + 120000, false, true, false, false},
                     {announced + 120000, false, false, true, false},
                     {announced + 120000, false, false, false, true},
                     {announced + 200000, false, false, false, false},
                     {announced + 240001, false, false, false, true}};
  for (const Tick& t : ticks) {
    now_ = t.at;
    popupShown_ = t.popup;
    statusBar_ = t.statusBar;
    GetBattleFlags().suspended = t.suspended;
    GameTick();
    // The repeat plays voice 81 with 1, where the first announcement had 0, so the two can be told
    // apart in the log.
    EXPECT_EQ(Called("log 19405 19408") && Called("voice 81 1"), t.again) << t.at - announced;
    log_.clear();
  }
}

TEST_F(BattleLifecycle, ACeaseFireAgreedByBothSidesEndsTheBattleWithResults) {
  SetUpAndBegin();
  computerAgrees_ = true;
  Refresh();
  RequestCeaseFire(0);
  EXPECT_TRUE(BattleEndRequest);
  EXPECT_FALSE(GetBattleFlags().discardResults);
  // The same code as EndBattleByAgreement() leaves, so both roads end the battle alike.
  EXPECT_EQ(Op().endCode, 6);
  // The player's second request withdraws the proposal.
  BattleEndRequest = false;
  // Side 0 already has a proposal standing, so its next request takes it back: the entry falls to
  // 0 and the texts of state 3 are posted.
  Op().agreeToEnd = {1, 0};
  computerAgrees_ = false;
  Refresh();
  RequestCeaseFire(0);
  EXPECT_EQ(Op().agreeToEnd[0], 0);
  EXPECT_TRUE(Called("log 19411 19412"));
  EXPECT_FALSE(BattleEndRequest);
  // In a network game the host tells the client the state; in boot camp a
  // cease-fire abandons the battle's results.
  Settings().networkGame = 1;
  Settings().gameMode = 4;
  host_ = true;
  Refresh();
  Op().agreeToEnd = {0, 0};
  RequestCeaseFire(0);
  EXPECT_TRUE(Called("sendCeaseFire 0 2"));
  EXPECT_TRUE(GetBattleFlags().discardResults);
}

TEST_F(BattleLifecycle, TheQuitConfirmationAbandonsTheBattleAndTellsThePeer) {
  SetUpAndBegin();
  confirm_ = false;
  Refresh();
  ConfirmQuitBattle();
  // A refused question leaves just the dimming to undo, hence the repaint and nothing after it.
  EXPECT_EQ(Calls(), (Strings{"dimScreen", "confirmEndBattle", "repaint"}));
  EXPECT_FALSE(BattleEndRequest);
  confirm_ = true;
  Settings().networkGame = 1;
  Refresh();
  ConfirmQuitBattle();
  // Control code 15 tells the peer and belongs to network games; the single battle in the next
  // test abandons without it.
  EXPECT_EQ(Calls(), (Strings{"dimScreen", "confirmEndBattle", "closePopup", "controlCode 15", "resetCursorCount"}));
  EXPECT_TRUE(BattleEndRequest);
  // This flag is what later makes the teardown free the battle data instead of applying the
  // results.
  EXPECT_TRUE(GetBattleFlags().discardResults);
}

TEST_F(BattleLifecycle, AFailedPreparationAbandonsTheBattleOnceSetUpIsThrough) {
  struct Case {
    const char* what;
    int gameMode;
    bool network;
    Strings setUpCalls;  // after set-up
    std::string nextMode;
  } const cases[] = {
      {"single battle", 1, false, {"closePopup", "createControlPanelGadgets", "mode 10", "setFrameTime"}, "mode 8"},
      {"network game", 1, true,
       {"closePopup", "controlCode 15", "resetCursorCount", "createControlPanelGadgets", "mode 10", "setFrameTime"},
       "mode 6"},
      {"boot camp", 4, false, {"bootCampSetup", "closePopup", "mode 10", "setFrameTime"}, "mode 20"},
  };
  for (const Case& c : cases) {
    ResetBattleLifecycle();
    Settings().gameMode = c.gameMode;
    Settings().networkGame = c.network ? 1 : 0;
    // Makes the preparation in the middle of set-up report failure. The remaining set-up steps
    // still run, and the battle is abandoned after them.
    prepareResult_ = -1;
    Refresh();
    LoadAndStartBattle();
    // Taking the log here also empties it, so the Called() checks after the teardown see the
    // teardown's calls alone.
    Strings calls = Calls();
    // Set-up ran to its end ...
    const auto last = std::find(calls.begin(), calls.end(), "netStartBattle");
    // Must stop the test, since the next check builds its range from the element after this one.
    ASSERT_NE(last, calls.end()) << c.what;
    EXPECT_EQ(Strings(last + 1, calls.end()), c.setUpCalls) << c.what;
    // ... and then abandoned the battle: no start popup, no begin.
    EXPECT_TRUE(BattleEndRequest) << c.what;
    EXPECT_TRUE(GetBattleFlags().discardResults) << c.what;
    EXPECT_FALSE(IsBattleClockRunning()) << c.what;
    BattleTeardown();
    EXPECT_TRUE(Called("freeBattleData")) << c.what;
    EXPECT_FALSE(Called("applyBattleResults")) << c.what;
    EXPECT_FALSE(Called("mode 11")) << c.what;
    EXPECT_TRUE(Called(c.nextMode)) << c.what;
    log_.clear();
  }
}

TEST_F(BattleLifecycle, TheFrameTickDrawsOrPumpsByTheBattlesStateAndChecksTheLink) {
  SetUpAndBegin();
  // With the clock standing, a frame tick makes no clock step, and the log shows only what the
  // tick itself does.
  StopBattleClock();
  Settings().battleStarted = 0;
  GameTick();
  EXPECT_EQ(Calls(), Strings{"pumpMessagesInBattle"});
  Settings().battleStarted = 1;
  GameTick();
  EXPECT_EQ(Calls(), Strings{"drawBattleFrameIfDue"});
  // A host polls while the clock stands; a client on every tick.
  host_ = true;
  Refresh();
  GameTick();
  // A host's clock step polls by itself, so the frame tick polls for it just while no steps run.
  EXPECT_EQ(Calls(), (Strings{"netPoll", "drawBattleFrameIfDue"}));
  host_ = false;
  client_ = true;
  Refresh();
  StartBattleClock();
  popupShown_ = true;  // the popup holds the clock's steps
  GameTick();
  EXPECT_EQ(Calls(), (Strings{"netPoll", "pumpMessagesInBattle"}));
  // Boot camp's lessons begin from the tick unless suspended or ending.
  client_ = false;
  Settings().gameMode = 4;
  Refresh();
  GameTick();
  // The popup from above is still up, so this tick pumps messages instead of drawing, yet the
  // lessons begin all the same.
  EXPECT_EQ(Calls(), (Strings{"pumpMessagesInBattle", "beginBootCamp"}));
  GetBattleFlags().suspended = true;
  SetNetworkLinkLost(true);
  GameTick();
  EXPECT_EQ(Calls(), (Strings{"pumpMessagesInBattle"}));
  EXPECT_TRUE(IsNetworkLinkLost());  // not checked while suspended
  GetBattleFlags().suspended = false;
  GameTick();
  EXPECT_EQ(Calls(), (Strings{"pumpMessagesInBattle", "beginBootCamp", "netCloseSession", "netSetPeerMode",
                              "closePopup"}));
  EXPECT_TRUE(GetBattleFlags().returnToNetworkSetup);
  // Outside a battle only the interface ticks, and a lost link still
  // closes the session.
  ResetBattleLifecycle();
  SetNetworkLinkLost(true);
  GameTick();
  // Without a battle there is no popup to close and no end to request, so the calls stop after the
  // peer mode.
  EXPECT_EQ(Calls(), (Strings{"interfaceTick", "netCloseSession", "netSetPeerMode"}));
  EXPECT_FALSE(BattleEndRequest);
}

TEST_F(BattleLifecycle, SuspensionCancelsTheStepMeasureAndTellsThePeer) {
  SetUpAndBegin();
  BattleClock& clock = *GetBattleClock();
  clock.BeginStep(now_);
  const uint32_t due = clock.nextDue;
  SuspendGame();
  EXPECT_TRUE(IsGameSuspended());
  EXPECT_FALSE(clock.inStep);
  // The measure was cancelled by the suspension, so ending the step 5000 later must leave the due
  // time alone. Otherwise the time spent suspended would count as a slow step.
  clock.EndStep(now_ + 5000);
  EXPECT_EQ(clock.nextDue, due);
  ResumeGame();
  EXPECT_FALSE(IsGameSuspended());
  // Suspending finishes the interface action and sends the flags; resuming sends the flags once
  // more.
  EXPECT_EQ(Calls(), (Strings{"finishInterfaceAction", "netSetSharedStateFlags", "netSetSharedStateFlags"}));
  clock.BeginStep(now_);
  StopBattleClock();
  EXPECT_FALSE(clock.inStep);
}

TEST_F(BattleLifecycle, TheBattleClockGivesTheFramePacingAndFollowsTheGameSpeed) {
  // Before set-up there is no clock, and the default times are given instead.
  EXPECT_EQ(GetBattleClockTimes().frameBudgetMs, BattleClockTimes{}.frameBudgetMs);
  SetUpAndBegin();
  // 1000 / 10 - 2 = 98. A draw time of 200 lowers the rate to 4, and the budget grows to 1000 / 4
  // - 2 = 248.
  EXPECT_EQ(GetBattleClockTimes().frameBudgetMs, 98u);
  EXPECT_EQ(GetBattleClockTimes().messageLinePeriodMs, 1500u);
  AdaptDrawRate(200);
  EXPECT_EQ(GetBattleClockTimes().frameBudgetMs, 1000u / 4 - 2);
  Settings().networkGame = 1;
  fakes_.netBattleSpeed = [] { return 4.0f; };
  Refresh();
  UpdateTimeScale();
  // In a network game the factor comes from the session: the period of 100 times 4.0 gives 400.
  EXPECT_EQ(GetBattleClock()->period, 400u);
  FreeBattleClock();
  EXPECT_EQ(GetBattleClock(), nullptr);
}

TEST_F(BattleLifecycle, ThePauseBoxShowsTheBattleTime) {
  struct Case {
    // Tenths of a second, with the rest dropped and not rounded: 36599 is 3659 whole seconds,
    // 1:00:59. 37265 is 3726 seconds, which is 1 hour, 2 minutes and 6 seconds. Minutes and
    // seconds have two digits, hours as many as they need.
    int32_t tenths;
    const char* text;
  } const cases[] = {{0, "0:00:00"},      {90, "0:00:09"},     {100, "0:00:10"},
                     {600, "0:01:00"},    {36000, "1:00:00"},  {36599, "1:00:59"},
                     {37265, "1:02:06"}};
  for (const Case& c : cases) EXPECT_EQ(FormatBattleTime(c.tenths), c.text) << c.tenths;
  BattleTime = 37265;
  ShowPauseBox();
  const std::string format = Text(31213);
  // Builds the expected text by putting the time in place of the format's "%s", so text 31213 has
  // to contain that mark.
  const std::string shown = format.substr(0, format.find("%s")) + "1:02:06" + format.substr(format.find("%s") + 2);
  EXPECT_EQ(Calls(), (Strings{"finishInterfaceAction", "popup 2 " + shown}));
}

}  // namespace battle_lifecycle_checks
}  // namespace hf4
