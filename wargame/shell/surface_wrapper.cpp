/*
 * Runs the platform surface calls on behalf of a wrapper and turns a failure into a display error
 * code and a fatal report. Calls that lock or copy pixels test for a valid surface first, then go
 * through WithRestore, which brings lost surfaces back and repeats the call. GetSurfaceDC and
 * LockSurface leave the surface locked, so each needs its matching release before the drawing is
 * finished. Successful copies and unlocks are passed to NoteDisplayDrawn. A clip region lives both
 * on the surface and in the wrapper's clipData, and BlitSurface picks its kind of copy by the
 * latter.
 */
#include "wargame/shell/surface_wrapper.h"

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/shell/ddraw_errors.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/image_archive.h"
#include "wargame/shell/pixel_formats.h"

namespace hf4 {

namespace {

// The fatal path for a failed call; the operation gives up afterwards.
int Report(uint32_t result) {
  // The constant 0 lets a caller write "return Report(...)" whether it answers int or bool.
  DisplayFatalError(DirectDrawErrorText(result));
  return 0;
}

// Runs `call` until it answers something other than a lost surface, restoring
// the lost surfaces in between, at most kLostSurfaceRetries times. A copy's
// source may be the lost one, so both ends are restored.
template <typename Call>
plat::SurfaceResult WithRestore(plat::Surface& first, plat::Surface* second, Call call) {
  plat::SurfaceResult r = call();
  // The first call is not counted as a retry, so with kLostSurfaceRetries at 3 the call runs at
  // most four times; a surface still lost then comes back as Lost for the caller to report.
  for (int attempt = 0; r == plat::SurfaceResult::Lost && attempt < kLostSurfaceRetries; ++attempt) {
    if (first.lost() && first.Restore() == plat::SurfaceResult::Ok) NoteSurfaceRestored(first);
    if (second && second->lost()) second->Restore();
    r = call();
  }
  return r;
}

// The pointer is tested first because ReleaseSurface leaves a wrapper without a surface.
bool Usable(const SurfaceWrapper& w) { return w.surface && w.surface->valid(); }

// Both the device context and direct access lock the pixels.
bool LockPixels(SurfaceWrapper& wrapper, plat::PixelView& view) {
  if (!Usable(wrapper)) return Report(kDDErrInvalidParams);
  plat::Surface& s = *wrapper.surface;
  const plat::SurfaceResult r = WithRestore(s, nullptr, [&] { return s.Lock(view); });
  if (r != plat::SurfaceResult::Ok) return Report(SurfaceResultCode(r));
  return true;
}

}  // namespace

uint32_t SurfaceResultCode(plat::SurfaceResult result) {
  switch (result) {
    case plat::SurfaceResult::Ok: return kDDOk;
    case plat::SurfaceResult::Lost: return kDDErrSurfaceLost;
    case plat::SurfaceResult::Busy: return kDDErrSurfaceBusy;
    case plat::SurfaceResult::NotLocked: return kDDErrNotLocked;
    case plat::SurfaceResult::InvalidRect: return kDDErrInvalidRect;
    case plat::SurfaceResult::NoColourKey: return kDDErrNoColorKey;
    case plat::SurfaceResult::Invalid: return kDDErrInvalidParams;
  }
  // Reached by a value that matches no case, since the switch has no default.
  return kDDErrGeneric;
}

// 5-5-5 uses fifteen bits, so all ones is 0x7FFF; 5-6-5 uses all sixteen.
uint16_t DisplayWhite() { return IsDisplay555() ? 0x7FFF : 0xFFFF; }

void AttachSurface(SurfaceWrapper& wrapper, std::shared_ptr<plat::Surface> surface, int kind) {
  // Starting from a fresh wrapper drops the old surface, clip data and context, and leaves the
  // sizes at 0 when the new surface is null.
  wrapper = SurfaceWrapper{};
  wrapper.kind = kind;
  wrapper.surface = std::move(surface);
  if (wrapper.surface) {
    wrapper.pitch = wrapper.surface->pitch();
    wrapper.width = wrapper.surface->width();
    wrapper.height = wrapper.surface->height();
  }
}

int CreateOffscreenSurface(SurfaceWrapper& wrapper, int width, int height) {
  auto surface = std::make_shared<plat::Surface>(width, height, DisplayPixelFormat());
  // With positive sizes an invalid surface is put down to memory, while 0x30 counts as a bad
  // parameter. The wrapper is untouched on this path.
  if (!surface->valid()) return Report(width > 0 && height > 0 ? kDDErrOutOfMemory : kDDErrInvalidParams);
  surface->SetColourKey(DisplayWhite());
  AttachSurface(wrapper, std::move(surface), 0);
  return 1;
}

// Gives up this wrapper's shares only: the surface lives on while another wrapper holds it.
int ReleaseSurface(SurfaceWrapper& wrapper) {
  wrapper.clipData.reset();
  wrapper.dc.reset();
  wrapper.pixels = nullptr;
  wrapper.surface.reset();
  return 1;
}

int RestoreSurface(SurfaceWrapper& wrapper) {
  if (!wrapper.surface) return 0;
  // Asked before restoring, because only a surface that really was lost is to be noted as
  // restored.
  const bool lost = wrapper.surface->lost();
  const plat::SurfaceResult r = wrapper.surface->Restore();
  if (r != plat::SurfaceResult::Ok) return Report(SurfaceResultCode(r));
  if (lost) NoteSurfaceRestored(*wrapper.surface);
  return 0;
}

int GetSurfaceSize(const SurfaceWrapper& wrapper, int* width, int* height) {
  if (!Usable(wrapper)) return Report(kDDErrInvalidParams);
  if (width) *width = wrapper.surface->width();
  if (height) *height = wrapper.surface->height();
  return 1;
}

int GetSurfaceDC(SurfaceWrapper& wrapper) {
  plat::PixelView view;
  if (!LockPixels(wrapper, view)) return 0;
  // The context draws straight into the locked pixels, so the lock stays until ReleaseSurfaceDC.
  wrapper.dc = std::make_shared<plat::DrawContext>(view);
  if (const auto* clip = wrapper.surface->clip_list()) wrapper.dc->SetClipRects(*clip);
  return 1;
}

int ReleaseSurfaceDC(SurfaceWrapper& wrapper) {
  if (!wrapper.dc) return Report(0x8876024A);  // no device context was made
  // The context goes before the unlock, as its pixels may be used only while the lock is held.
  wrapper.dc.reset();
  const plat::SurfaceResult r = wrapper.surface->Unlock();
  if (r != plat::SurfaceResult::Ok) return Report(SurfaceResultCode(r));
  NoteDisplayDrawn(wrapper);
  return 1;
}

int LockSurface(SurfaceWrapper& wrapper) {
  plat::PixelView view;
  if (!LockPixels(wrapper, view)) return 0;
  wrapper.pixels = reinterpret_cast<uint16_t*>(view.pixels);
  return 1;
}

int UnlockSurface(SurfaceWrapper& wrapper) {
  if (!wrapper.surface) return Report(kDDErrNotLocked);
  const plat::SurfaceResult r = wrapper.surface->Unlock();
  if (r != plat::SurfaceResult::Ok) return Report(SurfaceResultCode(r));
  // Cleared only after a successful unlock; a failed one returns above with the pointer still set.
  wrapper.pixels = nullptr;
  NoteDisplayDrawn(wrapper);
  return 1;
}

int BlitSurface(SurfaceWrapper& dst, const plat::Rect& dstRect, SurfaceWrapper& src,
                const plat::Rect& srcRect, uint32_t flags) {
  if (!Usable(dst) || !Usable(src)) return Report(kDDErrInvalidParams);
  plat::Surface& d = *dst.surface;
  plat::Surface& s = *src.surface;
  plat::SurfaceResult r;
  // A 400x30 source onto a 400x30 target takes the fast copy, which needs just the target's top
  // left corner; onto 800x60, or with clip data set, it takes the general one.
  if (dstRect.width() == srcRect.width() && dstRect.height() == srcRect.height() && !dst.clipData) {
    const auto mode = (flags & kBltFastSrcColorKey) ? plat::CopyMode::KeySource : plat::CopyMode::Opaque;
    r = WithRestore(d, &s, [&] { return d.BlitFast(dstRect.left, dstRect.top, s, srcRect, mode); });
  } else {
    // The general copy stretches and clips; the caller's fast-copy flags
    // have no meaning here and are dropped.
    r = WithRestore(d, &s, [&] { return d.Blit(dstRect, s, srcRect, plat::CopyMode::Opaque); });
  }
  if (r != plat::SurfaceResult::Ok) return Report(SurfaceResultCode(r));
  NoteDisplayDrawn(dst, dstRect);
  return 1;
}

int BlitSurfaceFlags(SurfaceWrapper& dst, const plat::Rect& dstRect, SurfaceWrapper& src,
                     const plat::Rect& srcRect, uint32_t flags) {
  if (!Usable(dst) || !Usable(src)) return Report(kDDErrInvalidParams);
  plat::Surface& d = *dst.surface;
  plat::Surface& s = *src.surface;
  // Only this bit counts: kBltKeySrc with kBltWait is 0x1008000 and still gives KeySource.
  const auto mode = (flags & kBltKeySrc) ? plat::CopyMode::KeySource : plat::CopyMode::Opaque;
  const plat::SurfaceResult r = WithRestore(d, &s, [&] { return d.Blit(dstRect, s, srcRect, mode); });
  if (r != plat::SurfaceResult::Ok) return Report(SurfaceResultCode(r));
  NoteDisplayDrawn(dst, dstRect);
  return 1;
}

int SetSurfaceClipRegion(SurfaceWrapper& wrapper, const ClipRegion* region) {
  if (!wrapper.surface) return Report(0x88760238);  // no clipper on the surface
  if (region) {
    // The caller's region is copied, so it need not outlive the call.
    auto data = std::make_shared<const ClipRegion>(*region);
    wrapper.surface->SetClipList(*data);
    wrapper.clipData = std::move(data);
  } else {
    wrapper.surface->ClearClipList();
    wrapper.clipData.reset();
  }
  return 0;
}

void SetScreenClipRegion(const ClipRegion* region) {
  DrawPort* display = GetDisplayPort();
  if (!display) return;
  SetSurfaceClipRegion(display->surface, region);
  // Both wrappers share one surface, which already has the clip list; without this step
  // BlitSurface to the primary wrapper would still choose by its old clipData.
  if (SurfaceWrapper* primary = GetPrimarySurfaceWrapper()) primary->clipData = display->surface.clipData;
}

void RestoreAllSurfaces() {
  RestorePictureSurfaces();
  qd_RestoreAllPorts();
}

}  // namespace hf4
