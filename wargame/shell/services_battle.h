// What the shell calls of the battle presentation: the battle clock, the
// battle interface, the battle view's tables and its teardown.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/video/pixels.h"

namespace hf4 {

struct Team;
struct Vehicle;

struct ScreenInputEvent;
struct Gadget;
struct DrawPort;

bool IsGameSuspended();
void SuspendGame();
void ResumeGame();

void GameTick();
bool IsBattleActive();
void BattleTeardown();
void EndOfBattle();

// The battle clock's running flag; the shell clears it at start-up and shutdown.
// Atomic: the sound thread's ambient tick reads it.
extern std::atomic<bool> BattleClockRunning;
bool IsBattleClockRunning();
// The network link-lost mark: set when the peer is gone or refused; the
// battle's frame tick ends a network battle from it.
void SetNetworkLinkLost(bool lost);
bool IsNetworkLinkLost();
bool IsBattleSingleStep();
// The battle clock's two flags, saved while a popup box stands the clock.
struct BattleClockState {
  bool running = false;
  bool singleStep = false;
};
BattleClockState SaveBattleClockState();
void RestoreBattleClockState(const BattleClockState& state);
void StopBattleClock();
void ResumeBattleClock();
void ContinueBattleClock();
// Starts the battle clock once both players of a network game are ready.
void StartBattleClock();
// Ends the interface action under way at once (a popup, the pause box or the
// network needs the screen).
void FinishInterfaceAction();

void SeedRandom(int32_t seed);
int32_t GetRandomSeed();

void InitDirectionTables();
// Clears the sprite store (every slot empty, the count 0) and the table of
// loaded shadow-sprite names.
void ClearVehicleDisplayTables();
// Looks the vehicle type's picture name up in the loaded shadow-sprite names:
// found, *slot is its index + 10 and the answer true; else the name is
// added, *slot is the old count + 10 and the answer false (the caller loads
// the shadow there). The third argument is not read.
bool FindShadowSpriteSlot(const Vehicle& vehicle, int* slot, int unused);
// The map layer: draws the map objects marked changed (or all) into the
// battle-map picture, and the map overlay's chunks not yet drawn.
void RedrawChangedMapSprites(bool all);
void DrawMapOverlay();
// The map panels, when shown: the map view's tile markers, the mini-map's
// picture.
void RedrawMapViewMarkers();
void ReloadMiniMapPanel();
void CreateOrderQueues();
void ResetEffectCounters();
// The battle view's list of wrecks carried over from earlier battles on the
// map (made at battle set-up), a wreck node added to it (vehicle type, map
// point, direction 0..7), and the due entries of the pending ground-mark
// table placed as map marks.
struct PreplacedWreckList;
PreplacedWreckList* GetPreplacedWreckList();
void AddPreplacedWreck(PreplacedWreckList* list, int vehicleType, int tile, int subCell, int direction);
void PlaceDueGroundMarks();

// The battle view's rectangle, the map panel's, the top of the battle
// interface's bar; the view's two dirty-tracking flags.
plat::Rect GetBattleViewRect();
bool IsMapPanelOpen();
plat::Rect GetMapPanelRect();
int GetBattleBarTop();
void ClearViewDirtyFlags();
// Battle loading (mode 13) and the battle interface's input and repaint.
void LoadAndStartBattle();
void BattleInterfaceMouse(const ScreenInputEvent& event);
void BattleInterfaceMouseState(const ScreenInputEvent& event);
void BattleInterfaceKey(const ScreenInputEvent& event);
void RepaintBattleScreen();
void DimScreen();
void ShowPauseBox();
void ConfirmQuitBattle();
void LayoutBattleView(bool toggle);
bool IsMapViewBusy();
void ApplyShowTreesOption();
void ApplyDrawKIAOption();
void ApplyInsetMapOption();
void ApplyPlaySoundsOption();
void ApplyPlayMusicOption();
void ApplyViewLayoutOption();
// The voice bank of side `flag` (0 first, 1 second) was switched.
void ApplyVoiceBankOption(int flag);
// Ctrl+D during deployment: the team goes at once where its pending move
// order would take it.
void ApplyPendingPlacement(Team* team);
void* GetSelectedTeam();
void LayoutTeamRoster();
void RedrawSelectedTeamPanel();
void EraseTeamHighlight();
bool StartBootCampLesson();
void ResetInterfaceState();
// The window's repaint: a move pick with waypoints is finished.
void RefreshOrderDisplay();
bool GetChatInputActive();
// A line among the battle's on-map message lines, in a palette colour.
void AddMessageLine(const char* text, int colour);
void HandleBattleChatKey(const ScreenInputEvent& event);
void HandleBattleScrollKey(uint32_t virtualKey);
bool IsInterfaceBusy();

// The battle frame loop's steps and pacing.
struct BattleClockTimes {
  uint32_t frameBudgetMs = 50;
  uint32_t messageLinePeriodMs = 500;
};
BattleClockTimes GetBattleClockTimes();
void AdaptDrawRate(uint32_t elapsedMs);
// The battle clock takes a new "GameSpeed".
void UpdateTimeScale();
bool SoldierSpritesNeedReload();
void LoadSoldierSpriteSets();
void RepeatScrollKey();
void UpdateAndDrawBattleView(bool draw, bool update);
void CheckForceMorale();
void PressAndHoldTimer(uint32_t now);
void ClearClickedSoldierIfDown();
void ExpireMessageLines();
bool ShouldEdgeScroll();

// Shutdown releases of the battle presentation.
void FreeMapOverlay();
void FreeTerrainAndAreaBuffers();
void ReleaseBattlePanels();
void FreeVehicleDisplayObjects();
void FreeOrderQueues();
void FreeBattleClock();

// The battle interface takes over presses on its panel gadgets.
void BeginGadgetPress(Gadget* gadget, int x, int y);
void BeginGadgetRepeatPress(Gadget* gadget, int x, int y);

// Darkens a rectangle of a port in place (grey first when asked); level 0
// halves each channel, 1 keeps 3/4, 2 keeps 7/8, 3 leaves it.
void ShadeSurfaceRect(DrawPort* port, const plat::Rect& rect, bool grey, int level);

// A saved area of a port, put back after a popup menu closes.
struct ScreenSnapshot;
ScreenSnapshot* SnapshotScreenArea(DrawPort* port, const plat::Rect& rect);
void ResetSnapshotWorkCopy(ScreenSnapshot* snapshot);
void BlitSnapshotToScreen(ScreenSnapshot* snapshot);
void FreeScreenAreaSnapshot(ScreenSnapshot* snapshot);

}  // namespace hf4
