// Memory surfaces and the copies between them.
//
// Two levels:
//  - view-level routines (FillPixels, BlitPixels) draw into any PixelView:
//    a locked surface, the shooter's frame buffer, a sub-view of either;
//  - Surface owns 16-bit (5-5-5 or 5-6-5) or 32-bit pixels and behaves as the
//    wargame's display surfaces did: pixels are reachable only while locked,
//    a surface can be lost and restored, it may carry a source colour key and
//    a destination clip list, and every operation answers with a result code.
//
// Copies are nearest-neighbour: destination pixel (x, y) of a copy from
// rectangle S onto rectangle D takes source pixel
//   (S.left + (x - D.left) * S.width / D.width, likewise for y),
// rounded down; equal sizes copy one to one. A destination pixel is drawn only
// when it lies inside D, inside the destination, inside one rectangle of the
// clip list (when there is one) and maps to a pixel inside the source: the
// rectangles may reach past either surface and are clipped. Only inverted
// rectangles, or ones with a coordinate beyond +-2^29, are refused.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/video/pixels.h"

namespace plat {

// Destination clipping for the view-level routines. Inactive: the whole
// destination may be drawn. Active: only pixels inside one of the rectangles
// (an active list without rectangles draws nothing).
struct ClipList {
  std::span<const Rect> rects;
  bool active = false;

  static ClipList Of(std::span<const Rect> r) { return {r, true}; }
};

// Fills `rect` (clipped) with `colour`, a pixel of the view's format. False
// for a view that cannot be drawn into (see BlitPixels).
bool FillPixels(const PixelView& dst, const Rect& rect, uint32_t colour, ClipList clip = {});

// Copies `srcRect` of `src` onto `dstRect` of `dst`, stretching when the
// sizes differ. With a key, source pixels whose colour bits (ColourMask)
// equal the key's are left out. Views may overlap (the source is read as it
// was before the copy). False, with nothing drawn, when the formats differ,
// a view's memory is not aligned to its pixel size, its pitch cannot hold a
// row, or a rectangle is inverted.
bool BlitPixels(const PixelView& dst, const Rect& dstRect, const PixelView& src, const Rect& srcRect,
                std::optional<uint32_t> key = std::nullopt, ClipList clip = {});

// What a surface operation reports. Callers that came from DirectDraw map
// these onto its results: Lost is DDERR_SURFACELOST, Busy DDERR_SURFACEBUSY,
// NotLocked DDERR_NOTLOCKED, InvalidRect DDERR_INVALIDRECT, NoColourKey
// DDERR_NOCOLORKEY, Invalid DDERR_INVALIDPARAMS.
enum class SurfaceResult : uint8_t {
  Ok,
  Lost,         // the surface (or the source of a copy) lost its memory; Restore() it
  Busy,         // the surface (or the source of a copy) is locked
  NotLocked,    // Unlock() without a Lock()
  InvalidRect,  // an inverted rectangle
  NoColourKey,  // a keyed copy from a source without a colour key
  Invalid,      // an empty surface, or formats that differ
};
const char* SurfaceResultName(SurfaceResult r);

enum class CopyMode : uint8_t {
  Opaque,
  KeySource,  // skip source pixels equal to the source's colour key
};

class Surface {
 public:
  static constexpr int kMaxSide = 16384;

  Surface() = default;
  // A cleared surface. Pitch 0 pads rows to 16 bytes; an explicit pitch must
  // hold a row and be a multiple of the pixel size. Sizes outside
  // 1..kMaxSide or a bad pitch give an empty surface (valid() is false).
  Surface(int width, int height, PixelFormat format, int pitch = 0);
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  Surface(Surface&& other) noexcept;
  Surface& operator=(Surface&& other) noexcept;
  ~Surface() = default;

  bool valid() const { return !memory_.empty(); }
  int width() const { return width_; }
  int height() const { return height_; }
  int pitch() const { return pitch_; }
  PixelFormat format() const { return format_; }
  Rect Bounds() const { return {0, 0, width_, height_}; }

  // Locks may nest; the pixels stay reachable until the last Unlock(). A
  // lost surface cannot be locked; a locked one can still be unlocked after
  // it was lost.
  SurfaceResult Lock(PixelView& out);
  SurfaceResult Unlock();
  int lock_count() const { return locks_; }

  // The source colour key used by CopyMode::KeySource copies from here.
  void SetColourKey(std::optional<uint32_t> key) { key_ = key; }
  std::optional<uint32_t> colour_key() const { return key_; }

  // Destination clip list for fills and copies into this surface.
  void SetClipList(std::span<const Rect> rects);
  void ClearClipList();
  const std::vector<Rect>* clip_list() const { return hasClip_ ? &clip_ : nullptr; }

  // Lost-surface simulation: after MarkLost() every lock, fill and copy that
  // involves the surface reports Lost until Restore(), which brings the
  // memory back cleared to zero. Restoring a surface that is not lost keeps
  // its pixels.
  void MarkLost() { lost_ = valid(); }
  bool lost() const { return lost_; }
  SurfaceResult Restore();

  SurfaceResult Fill(uint32_t colour) { return Fill(Bounds(), colour); }
  SurfaceResult Fill(const Rect& rect, uint32_t colour);
  // Copies srcRect of src onto dstRect here (stretched when sizes differ).
  SurfaceResult Blit(const Rect& dstRect, const Surface& src, const Rect& srcRect,
                     CopyMode mode = CopyMode::Opaque);
  // Copies srcRect of src unscaled with its top-left at (x, y).
  SurfaceResult BlitFast(int x, int y, const Surface& src, const Rect& srcRect,
                         CopyMode mode = CopyMode::Opaque);

 private:
  PixelView View() const;
  SurfaceResult CheckUsable() const;
  ClipList Clip() const;

  std::vector<uint8_t> memory_;
  int width_ = 0;
  int height_ = 0;
  int pitch_ = 0;
  PixelFormat format_ = PixelFormat::RGB565;
  int locks_ = 0;
  bool lost_ = false;
  bool hasClip_ = false;
  std::optional<uint32_t> key_;
  std::vector<Rect> clip_;
};

// Holds a lock for its lifetime: every lock is undone by construction.
class SurfaceLock {
 public:
  explicit SurfaceLock(Surface& surface) : surface_(surface), result_(surface.Lock(view_)) {}
  ~SurfaceLock() {
    if (result_ == SurfaceResult::Ok) surface_.Unlock();
  }
  SurfaceLock(const SurfaceLock&) = delete;
  SurfaceLock& operator=(const SurfaceLock&) = delete;

  bool ok() const { return result_ == SurfaceResult::Ok; }
  SurfaceResult result() const { return result_; }
  const PixelView& view() const { return view_; }

 private:
  Surface& surface_;
  PixelView view_;
  SurfaceResult result_;
};

}  // namespace plat
