// Gadget records, the image primitives, drawing by kind, the press-tracking
// loops and the mouse and key dispatch over a gadget list.
#include <algorithm>
#include <cstring>
#include <span>

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/battle_view/interface_state.h"
#include "wargame/shell/display_neighbours.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/media.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/utilities.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

// Keeps gadget records, draws their images from the mapped image file, and routes mouse clicks and
// the Enter key to them. Drawing goes from DrawGadget through a routine for the kind, which turns
// flags into an image number, down to CopyImage, which clips and writes 16-bit pixels. The image
// number is kept in the gadget because hit tests on shaped gadgets read the pixels of that same
// image. DispatchGadgetMouse finds the gadget under the point and hands over to its handler,
// several of which hold control until the button is released. Drawing uses the current port, so
// callers must set it first.
constexpr uint32_t kHoldDelayMs = 600;
constexpr int kFrameOuterColour = 245;
constexpr int kFrameInnerColour = 241;

// When set, it receives the sound number in place of PlaySoundEffect.
std::function<void(int)> g_soundHook;

// One image's pixels in the mapped file.
struct ImagePixels {
  // Points into the mapped file and is not owned. Null means that the image was not found.
  const uint8_t* pixels = nullptr;
  int width = 0, height = 0;
};
ImagePixels FindImage(int set, int image) {
  const auto file = MappedGadgetFile();
  const auto info = FindGadgetImage(file, set, image);
  // The size test comes before the casts to int below, which could not hold larger values. The
  // empty result makes CopyImage draw nothing.
  if (!info || info->width > INT32_MAX || info->height > INT32_MAX) return {};
  return {file.data() + info->pixelOffset, static_cast<int>(info->width), static_cast<int>(info->height)};
}

uint16_t PixelAt(const ImagePixels& image, int x, int y) {
  uint16_t pixel;
  // Pixels are two bytes each in rows without padding: in an image 10 wide, (3, 2) is pixel 23, at
  // byte 46. memcpy is used because the address need not be aligned. The caller must have checked
  // the range.
  std::memcpy(&pixel, image.pixels + (static_cast<size_t>(y) * static_cast<size_t>(image.width) + x) * 2, 2);
  return pixel;
}

// Copies `part` of an image to the port with its top-left at (x, y), clipped
// to the port and to the port's clip list, keyed or opaque.
void CopyImage(DrawPort* port, const ImagePixels& image, plat::Rect part, int x, int y, bool keyed) {
  if (!port || !image.pixels) return;
  // Clipping may move the top-left of `part` while x and y stay put, so callers with a partly
  // outside rectangle clip it first and adjust x and y themselves.
  part = part.Intersect({0, 0, image.width, image.height});
  if (part.empty()) return;
  if (!qd_LockPortPixels(port)) return;
  // Read after the lock, as the pixel pointer is needed for the locked surface.
  uint8_t* base = reinterpret_cast<uint8_t*>(port->surface.pixels);
  // The low 14 bits of rowBytes are taken as the row length in bytes. The bits above them are not
  // part of it.
  const int pitch = port->pixMap ? (port->pixMap->rowBytes & 0x3FFF) : port->surface.pitch;
  const plat::Rect portBounds{0, 0, port->surface.width, port->surface.height};
  const plat::Rect dest{x, y, x + part.width(), y + part.height()};
  const uint16_t key = GadgetTransparentPixel();
  // The clip list is read where it lies: a copy would allocate every draw.
  std::span<const plat::Rect> areas(&portBounds, 1);
  // A clip list replaces the whole port as the area to draw in, so an empty list draws nothing.
  if (port->surface.clipData) areas = *port->surface.clipData;
  for (const plat::Rect& area : areas) {
    // The list may reach beyond the surface, so the port bounds are applied as well. Without that,
    // rows could be written outside the pixel memory.
    const plat::Rect r = dest.Intersect(area).Intersect(portBounds);
    if (r.empty() || !base) continue;
    for (int row = r.top; row < r.bottom; ++row) {
      uint8_t* out = base + static_cast<size_t>(row) * static_cast<size_t>(pitch) + static_cast<size_t>(r.left) * 2;
      // Maps the clipped row back to the image: with dest.top 10, part.top 2 and row 15, it reads
      // image row 7.
      const int sy = part.top + (row - dest.top);
      const int sx = part.left + (r.left - dest.left);
      const uint8_t* in =
          image.pixels + (static_cast<size_t>(sy) * static_cast<size_t>(image.width) + static_cast<size_t>(sx)) * 2;
      if (!keyed) {
        std::memcpy(out, in, static_cast<size_t>(r.width()) * 2);
        continue;
      }
      // A keyed copy leaves the port's pixel in place wherever the image holds the transparent
      // value.
      for (int i = 0; i < r.width(); ++i, in += 2, out += 2) {
        uint16_t pixel;
        std::memcpy(&pixel, in, 2);
        if (pixel != key) std::memcpy(out, in, 2);
      }
    }
  }
  qd_UnlockPortPixels(port);
}

// For a gadget that is not shaped the pixel test is true everywhere, so the rectangle alone
// decides.
bool InsideAndOnShape(const Gadget* gadget, int x, int y) {
  return gadget->rect.Contains(x, y) && HitTestGadgetPixel(x, y, gadget);
}

void SetFlag(Gadget* gadget, uint32_t flag, bool on) {
  if (on)
    gadget->flags |= flag;
  else
    gadget->flags &= ~flag;
}

void DrawCurrentImage(Gadget* gadget, int image) {
  // Remembered so that HitTestGadgetPixel tests the shape now on the screen.
  gadget->image = image;
  DrawGadgetImage(qd_GetCurrentPort(), gadget->imageSet, gadget->rect.left, gadget->rect.top, image,
                  gadget->shaped != 0);
}

// Push button (kind 1) and check box (kind 2): follows the pointer until the
// buttons come up; true when released inside and on the shape.
bool TrackPress(Gadget* gadget, int x, int y, bool holdRoutine, void (*draw)(Gadget*)) {
  PlayGadgetSound(kSoundPress);
  const uint32_t start = ClockMs();
  int32_t px = x, py = y;
  for (;;) {
    // The pressed look follows the pointer, so sliding off the gadget releases it and sliding back
    // presses it again.
    const bool inside = InsideAndOnShape(gadget, px, py);
    SetFlag(gadget, kGadgetPressed, inside);
    // Once 600 ms have passed since the press, the hold routine runs on each pass with the pointer
    // inside. Leaving the gadget does not restart the delay.
    if (inside && holdRoutine && gadget->hold && ClockMs() - start > kHoldDelayMs) gadget->hold(gadget);
    draw(gadget);
    GetCursorPosition(&px, &py);
    if (!IsMouseButtonDown()) break;
  }
  gadget->flags &= ~kGadgetPressed;
  draw(gadget);
  PlayGadgetSound(kSoundRelease);
  // The draw above has put back the unpressed image, so a shaped gadget is judged by that shape at
  // the last pointer position.
  return InsideAndOnShape(gadget, px, py);
}

// Waits for the release without redrawing. The release is judged by the rectangle alone, not by
// the shape.
bool TrackSimple(Gadget* gadget) {
  if (gadget->flags & kGadgetDisabled) {
    PlayGadgetSound(kSoundRefused);
    return false;
  }
  PlayGadgetSound(kSoundPress);
  int32_t px = 0, py = 0;
  do {
    GetCursorPosition(&px, &py);
  } while (IsMouseButtonDown());
  gadget->flags &= ~kGadgetPressed;
  PlayGadgetSound(kSoundRelease);
  return gadget->rect.Contains(px, py);
}

}  // namespace

void SetGadgetSoundHookForTest(std::function<void(int)> hook) { g_soundHook = std::move(hook); }
void PlayGadgetSound(int sound) {
  if (g_soundHook)
    g_soundHook(sound);
  else
    PlaySoundEffect(sound, 0);
}

// ---------------------------------------------------------------- records

Gadget::Gadget(int32_t kind_, const plat::Rect& rect_, int32_t imageSet_, void* extra_)
    : kind(kind_), imageSet(imageSet_), rect(rect_), extra(extra_) {
  // The two menu kinds get their own state here and drop `extra`. InitMenuGadget still has to give
  // the menu its rows and surface.
  if (kind == kGadgetMenuAtGadget || kind == kGadgetMenuAtClick) {
    menu = std::make_unique<MenuState>();
    menu->imageSet = imageSet;
    extra = nullptr;
  }
}

Gadget::~Gadget() { ForgetPressedGadget(this); }

void DeleteGadget(Gadget* gadget) { delete gadget; }

// The value is the image set. A menu keeps its own copy in menu->imageSet, which does not change
// here.
Gadget* SetGadgetValue(Gadget* gadget, int32_t value) {
  if (gadget) gadget->imageSet = value;
  return gadget;
}
// Sets the flag without redrawing, as do the hide, show and check routines below.
void EnableGadget(Gadget* gadget, bool enabled) {
  if (gadget) SetFlag(gadget, kGadgetDisabled, !enabled);
}
bool IsGadgetEnabled(const Gadget* gadget) { return gadget && !(gadget->flags & kGadgetDisabled); }
void HideGadget(Gadget* gadget) {
  if (gadget) gadget->flags |= kGadgetHidden;
}
void ShowGadget(Gadget* gadget) {
  if (gadget) gadget->flags &= ~kGadgetHidden;
}
bool IsGadgetHidden(const Gadget* gadget) { return gadget && (gadget->flags & kGadgetHidden); }
// Other kinds are ignored. The lowest bit of `on` decides, so 1 and 3 check the gadget while 0 and
// 2 clear it.
void SetGadgetChecked(Gadget* gadget, int on) {
  if (!gadget) return;
  const int32_t k = gadget->kind;
  if (k == kGadgetCheckBox || k == kGadgetRepeatToggle || k == kGadgetRepeatToggleHover || k == kGadgetHoverToggle)
    SetFlag(gadget, kGadgetChecked, (on & 1) != 0);
}
void SetGadgetCallback(Gadget* gadget, GadgetCallback routine) {
  // The range test relies on the kind numbers from kGadgetLatch to kGadgetRepeatToggleHover being
  // consecutive.
  if (gadget && gadget->kind >= kGadgetLatch && gadget->kind <= kGadgetRepeatToggleHover) gadget->callback = routine;
}
int16_t GetGadgetButton(const Gadget* gadget) { return gadget ? gadget->button : 0; }

// ---------------------------------------------------------------- images

void DrawGadgetImage(DrawPort* port, int set, int x, int y, int image, bool shaped) {
  if (shaped) return DrawGadgetImageKeyed(port, set, x, y, image);
  const ImagePixels pixels = FindImage(set, image);
  CopyImage(port, pixels, {0, 0, pixels.width, pixels.height}, x, y, false);
}

void DrawGadgetImageKeyed(DrawPort* port, int set, int x, int y, int image) {
  const ImagePixels pixels = FindImage(set, image);
  CopyImage(port, pixels, {0, 0, pixels.width, pixels.height}, x, y, true);
}

// x and y say where the image's own corner would be, not that of the part: a part starting at
// column 30 with x 100 is drawn from 130. Uses image 0, opaque.
void CopyGadgetImagePart(DrawPort* port, int set, const plat::Rect& sourceRect, int x, int y) {
  const ImagePixels pixels = FindImage(set, 0);
  const plat::Rect part = sourceRect.Intersect({0, 0, pixels.width, pixels.height});
  CopyImage(port, pixels, part, x + part.left, y + part.top, false);
}

// Places the part in the same way but leaves transparent pixels undrawn.
void DrawGadgetImagePart(DrawPort* port, int set, const plat::Rect& sourceRect, int x, int y) {
  const ImagePixels pixels = FindImage(set, 0);
  const plat::Rect part = sourceRect.Intersect({0, 0, pixels.width, pixels.height});
  CopyImage(port, pixels, part, x + part.left, y + part.top, true);
}

bool HitTestGadgetPixel(int x, int y, const Gadget* gadget) {
  if (!gadget) return false;
  // The rectangle is not checked for an unshaped gadget, so callers must do that themselves.
  if (!gadget->shaped) return true;
  const ImagePixels image = FindImage(gadget->imageSet, gadget->image);
  const int ix = x - gadget->rect.left, iy = y - gadget->rect.top;
  // Rejects a missing image and points outside it before PixelAt reads memory. The image can be
  // smaller than the gadget's rectangle.
  if (!image.pixels || ix < 0 || iy < 0 || ix >= image.width || iy >= image.height) return false;
  return PixelAt(image, ix, iy) != GadgetTransparentPixel();
}

void DrawMenuFrame(const plat::Rect& rect) {
  if (!qd_OpenPortDC()) return;
  DrawPort* port = qd_GetCurrentPort();
  qd_PenSize(2, 2);
  qd_SetForeColorIndex(port, kFrameOuterColour, 0);
  qd_FrameRect({rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2});
  // The inner outline is drawn second, one pixel further in, so its colour wins where the two
  // overlap.
  qd_SetForeColorIndex(port, kFrameInnerColour, 0);
  qd_FrameRect({rect.left + 3, rect.top + 3, rect.right - 3, rect.bottom - 3});
  if (IsTrackingDirtyRects()) AddDirtyRect({rect.left + 1, rect.top + 1, rect.right - 2, rect.bottom - 2});
  // Puts the pen back to one pixel for whatever is drawn next.
  qd_PenSize(1, 1);
  qd_ClosePortDC();
}

// ---------------------------------------------------------------- drawing

void DrawPushButton(Gadget* gadget) {
  if (!gadget) return;
  const uint32_t f = gadget->flags;
  // Disabled outranks pressed, and pressed outranks highlighted: a button that is both pressed and
  // highlighted shows image 1.
  DrawCurrentImage(gadget, (f & kGadgetDisabled) ? 2 : (f & kGadgetPressed) ? 1 : (f & kGadgetHighlighted) ? 3 : 0);
}

// The checked images come first in the set and the unchecked ones follow. The hover kind has four
// per state and the others three, so unchecked and pressed is image 5 for the hover kind and 4 for
// the others.
void DrawToggleButton(Gadget* gadget) {
  if (!gadget) return;
  const uint32_t f = gadget->flags;
  int image;
  if (gadget->kind == kGadgetRepeatToggleHover) {
    image = (f & kGadgetDisabled) ? 2 : (f & kGadgetPressed) ? 1 : (f & kGadgetHighlighted) ? 3 : 0;
    if (!(f & kGadgetChecked)) image += 4;
  } else {
    image = (f & kGadgetDisabled) ? 2 : (f & kGadgetPressed) ? 1 : 0;
    if (!(f & kGadgetChecked)) image += 3;
  }
  DrawCurrentImage(gadget, image);
}

void DrawGadget(Gadget* gadget) {
  if (!gadget || (gadget->flags & kGadgetHidden)) return;
  const uint32_t f = gadget->flags;
  switch (gadget->kind) {
    case kGadgetPicture:
      DrawGadgetImage(qd_GetCurrentPort(), gadget->imageSet, gadget->rect.left, gadget->rect.top, gadget->image,
                      gadget->shaped != 0);
      break;
    case kGadgetPushButton:
    case kGadgetShapedPress:
    case kGadgetShapedPressHover: DrawPushButton(gadget); break;
    case kGadgetCheckBox:
    case kGadgetRepeatToggle:
    case kGadgetRepeatToggleHover: DrawToggleButton(gadget); break;
    case kGadgetScrollBar: DrawScrollBar(gadget); break;
    case kGadgetMenuAtGadget:
    case kGadgetMenuAtClick: DrawMenuButton(gadget); break;
    case kGadgetListBox: DrawListBoxRows(gadget, 1); break;
    case kGadgetLatch:
      // The two flags add up to images 0 to 3: checked and disabled together give 3.
      DrawCurrentImage(gadget, ((f & kGadgetChecked) ? 1 : 0) + ((f & kGadgetDisabled) ? 2 : 0));
      break;
    case kGadgetHoverToggle:
      // A disabled gadget shows image 4 whether checked or not. Otherwise unchecked is 1, checked
      // is 0, and a highlight adds 2, so unchecked and highlighted is 3.
      DrawCurrentImage(gadget, (f & kGadgetDisabled) ? 4
                                                     : ((f & kGadgetChecked) ? 0 : 1) + ((f & kGadgetHighlighted) ? 2 : 0));
      break;
    default: break;
  }
}

// ---------------------------------------------------------------- dispatch

int DispatchGadgetMouse(GadgetList* list, int x, int y, int button) {
  if (!list) return -1;
  // Slots are tried in list order and the first gadget that takes the click ends the search, so
  // where gadgets overlap the lower slot has priority.
  for (size_t i = 0; i < list->slots.size(); ++i) {
    Gadget* gadget = list->slots[i];
    // A disabled gadget is passed over, so one in a later slot at the same point can take the
    // click.
    if (!gadget || !gadget->rect.Contains(x, y) || (gadget->flags & kGadgetDisabled)) continue;
    const int slot = static_cast<int>(i);
    // Set before the handler runs, so a routine called during tracking can already ask which
    // button it was.
    gadget->button = static_cast<int16_t>(button);
    switch (gadget->kind) {
      case kGadgetPushButton:
        if (gadget->flags & kGadgetDisabled) {
          PlayGadgetSound(kSoundRefused);
          return -1;
        }
        return TrackPress(gadget, x, y, true, DrawPushButton) ? slot : -1;
      case kGadgetCheckBox:
        if (!TrackPress(gadget, x, y, false, DrawToggleButton)) return -1;
        // Flipped after TrackPress has done its last draw, so the new state shows at the next
        // draw.
        gadget->flags ^= kGadgetChecked;
        return slot;
      case kGadgetScrollBar: ScrollBarMouse(gadget, x, y); return slot;
      case kGadgetInert: return -1;
      case kGadgetMenuAtGadget:
      // The slot is returned whatever row was picked. The caller reads the row with
      // GetMenuSelection.
      case kGadgetMenuAtClick: MenuGadgetMouse(gadget, x, y); return slot;
      case kGadgetListBox: ListBoxMouse(gadget, x, y); return slot;
      case kGadgetLatch:
        if (gadget->image == 1)
          gadget->image = 0;
        else if (gadget->image == 0)
          gadget->image = 1;
        return slot;
      case kGadgetShapedPress:
      case kGadgetShapedPressHover:
        // A click on a transparent pixel goes on to the later slots, so a gadget seen through the
        // gap can be hit.
        if (!HitTestGadgetPixel(x, y, gadget)) continue;
        // The press is merely started here, and -1 tells the caller that no click is complete yet.
        BeginGadgetPress(gadget, x, y);
        return -1;
      case kGadgetRepeatToggle:
      case kGadgetRepeatToggleHover: BeginGadgetRepeatPress(gadget, x, y); return -1;
      case kGadgetHoverToggle: TrackSimple(gadget); return slot;
      default: continue;
    }
  }
  return -1;
}

// Handles Enter for the focused gadget and returns its slot, or -1 if the key is not used.
int DispatchGadgetKey(GadgetList* list, int character) {
  Gadget* gadget = list ? GetGadget(list, list->focused) : nullptr;
  if (!gadget) return -1;
  // Zero marks the activation as coming from the keyboard. It is cleared even when the key turns
  // out not to matter.
  gadget->button = 0;
  // 13 is the carriage return character.
  if (character != 13 || (gadget->flags & kGadgetDisabled)) return -1;
  if (gadget->kind != kGadgetPushButton) return list->focused;
  DrawPort* port = qd_GetCurrentPort();
  const bool shaped = gadget->shaped != 0;
  // Shows a press and a release with no wait between them. The images are drawn directly, so
  // gadget->image and the flags stay as they were.
  DrawGadgetImage(port, gadget->imageSet, gadget->rect.left, gadget->rect.top, 1, shaped);
  PlayGadgetSound(kSoundPress);
  DrawGadgetImage(port, gadget->imageSet, gadget->rect.left, gadget->rect.top, 0, shaped);
  PlayGadgetSound(kSoundRelease);
  return list->focused;
}

}  // namespace hf4
