// The main window, its message procedure, the message pumps and the input
// state. Platform events become the program's window messages here, and key
// and button messages become ScreenInputEvents for the screen manager.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hf4 {

struct AppWindow;

// One input event as the screens and the battle interface read it.
struct ScreenInputEvent {
  enum Kind : uint16_t { kCharacter = 0, kButtonDown = 1, kButtonUp = 2, kKeyDown = 3 };
  enum Flags : uint16_t { kAlt = 0x100, kShift = 0x200, kRightButton = 0x800, kCtrl = 0x1000 };
  uint16_t kind = 0;
  uint32_t code = 0;  // character or virtual key; 0 for buttons
  int32_t x = 0;
  int32_t y = 0;
  uint16_t flags = 0;
  bool operator==(const ScreenInputEvent&) const = default;
};

// The window messages the program handles, with its own numbers.
enum class WindowMessage : uint16_t {
  Create, Destroy, EraseBackground, SetFocus, KillFocus, Activate, ActivateApp, SetCursor,
  SettingChange, DisplayChange, Paint, Timer, InitMenu, Command, SysCommand, KeyDown, KeyUp,
  Char, LButtonDown, LButtonUp, RButtonDown, RButtonUp, Quit, Other
};
// System commands of WindowMessage::SysCommand.
enum class SysCommand : uint16_t { Close, MouseMenu, KeyMenu, ScreenSave, MonitorPower, Other };

struct Message {
  WindowMessage message = WindowMessage::Other;
  uint32_t wParam = 0;  // key, character, command, activation flag
  int32_t x = 0, y = 0; // client position of button messages
  SysCommand sysCommand = SysCommand::Other;
  uint16_t modifiers = 0;  // ScreenInputEvent Alt/Shift/Ctrl flags held when it happened
};

// Where a translated input message goes.
enum class InputRoute { Dropped, Key, Mouse, ChatLine, ChatOverlay, ScrollKey };
struct TranslatedInput {
  InputRoute route = InputRoute::Dropped;
  ScreenInputEvent event;   // Key, Mouse, ChatLine, ChatOverlay
  uint32_t scrollKey = 0;   // ScrollKey
};
// The translation of one key, character or button message. `keypadFlag` is
// the state that drops the character following a keypad digit; `chatLine`
// and `chatOverlay` tell whether the battle chat line or the chat overlay is
// open.
TranslatedInput TranslateInput(const Message& message, bool* keypadFlag, bool chatLine, bool chatOverlay);

// Windows virtual keys the shell handles.
enum : uint32_t {
  kVkBack = 8, kVkShift = 16, kVkControl = 17, kVkMenu = 18, kVkPrior = 33, kVkNext = 34,
  kVkEnd = 35, kVkHome = 36, kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40,
  kVkDelete = 46, kVkNumpad0 = 96, kVkNumpad1 = 97, kVkNumpad5 = 101, kVkNumpad9 = 105,
};

int RegisterMainWindowClass();
int CreateMainWindow();
int ShowMainWindow();
void DestroyMainWindow();
AppWindow* GetAppWindow();
bool IsWindowMinimized(AppWindow* window);
bool IsAppWindowMinimized();
void InvalidateAppWindow();
void SetUpSystemMenu(AppWindow* window);
// The class name the window is registered under and the single-instance
// search looks for.
inline constexpr const char* kMainWindowClassName = "TBX3AppWindow";
const char* GetMainWindowClassName();

// Answers one window message; the result as the window procedure gives it.
int64_t MainWindowProc(const Message& message);
int HandleMenuCommand(uint32_t id);
void TranslateInputMessage(const Message& message);

// Up to 8 messages: without blocking while active, waiting while inactive
// (in a network game only briefly, so that the link is still serviced).
void PumpMessages();
// The same, but an active program with no message pending first waits up to
// `waitMs` for one (0: no wait), as the main loop does when nothing is due.
void PumpMessagesWaiting(uint32_t waitMs);
void PumpMessagesInBattle();
void DrawBattleFrameIfDue(uint32_t now);
void DrawBattleFrame(uint32_t now);
// The battle frame loop's current frame time (a battle starts it afresh).
void SetBattleFrameTime(uint32_t now);
uint32_t GetBattleFrameTime();
// Whether the frame draw is in a repeated (edge-scrolling) pass.
bool IsEdgeScrollPass();
void FlushInputMessages();
void PostQuitMessage();
// Pumps once, then keeps pumping with 5 ms sleeps while the game is
// suspended or the window minimised. Returns 0.
int YieldWhilePaused();

void InitInputState();
bool HasFocus();
bool IsAppInactive();
bool IsMouseButtonDown();
bool IsSpaceKeyDown();
// Whether the window has the keyboard focus now (a live poll, unlike HasFocus).
bool IsWindowFocusedNow();
bool IsDeleteKeyDown();
bool IsEscapeKeyDown();
void ClearCursorOffset();
void SetCursorOffset(int16_t dx, int16_t dy);
void GetCursorPosition(int32_t* x, int32_t* y);
void SuspendScreenSaver();
void RestoreScreenSaver();
int FontCharacterSet();
// The typed order shortcuts: 8 pairs of characters.
const char* OrderShortcutKeys();

// The caption of the box ShowMessageBox has open (empty: none).
void SetOpenBoxCaption(std::string caption);
const std::string& GetOpenBoxCaption();
// The modal dialog currently open (dialogs set and clear it).
void SetOpenDialogOpen(bool open);
bool IsOpenDialogOpen();

}  // namespace hf4
