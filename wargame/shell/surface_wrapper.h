// The wargame's surfaces: one SurfaceWrapper per surface (the primary
// surface, every drawing port, every picture), and the operations that are
// the only code calling the platform surfaces. Each operation tests its
// result: a lost surface is restored and the call repeated (a few times, the
// source of a copy included), anything else ends the program through the
// fatal path with the display error text of the result.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/text/draw_context.h"
#include "platform/video/surface.h"

namespace hf4 {

// Flags of the fast copy (BlitSurface) and the general copy (BlitSurfaceFlags).
constexpr uint32_t kBltFastSrcColorKey = 0x1;
constexpr uint32_t kBltFastWait = 0x10;
constexpr uint32_t kBltKeySrc = 0x8000;
constexpr uint32_t kBltWait = 0x1000000;

// How often a lost surface is restored and the call repeated before the
// loss is reported as a failure.
constexpr int kLostSurfaceRetries = 3;

enum SurfaceAccess : int32_t { kAccessIdle = 0, kAccessDeviceContext = 1, kAccessLocked = 2 };

// A clip region as the screen painter hands it over: rectangles in surface
// pixels.
using ClipRegion = std::vector<plat::Rect>;

struct SurfaceWrapper {
  int32_t kind = 0;  // 1 primary, 0 off-screen
  int32_t pitch = 0;
  int32_t width = 0;
  int32_t height = 0;
  // Shared by the primary wrapper and the display port's copy of it.
  std::shared_ptr<plat::Surface> surface;
  // The region given to the surface while a clip region is set; the primary
  // wrapper shares the display port's.
  std::shared_ptr<const ClipRegion> clipData;
  uint16_t* pixels = nullptr;                // while locked
  std::shared_ptr<plat::DrawContext> dc;     // while the device context is held
  int32_t accessState = kAccessIdle;
};

// The platform's surface results as the display results of the error table.
uint32_t SurfaceResultCode(plat::SurfaceResult result);

int CreateOffscreenSurface(SurfaceWrapper& wrapper, int width, int height);
// Fills a wrapper for a surface made elsewhere (the primary surface).
void AttachSurface(SurfaceWrapper& wrapper, std::shared_ptr<plat::Surface> surface, int kind);
int ReleaseSurface(SurfaceWrapper& wrapper);
int RestoreSurface(SurfaceWrapper& wrapper);
int GetSurfaceSize(const SurfaceWrapper& wrapper, int* width, int* height);
int GetSurfaceDC(SurfaceWrapper& wrapper);
int ReleaseSurfaceDC(SurfaceWrapper& wrapper);
int LockSurface(SurfaceWrapper& wrapper);
int UnlockSurface(SurfaceWrapper& wrapper);
// An equal-size copy to a surface without clip data is a fast copy with the
// caller's flags (kBltFastSrcColorKey); any other copy stretches and honours
// the clip list, without the caller's flags. 1, or 0 after a fatal report.
int BlitSurface(SurfaceWrapper& dst, const plat::Rect& dstRect, SurfaceWrapper& src,
                const plat::Rect& srcRect, uint32_t flags);
// Always the general copy; kBltKeySrc leaves the source's white pixels out.
int BlitSurfaceFlags(SurfaceWrapper& dst, const plat::Rect& dstRect, SurfaceWrapper& src,
                     const plat::Rect& srcRect, uint32_t flags);
// Sets the wrapper's clip region (null clears it and frees the data).
int SetSurfaceClipRegion(SurfaceWrapper& wrapper, const ClipRegion* region);
// Sets the display port's region and shares it with the primary wrapper.
void SetScreenClipRegion(const ClipRegion* region);
// Restores every tracked picture and every port after the program was
// inactive; contents are repainted by their owners.
void RestoreAllSurfaces();

// The display's white, the colour key of off-screen surfaces.
uint16_t DisplayWhite();

}  // namespace hf4
