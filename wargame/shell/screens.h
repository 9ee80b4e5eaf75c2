// The screen manager: the current mode, switching between modes, and the
// dispatch of paint, mouse, key and tick to what each mode runs (a front-end
// screen object, the intro steps, the battle, a movie). Front-end screens
// compose on the 800x600 screen port, which is presented centred on the
// display. Window thread only, except GetCurrentMode (the sound thread
// reads it too).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/video/pixels.h"

namespace hf4 {

struct ScreenInputEvent;
struct DrawPort;
struct GadgetList;
class HFScreen;

// The modes the program can be in.
enum GameMode : int {
  kModeNone = 0, kModeLogoMovie1 = 1, kModeLogoMovie2 = 2, kModeTitle = 3, kModeIntroMovie = 4,
  kModeMainMenu = 5, kModeNetSetUp = 6, kModeScenarioSetUp = 7, kModeGameSetUp = 8, kModeWait = 9,
  kModeBattle = 10, kModeDebrief = 11, kModeDebrief2 = 12, kModeBattleLoading = 13, kModeDetails = 14,
  kModeDetails2 = 15, kModeNothing16 = 16, kModeStrategic = 17, kModeBattleGroups = 18,
  kModeNothing19 = 19, kModeBootCamp = 20, kModeMap = 21, kModeMap2 = 22, kModeMovie = 23,
};

// The front-end screen classes; one object of each for the whole run.
enum class ScreenClass : int {
  Main, Net, BMMain, Command, Debrief, Details, Strategic, BattleGroup, BootCamp, Map, Count
};
// The class a mode runs, or -1 for a mode without a screen object.
int ScreenClassOfMode(int mode);

// Modes.
void ResetScreenManager();
int GetCurrentMode();
int GetPreviousMode();
int GetPendingMode();
// The last mode other than 0 asked of GoToMode (the network layer reads it).
int GetRequestedMode();
void GoToMode(int mode);
void ApplyPendingMode();
void NextIntroMode();
void GoToPreviousMode();
void EnterMode(int mode);
void LeaveMode(int mode);
void DestroyScreens();
bool IsSwitchingMode();
// Returns true.
bool LeaveNetworkGame();
// The screen object of a class (null until first entered) and the one shown.
HFScreen* GetScreenObject(ScreenClass screenClass);
HFScreen* GetCurrentScreen();
void SetCurrentScreen(HFScreen* screen);
bool CommandScreenExists();

// Ports and presentation.
// The display port over the whole display, cleared unless suspended.
void CreateScreenSurface();
// The 800x600 off-screen port of the front-end screens; null in battle.
DrawPort* GetScreenPort();
// The screen rectangle: 800x600 centred on the display.
plat::Rect GetScreenRect();
// Its top-left corner.
void GetScreenOrigin(int32_t* x, int32_t* y);
void PaintCurrentScreen();
void RepaintScreen(bool clear);
void PresentScreen();
void InvalidateScreen();
void ClearDisplay();
// Set by a screen that drew straight onto the display: the next
// PresentScreen only clears it.
void SetPresentSkip(bool on);
bool IsPresentSkipSet();

// Input and ticks.
void DispatchMouse(const ScreenInputEvent& event);
void DispatchKey(const ScreenInputEvent& event);
void ScreenTick();
// How long ScreenTick has nothing to do: the milliseconds until its next due
// step (the title's end, the screen's tick), 0 when it is due now or paces
// itself (a movie), `limit` when nothing comes sooner.
uint32_t ScreenIdleMs(uint32_t limit);

// Right-click help. A screen's help text: hot spots in screen coordinates,
// each with a status text and up to 50 help lines.
struct HelpHotSpot {
  plat::Rect rect;
  std::string status;
  std::vector<std::string> lines;
  bool noStatus = false;  // hovering then shows the default status text
};
struct HelpText {
  std::vector<HelpHotSpot> spots;
};
inline constexpr int kHelpBoxMaxLines = 27;
// True when the event was consumed.
bool HelpClick(const ScreenInputEvent& event, bool isMouse);
void ShowHelpBox(int index);
void SaveHelpArea(bool save);
bool IsHelpBoxShown();
// The shown help box's rectangle on the screen port (empty when none).
plat::Rect GetHelpBoxRect();
void UpdateHoverHelp(GadgetList* list);

// Network status line and chat indicator.
void SetNetStatusText(const char* text);
const std::string& GetNetStatusText();
void DrawNetStatus();
void SetNetStatus(const char* text);
void RedrawNetStatus();
void CreateChatIndicator(int x, int y);
void DestroyChatIndicator();
GadgetList* GetChatIndicator();
void ChatIndicatorMouse(const ScreenInputEvent& event);
void TickChatIndicator();
void SetChatUnread(bool on);
bool IsChatUnread();
void PostNetError(int code);
// The line PostNetError makes for an opponent's name and a code.
std::string NetErrorLine(const char* opponentName, int code);

// Progress boxes.
void DrawCalcProgress(DrawPort* port, const char* text);
void DrawTransferBox(const char* title, int total);
void DrawTransferBar(int value);

// A pending list click (-1 none) and the two ready flags of network games.
void ResetListClick();
bool HasListClick();
int GetListClick();
void SetListClick(int value);
void ClearReadyFlags();
bool IsLocalReady();
bool IsOpponentReady();
void SetLocalReady(bool on);
void SetOpponentReady(bool on);

// What the screen manager calls of the rest of the program; the defaults are
// the program's own, tests put recording fakes in their place.
struct ScreenNeighbours {
  bool (*isSuspended)();
  bool (*isNetworkGame)();
  void (*clearNetworkGame)();
  bool (*confirmLeaveGame)(int mode);
  bool (*isLinkUp)();
  void (*sendFrontEndMode)(int mode);
  void (*closeSession)();
  void (*setLeaveRequest)();
  void (*reportLobbyResult)();
  const char* (*opponentName)();
  bool (*shouldPlayVideos)();
  bool (*isLobbyLaunched)();
  HFScreen* (*createScreen)(ScreenClass screenClass);
  void (*loadAndStartBattle)();
  void (*battleMouse)(const ScreenInputEvent& event);
  void (*battleMouseState)(const ScreenInputEvent& event);
  void (*battleKey)(const ScreenInputEvent& event);
  void (*repaintBattle)();
  void (*clearBattleInterface)();
  void (*freeBattleData)();
  void (*scenarioMouseUp)(const ScreenInputEvent& event);
  void (*strategicMouseUp)(const ScreenInputEvent& event);
  void (*playSound)(int sound);
  bool (*isChatOpen)();
  void (*showChat)(bool open);
  bool (*chatMouse)(const ScreenInputEvent& event);
  bool (*chatKey)(const ScreenInputEvent& event);
  void (*addChatStatusLine)(const char* text, int colour);
  const HelpText* (*helpText)();
  bool (*isButtonDown)();
  void (*cursorPosition)(int32_t* x, int32_t* y);
};
ScreenNeighbours DefaultScreenNeighbours();
void SetScreenNeighbours(const ScreenNeighbours& neighbours);
const ScreenNeighbours& GetScreenNeighbours();

}  // namespace hf4
