// Control of the headless back end, for tests and scripted runs.
//
// The virtual clock starts at 0 ms and moves only through Advance, SleepMs,
// WaitEvent and WaitForEvent (to the next scripted event or the timeout) and
// empty polls (the idle step, 1 ms by default), so a program that spins on
// its message pump still sees time pass. Periodic timers fire synchronously as the clock passes their
// deadlines.
//
// The script is a list of events at virtual times. A window hands out each
// event once the clock has reached its time. When the script is used up and
// nothing is pending, the window reports a close request every 50 ms of
// virtual time (empty polls in between), so a scripted run always ends and a
// program that drains its queue before acting still finds it empty. Message
// boxes are answered from a queue of answers, then from the default answer
// (the first button of the set unless configured). A program that, once the
// scripted answers are used up, shows kMaxBoxesWithoutFrame boxes in a row
// without presenting a frame (asking the same question for ever) is ended
// with a message on standard error and kRunawayExitCode.
//
// A scripted run of a whole program: HFKS_BACKEND=headless HFKS_SCRIPT=file,
// where the file holds one step per line ("#" starts a comment):
//   <ms> key-down <vk> [ext] [repeat]     <ms> key-up <vk> [ext]
//   <ms> char <byte>                      <ms> text <word>   (one char each)
//   <ms> mouse-move <x> <y>               <ms> wheel <units> <x> <y>
//   <ms> mouse-down left|right|middle <x> <y>
//   <ms> mouse-up left|right|middle <x> <y>
//   <ms> activate | deactivate | minimize | restore | paint | close
//   answer ok|cancel|yes|no|abort|retry|ignore     (queued box answers)
//   frames <path.png>      (write the last presented frame at exit)
//   <ms> frame <path.png>  (write the last presented frame once the clock
//                           reaches that time; nothing when no frame was
//                           presented yet)
//   audio <path>           (pull the sound device with the clock, see
//                           SetAudioClock, and write what it played when it
//                           closes: 16-bit little-endian samples, channels
//                           interleaved, no header)
//   no-audio               (opening the sound output fails)
//   no-desktop-box         (the desktop cannot show message boxes, see
//                           SetDesktopBoxFails)
//   real-time              (UseRealTime: the run follows the real clock)
// A window opened as a dialog window (WindowOptions::dialog) takes the same
// script; its pictures are recorded apart (Recording::dialogFrame).
// Modifier flags of events follow from the keys the script holds down
// (16 Shift, 17 Ctrl, 18 Alt).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/message_box.h"
#include "platform/video/events.h"
#include "platform/video/window.h"

namespace plat::headless {

inline constexpr int kMaxBoxesWithoutFrame = 200;
inline constexpr int kRunawayExitCode = 3;

// Virtual clock.
uint64_t Now();
void Advance(uint32_t ms);
void SetIdleStep(uint32_t ms);

// Real time, for a program that talks to others over real sockets: the
// clock follows the monotonic clock from where it stood, sleeps and waits
// take real time, periodic timers fire on a thread of their own as their
// deadlines pass, empty polls move nothing, the end of the script brings no
// close request, and SIGINT and SIGTERM each become one close request (as a
// desktop's session does). Off by default and after Reset; turning it off
// leaves the clock where it stands and the signals as they were before.
void UseRealTime(bool on);
bool RealTime();

struct ScriptStep {
  uint64_t atMs = 0;
  Event event;
};
void SetScript(std::vector<ScriptStep> steps);
// Parses the text form above; nullopt with `error` ("line N: ...") when bad.
struct FrameSnapshot {
  uint64_t atMs = 0;
  std::string path;
};
struct Script {
  std::vector<ScriptStep> steps;
  std::vector<FrameSnapshot> snapshots;
  std::vector<MessageResult> answers;
  std::string framePath;
  std::string audioPath;
  bool noAudio = false;
  bool noDesktopBox = false;
  bool realTime = false;
};
std::optional<Script> ParseScript(std::string_view text, std::string* error = nullptr);
// Installs a parsed script: its steps, its answers and its frame path.
void UseScript(const Script& script);

void QueueAnswer(MessageResult answer);
// nullopt: the set's first button.
void SetDefaultAnswer(std::optional<MessageResult> answer);

struct MessageBoxRecord {
  std::string caption, text;
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
  MessageResult answer = MessageResult::Ok;
  bool owned = false;
  uint64_t atMs = 0;
};

// A copy of the last presented frame, rows packed without padding.
struct Frame {
  PixelFormat format = PixelFormat::XRGB8888;
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  PixelView view();
};

struct Recording {
  int windowsOpened = 0;
  bool windowOpen = false;
  WindowOptions window;           // as last opened or set
  std::vector<std::string> titles;  // every title the window had
  int iconWidth = 0, iconHeight = 0;  // the window's own picture (0: none given)
  std::vector<uint32_t> icon;
  uint64_t framesPresented = 0;
  // How often the program asked again without waiting: polls that found no
  // event, live polls and sleeps of at most 1 ms. A loop that spins while it
  // waits makes one every virtual millisecond; one that waits for its next
  // event or deadline makes few.
  uint64_t idleSteps = 0;
  Frame lastFrame;
  std::vector<MessageBoxRecord> messageBoxes;
  bool cursorVisible = true;
  int cursorSlot = kArrowCursor;  // the selected cursor shape
  Point cursor;                   // where the cursor is, program pixels
  std::string clipboard;
  bool windowHidden = false;     // the program's window is hidden now
  std::vector<bool> visibility;  // every Hide (false) and Show (true), in order
  // Dialog windows (WindowOptions::dialog): they take the script's events
  // like the program's window; their pictures are kept apart.
  int dialogWindowsOpened = 0;
  bool dialogWindowOpen = false;
  WindowOptions dialogWindow;  // as last opened
  Frame dialogFrame;           // the last picture a dialog window presented
};
Recording Recorded();

// The display modes DisplayModes() reports.
std::vector<DisplayMode> FixedDisplayModes();

// The open headless audio device: pulls `frames` when it is open and started.
size_t RunAudio(size_t frames);
// On: the open device is also pulled in step with the virtual clock, its
// rate in frames per virtual second from the time it opened (or the clock was
// switched on), and a timer that falls due fires after the sound up to its
// deadline was pulled. Off by default and after Reset.
void SetAudioClock(bool on);
// On: opening the sound output fails, as on a machine without one. Off by
// default and after Reset.
void SetAudioFails(bool fails);
std::vector<int16_t> TakeAudio();  // what the device produced so far
// On: the desktop cannot show a message box, as on an X server without the
// fonts its boxes need; ShowMessageBox then asks through the dialog toolkit,
// whose window takes the script's events. Off by default and after Reset.
void SetDesktopBoxFails(bool fails);
bool AudioOpen();

// Clock 0, no script, no answers, default answer, nothing recorded.
void Reset();

// Writes the last presented frame as PNG (false when none or on failure).
bool WriteLastFrame(const std::string& path);

}  // namespace plat::headless
