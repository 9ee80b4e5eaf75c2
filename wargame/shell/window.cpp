/*
 * Runs the main window: it takes messages from the platform or its own queue, turns accelerators
 * into menu commands, and hands everything else to MainWindowProc. From there input goes through
 * TranslateInput to the screens, menu commands go to HandleMenuCommand, and activation pauses or
 * resumes the game. The battle pump adds frame pacing on top of the same message loop. The focus,
 * inactive and open-box flags are shared by all these paths and decide whether input counts,
 * painting happens and the pump waits. CreateMainWindow has to succeed before ShowMainWindow
 * queues the first messages.
 */
#include "wargame/shell/window.h"

#include <ctime>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/options_sheet.h"
#include "wargame/shell/program_icon.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/media.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/system_glue.h"
#include "wargame/shell/trace.h"
#include "wargame/shell/utilities.h"

namespace hf4 {

// Its existence is what tells the rest of the program that there is a main window; the size is the
// one read from the settings at creation.
struct AppWindow {
  int width = 0, height = 0;
};

namespace {

std::unique_ptr<AppWindow> g_window;
bool g_hasFocus = false;
bool g_inactive = false;
// True until the first ActivateApp message arrives. That message is swallowed, whichever way it
// points, and the flag is never set again.
bool g_skipActivation = true;
std::string g_openBoxCaption;
bool g_openDialog = false;
// Set when a box or dialog of the program is known to be open, and used up by the next paint,
// which then checks the screen saver.
bool g_foundBox = false;
// True only while the system's screen saver is off because this program turned it off, so that a
// saver the user had disabled is not switched on later.
bool g_screenSaverSuspended = false;
// Remembers that a keypad digit was already handled as a key-down, so that the character message
// following it can be dropped.
bool g_keypadFlag = false;
int16_t g_cursorOffsetX = 0, g_cursorOffsetY = 0;
std::vector<Accelerator> g_accelerators;
char g_orderShortcutKeys[16] = {};
std::deque<Message> g_queue;  // messages taken from the platform or posted, not yet handled

// Battle frame pacing.
uint32_t g_frameStart = 0;
uint32_t g_lastFrame = 0;
uint32_t g_lastMessageLineCheck = 0;
// Keeps PumpMessagesInBattle from entering itself when a message handler it runs calls it again.
bool g_inBattlePump = false;
bool g_edgeScrolling = false;

enum : int { kSoundResume = 1025, kSoundPause = 1027 };

// How long an inactive program in a network game waits for a message
// before it services the link again.
constexpr uint32_t kInactiveNetworkWaitMs = 20;

bool IsInputMessage(WindowMessage m) {
  switch (m) {
    case WindowMessage::KeyDown: case WindowMessage::KeyUp: case WindowMessage::Char:
    case WindowMessage::LButtonDown: case WindowMessage::LButtonUp:
    case WindowMessage::RButtonDown: case WindowMessage::RButtonUp:
      return true;
    default:
      return false;
  }
}

// Takes the next message: a queued one, else one from the platform
// (waiting while inactive, else up to `waitMs`).
bool TakeMessage(Message* out, bool wait, uint32_t waitMs = 0) {
  // The queue is served before the platform, so posted messages and those set aside by
  // FlushInputMessages keep their place ahead of newer ones.
  if (g_queue.empty()) {
    Message m;
    // A full wait has no time limit and takes precedence over waitMs; with neither, the platform
    // is only asked whether something is there.
    const bool got = !wait && waitMs > 0 ? WaitPlatformMessage(&m, waitMs) : NextPlatformMessage(&m, wait);
    if (!got) return false;
    g_queue.push_back(m);
  }
  *out = g_queue.front();
  g_queue.pop_front();
  return true;
}

// The accelerator a key-down message stands for, as a menu command.
std::optional<uint16_t> AcceleratorFor(const Message& m) {
  if (m.message != WindowMessage::KeyDown) return std::nullopt;
  // The held modifiers must equal the accelerator's exactly: Ctrl+Shift+S does not trigger an
  // entry for Ctrl+S.
  uint16_t held = 0;
  if (m.modifiers & ScreenInputEvent::kShift) held |= Accelerator::kShift;
  if (m.modifiers & ScreenInputEvent::kCtrl) held |= Accelerator::kCtrl;
  if (m.modifiers & ScreenInputEvent::kAlt) held |= Accelerator::kAlt;
  for (const Accelerator& a : g_accelerators)
    if (a.key == m.wParam && (a.modifiers & (Accelerator::kShift | Accelerator::kCtrl | Accelerator::kAlt)) == held)
      return a.command;
  return std::nullopt;
}

void LoadOrderShortcutKeys() {
  // Each text holds at least three fields; the shortcut pair is the first
  // character of the second and of the third. A text with fewer fields gives
  // no shortcut (blank).
  for (int i = 0; i < 8; ++i) {
    // A local copy, because it is split in place and the fields point into it; the characters are
    // taken out before it goes away. A text such as "Move;M;m" gives the pair M and m.
    std::string text = GetResString(30723 + i);
    char* fields[3] = {};
    int count = 0;
    for (char* token = StrToken(text.data(), ";\n\r"); token && count < 3; token = StrToken(nullptr, ";\n\r"))
      fields[count++] = token;
    g_orderShortcutKeys[2 * i] = count >= 2 ? fields[1][0] : ' ';
    g_orderShortcutKeys[2 * i + 1] = count >= 3 ? fields[2][0] : ' ';
  }
}

void FindOpenBox() {
  // The box of this program: the open dialog, or a box with the recorded
  // caption; either belongs to the main window.
  g_foundBox = g_openDialog || !g_openBoxCaption.empty();
}

// Any nonzero value becomes 0, and 0 becomes 1.
bool Toggle(int id) { return SetSetting(id, GetSetting(id) == 0); }

void HandlePaint() {
  if (g_inactive || IsErrorStateSet()) return;  // only validated
  if (!g_foundBox) FindOpenBox();
  if (!g_foundBox) {
    PaintCurrentScreen();
    return;
  }
  if (IsSystemScreenSaverActive()) SuspendScreenSaver();
  // Cleared so that the next paint looks afresh whether a box is still open.
  g_foundBox = false;
  PaintCurrentScreen();
}

// The two directions mirror each other: leaving pauses movie, sound and game and releases the
// drawing contexts, while returning restores the surfaces first and resumes the game afterwards.
// The network lobby is told of both.
void HandleActivateApp(bool active) {
  if (g_skipActivation) {
    g_skipActivation = false;
    return;
  }
  if (active) {
    TraceStep("program active");
    g_inactive = false;
    RestoreAllSurfaces();
    PostSoundMessage(kSoundResume);
    ResetInterfaceState();
    SetUpSystemMenu(g_window.get());
    if (CommandScreenExists()) CommandScreenOnActivate();
    SetCursorShape(0);
    ResumeGame();
    net_ReportLobbyActivity(true);
    // Lets the first paint after the return know of an open box, so that it can turn the screen
    // saver off again.
    FindOpenBox();
    return;
  }
  // A repeated deactivation must not suspend the game or pause the sound a second time.
  if (g_inactive) return;
  TraceStep("program inactive");
  SetUpSystemMenu(g_window.get());
  g_inactive = true;
  PauseMovie();
  PostSoundMessage(kSoundPause);
  SuspendGame();
  ReleaseAllPortDCs();
  net_ReportLobbyActivity(false);
  // With a box open, the saver was turned off on the program's behalf; it goes back on while
  // another program is in front. Clearing the flag keeps RestoreScreenSaver from doing it twice.
  if ((g_openDialog || !g_openBoxCaption.empty()) && g_screenSaverSuspended) {
    SetSystemScreenSaverActive(true);
    g_screenSaverSuspended = false;
    if (IsSettingsKeyOpen()) SetSetting(kSetSave, 0);
  }
  InputActivity = true;
}

}  // namespace

const char* GetMainWindowClassName() {
  // One name for the class and for the single-instance search, which runs
  // before the resource library is loaded; text 30550 holds the same name.
  return kMainWindowClassName;
}

namespace {
// The registered class's icon, which every main window made from it shows.
const plat::IconImage* g_classIcon = nullptr;
}  // namespace

// Has to run before CreateMainWindow, which reads the icon chosen here; a missing icon still
// counts as success.
int RegisterMainWindowClass() {
  g_classIcon = ProgramIcon(kProgramIconId);
  return 1;
}

int CreateMainWindow() {
  const int width = GetSettingNumber(kSetScreenX), height = GetSettingNumber(kSetScreenY);
  // On failure no AppWindow is made, so GetAppWindow stays null.
  if (!CreatePlatformWindow(GetResString(30551), width, height)) return 0;
  if (g_classIcon != nullptr) GetPlatformWindow()->SetIcon(*g_classIcon);
  g_window = std::make_unique<AppWindow>();
  g_window->width = width;
  g_window->height = height;
  MainWindowProc(Message{WindowMessage::Create});
  return 1;
}

int ShowMainWindow() {
  if (!g_window) return 0;
  // Shown and in front: the window takes the focus and the program becomes
  // the active one.
  Message focus{WindowMessage::SetFocus};
  Message activate{WindowMessage::ActivateApp, 1};
  // Queued rather than handled here, so they run in this order at the next pump. Focus comes
  // first, and if no activation came before, the ActivateApp is the one that gets swallowed.
  g_queue.push_back(focus);
  g_queue.push_back(activate);
  // A window that comes up is painted once.
  g_queue.push_back(Message{WindowMessage::Paint});
  return 1;
}

void DestroyMainWindow() {
  if (!g_window) return;
  // Dropped before the platform window, so anything that asks during its teardown already finds no
  // main window.
  g_window.reset();
  DestroyPlatformWindow();
}

AppWindow* GetAppWindow() { return g_window.get(); }
bool IsWindowMinimized(AppWindow* window) { return window && IsPlatformWindowMinimized(); }
bool IsAppWindowMinimized() { return IsWindowMinimized(g_window.get()); }
void InvalidateAppWindow() {
  if (g_window) InvalidatePlatformWindow();
}
void SetUpSystemMenu(AppWindow*) {
  // The window has no system menu to grey here; the close command is the one
  // item that stays, and it arrives as SysCommand::Close.
}

int64_t MainWindowProc(const Message& m) {
  switch (m.message) {
    case WindowMessage::Create:
      return 0;
    case WindowMessage::Destroy:
      ShutdownProgram();
      return 0;
    case WindowMessage::EraseBackground:
      return 1;
    case WindowMessage::SetFocus:
      g_hasFocus = true;
      ShowProgramCursor();
      return 0;
    case WindowMessage::KillFocus:
      g_hasFocus = false;
      return 0;
    case WindowMessage::Activate:
      // Only a program with a box or dialog open brings its window back here, so that the box is
      // not left waiting behind a minimized window.
      if ((g_openDialog || !g_openBoxCaption.empty()) && m.wParam) RestorePlatformWindow();
      return 1;
    case WindowMessage::ActivateApp:
      HandleActivateApp(m.wParam != 0);
      return 0;
    case WindowMessage::SetCursor:
      ShowProgramCursor();
      return 1;
    case WindowMessage::SettingChange:
    case WindowMessage::DisplayChange:
      return 0;
    case WindowMessage::Paint:
      HandlePaint();
      return 0;
    case WindowMessage::Timer:
      // A timer paints only for a focused, active program that is not stopping, unlike a Paint
      // message, which needs no focus.
      if (!g_hasFocus || g_inactive || IsStopRequested()) return 0;
      HandlePaint();
      return 0;
    case WindowMessage::InitMenu:
      SetUpSystemMenu(g_window.get());
      return 0;
    case WindowMessage::Command:
      HandleMenuCommand(m.wParam & 0xFFFF);
      return 0;
    case WindowMessage::SysCommand:
      switch (m.sysCommand) {
        case SysCommand::Close:
          InputActivity = true;
          // A quit is already under way, so the question is not asked again.
          if (QuitRequest) return 0;
          DimScreen();
          if (ConfirmQuit()) {
            TraceStep("close confirmed");
            ShutdownProgram();
            return 0;
          }
          TraceStep("close refused");
          // The screen was dimmed for the question, so a refusal asks for a repaint, unless the
          // window is minimized.
          if (!IsAppWindowMinimized()) InvalidateAppWindow();
          return 0;
        case SysCommand::MouseMenu: case SysCommand::KeyMenu: case SysCommand::ScreenSave:
        case SysCommand::MonitorPower:
          return 0;
        default:
          return 0;
      }
    case WindowMessage::KeyDown: case WindowMessage::Char: case WindowMessage::LButtonDown:
    case WindowMessage::LButtonUp: case WindowMessage::RButtonDown: case WindowMessage::RButtonUp:
      if (g_hasFocus) TranslateInputMessage(m);
      return 0;
    case WindowMessage::KeyUp:
      // Releasing Shift is the one key release with an effect: the order display is brought up to
      // date.
      if (g_hasFocus && m.wParam == kVkShift) RefreshOrderDisplay();
      return 0;
    default:
      return 0;
  }
}

// Answers 1 for a command it knows and 0 for one it does not. Two known cases can also answer 0:
// 40010 when the battle is not in single step, and 40055 when no lesson starts. While the status
// bar is visible every command is refused before InputActivity is touched.
int HandleMenuCommand(uint32_t id) {
  if (IsStatusBarVisible()) return 0;
  InputActivity = true;
  const GameSettingsRecord* game = GetGameSettingsRecord();
  const int mode = GetCurrentMode();
  switch (id) {
    case 1050: case 40012:
      if (mode != 10 || !game || !game->battleStarted) return 1;
      // Another popup is in the way; only the pause box itself may be open when this command
      // toggles the pause.
      if (IsPopupBoxShown() && !IsPauseBoxShown()) return 1;
      if (IsBattleClockRunning()) {
        ShowPauseBox();
        net_SetSharedStateFlags(1, 1);
      } else {
        ResumeBattleClock();
        ClosePopupBox();
        net_SetSharedStateFlags(254, 1);
      }
      return 1;
    case 1060:
      if (IsBattleActive()) ConfirmQuitBattle();
      return 1;
    case 1132:
      if (IsBattleActive() && !IsMapViewBusy()) {
        // The setting is flipped here: the layout only follows it (its own
        // toggle would flip it back).
        Toggle(kSetExpanded);
        LayoutBattleView(false);
      }
      return 1;
    case 1133:
      Toggle(kSetShowTrees);
      ApplyShowTreesOption();
      return 1;
    case 1134:
      Toggle(kSetDrawKIA);
      ApplyDrawKIAOption();
      return 1;
    case 1210:
      return 1;
    case 40008:
      ApplyPendingPlacement(static_cast<Team*>(GetSelectedTeam()));
      return 1;
    case 40010:
      if (mode != 10) return 1;
      if (!IsBattleSingleStep()) return 0;
      ContinueBattleClock();
      return 1;
    case 40013:
      Toggle(kSetInsetMap);
      ApplyInsetMapOption();
      return 1;
    case 40014:
      Toggle(kSetSoldierMon);
      // Read after the toggle, so this is the new value: turned on, the roster is laid out and the
      // panel redrawn; turned off, the highlight is erased.
      if (GetSetting(kSetSoldierMon)) {
        LayoutTeamRoster();
        RedrawSelectedTeamPanel();
      } else {
        EraseTeamHighlight();
      }
      return 1;
    case 40045:
      // Leaves out modes 9 and 13 as well as those below 5 and above 22; the command still answers
      // 1 there.
      if ((mode >= 5 && mode <= 8) || (mode >= 10 && mode <= 12) || (mode >= 14 && mode <= 22)) ShowOptionsSheet(0);
      return 1;
    case 40046:
      Toggle(kSetPlaySounds);
      ApplyPlaySoundsOption();
      return 1;
    case 40047:
      Toggle(kSetPlayMusic);
      ApplyPlayMusicOption();
      return 1;
    case 40048:
      Toggle(kSetPlayVideos);
      return 1;
    case 40049: case 40050: case 40051: case 40052: case 40053:
      return 1;
    case 40055:
      return StartBootCampLesson() ? 1 : 0;
    default:
      return 0;
  }
}

// Decides where an input message goes without sending it. The chat states come in as arguments and
// keypadFlag is the only state it changes, so the routing can be checked without a running battle.
TranslatedInput TranslateInput(const Message& m, bool* keypadFlag, bool chatLine, bool chatOverlay) {
  TranslatedInput out;
  const uint16_t modifiers = m.modifiers & (ScreenInputEvent::kAlt | ScreenInputEvent::kShift | ScreenInputEvent::kCtrl);
  switch (m.message) {
    case WindowMessage::Char:
      // Pressing keypad 7 first arrives as a key-down, which is routed and sets the flag; the
      // character '7' that follows is dropped here, or it would act twice. Characters that are not
      // digits pass and leave the flag set.
      if (*keypadFlag && m.wParam >= '0' && m.wParam <= '9') {
        *keypadFlag = false;
        return out;
      }
      out.route = InputRoute::Key;
      out.event = {ScreenInputEvent::kCharacter, m.wParam, 0, 0, modifiers};
      return out;
    case WindowMessage::KeyDown: {
      const uint32_t key = m.wParam;
      // These go on as key-downs; other ordinary keys are left to their character message.
      if ((key >= '0' && key <= '9' && (modifiers & ScreenInputEvent::kCtrl)) || key == kVkDelete) {
        out.route = InputRoute::Key;
        out.event = {ScreenInputEvent::kKeyDown, key, 0, 0, modifiers};
        return out;
      }
      // Keypad 5 is left out because it points in no direction, and keypad 0 lies below the range,
      // so both arrive as plain characters.
      if (key >= kVkNumpad1 && key <= kVkNumpad9 && key != kVkNumpad5) {
        *keypadFlag = true;
        // Keypad 7 becomes '1' + 6, the character '7'. A chat line takes the digit first, then the
        // chat overlay; with neither open the raw key scrolls the map.
        const ScreenInputEvent digit{ScreenInputEvent::kCharacter, '1' + (key - kVkNumpad1), 0, 0, modifiers};
        if (chatLine) {
          out.route = InputRoute::ChatLine;
          out.event = digit;
        } else if (chatOverlay) {
          out.route = InputRoute::ChatOverlay;
          out.event = digit;
        } else {
          out.route = InputRoute::ScrollKey;
          out.scrollKey = key;
        }
        return out;
      }
      // Relies on the virtual-key order left, up, right, down, so one range covers the four
      // arrows.
      if (key == kVkPrior || key == kVkNext || key == kVkEnd || key == kVkHome ||
          (key >= kVkLeft && key <= kVkDown)) {
        out.route = InputRoute::ScrollKey;
        out.scrollKey = key;
      }
      return out;
    }
    case WindowMessage::LButtonDown: case WindowMessage::RButtonDown: {
      const bool right = m.message == WindowMessage::RButtonDown;
      out.route = InputRoute::Mouse;
      out.event = {ScreenInputEvent::kButtonDown, 0, m.x, m.y,
                   static_cast<uint16_t>(modifiers | (right ? ScreenInputEvent::kRightButton : 0))};
      return out;
    }
    case WindowMessage::LButtonUp: case WindowMessage::RButtonUp: {
      // A release carries only the right-button flag, never modifiers.
      const bool right = m.message == WindowMessage::RButtonUp;
      out.route = InputRoute::Mouse;
      out.event = {ScreenInputEvent::kButtonUp, 0, m.x, m.y,
                   static_cast<uint16_t>(right ? ScreenInputEvent::kRightButton : 0)};
      return out;
    }
    default:
      return out;
  }
}

void TranslateInputMessage(const Message& m) {
  // Set even when the message turns out to have no route, so any focused input ends an edge-scroll
  // run.
  InputActivity = true;
  const TranslatedInput in = TranslateInput(m, &g_keypadFlag, GetChatInputActive(), IsChatOverlayOpen());
  switch (in.route) {
    case InputRoute::Key: DispatchKey(in.event); break;
    case InputRoute::Mouse: DispatchMouse(in.event); break;
    case InputRoute::ChatLine: HandleBattleChatKey(in.event); break;
    case InputRoute::ChatOverlay: ChatOverlayKey(in.event.code); break;
    case InputRoute::ScrollKey: HandleBattleScrollKey(in.scrollKey); break;
    case InputRoute::Dropped: break;
  }
}

void PumpMessages() { PumpMessagesWaiting(0); }

void PumpMessagesWaiting(uint32_t waitMs) {
  // An inactive program waits for its next message, except in a network
  // game: the other player's searches, joins and keep-alives need answers
  // while this window is behind another, so the wait is short and the loop
  // comes back to service the link.
  const bool networkGame = net_IsHost() || net_IsClient();
  // Replaces the caller's wait, whether shorter or longer.
  if (g_inactive && networkGame) waitMs = kInactiveNetworkWaitMs;
  // At most eight messages per call, so a steady stream of input cannot keep the caller from
  // drawing its next frame.
  for (int round = 0; round < 8; ++round) {
    Message m;
    // Only the first round may use waitMs; later rounds just empty what is there. The inactive
    // flag is read again each round, so once an activation has been handled the rest no longer
    // waits.
    if (!TakeMessage(&m, g_inactive && !networkGame, round == 0 ? waitMs : 0)) return;
    if (m.message == WindowMessage::Quit) {
      InputActivity = true;
      RequestQuit();
      return;
    }
    // The key-down is used up by its command and never reaches the input path. This check does not
    // look at the focus flag.
    if (auto command = AcceleratorFor(m)) {
      MainWindowProc(Message{WindowMessage::Command, *command});
      continue;
    }
    MainWindowProc(m);
  }
}

void PumpMessagesInBattle() {
  if (g_inBattlePump || IsInterfaceBusy()) return;
  g_inBattlePump = true;
  PumpMessages();
  // Checked after pumping, because the messages just handled may have ended the battle, suspended
  // the game or asked for a stop.
  if (IsBattleActive() && !IsGameSuspended() && !IsStopRequested()) {
    g_frameStart = ClockMs();
    PressAndHoldTimer(g_frameStart);
    ClearClickedSoldierIfDown();
    const BattleClockTimes times = GetBattleClockTimes();
    // The unsigned difference stays right when the clock wraps: from 4294967290 to 10 it is 16 ms.
    if (g_frameStart - g_lastMessageLineCheck >= times.messageLinePeriodMs) {
      ExpireMessageLines();
      g_lastMessageLineCheck = g_frameStart;
    }
    // Interface state is asked again, since the steps above may have made it busy since the check
    // on entry.
    if (g_frameStart - g_lastFrame >= times.frameBudgetMs && !IsInterfaceBusy()) DrawBattleFrame(g_frameStart);
  }
  g_inBattlePump = false;
}

void SetBattleFrameTime(uint32_t now) { g_frameStart = now; }
uint32_t GetBattleFrameTime() { return g_frameStart; }
bool IsEdgeScrollPass() { return g_edgeScrolling; }

void DrawBattleFrameIfDue(uint32_t now) {
  if (IsInterfaceBusy()) return;
  if (now - g_lastFrame >= GetBattleClockTimes().frameBudgetMs) DrawBattleFrame(now);
}

// Draws once, then keeps drawing for as long as the view should edge-scroll and no input arrives.
// The passes after the first pump messages and poll the network themselves, since control does not
// return to the battle loop meanwhile.
void DrawBattleFrame(uint32_t now) {
  g_edgeScrolling = false;
  // Cleared first, so that only input arriving during this frame ends the repeated passes.
  InputActivity = false;
  if (!IsGameSuspended()) {
    if (SoldierSpritesNeedReload()) LoadSoldierSpriteSets();
    bool repeated = false;
    for (bool first = true;; first = false) {
      if (!first) {
        g_edgeScrolling = true;
        repeated = true;
      }
      RepeatScrollKey();
      UpdateAndDrawBattleView(true, true);
      CheckForceMorale();
      if (!first) {
        PumpMessages();
        NetPoll();
      }
      if (InputActivity || !ShouldEdgeScroll()) break;
    }
    // A scrolling run spans several passes, so its length would mislead AdaptDrawRate as the cost
    // of one frame.
    if (repeated) {
      g_lastFrame = now;
      return;
    }
  }
  // Measured from g_frameStart, which the pump or SetBattleFrameTime must have set for this frame;
  // it is not taken from the now argument.
  AdaptDrawRate(ClockMs() - g_frameStart);
  g_lastFrame = now;
}

void FlushInputMessages() {
  Message m;
  while (NextPlatformMessage(&m, false)) g_queue.push_back(m);
  // Everything pending was first moved into the queue, so input still held by the platform is
  // discarded too, while paints, activations and a quit survive in their order.
  std::erase_if(g_queue, [](const Message& q) { return IsInputMessage(q.message); });
}

// Joins the end of the queue, so messages already waiting are handled before the quit.
void PostQuitMessage() { g_queue.push_back(Message{WindowMessage::Quit}); }

// Holds the caller while the game is suspended or the window minimized, and lets go at once when a
// stop is requested. The result is 0 in either case, so a caller that cares has to ask about the
// stop itself.
int YieldWhilePaused() {
  PumpMessages();
  while ((IsGameSuspended() || IsAppWindowMinimized()) && !IsStopRequested()) {
    // A battle loading behind another window holds here; the other player
    // waits for it (the shared reason "inactive"), and the link stays up.
    if (net_IsHost() || net_IsClient()) net_KeepLinkAlive();
    PumpMessages();
    // Asked again after pumping, so that a resume just handled returns without the extra 5 ms.
    if (IsGameSuspended() || IsAppWindowMinimized()) SleepMs(5);
  }
  return 0;
}

// Needs the resource library loaded first, as both the accelerators and the shortcut texts come
// from it. A library, entry or table that cannot be had leaves the accelerator list empty, and
// keys then act as plain input.
void InitInputState() {
  // What is merely varied (sound delays, ambient sounds) differs per run.
  ProgramRandom().Seed(static_cast<uint32_t>(std::time(nullptr)));
  // The button swap is the platform's: its events already name the primary
  // and secondary buttons.
  g_accelerators.clear();
  if (const ResourceFile* library = GetResourceInstance())
    if (auto bytes = library->Find(kResAccelerators, 247))
      if (auto table = DecodeAccelerators(*bytes)) g_accelerators = std::move(*table);
  LoadOrderShortcutKeys();
}

bool HasFocus() { return g_hasFocus; }
bool IsAppInactive() { return g_inactive; }
// The device reads below poll the devices live, so that loops which follow
// the mouse without pumping messages see the button come up.
bool IsMouseButtonDown() {
  if (!g_hasFocus) return false;
  const plat::LiveInput live = PollPlatformInput();
  return live.keys[1] || live.keys[2];
}
// Unlike the mouse check, this does not ask for focus first.
bool IsSpaceKeyDown() { return PollPlatformInput().keys[32]; }
bool IsWindowFocusedNow() { return PollPlatformInput().focused; }
bool IsDeleteKeyDown() { return IsKeyHeld(kVkDelete); }
bool IsEscapeKeyDown() { return IsKeyHeld(27); }
void ClearCursorOffset() { g_cursorOffsetX = g_cursorOffsetY = 0; }
void SetCursorOffset(int16_t dx, int16_t dy) {
  g_cursorOffsetX = dx;
  g_cursorOffsetY = dy;
}
// The offset is added to the live position, so callers see a shifted cursor until
// ClearCursorOffset is called.
void GetCursorPosition(int32_t* x, int32_t* y) {
  const plat::Point p = PollPlatformInput().cursor;
  *x = p.x + g_cursorOffsetX;
  *y = p.y + g_cursorOffsetY;
}

void SuspendScreenSaver() {
  g_screenSaverSuspended = false;
  if (IsSystemScreenSaverActive()) {
    SetSystemScreenSaverActive(false);
    g_screenSaverSuspended = true;
    // Recorded as 1 while the saver is off and set back to 0 on restoring, so the stored settings
    // show whether it is still owed.
    if (IsSettingsKeyOpen()) SetSetting(kSetSave, 1);
  }
}

void RestoreScreenSaver() {
  // Does nothing unless this program turned the saver off.
  if (!g_screenSaverSuspended) return;
  SetSystemScreenSaverActive(true);
  g_screenSaverSuspended = false;
  if (IsSettingsKeyOpen()) SetSetting(kSetSave, 0);
}

int FontCharacterSet() { return SystemLanguage() == 0x11 ? 128 : 0; }
// Sixteen characters without a terminator, two per order; callers index it or pass the length.
const char* OrderShortcutKeys() { return g_orderShortcutKeys; }

// A non-empty caption is itself the sign that a box is open, so it has to be emptied once the box
// closes.
void SetOpenBoxCaption(std::string caption) { g_openBoxCaption = std::move(caption); }
const std::string& GetOpenBoxCaption() { return g_openBoxCaption; }
void SetOpenDialogOpen(bool open) { g_openDialog = open; }
bool IsOpenDialogOpen() { return g_openDialog; }

}  // namespace hf4
