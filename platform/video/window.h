// The program's one window: events, polled input state, presentation,
// cursors and the clipboard.
//
// The window shows a picture of the program's own resolution (its logical
// size). Windowed, the window is exactly that size; full screen, it covers
// the desktop and the picture is scaled up with its aspect kept (black bars
// where the shapes differ). Mouse positions always come back in program
// pixels. Every call is for the thread that opened the window.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video/events.h"
#include "platform/video/pixels.h"

namespace plat {

struct WindowOptions {
  std::string title;      // single-byte text, as the program spells it
  int width = 640;        // the program's resolution
  int height = 480;
  bool fullScreen = false;  // desktop full screen with scaling
  // A dialog's own small window beside (or before) the program's window: it
  // never goes full screen and leaves the program's window its place as the
  // owner of message boxes.
  bool dialog = false;
};

struct Point {
  int x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Where a picture of the program's size lands in an output area: the largest
// aspect-keeping fit, centred.
Rect FitPicture(int outW, int outH, int progW, int progH);
// Output position (window pixels) to program pixels through that fit,
// clamped into the picture; and back (to the centre of the output pixels).
Point OutputToProgram(Point p, int outW, int outH, int progW, int progH);
Point ProgramToOutput(Point p, int outW, int outH, int progW, int progH);

// A cursor shape: 32-bit pixels 0xAARRGGBB, rows top-down, with its hot spot.
struct CursorImage {
  std::span<const uint32_t> pixels;
  int width = 0, height = 0;
  int hotX = 0, hotY = 0;
};

// The window's own picture, as the desktop shows it in the title bar and the
// task list: 32-bit pixels 0xAARRGGBB, rows top-down.
struct IconImage {
  std::span<const uint32_t> pixels;
  int width = 0, height = 0;
};

constexpr int kCursorSlots = 32;
constexpr int kArrowCursor = -1;  // the system's own arrow

// Input as the devices have it now, whatever events the program has taken:
// the pointer (program pixels), the buttons (ButtonBit flags) and the keys
// (virtual-key numbers; the mouse buttons also as 1, 2 and 4), and whether
// the window has the keyboard focus.
struct LiveInput {
  Point cursor;
  uint8_t buttons = 0;
  std::array<bool, 256> keys{};
  bool focused = true;
};

namespace detail { class WindowDriver; }

class Window {
 public:
  explicit Window(std::unique_ptr<detail::WindowDriver> driver, const WindowOptions& options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Takes the next event without waiting; false when none is pending.
  bool PollEvent(Event& out);
  // Waits up to `timeoutMs` for an event (headless: until the next scripted
  // one, moving the virtual clock there).
  bool WaitEvent(Event& out, uint32_t timeoutMs);
  // Waits until an event arrives that was not there at the call (it stays
  // queued for PollEvent), another thread calls WakeWindowThread, or
  // `timeoutMs` pass; true when an event came. For a loop with nothing to do
  // before its next deadline. (Headless: the virtual clock moves to the next
  // scripted event or to the timeout, whichever comes first.)
  bool WaitForEvent(uint32_t timeoutMs);
  // A key press taken by someone else (a dialog that closed on it): the
  // characters it still types are dropped until the key is released, another
  // key goes down or the focus goes, as the desktop types no character for a
  // key its dialog has taken.
  void TakeCharactersOf(uint8_t vkey);

  // Shows a picture: the view is stretched over the program's whole area.
  // The window keeps a copy, so a dialog can be drawn over it later.
  void Present(const PixelView& frame);
  // The same for a picture whose owner leaves its pixels as they are until
  // it presents again (changing them only on its way to that Present): the
  // window keeps `owner`, which keeps the pixels alive, instead of a copy.
  void Present(const PixelView& frame, std::shared_ptr<const void> owner);
  // Shows a picture that differs from the last one presented only inside
  // the `changed` rectangles, when that last one came through here with the
  // same `source` and has the same size and format; otherwise the whole
  // picture. A program that draws into its own picture hands over only what
  // it drew since its last present, and the window's copy is updated the
  // same way.
  void PresentChanged(const PixelView& frame, std::span<const Rect> changed, const void* source);
  // For a program that presents what changed lazily, once per pass of its
  // frame loop as a flip would: `flush` presents whatever it drew since its
  // last present. The window runs it before it reads input (PollEvent,
  // WaitEvent, WaitForEvent, PollLiveInput) and before it tells what it
  // shows (LastFrame, presentCount), so no change stays unshown while the
  // program waits for the user, and a dialog goes over the latest picture.
  // An empty function removes it.
  void SetPendingPresent(std::function<void()> flush);
  // Runs that function now (not from inside itself).
  void PresentPending();
  // The copy of the last presented picture; an empty view before the first.
  PixelView LastFrame();
  // How many pictures were presented so far.
  uint64_t presentCount();

  int width() const { return options_.width; }
  int height() const { return options_.height; }
  bool fullScreen() const { return options_.fullScreen; }
  // Changes the program's resolution and windowed / full screen.
  bool SetMode(int width, int height, bool fullScreen);
  void SetTitle(std::string_view title);
  // False for an image whose pixels do not fill its size.
  bool SetIcon(const IconImage& icon);

  bool active() const { return active_; }
  bool minimized() const { return minimized_; }
  void Minimize();
  void Restore();   // also brings the window to the front
  // Takes the window off the desktop while another program has the screen
  // (an outside player), and puts it back.
  void Hide();
  void Show();

  // Polled input, as of the events taken so far. Mouse buttons also read as
  // their virtual keys (1 left, 2 right, 4 middle). Losing the focus releases
  // every key.
  bool IsKeyDown(uint8_t vkey) const { return keys_[vkey]; }
  uint8_t MouseButtons() const { return buttons_; }
  uint8_t Modifiers() const;
  // A live poll, for loops that follow the mouse without pumping events:
  // every event stays queued for PollEvent. (Headless: the state the script
  // has reached at the virtual time; each live poll costs the idle step.)
  LiveInput PollLiveInput();

  // Counts like the system's cursor display count: each call adds or takes
  // one and returns the new count; the cursor shows while it is >= 0.
  int ShowCursor(bool show);
  // Defines a shape in slot 0..kCursorSlots-1; false for a bad slot or image.
  bool SetCursorShape(int slot, const CursorImage& image);
  // Selects a defined slot or kArrowCursor; false for an undefined slot.
  bool SelectCursor(int slot);
  int selectedCursor() const { return cursor_; }
  Point CursorPosition() const;    // program pixels
  void WarpCursor(Point p);        // program pixels; a move event may follow, as on the desktop

  void EnableTextInput(bool on);
  bool textInput() const { return textInput_; }

  std::string ClipboardText() const;        // single-byte text, "" when none
  bool SetClipboardText(std::string_view text);

 private:
  void Track(const Event& e);
  bool Dropped(const Event& e);  // an event the program never sees

  std::unique_ptr<detail::WindowDriver> driver_;
  WindowOptions options_;
  std::vector<uint8_t> lastPixels_;
  std::shared_ptr<const void> lastOwner_;  // holds the pixels of a picture presented without a copy
  PixelView lastFrame_;
  std::vector<Rect> presentRects_;  // the rectangles of one PresentChanged, kept for the next
  const void* source_ = nullptr;  // what the last PresentChanged named; null after any other picture
  std::function<void()> flush_;
  bool flushing_ = false;
  uint64_t presented_ = 0;
  std::array<bool, 256> keys_{};
  uint8_t buttons_ = 0;
  bool active_ = true;
  bool minimized_ = false;
  bool textInput_ = true;
  uint8_t charsTakenBy_ = 0;  // TakeCharactersOf's key while it is down
  int cursorCount_ = 0;
  int cursor_ = kArrowCursor;
  std::array<bool, kCursorSlots> defined_{};
};

// Any thread: ends a wait of the window's thread (WaitEvent, WaitForEvent)
// early, so work handed to that thread is not left lying until the timeout.
// Does nothing before a window exists.
void WakeWindowThread();

// Opens the window on the active back end; nullptr (and `error`) on failure.
std::unique_ptr<Window> OpenWindow(const WindowOptions& options, std::string* error = nullptr);

struct DisplayMode {
  int width = 0, height = 0;
  int bitsPerPixel = 32;
  friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};
// The desktop's display modes (largest first, no duplicates).
std::vector<DisplayMode> DisplayModes();

// The modifier keys (kModShift, kModCtrl, kModAlt) held on the keyboard now;
// answers before any window is open too.
uint8_t HeldModifiers();

}  // namespace plat
