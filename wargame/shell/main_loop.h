// The program's start-up sequence and main loop.
#pragma once

#include <cstdint>

namespace hf4 {

// The whole program: start, initialise, run, shut down. The exit code.
int WinMain();
// The start-up sequence; 1 ok, 0 stop.
int InitGame();
// Runs until the stop flag is set.
void RunMainLoop();
// One pass of the main loop (exposed for tests).
void RunMainLoopPass();
void RequestQuit();

// The neighbouring services one pass of the main loop calls; the defaults
// are the program's own, tests put fakes in their place.
struct MainLoopServices {
  // Takes the pending messages, first waiting up to `waitMs` for one.
  void (*pumpMessages)(uint32_t waitMs);
  // How long nothing is due: the wait before the next pass (0: none).
  uint32_t (*idleWaitMs)();
  bool (*isGameSuspended)();
  int (*gameMode)();  // the game settings record's game mode, 0 without one
  int (*currentMode)();
  bool (*isOperationEnded)();
  void (*endOfBattle)();
  void (*applyPendingMode)();
  void (*gameTick)();
  bool (*isBattleActive)();
  void (*battleTeardown)();
  void (*screenTick)();
  // The network game's pump, for the passes in which nothing else runs.
  void (*serviceNetwork)();
};
MainLoopServices DefaultMainLoopServices();
void SetMainLoopServices(const MainLoopServices& services);

// The start-up step whose failure ends start-up without a shutdown; the
// default is the program's own, tests put a fake in its place.
struct StartUpServices {
  int (*loadCampaignData)();  // 1 loaded, -1 after a reported failure
};
StartUpServices DefaultStartUpServices();
void SetStartUpServices(const StartUpServices& services);

// Main-loop flags, written only on the window thread.
bool IsStopRequested();
void ClearStopFlag();
// Set by screens whose Quit the player confirmed; consumed by the main loop.
extern bool QuitRequest;
// Raised when a battle is to end; the main loop tears the battle down.
extern bool BattleEndRequest;
// Set when the end of an operation has been handled; cleared by battle set-up.
extern bool OperationEndLatch;
// Set by every input message, command and quit; read by the battle frame drawer.
extern bool InputActivity;
// The system double-click time in milliseconds.
extern uint32_t DoubleClickTimeMs;
// The system drag delay: how long a button is held before a press on a
// draggable thing becomes a drag, in milliseconds.
extern uint32_t DragDelayMs;

}  // namespace hf4
