/*
 * Runs single passes of the main loop with its neighbours replaced by fakes that append their
 * names to a list, so a test can compare the exact order of the calls. The fakes take their
 * answers from a World object owned by the fixture, and the tests steer a pass through that object
 * and the global request flags. A pass pumps messages first, then either stops early or goes on to
 * the pending mode, the game tick and the screen tick.
 */
#include "wargame/shell/main_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hf4 {
namespace {

// The neighbours of the main loop as fakes that record what ran.
struct World {
  std::vector<std::string> calls;
  bool suspended = false;
  int gameMode = 1;
  int mode = 5;
  bool operationEnded = false;
  bool battleActive = false;
  uint32_t idleWaitMs = 0;
  std::vector<uint32_t> waits;  // what each pump was allowed to wait
};
// The fakes capture nothing and reach the running test's World through this pointer. It is set
// only between SetUp and TearDown, so no fake may run outside that span.
World* g_world = nullptr;

void Note(const char* what) { g_world->calls.push_back(what); }

MainLoopServices FakeServices() {
  MainLoopServices s;
  s.pumpMessages = [](uint32_t waitMs) {
    g_world->waits.push_back(waitMs);
    Note("pump");
  };
  s.idleWaitMs = [] { return g_world->idleWaitMs; };
  s.isGameSuspended = [] { return g_world->suspended; };
  s.gameMode = [] { return g_world->gameMode; };
  s.currentMode = [] { return g_world->mode; };
  s.isOperationEnded = [] { return g_world->operationEnded; };
  s.endOfBattle = [] { Note("endOfBattle"); };
  s.applyPendingMode = [] { Note("applyPendingMode"); };
  s.gameTick = [] { Note("gameTick"); };
  s.isBattleActive = [] { return g_world->battleActive; };
  s.battleTeardown = [] { Note("battleTeardown"); };
  s.screenTick = [] { Note("screenTick"); };
  s.serviceNetwork = [] { Note("serviceNetwork"); };
  return s;
}

class MainLoopPass : public ::testing::Test {
 protected:
  void SetUp() override {
    g_world = &world_;
    SetMainLoopServices(FakeServices());
    ClearStopFlag();
    // These flags are globals that outlive a test, so a request left up by one test would change
    // the first pass of the next.
    QuitRequest = BattleEndRequest = OperationEndLatch = false;
  }
  void TearDown() override {
    SetMainLoopServices(DefaultMainLoopServices());
    g_world = nullptr;
  }
  std::vector<std::string> Pass() {
    // Clearing first makes the returned list that of one pass, even when a test runs several.
    world_.calls.clear();
    RunMainLoopPass();
    return world_.calls;
  }
  World world_;
};

using CallList = std::vector<std::string>;

TEST_F(MainLoopPass, AnOrdinaryPassPumpsAppliesTicksAndGivesTheScreenItsTick) {
  EXPECT_EQ(Pass(), (CallList{"pump", "applyPendingMode", "gameTick", "screenTick"}));
  EXPECT_FALSE(IsStopRequested());
}

TEST_F(MainLoopPass, AQuitDuringABattleIsHonouredInTheSamePassWithoutTeardown) {
  world_.mode = 10;
  world_.battleActive = true;
  // With both requests up in an active battle the quit wins: the pass ends after the pump, and the
  // battle request is cleared along with it.
  QuitRequest = true;
  BattleEndRequest = true;
  EXPECT_EQ(Pass(), (CallList{"pump"}));
  EXPECT_TRUE(IsStopRequested());
  EXPECT_FALSE(QuitRequest);
  EXPECT_FALSE(BattleEndRequest);
}

TEST_F(MainLoopPass, ABattleEndRequestTearsDownInsteadOfTicking) {
  world_.mode = 10;
  world_.battleActive = true;
  BattleEndRequest = true;
  EXPECT_EQ(Pass(), (CallList{"pump", "battleTeardown"}));
  EXPECT_FALSE(BattleEndRequest);
  // Without an active battle the request is only cleared.
  world_.battleActive = false;
  BattleEndRequest = true;
  // The pass still ends early here: neither the pending mode nor a tick follows the pump.
  EXPECT_EQ(Pass(), (CallList{"pump"}));
}

TEST_F(MainLoopPass, TheEndOfAnOperationIsHandledOnce) {
  world_.gameMode = 3;
  world_.operationEnded = true;
  EXPECT_EQ(Pass(), (CallList{"pump", "endOfBattle", "applyPendingMode", "gameTick", "screenTick"}));
  // operationEnded stays true in the World, so it is this latch that keeps the second pass from
  // calling endOfBattle again.
  EXPECT_TRUE(OperationEndLatch);
  EXPECT_EQ(Pass(), (CallList{"pump", "applyPendingMode", "gameTick", "screenTick"}));
}

TEST_F(MainLoopPass, TheEndOfAnOperationWaitsOutsideModeEightAndOperations) {
  // Each half breaks one condition: first the game mode is not 3, then it is 3 but the mode is 8.
  // The latch stays down, so the end can still be handled in a later pass.
  world_.operationEnded = true;
  world_.gameMode = 1;
  EXPECT_EQ(Pass(), (CallList{"pump", "applyPendingMode", "gameTick", "screenTick"}));
  world_.gameMode = 3;
  world_.mode = 8;
  EXPECT_EQ(Pass(), (CallList{"pump", "applyPendingMode", "gameTick", "screenTick"}));
  EXPECT_FALSE(OperationEndLatch);
}

TEST_F(MainLoopPass, NoScreenTickInBattleOrWhileSuspended) {
  world_.mode = 10;
  EXPECT_EQ(Pass(), (CallList{"pump", "applyPendingMode", "gameTick"}));
  world_.mode = 5;
  world_.suspended = true;
  world_.gameMode = 3;
  world_.operationEnded = true;
  BattleEndRequest = true;
  // Only the network game's link is kept serviced.
  EXPECT_EQ(Pass(), (CallList{"pump", "serviceNetwork"}));
  EXPECT_TRUE(BattleEndRequest);  // left for when the program is active again
}

TEST_F(MainLoopPass, RunMainLoopEndsAtTheQuitRequest) {
  int passes = 0;
  // A static local can be used in a lambda without being captured, which lets the replacement tick
  // count in this test's variable.
  static int* counter;
  counter = &passes;
  MainLoopServices s = FakeServices();
  s.screenTick = [] {
    // The request goes up during the third pass, after that pass has pumped, so the fourth is the
    // one that acts on it.
    if (++*counter == 3) QuitRequest = true;
  };
  SetMainLoopServices(s);
  RunMainLoop();
  EXPECT_EQ(passes, 4);  // the pass that saw the request still ticks the screen
  EXPECT_TRUE(IsStopRequested());
}

}  // namespace
}  // namespace hf4
