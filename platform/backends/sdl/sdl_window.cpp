// The program's window on SDL: event translation, presentation through a
// streaming texture, cursors and the clipboard.
#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <vector>

#include "platform/backends/sdl/present_pacer.h"
#include "platform/backends/sdl/sdl_common.h"
#include "platform/backends/sdl/sdl_keymap.h"

namespace plat::detail {
namespace {

// The event type of a wake-up (0 until the first window registers it) and
// whether one is in SDL's queue unread, so waking posters never flood it.
std::atomic<Uint32> g_wakeType{0};
std::atomic<bool> g_wakeQueued{false};

bool IsWake(const SDL_Event& ev) {
  if (g_wakeType.load() == 0 || ev.type != g_wakeType.load()) return false;
  g_wakeQueued.store(false);
  return true;
}

// 5-5-5 frames go up as 5-6-5 (converted here, far faster than SDL's
// general converter), the other two as they are.
Uint32 SdlFormat(PixelFormat f) {
  switch (f) {
    case PixelFormat::RGB555:
    case PixelFormat::RGB565: return SDL_PIXELFORMAT_RGB565;
    case PixelFormat::XRGB8888: return SDL_PIXELFORMAT_XRGB8888;
  }
  return SDL_PIXELFORMAT_XRGB8888;
}

}  // namespace

void PushWakeEvent() {
  const Uint32 type = g_wakeType.load();
  if (type == 0 || SDL_WasInit(SDL_INIT_EVENTS) == 0 || g_wakeQueued.exchange(true)) return;
  SDL_Event ev{};
  ev.type = type;
  if (SDL_PushEvent(&ev) != 1) g_wakeQueued.store(false);
}

uint8_t Mods(Uint16 mod) {
  return static_cast<uint8_t>(((mod & KMOD_SHIFT) ? kModShift : 0) | ((mod & KMOD_CTRL) ? kModCtrl : 0) |
                              ((mod & KMOD_ALT) ? kModAlt : 0));
}

namespace {

// The character the system types for a key that produces no text: the
// control characters of Backspace, Tab, Enter and Escape, and Ctrl with a
// letter or bracket. 0 for none.
uint8_t ControlChar(uint8_t vkey, uint8_t mods) {
  bool ctrl = (mods & kModCtrl) != 0, alt = (mods & kModAlt) != 0;
  if (alt) return 0;  // Alt combinations are menu keys, not typing
  switch (vkey) {
    case vk::kBack: return ctrl ? 127 : 8;
    case vk::kTab: return ctrl ? 0 : 9;
    case vk::kReturn: return ctrl ? 10 : 13;
    case vk::kEscape: return 27;
    default: break;
  }
  if (!ctrl) return 0;
  if (vkey >= vk::kA && vkey < vk::kA + 26) return static_cast<uint8_t>(vkey - vk::kA + 1);
  if (vkey == 219) return 27;  // [
  if (vkey == 220) return 28;  // backslash
  if (vkey == 221) return 29;  // ]
  return 0;
}

class SdlWindow;

// Every open window: SDL has one event queue, so each event goes to the
// window it names, whichever window's loop took it.
std::vector<SdlWindow*>& OpenWindows() {
  static std::vector<SdlWindow*> windows;
  return windows;
}

// The window an event belongs to (0: none named).
Uint32 EventWindowId(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return ev.key.windowID;
    case SDL_TEXTINPUT: return ev.text.windowID;
    case SDL_MOUSEMOTION: return ev.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return ev.button.windowID;
    case SDL_MOUSEWHEEL: return ev.wheel.windowID;
    case SDL_WINDOWEVENT: return ev.window.windowID;
    default: return 0;
  }
}

class SdlWindow final : public WindowDriver {
 public:
  explicit SdlWindow(const WindowOptions& options) : video_(SDL_INIT_VIDEO), options_(options) {}

  ~SdlWindow() override {
    std::erase(OpenWindows(), this);
    for (SDL_Cursor* c : cursors_)
      if (c != nullptr) SDL_FreeCursor(c);
    if (arrow_ != nullptr) SDL_FreeCursor(arrow_);
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) {
      if (CurrentSdlWindow() == window_) CurrentSdlWindow() = nullptr;
      SDL_DestroyWindow(window_);
    }
  }

  bool Open(std::string* error) {
    auto fail = [&](const char* what) {
      if (error != nullptr) *error = std::string(what) + ": " + (video_.ok() ? SDL_GetError() : video_.error());
      return false;
    };
    if (!video_.ok()) return fail("video");
    // Pixels stay square and sharp when the picture is scaled up.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    std::string title = AnsiToUtf8(options_.title);
    Uint32 flags = options_.fullScreen && !options_.dialog ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
    if (options_.dialog) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options_.width,
                               options_.height, flags);
    if (window_ == nullptr) return fail("window");
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) return fail("renderer");
    arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (g_wakeType.load() == 0) {
      const Uint32 type = SDL_RegisterEvents(1);
      if (type != static_cast<Uint32>(-1)) g_wakeType.store(type);
    }
    SDL_DisplayMode mode{};
    pacer_.SetInterval(PresentPacer::IntervalFor(SDL_GetWindowDisplayMode(window_, &mode) == 0 ? mode.refresh_rate : 0));
    if (!options_.dialog || CurrentSdlWindow() == nullptr) {
      CurrentSdlWindow() = window_;
      CurrentSdlWindowThread() = SDL_ThreadID();
    }
    OpenWindows().push_back(this);
    SDL_StartTextInput();
    return true;
  }

  // One of the program's own boxes has just closed and given this window
  // the focus back: a loss of the focus that arrives within the next second
  // is held, and dropped once the focus is back, as the box's. Only when it
  // does not come back does the loss reach the program.
  void HoldFocusLossAfterBox() { boxFocusDeadline_ = SDL_GetTicks() + kBoxFocusGraceMs; }
  SDL_Window* Handle() const { return window_; }

  bool Poll(Event& out) override {
    ShowDuePicture();
    ReleaseHeldFocusLoss();
    SDL_Event ev;
    while (pending_.empty() && SDL_PollEvent(&ev) != 0)
      if (!IsWake(ev)) Route(ev);
    return Take(out);
  }

  bool Wait(Event& out, uint32_t timeoutMs) override {
    const Uint32 start = SDL_GetTicks();
    while (pending_.empty()) {
      ReleaseHeldFocusLoss();
      if (!pending_.empty()) break;
      SDL_Event ev;
      const WaitResult got = WaitSlice(start, timeoutMs, &ev);
      if (got == WaitResult::Timeout || got == WaitResult::Woken) return Poll(out);
      if (got == WaitResult::Event) Route(ev);
    }
    return Take(out);
  }

  bool WaitForEvent(uint32_t timeoutMs) override {
    const Uint32 start = SDL_GetTicks();
    for (;;) {
      ReleaseHeldFocusLoss();
      if (!pending_.empty()) return true;
      SDL_Event ev;
      const WaitResult got = WaitSlice(start, timeoutMs, &ev);
      if (got == WaitResult::Timeout || got == WaitResult::Woken) return false;
      if (got == WaitResult::Event) {
        Route(ev);
        return true;
      }
    }
  }

  void Present(const PixelView& frame, std::span<const Rect> changed) override {
    Uint32 format = SdlFormat(frame.format);
    const Rect whole = frame.Bounds();
    bool full = textureStale_;
    if (texture_ == nullptr || texW_ != frame.width || texH_ != frame.height || texFormat_ != format) {
      if (texture_ != nullptr) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
      texW_ = frame.width;
      texH_ = frame.height;
      texFormat_ = format;
      if (texture_ == nullptr) return;
      full = true;
    }
    // Only what changed goes into the texture; the rest of it still holds
    // the picture presented last.
    if (full) changed = std::span<const Rect>(&whole, 1);
    for (const Rect& r : changed) {
      const Rect c = r.Intersect(whole);
      if (!c.empty() && !Upload(frame, c)) {
        textureStale_ = true;  // half a picture: the next one goes up whole
        return;
      }
    }
    textureStale_ = false;
    Compose();
    // The picture is composed at once; it goes to the screen at most once a
    // refresh (a later one replaces it while it waits).
    if (pacer_.Offer(SDL_GetTicks())) SDL_RenderPresent(renderer_);
  }

  bool SetMode(const WindowOptions& options) override {
    if (options.fullScreen) {
      if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return false;
    } else {
      if (SDL_SetWindowFullscreen(window_, 0) != 0) return false;
      SDL_SetWindowSize(window_, options.width, options.height);
      SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    options_ = options;
    return true;
  }

  void SetTitle(std::string_view title) override { SDL_SetWindowTitle(window_, AnsiToUtf8(title).c_str()); }
  bool SetIcon(const IconImage& icon) override {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(icon.pixels.data()), icon.width,
                                                              icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return false;
    SDL_SetWindowIcon(window_, surface);  // the window keeps its own copy
    SDL_FreeSurface(surface);
    return true;
  }
  void Minimize() override { SDL_MinimizeWindow(window_); }
  void Restore() override {
    SDL_RestoreWindow(window_);
    SDL_RaiseWindow(window_);
  }
  void SetVisible(bool visible) override {
    if (visible)
      SDL_ShowWindow(window_);
    else
      SDL_HideWindow(window_);
  }
  void ShowCursor(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

  bool DefineCursor(int slot, const CursorImage& image) override {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(image.pixels.data()), image.width, image.height, 32, image.width * 4,
        SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return false;
    // A desktop that cannot show colour cursors keeps the system arrow for
    // this slot; the program goes on as if it had its shape.
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, image.hotX, image.hotY);
    SDL_FreeSurface(surface);
    SDL_Cursor*& held = cursors_[static_cast<size_t>(slot)];
    if (held != nullptr) {
      // The old shape may be the one showing; swap before freeing it.
      if (SDL_GetCursor() == held) SDL_SetCursor(cursor != nullptr ? cursor : arrow_);
      SDL_FreeCursor(held);
    }
    held = cursor;
    return true;
  }

  void SelectCursor(int slot) override {
    SDL_Cursor* c = slot == kArrowCursor ? nullptr : cursors_[static_cast<size_t>(slot)];
    if (c == nullptr) c = arrow_;
    if (c != nullptr) SDL_SetCursor(c);
  }

  Point CursorPosition() const override {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    return ToProgram(x, y);
  }

  LiveInput Live() override {
    ShowDuePicture();
    // Moves the system's events into SDL's queue (where PollEvent still finds
    // them) so that SDL's device state is current.
    SDL_PumpEvents();
    LiveInput live;
    int x = 0, y = 0;
    const Uint32 mask = SDL_GetMouseState(&x, &y);
    live.cursor = ToProgram(x, y);
    if (mask & SDL_BUTTON_LMASK) live.buttons |= ButtonBit(MouseButton::Left);
    if (mask & SDL_BUTTON_RMASK) live.buttons |= ButtonBit(MouseButton::Right);
    if (mask & SDL_BUTTON_MMASK) live.buttons |= ButtonBit(MouseButton::Middle);
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (const KeyRow& row : KeyTable()) {
      const SDL_Scancode code =
          row.scancode != SDL_SCANCODE_UNKNOWN ? row.scancode : SDL_GetScancodeFromKey(row.key);
      if (code > SDL_SCANCODE_UNKNOWN && code < count && state[code] && row.vk.vk != 0) live.keys[row.vk.vk] = true;
    }
    const SDL_Keymod mods = SDL_GetModState();
    live.keys[vk::kShift] = (mods & KMOD_SHIFT) != 0;
    live.keys[vk::kControl] = (mods & KMOD_CTRL) != 0;
    live.keys[vk::kMenu] = (mods & KMOD_ALT) != 0;
    live.focused = SDL_GetKeyboardFocus() == window_;
    return live;
  }

  void WarpCursor(Point p) override {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    Point out = ProgramToOutput(p, w, h, options_.width, options_.height);
    SDL_WarpMouseInWindow(window_, out.x, out.y);
  }

  void EnableTextInput(bool on) override {
    if (on) SDL_StartTextInput();
    else SDL_StopTextInput();
  }

  std::string ClipboardText() const override {
    char* text = SDL_GetClipboardText();
    if (text == nullptr) return {};
    std::string ansi = Utf8ToAnsi(text);
    SDL_free(text);
    return ansi;
  }

  bool SetClipboardText(std::string_view text) override {
    return SDL_SetClipboardText(AnsiToUtf8(text).c_str()) == 0;
  }

 private:
  enum class WaitResult { Event, Timeout, Woken, Again };

  // The rectangle `r` of `frame` into the texture; false when the texture
  // cannot be had.
  bool Upload(const PixelView& frame, const Rect& r) {
    const SDL_Rect area{r.left, r.top, r.width(), r.height()};
    const PixelView part = frame.Sub(r);
    if (frame.format != PixelFormat::RGB555) return SDL_UpdateTexture(texture_, &area, part.pixels, part.pitch) == 0;
    void* dst = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, &area, &dst, &pitch) != 0) return false;
    for (int y = 0; y < part.height; ++y) {
      const uint16_t* in = reinterpret_cast<const uint16_t*>(part.Row(y));
      uint16_t* out = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(y) * pitch);
      // Red and green move up one bit; green's top bit fills the new low
      // bit, so full green stays full.
      for (int x = 0; x < part.width; ++x) {
        uint16_t p = in[x];
        out[x] = static_cast<uint16_t>(((p & 0x7FE0) << 1) | ((p >> 4) & 0x20) | (p & 0x1F));
      }
    }
    SDL_UnlockTexture(texture_);
    return true;
  }

  // The texture, scaled into the window, is drawn for the next present.
  void Compose() {
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    Rect fit = FitPicture(outW, outH, options_.width, options_.height);
    SDL_Rect dst{fit.left, fit.top, fit.width(), fit.height()};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  }

  // A picture held back for its refresh goes up once that has come.
  void ShowDuePicture() {
    if (pacer_.Due(SDL_GetTicks())) SDL_RenderPresent(renderer_);
  }

  // One wait in SDL's queue for what is left of `timeoutMs` since `start`,
  // cut short to show a held-back picture when its refresh comes (Again).
  WaitResult WaitSlice(Uint32 start, uint32_t timeoutMs, SDL_Event* ev) {
    ShowDuePicture();
    const Uint32 spent = SDL_GetTicks() - start;
    if (spent >= timeoutMs) return WaitResult::Timeout;
    Uint32 slice = timeoutMs - spent;
    const auto picture = pacer_.Left(SDL_GetTicks());
    const bool forPicture = picture && *picture < slice;
    if (forPicture) slice = std::max<Uint32>(*picture, 1);
    // A held loss of the focus is let go at its time even in a long wait.
    bool forHeldLoss = false;
    if (focusLossHeld_) {
      const Uint32 now = SDL_GetTicks();
      const Uint32 left = SDL_TICKS_PASSED(now, boxFocusDeadline_) ? 1 : boxFocusDeadline_ - now;
      if (left < slice) slice = left, forHeldLoss = true;
    }
    if (SDL_WaitEventTimeout(ev, static_cast<int>(slice)) == 0)
      return forPicture || forHeldLoss ? WaitResult::Again : WaitResult::Timeout;
    return IsWake(*ev) ? WaitResult::Woken : WaitResult::Event;
  }

  // Hands an event to the window it names; one naming no open window is
  // this window's.
  void Route(const SDL_Event& ev) {
    const Uint32 id = EventWindowId(ev);
    if (id != 0 && id != SDL_GetWindowID(window_)) {
      for (SdlWindow* w : OpenWindows())
        if (w->window_ != nullptr && SDL_GetWindowID(w->window_) == id) {
          w->Translate(ev);
          return;
        }
    }
    Translate(ev);
  }

  // A held loss of the focus whose regain did not follow in time is real.
  void ReleaseHeldFocusLoss() {
    if (!focusLossHeld_ || !SDL_TICKS_PASSED(SDL_GetTicks(), boxFocusDeadline_)) return;
    focusLossHeld_ = false;
    boxFocusDeadline_ = 0;
    Event e;
    e.kind = EventKind::Deactivate;
    pending_.push_back(e);
  }

  bool Take(Event& out) {
    ReleaseHeldFocusLoss();
    if (pending_.empty()) return false;
    out = pending_.front();
    pending_.pop_front();
    return true;
  }

  Point ToProgram(int x, int y) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return OutputToProgram({x, y}, w, h, options_.width, options_.height);
  }

  void Mouse(Event& e, int x, int y) {
    Point p = ToProgram(x, y);
    e.x = p.x;
    e.y = p.y;
    e.buttons = buttons_;
    // The modifiers as the key events before this one left them: the live
    // state has already taken every event of the batch, so a Shift released
    // just after a click would otherwise be gone from the click.
    e.mods = Mods(keyModsKnown_ ? keyMods_ : static_cast<Uint16>(SDL_GetModState()));
    pending_.push_back(e);
  }

  void Translate(const SDL_Event& ev) {
    Event e;
    switch (ev.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        keyMods_ = ev.key.keysym.mod;
        keyModsKnown_ = true;
        VirtualKey v = VirtualKeyFor(ev.key.keysym.sym, ev.key.keysym.scancode, (ev.key.keysym.mod & KMOD_NUM) != 0);
        if (v.vk == 0) return;
        e.kind = ev.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp;
        e.vk = v.vk;
        e.extended = v.extended;
        e.repeat = ev.key.repeat != 0;
        e.mods = Mods(ev.key.keysym.mod);
        pending_.push_back(e);
        if (e.kind == EventKind::KeyDown) {
          if (uint8_t ch = ControlChar(v.vk, e.mods); ch != 0) {
            e.kind = EventKind::Char;
            e.ch = ch;
            pending_.push_back(e);
          }
        }
        return;
      }
      case SDL_TEXTINPUT: {
        Uint16 mod = static_cast<Uint16>(SDL_GetModState());
        // Left Alt alone makes menu keys; Ctrl+Alt (AltGr) still types.
        if ((mod & KMOD_LALT) != 0 && (mod & KMOD_CTRL) == 0) return;
        e.kind = EventKind::Char;
        e.mods = Mods(mod);
        for (char c : Utf8ToAnsi(ev.text.text)) {
          e.ch = static_cast<uint8_t>(c);
          if (e.ch >= 32) pending_.push_back(e);
        }
        return;
      }
      case SDL_MOUSEMOTION:
        if (ev.motion.which == SDL_TOUCH_MOUSEID) return;
        e.kind = EventKind::MouseMove;
        Mouse(e, ev.motion.x, ev.motion.y);
        return;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (ev.button.which == SDL_TOUCH_MOUSEID) return;
        if (ev.button.button == SDL_BUTTON_LEFT) e.button = MouseButton::Left;
        else if (ev.button.button == SDL_BUTTON_RIGHT) e.button = MouseButton::Right;
        else if (ev.button.button == SDL_BUTTON_MIDDLE) e.button = MouseButton::Middle;
        else return;
        bool down = ev.type == SDL_MOUSEBUTTONDOWN;
        e.kind = down ? EventKind::MouseDown : EventKind::MouseUp;
        if (down) buttons_ |= ButtonBit(e.button);
        else buttons_ &= static_cast<uint8_t>(~ButtonBit(e.button));
        Mouse(e, ev.button.x, ev.button.y);
        return;
      }
      case SDL_MOUSEWHEEL: {
        if (ev.wheel.which == SDL_TOUCH_MOUSEID || ev.wheel.y == 0) return;
        int notches = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y;
        e.kind = EventKind::MouseWheel;
        e.wheel = notches * 120;
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        Mouse(e, x, y);
        return;
      }
      case SDL_WINDOWEVENT:
        switch (ev.window.event) {
          case SDL_WINDOWEVENT_FOCUS_GAINED: {
            e.kind = EventKind::Activate;
            keyModsKnown_ = false;  // keys may have changed while away
            const bool fromBox = focusLossHeld_;
            focusLossHeld_ = false;
            boxFocusDeadline_ = 0;
            if (fromBox) return;
            break;
          }
          case SDL_WINDOWEVENT_FOCUS_LOST:
            e.kind = EventKind::Deactivate;
            buttons_ = 0;
            keyModsKnown_ = false;
            if (boxFocusDeadline_ != 0 && !SDL_TICKS_PASSED(SDL_GetTicks(), boxFocusDeadline_)) {
              focusLossHeld_ = true;
              return;
            }
            break;
          case SDL_WINDOWEVENT_MINIMIZED: e.kind = EventKind::Minimize; break;
          case SDL_WINDOWEVENT_RESTORED: e.kind = EventKind::Restore; break;
          case SDL_WINDOWEVENT_EXPOSED:
            // The texture still holds the picture: it goes up again even
            // when the program finds nothing to draw anew.
            if (texture_ != nullptr && !textureStale_) {
              Compose();
              if (pacer_.Offer(SDL_GetTicks())) SDL_RenderPresent(renderer_);
            }
            e.kind = EventKind::Paint;
            break;
          case SDL_WINDOWEVENT_CLOSE: e.kind = EventKind::CloseRequest; break;
          default: return;
        }
        pending_.push_back(e);
        return;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        // The texture's contents are gone; the program presents again, and
        // that present fills the whole texture.
        textureStale_ = true;
        e.kind = EventKind::Paint;
        pending_.push_back(e);
        return;
      default:
        return;
    }
  }

  SdlSubsystem video_;
  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texW_ = 0, texH_ = 0;
  Uint32 texFormat_ = 0;
  bool textureStale_ = false;  // the texture lost its contents; the next present fills it whole
  std::array<SDL_Cursor*, kCursorSlots> cursors_{};
  SDL_Cursor* arrow_ = nullptr;
  uint8_t buttons_ = 0;
  Uint16 keyMods_ = 0;  // SDL's modifiers as of the last key event taken
  bool keyModsKnown_ = false;
  static constexpr Uint32 kBoxFocusGraceMs = 1000;
  Uint32 boxFocusDeadline_ = 0;  // SDL ticks; 0: no box closed lately
  bool focusLossHeld_ = false;
  std::deque<Event> pending_;
  PresentPacer pacer_;
};

}  // namespace

void HoldFocusLossAfterBox(SDL_Window* window) {
  for (SdlWindow* w : OpenWindows())
    if (w->Handle() == window) w->HoldFocusLossAfterBox();
}

std::unique_ptr<WindowDriver> MakeSdlWindow(const WindowOptions& options, std::string* error) {
  auto window = std::make_unique<SdlWindow>(options);
  if (!window->Open(error)) return nullptr;
  return window;
}

}  // namespace plat::detail
