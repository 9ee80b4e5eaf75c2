#include "wargame/shell/display_device.h"

#include <cstdint>
#include <algorithm>
#include <memory>

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/shell/ddraw_errors.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/display_neighbours.h"
#include "wargame/shell/pixel_formats.h"
#include "wargame/shell/settings.h"

namespace hf4 {

namespace {

constexpr uint32_t kBitDepth = 16;
constexpr int kFrontEndWidth = 800;
constexpr int kFrontEndHeight = 600;

struct DeviceState {
  bool present = false;
  std::vector<DisplayMode> modes;
  SurfaceWrapper primary;
  plat::PixelFormat format = plat::PixelFormat::RGB565;
  // What was drawn into the primary since the window last showed it, in
  // display coordinates; past kMaxChanged rectangles they merge into one.
  std::vector<plat::Rect> changed;
};
DeviceState g_device;
constexpr size_t kMaxChanged = 8;

void NoteChanged(const plat::Rect& rect) {
  const plat::Surface& s = *g_device.primary.surface;
  const plat::Rect r = rect.Intersect(s.Bounds());
  if (r.empty()) return;
  auto& list = g_device.changed;
  for (plat::Rect& have : list) {
    if (have.Intersect(r) == r) return;  // already inside one
    if (r.Intersect(have) == have) {
      have = r;
      return;
    }
  }
  if (list.size() < kMaxChanged) {
    list.push_back(r);
    return;
  }
  plat::Rect all = r;
  for (const plat::Rect& have : list)
    all = {std::min(all.left, have.left), std::min(all.top, have.top), std::max(all.right, have.right),
           std::max(all.bottom, have.bottom)};
  list.assign(1, all);
}

// The device is this program's view of the platform display: there is no
// library to load, so it exists from the first question on.
void EnsureDevice() { g_device.present = true; }

// Inserted after the last node that is not larger, so the list is sorted by
// width, then height (1280x960 before 1280x1024, whatever order the system
// reports), and equal sizes keep the reported order.
void InsertMode(const DisplayMode& mode) {
  auto& list = g_device.modes;
  auto pos = list.end();
  for (auto it = list.end(); it != list.begin();) {
    --it;
    if (it->width < mode.width || (it->width == mode.width && it->height <= mode.height)) {
      pos = it + 1;
      break;
    }
    pos = it;
  }
  list.insert(pos, mode);
}

// The rebuilt list, or the stop box (which ends the program) when empty.
bool RebuildOrStop() {
  EnumerateDisplayModes();
  if (!g_device.modes.empty()) return true;
  DisplayNoModeStop();
  return false;
}

void ReleasePrimary() {
  // What was drawn last still reaches the window (the picture at exit).
  PresentDisplayChanges();
  g_device.changed.clear();
  ReleaseSurface(g_device.primary);
  g_device.primary = SurfaceWrapper{};
}

// Switches the window to the node's size (the platform's SetDisplayMode).
int SetDisplayModeTo(const DisplayMode& mode) {
  if (!SetWindowDisplayMode(static_cast<int>(mode.width), static_cast<int>(mode.height))) {
    DisplayFatalError(DirectDrawErrorText(kDDErrUnsupportedMode));
    return 0;
  }
  return 1;
}

// A wanted size that the list does not hold must never leave a null mode to
// be set: the front end's 800x600 stands in for it, else the largest mode.
const DisplayMode* ModeOrFallback(int width, int height) {
  const DisplayMode* node = nullptr;
  if (width != 0) {
    IsDisplayModeAvailable(width, height, &node);
    if (!node) node = FindDisplayModeOrLargest(kFrontEndWidth, kFrontEndHeight);
  }
  if (!node) FindLargestDisplayMode(nullptr, nullptr, &node);
  return node;
}

}  // namespace

int EnumerateDisplayModes() {
  EnsureDevice();
  g_device.modes.clear();
  for (const ReportedMode& m : ReportedDisplayModes()) {
    if (m.bitDepth == kBitDepth && m.width >= kFrontEndWidth && m.height >= kFrontEndHeight)
      InsertMode({m.width, m.height, m.bitDepth, m.refreshRate});
  }
  return 1;
}

const std::vector<DisplayMode>& GetDisplayModeList() { return g_device.modes; }

bool IsDisplayModeAvailable(int width, int height, const DisplayMode** node) {
  const DisplayMode* found = nullptr;
  if (RebuildOrStop()) {
    for (const DisplayMode& m : g_device.modes) {
      if (m.width == static_cast<uint32_t>(width) && m.height == static_cast<uint32_t>(height)) {
        found = &m;
        break;
      }
    }
  }
  if (node) *node = found;
  return found != nullptr;
}

namespace {
// The walk of both largest-mode searches: a node at least as wide and at
// least as high as the best so far (within the limits) becomes the best; the
// first node stands when none qualifies.
bool FindLargestWithin(uint32_t maxW, uint32_t maxH, int* width, int* height, const DisplayMode** node) {
  const DisplayMode* best = g_device.modes.empty() ? nullptr : &g_device.modes.front();
  uint32_t bestW = 0, bestH = 0;
  for (const DisplayMode& m : g_device.modes) {
    if (m.width > maxW || m.height > maxH) continue;
    if (m.width >= bestW && m.height >= bestH) {
      best = &m;
      bestW = m.width;
      bestH = m.height;
    }
  }
  if (width) *width = static_cast<int>(bestW);
  if (height) *height = static_cast<int>(bestH);
  if (node) *node = best;
  return best != nullptr;
}
}  // namespace

bool FindLargestDisplayMode(int* width, int* height, const DisplayMode** node) {
  if (!RebuildOrStop()) {
    if (node) *node = nullptr;
    return false;
  }
  return FindLargestWithin(UINT32_MAX, UINT32_MAX, width, height, node);
}

bool FindLargestModeUpTo800x600(int* width, int* height, const DisplayMode** node) {
  EnumerateDisplayModes();
  return FindLargestWithin(kFrontEndWidth, kFrontEndHeight, width, height, node);
}

const DisplayMode* FindDisplayModeOrLargest(int width, int height) {
  const DisplayMode* node = nullptr;
  if (width == 0) {
    FindLargestDisplayMode(nullptr, nullptr, &node);
  } else {
    IsDisplayModeAvailable(width, height, &node);
  }
  return node;
}

int CreatePrimarySurface() {
  const plat::Rect size = GetDisplayRect();
  auto surface = std::make_shared<plat::Surface>(size.width(), size.height(), g_device.format);
  if (!surface->valid()) {
    DisplayFatalError(DirectDrawErrorText(kDDErrOutOfMemory));
    return 0;
  }
  AttachSurface(g_device.primary, std::move(surface), 1);
  g_device.changed.assign(1, g_device.primary.surface->Bounds());
  return 1;
}

namespace {
plat::Rect g_displayRect;

int SetModeAndCreatePrimary(const DisplayMode& mode) {
  if (!SetDisplayModeTo(mode)) return 0;
  g_displayRect = {0, 0, static_cast<int>(mode.width), static_cast<int>(mode.height)};
  return CreatePrimarySurface();
}
}  // namespace

plat::Rect GetDisplayRect() { return g_displayRect; }

int InitDirectDraw() {
  EnsureDevice();
  g_device.format = DisplayPixelFormat();
  SetDisplay555(g_device.format == plat::PixelFormat::RGB555);
  const int wantedW = DisplaySettingNumber(kSetScreenX);
  const int wantedH = DisplaySettingNumber(kSetScreenY);
  const DisplayMode* node = ModeOrFallback(wantedW, wantedH);
  if (!node) return 0;  // no usable mode: the stop box has ended the program
  const DisplayMode mode = *node;
  if (!SetModeAndCreatePrimary(mode)) return 0;
  if (mode.width != kFrontEndWidth || mode.height != kFrontEndHeight) {
    // The saved battle size is not the front end's: switch to 800x600.
    ReleasePrimary();
    const DisplayMode* front = ModeOrFallback(kFrontEndWidth, kFrontEndHeight);
    if (!front) return 0;
    if (!SetModeAndCreatePrimary(*front)) return 1;
  }
  return 1;
}

int SetBattleDisplayMode() {
  const int preferredW = DisplaySettingNumber(kSetScreenX);
  const int preferredH = DisplaySettingNumber(kSetScreenY);
  if (!FitBattleSize(preferredH, preferredW)) return 0;
  const int fittedW = DisplaySettingNumber(kSetScreenX);
  const int fittedH = DisplaySettingNumber(kSetScreenY);
  ReleasePrimary();
  const DisplayMode* node = ModeOrFallback(fittedW, fittedH);
  if (!node) return 0;
  if (!SetModeAndCreatePrimary(*node)) return 0;
  SetViewRectangles(g_displayRect);
  RecreateDisplayPort(g_displayRect, !IsDisplaySuspended());
  // The window changed size: the cleared screen shows at once.
  if (!IsDisplaySuspended()) PresentDisplayChanges();
  // The window changed size: the cleared screen shows at once.
  if (!IsDisplaySuspended()) PresentDisplayChanges();
  if (fittedW != preferredW) {
    SetDisplaySettingNumber(kSetScreenX, preferredW);
    SetDisplaySettingNumber(kSetScreenY, preferredH);
  }
  return 1;
}

int RestoreFrontEndDisplayMode() {
  if (g_displayRect.width() == kFrontEndWidth && g_displayRect.height() == kFrontEndHeight &&
      g_device.primary.surface)
    return 1;
  ReleasePrimary();
  const DisplayMode* node = ModeOrFallback(kFrontEndWidth, kFrontEndHeight);
  if (!node) return 0;
  return SetModeAndCreatePrimary(*node);
}

void ShutdownDirectDraw() {
  if (!g_device.present) return;
  g_device.modes.clear();
  ReleasePrimary();
  g_displayRect = {};
  g_device.present = false;
}

bool IsDisplayDeviceLost() { return false; }
bool IsWindowedDisplay() { return false; }

SurfaceWrapper* GetPrimarySurfaceWrapper() {
  return g_device.primary.surface ? &g_device.primary : nullptr;
}

void PresentPrimarySurface() {
  if (!g_device.primary.surface) return;
  plat::SurfaceLock lock(*g_device.primary.surface);
  if (!lock.ok()) return;
  g_device.changed.clear();
  PresentToWindow(lock.view());
}

void PresentDisplayChanges() {
  if (g_device.changed.empty() || !g_device.primary.surface) return;
  // Nothing shows while the primary is still locked or held: its unlock
  // notes the change again.
  if (g_device.primary.surface->lock_count() != 0) return;
  plat::SurfaceLock lock(*g_device.primary.surface);
  if (!lock.ok()) return;
  PresentChangesToWindow(lock.view(), g_device.changed, g_device.primary.surface.get());
  g_device.changed.clear();
}

void NoteDisplayDrawn(const SurfaceWrapper& wrapper, const plat::Rect& changed) {
  if (wrapper.surface && wrapper.surface == g_device.primary.surface) NoteChanged(changed);
}

void NoteSurfaceRestored(const plat::Surface& surface) {
  if (&surface == g_device.primary.surface.get()) NoteChanged(surface.Bounds());
}

void NoteDisplayDrawn(const SurfaceWrapper& wrapper) {
  if (wrapper.surface) NoteDisplayDrawn(wrapper, wrapper.surface->Bounds());
}

}  // namespace hf4
