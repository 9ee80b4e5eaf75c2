/*
 * Stands between a program and its WindowDriver, scaling points, filtering events and keeping the
 * last picture shown. Events come from the driver, pass Dropped, then update the held keys,
 * buttons and window state in Track before the caller gets them. Pictures go out through the
 * Present functions, which also record what LastFrame returns. Calls that read events, live input
 * or the last picture first run the pending flush, so they see the newest picture presented.
 */
#include "platform/video/window.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/backends/backend.h"

namespace plat {

// Works in 64 bits because the product of two sides can exceed an int. For 800x600 on 1920x1080
// the full width would need height 1440, so the height is fitted instead: width 1080 * 800 / 600 =
// 1440, left bar (1920 - 1440) / 2 = 240. A side that is not positive gives an empty rectangle.
Rect FitPicture(int outW, int outH, int progW, int progH) {
  if (outW <= 0 || outH <= 0 || progW <= 0 || progH <= 0) return {};
  // Widest fit first; when the height would overflow, fit the height.
  int64_t w = outW;
  int64_t h = static_cast<int64_t>(outW) * progH / progW;
  if (h > outH) {
    h = outH;
    w = static_cast<int64_t>(outH) * progW / progH;
  }
  return Rect::XYWH(static_cast<int>((outW - w) / 2), static_cast<int>((outH - h) / 2), static_cast<int>(w),
                    static_cast<int>(h));
}

Point OutputToProgram(Point p, int outW, int outH, int progW, int progH) {
  Rect r = FitPicture(outW, outH, progW, progH);
  // Besides bad sizes, a very small output can round one side of the picture to 0; returning here
  // avoids dividing by it.
  if (r.empty()) return {};
  int64_t x = (static_cast<int64_t>(p.x) - r.left) * progW;
  int64_t y = (static_cast<int64_t>(p.y) - r.top) * progH;
  // Floor division, so positions left of or above the picture stay outside it
  // until clamped.
  auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  // With the picture at x 240 to 1679 for 800 program pixels, output x 242 gives 2 * 800 / 1440 =
  // 1, and x 0 in the left bar gives -134, clamped to 0.
  int px = static_cast<int>(std::clamp<int64_t>(floorDiv(x, r.width()), 0, progW - 1));
  int py = static_cast<int>(std::clamp<int64_t>(floorDiv(y, r.height()), 0, progH - 1));
  return {px, py};
}

// Uses the middle of the program pixel so that OutputToProgram leads back to it: x = 1 gives 240 +
// 3 * 1440 / 1600 = 242, which maps to 1 again. When the picture is shown smaller than the
// program's size, several program pixels share one output pixel and the way back is not exact.
Point ProgramToOutput(Point p, int outW, int outH, int progW, int progH) {
  Rect r = FitPicture(outW, outH, progW, progH);
  if (r.empty()) return {};
  int x = std::clamp(p.x, 0, progW - 1);
  int y = std::clamp(p.y, 0, progH - 1);
  // The centre of the output pixels that show program pixel (x, y).
  return {r.left + static_cast<int>((static_cast<int64_t>(2 * x + 1) * r.width()) / (2 * progW)),
          r.top + static_cast<int>((static_cast<int64_t>(2 * y + 1) * r.height()) / (2 * progH))};
}

Window::Window(std::unique_ptr<detail::WindowDriver> driver, const WindowOptions& options)
    : driver_(std::move(driver)), options_(options) {}

Window::~Window() = default;

// Brings the window's state up to the event about to be handed out, so keys_ and buttons_ match
// what the caller has seen, not what the hardware does at this moment.
void Window::Track(const Event& e) {
  switch (e.kind) {
    case EventKind::KeyDown:
    case EventKind::KeyUp: {
      bool down = e.kind == EventKind::KeyDown;
      // Ctrl and Alt are held while either side is; the sides are told apart
      // by the extended flag (right). Right Shift is not extended, so Shift
      // is tracked as one key.
      if (e.vk == vk::kControl || e.vk == vk::kMenu) {
        bool control = e.vk == vk::kControl;
        uint8_t left = control ? vk::kLControl : vk::kLMenu;
        uint8_t right = control ? vk::kRControl : vk::kRMenu;
        keys_[e.extended ? right : left] = down;
        // With both Ctrl keys down, releasing the right one leaves the left one set, so the common
        // Ctrl entry stays down.
        keys_[e.vk] = keys_[left] || keys_[right];
      } else {
        keys_[e.vk] = down;
      }
      break;
    }
    case EventKind::MouseMove:
    case EventKind::MouseDown:
    case EventKind::MouseUp:
      buttons_ = e.buttons;
      keys_[vk::kLeftButton] = (buttons_ & ButtonBit(MouseButton::Left)) != 0;
      keys_[vk::kRightButton] = (buttons_ & ButtonBit(MouseButton::Right)) != 0;
      keys_[vk::kMiddleButton] = (buttons_ & ButtonBit(MouseButton::Middle)) != 0;
      break;
    case EventKind::Activate:
      active_ = true;
      break;
    case EventKind::Deactivate:
      active_ = false;
      // A key released while another window has the focus may send no KeyUp here, so held keys and
      // buttons are forgotten at once.
      keys_.fill(false);
      buttons_ = 0;
      break;
    case EventKind::Minimize:
      minimized_ = true;
      break;
    case EventKind::Restore:
      minimized_ = false;
      break;
    default:
      break;
  }
}

// The callback stays installed after it has run; passing an empty function removes it.
void Window::SetPendingPresent(std::function<void()> flush) { flush_ = std::move(flush); }

void Window::PresentPending() {
  // The callback may itself call a method that flushes, such as LastFrame; flushing_ makes that
  // inner call return instead of recursing.
  if (!flush_ || flushing_) return;
  flushing_ = true;
  flush_();
  flushing_ = false;
}

// Tells whether an event is to be withheld from the caller; only Char events are. charsTakenBy_
// holds the key whose characters are being swallowed, with 0 for none. The event that ends the
// swallowing is itself delivered.
bool Window::Dropped(const Event& e) {
  if (charsTakenBy_ != 0) {
    if (e.kind == EventKind::Char) return true;
    // The press that was taken ends with its own release; another key, or
    // the focus going, ends it too.
    if (e.kind == EventKind::KeyDown || e.kind == EventKind::Deactivate ||
        (e.kind == EventKind::KeyUp && e.vk == charsTakenBy_))
      charsTakenBy_ = 0;
  }
  return e.kind == EventKind::Char && !textInput_;
}

// Call this after the key's KeyDown has been received, because any KeyDown passing through Dropped
// resets the value.
void Window::TakeCharactersOf(uint8_t vkey) { charsTakenBy_ = vkey; }

// A false result does not mean that out is untouched: a dropped character may have been written to
// it.
bool Window::PollEvent(Event& out) {
  PresentPending();
  for (;;) {
    if (!driver_->Poll(out)) return false;
    if (Dropped(out)) continue;
    Track(out);
    return true;
  }
}

bool Window::WaitEvent(Event& out, uint32_t timeoutMs) {
  PresentPending();
  for (;;) {
    if (!driver_->Wait(out, timeoutMs)) return false;
    if (Dropped(out)) continue;  // a dropped character is no event
    Track(out);
    return true;
  }
}

// Hands out no event and tracks nothing; the driver's answer is not filtered by Dropped.
bool Window::WaitForEvent(uint32_t timeoutMs) {
  PresentPending();
  return driver_->WaitForEvent(timeoutMs);
}

// Copies the picture row by row into lastPixels_, so the caller may reuse its memory afterwards
// while LastFrame stays valid.
void Window::Present(const PixelView& frame) {
  if (frame.empty()) return;
  const Rect whole = frame.Bounds();
  driver_->Present(frame, std::span<const Rect>(&whole, 1));
  ++presented_;
  // Forgetting the source makes the next PresentChanged send its whole picture.
  source_ = nullptr;
  const int row = frame.RowBytes();
  lastPixels_.resize(static_cast<size_t>(row) * static_cast<size_t>(frame.height));
  for (int y = 0; y < frame.height; ++y)
    std::copy_n(frame.Row(y), row, lastPixels_.data() + static_cast<size_t>(row) * static_cast<size_t>(y));
  lastFrame_ = PixelView{lastPixels_.data(), row, frame.width, frame.height, frame.format};
  lastOwner_.reset();
}

// Keeps the owner instead of copying the pixels. LastFrame then views the owner's memory directly,
// so later writes to it show through.
void Window::Present(const PixelView& frame, std::shared_ptr<const void> owner) {
  if (frame.empty()) return;
  const Rect whole = frame.Bounds();
  driver_->Present(frame, std::span<const Rect>(&whole, 1));
  ++presented_;
  source_ = nullptr;
  lastOwner_ = std::move(owner);
  lastFrame_ = frame;
  // Swapping with an empty vector releases the memory, which clear() would keep. lastFrame_
  // already points to the new picture by now.
  std::vector<uint8_t>().swap(lastPixels_);
}

void Window::PresentChanged(const PixelView& frame, std::span<const Rect> changed, const void* source) {
  if (frame.empty()) return;
  const Rect whole = frame.Bounds();
  // The changed rectangles mean something only relative to the picture before. They are used when
  // that came from the same source, with equal size and format, and was kept as a copy; otherwise
  // the whole picture goes out.
  const bool follows = source != nullptr && source == source_ && !lastOwner_ && lastFrame_.width == frame.width &&
                       lastFrame_.height == frame.height && lastFrame_.format == frame.format;
  // The vector is a member so that its capacity is reused from one call to the next.
  std::vector<Rect>& rects = presentRects_;
  rects.clear();
  if (follows) {
    for (const Rect& r : changed)
      if (const Rect c = r.Intersect(whole); !c.empty()) rects.push_back(c);
    if (rects.empty()) return;  // nothing inside the picture changed
  } else {
    rects.push_back(whole);
  }
  driver_->Present(frame, rects);
  ++presented_;
  source_ = source;
  const int bpp = BytesPerPixel(frame.format);
  const int row = frame.RowBytes();
  // When the picture follows the last one the size is unchanged, so resize keeps the old bytes and
  // only the changed rectangles need copying below.
  lastPixels_.resize(static_cast<size_t>(row) * static_cast<size_t>(frame.height));
  for (const Rect& r : rects)
    for (int y = r.top; y < r.bottom; ++y)
      std::copy_n(frame.Row(y) + static_cast<ptrdiff_t>(r.left) * bpp, static_cast<size_t>(r.width()) * bpp,
                  lastPixels_.data() + static_cast<size_t>(row) * static_cast<size_t>(y) +
                      static_cast<size_t>(r.left) * bpp);
  lastFrame_ = PixelView{lastPixels_.data(), row, frame.width, frame.height, frame.format};
  lastOwner_.reset();
}

// The view points into lastPixels_ or the owner's memory, so use it before the next present
// replaces either.
PixelView Window::LastFrame() {
  PresentPending();
  return lastFrame_;
}

uint64_t Window::presentCount() {
  PresentPending();
  return presented_;
}

bool Window::SetMode(int width, int height, bool fullScreen) {
  if (width <= 0 || height <= 0) return false;
  // Works on a copy, so a mode the driver refuses leaves options_ as it was; title and other
  // options carry over.
  WindowOptions next = options_;
  next.width = width;
  next.height = height;
  next.fullScreen = fullScreen;
  if (!driver_->SetMode(next)) return false;
  options_ = next;
  source_ = nullptr;  // the next picture goes up whole
  return true;
}

void Window::SetTitle(std::string_view title) {
  options_.title = std::string(title);
  driver_->SetTitle(title);
}

bool Window::SetIcon(const IconImage& icon) {
  // The signs are checked first, since a negative side cast to size_t would turn into a huge
  // number.
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.pixels.size() < static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height))
    return false;
  return driver_->SetIcon(icon);
}

void Window::Minimize() { driver_->Minimize(); }
void Window::Restore() { driver_->Restore(); }
void Window::Hide() { driver_->SetVisible(false); }
void Window::Show() { driver_->SetVisible(true); }

// Derived from the tracked keys, so it answers for the last event delivered; PollLiveInput asks
// the driver instead.
uint8_t Window::Modifiers() const { return detail::ModsHeld(keys_); }

// Calls are counted and the cursor shows while the count is 0 or more. From 0, hiding twice gives
// -2, and two shows are needed to bring it back. The driver is told only when the visibility
// changes.
int Window::ShowCursor(bool show) {
  bool wasVisible = cursorCount_ >= 0;
  cursorCount_ += show ? 1 : -1;
  bool visible = cursorCount_ >= 0;
  if (visible != wasVisible) driver_->ShowCursor(visible);
  return cursorCount_;
}

bool Window::SetCursorShape(int slot, const CursorImage& image) {
  // The hot spot must lie inside the image, and neither side may exceed 256.
  if (slot < 0 || slot >= kCursorSlots || image.width <= 0 || image.height <= 0 ||
      image.width > 256 || image.height > 256 ||
      image.pixels.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height) ||
      image.hotX < 0 || image.hotX >= image.width || image.hotY < 0 || image.hotY >= image.height)
    return false;
  if (!driver_->DefineCursor(slot, image)) return false;
  defined_[static_cast<size_t>(slot)] = true;
  // If the redefined slot is the one in use, it is selected again so that the new shape is
  // applied.
  if (cursor_ == slot) driver_->SelectCursor(slot);
  return true;
}

bool Window::SelectCursor(int slot) {
  // The arrow needs no definition and is let through first; the range test comes before defined_
  // is indexed.
  if (slot != kArrowCursor && (slot < 0 || slot >= kCursorSlots || !defined_[static_cast<size_t>(slot)]))
    return false;
  cursor_ = slot;
  driver_->SelectCursor(slot);
  return true;
}

Point Window::CursorPosition() const { return driver_->CursorPosition(); }
// Reads the driver's current state without touching keys_ or buttons_, and fills in the mouse
// button keys by the same mapping as Track.
LiveInput Window::PollLiveInput() {
  PresentPending();
  LiveInput live = driver_->Live();
  live.keys[vk::kLeftButton] = (live.buttons & ButtonBit(MouseButton::Left)) != 0;
  live.keys[vk::kRightButton] = (live.buttons & ButtonBit(MouseButton::Right)) != 0;
  live.keys[vk::kMiddleButton] = (live.buttons & ButtonBit(MouseButton::Middle)) != 0;
  return live;
}

// Takes program coordinates and clamps them into the picture, 0 to 799 for a width of 800. The
// options must hold sides of at least 1, as std::clamp needs an upper bound not below the lower.
void Window::WarpCursor(Point p) {
  p.x = std::clamp(p.x, 0, options_.width - 1);
  p.y = std::clamp(p.y, 0, options_.height - 1);
  driver_->WarpCursor(p);
}

void Window::EnableTextInput(bool on) {
  // Dropped reads this flag, so with text input off even characters the driver still delivers are
  // withheld.
  textInput_ = on;
  driver_->EnableTextInput(on);
}

std::string Window::ClipboardText() const { return driver_->ClipboardText(); }
bool Window::SetClipboardText(std::string_view text) { return driver_->SetClipboardText(text); }

}  // namespace plat
