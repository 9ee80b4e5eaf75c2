#include "platform/video/surface.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace plat {
namespace {

// A view that the routines below may draw into: aligned to its pixel size,
// rows that fit in the pitch.
bool Drawable(const PixelView& v) {
  if (v.empty()) return false;
  const int bpp = BytesPerPixel(v.format);
  return reinterpret_cast<uintptr_t>(v.pixels) % bpp == 0 && v.pitch % bpp == 0 &&
         v.pitch >= v.RowBytes();
}

// An inverted rectangle, or one so far out that its size would not fit in
// an int: refused rather than clipped, since clipping it would change the
// scale of a stretch.
constexpr int kFar = 1 << 29;
bool BadRect(const Rect& r) {
  auto far = [](int v) { return v < -kFar || v > kFar; };
  return r.right < r.left || r.bottom < r.top || far(r.left) || far(r.top) || far(r.right) ||
         far(r.bottom);
}

// One axis of a copy: the destination coordinates to draw, [begin, end), and
// for a stretch the source coordinate of each of them (map[d - begin]).
// Equal sizes need no table: source = destination + offset.
struct Axis {
  int begin = 0;
  int end = 0;
  bool identity = true;
  int offset = 0;
  std::vector<int> map;

  bool empty() const { return end <= begin; }
};

// Destination range [dstLo, dstHi) of the nominal range [d0, d1) mapped onto
// source range [s0, s1); only destination coordinates inside [0, dstSize)
// whose source lies inside [0, srcSize) are kept.
Axis MapAxis(int d0, int d1, int s0, int s1, int dstSize, int srcSize) {
  Axis a;
  const int64_t dw = int64_t(d1) - d0;
  const int64_t sw = int64_t(s1) - s0;
  if (dw <= 0 || sw <= 0) return a;
  int64_t lo = std::max<int64_t>(d0, 0);
  int64_t hi = std::min<int64_t>(d1, dstSize);
  if (dw == sw) {
    const int64_t off = int64_t(s0) - d0;
    lo = std::max<int64_t>(lo, -off);
    hi = std::min<int64_t>(hi, int64_t(srcSize) - off);
    if (hi > lo) {
      a.begin = int(lo);
      a.end = int(hi);
      a.offset = int(off);
    }
    return a;
  }
  a.identity = false;
  auto source = [&](int64_t d) { return s0 + (d - d0) * sw / dw; };
  // Source coordinates grow with the destination, so the ones that fall
  // outside the source are at the two ends.
  while (lo < hi && source(lo) < 0) ++lo;
  while (hi > lo && source(hi - 1) >= srcSize) --hi;
  if (hi <= lo) return a;
  a.begin = int(lo);
  a.end = int(hi);
  a.map.resize(size_t(hi - lo));
  for (int64_t d = lo; d < hi; ++d) a.map[size_t(d - lo)] = int(source(d));
  return a;
}

template <class P>
P* At(const PixelView& v, int x, int y) {
  return reinterpret_cast<P*>(v.Row(y)) + x;
}

template <class P>
void FillRect(const PixelView& v, const Rect& r, uint32_t colour) {
  const P c = static_cast<P>(colour);
  for (int y = r.top; y < r.bottom; ++y) std::fill_n(At<P>(v, r.left, y), r.width(), c);
}

// Draws destination rectangle `r` (already inside every bound) of a copy.
template <class P>
void CopyRect(const PixelView& dst, const PixelView& src, const Axis& ax, const Axis& ay,
              const Rect& r, std::optional<uint32_t> key) {
  const int n = r.width();
  const P mask = static_cast<P>(ColourMask(dst.format));
  const P k = static_cast<P>(key.value_or(0)) & mask;
  if (ax.identity) {
    const int sx = r.left + ax.offset;
    for (int y = r.top; y < r.bottom; ++y) {
      const int sy = ay.identity ? y + ay.offset : ay.map[size_t(y - ay.begin)];
      P* d = At<P>(dst, r.left, y);
      const P* s = At<P>(src, sx, sy);
      if (!key) {
        std::memcpy(d, s, size_t(n) * sizeof(P));
      } else {
        // A select rather than a branch: the compiler turns it into a
        // vector blend, and key runs cost no mispredictions.
        for (int i = 0; i < n; ++i) d[i] = (s[i] & mask) != k ? s[i] : d[i];
      }
    }
    return;
  }
  const int* xs = ax.map.data() + (r.left - ax.begin);
  // Keyed: each source row is gathered once into `row`, then blended into
  // every destination row it lands on, which vectorises.
  std::vector<P> row(key ? size_t(n) : 0);
  int lastSy = -1;
  for (int y = r.top; y < r.bottom; ++y) {
    const int sy = ay.identity ? y + ay.offset : ay.map[size_t(y - ay.begin)];
    P* d = At<P>(dst, r.left, y);
    if (sy != lastSy) {
      const P* s = At<P>(src, 0, sy);
      P* out = key ? row.data() : d;
      for (int i = 0; i < n; ++i) out[i] = s[xs[i]];
    } else if (!key) {
      // Enlarging: this row repeats the one above.
      std::memcpy(d, At<P>(dst, r.left, y - 1), size_t(n) * sizeof(P));
    }
    lastSy = sy;
    if (key) {
      const P* s = row.data();
      for (int i = 0; i < n; ++i) d[i] = (s[i] & mask) != k ? s[i] : d[i];
    }
  }
}

bool MemoryOverlaps(const PixelView& a, const PixelView& b) {
  const uint8_t* a0 = a.pixels;
  const uint8_t* a1 = a.Row(a.height - 1) + a.RowBytes();
  const uint8_t* b0 = b.pixels;
  const uint8_t* b1 = b.Row(b.height - 1) + b.RowBytes();
  return std::less<const uint8_t*>()(a0, b1) && std::less<const uint8_t*>()(b0, a1);
}

// Calls draw(r) for each part of `area` that the clip list lets through.
template <class Draw>
void ForEachClipped(const Rect& area, ClipList clip, Draw draw) {
  if (area.empty()) return;
  if (!clip.active) {
    draw(area);
    return;
  }
  for (const Rect& c : clip.rects) {
    if (c.right < c.left || c.bottom < c.top) continue;
    Rect r = c.Intersect(area);
    if (!r.empty()) draw(r);
  }
}

}  // namespace

bool FillPixels(const PixelView& dst, const Rect& rect, uint32_t colour, ClipList clip) {
  if (!Drawable(dst) || BadRect(rect)) return false;
  ForEachClipped(rect.Intersect(dst.Bounds()), clip, [&](const Rect& r) {
    if (dst.format == PixelFormat::XRGB8888)
      FillRect<uint32_t>(dst, r, colour);
    else
      FillRect<uint16_t>(dst, r, colour);
  });
  return true;
}

bool BlitPixels(const PixelView& dst, const Rect& dstRect, const PixelView& src, const Rect& srcRect,
                std::optional<uint32_t> key, ClipList clip) {
  if (!Drawable(dst) || !Drawable(src) || dst.format != src.format) return false;
  if (BadRect(dstRect) || BadRect(srcRect)) return false;

  // A source sharing memory with the destination is read from a copy of the
  // part the copy can reach, so no pixel is read after it was overwritten.
  PixelView from = src;
  Rect fromRect = srcRect;
  std::vector<uint8_t> snapshot;
  if (MemoryOverlaps(dst, src)) {
    const Rect used = srcRect.Intersect(src.Bounds());
    if (used.empty()) return true;
    const PixelView part = src.Sub(used);
    snapshot.resize(size_t(part.RowBytes()) * size_t(part.height));
    from = {snapshot.data(), part.RowBytes(), part.width, part.height, part.format};
    for (int y = 0; y < part.height; ++y) std::memcpy(from.Row(y), part.Row(y), size_t(part.RowBytes()));
    fromRect = srcRect.Offset(-used.left, -used.top);
  }

  const Axis ax = MapAxis(dstRect.left, dstRect.right, fromRect.left, fromRect.right, dst.width, from.width);
  const Axis ay = MapAxis(dstRect.top, dstRect.bottom, fromRect.top, fromRect.bottom, dst.height, from.height);
  if (ax.empty() || ay.empty()) return true;
  const Rect area{ax.begin, ay.begin, ax.end, ay.end};
  ForEachClipped(area, clip, [&](const Rect& r) {
    if (dst.format == PixelFormat::XRGB8888)
      CopyRect<uint32_t>(dst, from, ax, ay, r, key);
    else
      CopyRect<uint16_t>(dst, from, ax, ay, r, key);
  });
  return true;
}

const char* SurfaceResultName(SurfaceResult r) {
  switch (r) {
    case SurfaceResult::Ok: return "ok";
    case SurfaceResult::Lost: return "surface lost";
    case SurfaceResult::Busy: return "surface busy (locked)";
    case SurfaceResult::NotLocked: return "surface not locked";
    case SurfaceResult::InvalidRect: return "invalid rectangle";
    case SurfaceResult::NoColourKey: return "no colour key";
    case SurfaceResult::Invalid: return "invalid surface or parameters";
  }
  return "unknown";
}

Surface::Surface(int width, int height, PixelFormat format, int pitch) {
  const int bpp = BytesPerPixel(format);
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return;
  const int rowBytes = width * bpp;
  if (pitch == 0) pitch = (rowBytes + 15) & ~15;
  if (pitch < rowBytes || pitch % bpp != 0 || pitch > kMaxSide * 4 * 2) return;
  memory_.assign(size_t(pitch) * size_t(height), 0);
  width_ = width;
  height_ = height;
  pitch_ = pitch;
  format_ = format;
}

Surface::Surface(Surface&& other) noexcept { *this = std::move(other); }

Surface& Surface::operator=(Surface&& other) noexcept {
  if (this != &other) {
    memory_ = std::move(other.memory_);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    pitch_ = std::exchange(other.pitch_, 0);
    format_ = other.format_;
    locks_ = std::exchange(other.locks_, 0);
    lost_ = std::exchange(other.lost_, false);
    hasClip_ = std::exchange(other.hasClip_, false);
    key_ = std::exchange(other.key_, std::nullopt);
    clip_ = std::move(other.clip_);
    other.memory_.clear();
    other.clip_.clear();
  }
  return *this;
}

PixelView Surface::View() const {
  return {const_cast<uint8_t*>(memory_.data()), pitch_, width_, height_, format_};
}

SurfaceResult Surface::CheckUsable() const {
  if (!valid()) return SurfaceResult::Invalid;
  if (lost_) return SurfaceResult::Lost;
  if (locks_ > 0) return SurfaceResult::Busy;
  return SurfaceResult::Ok;
}

ClipList Surface::Clip() const { return {clip_, hasClip_}; }

SurfaceResult Surface::Lock(PixelView& out) {
  out = {};
  if (!valid()) return SurfaceResult::Invalid;
  if (lost_) return SurfaceResult::Lost;
  ++locks_;
  out = View();
  return SurfaceResult::Ok;
}

SurfaceResult Surface::Unlock() {
  if (locks_ == 0) return SurfaceResult::NotLocked;
  --locks_;
  return SurfaceResult::Ok;
}

void Surface::SetClipList(std::span<const Rect> rects) {
  clip_.assign(rects.begin(), rects.end());
  hasClip_ = true;
}

void Surface::ClearClipList() {
  clip_.clear();
  hasClip_ = false;
}

SurfaceResult Surface::Restore() {
  if (!valid()) return SurfaceResult::Invalid;
  if (lost_) {
    std::fill(memory_.begin(), memory_.end(), uint8_t{0});
    lost_ = false;
  }
  return SurfaceResult::Ok;
}

SurfaceResult Surface::Fill(const Rect& rect, uint32_t colour) {
  if (SurfaceResult r = CheckUsable(); r != SurfaceResult::Ok) return r;
  if (BadRect(rect)) return SurfaceResult::InvalidRect;
  FillPixels(View(), rect, colour, Clip());
  return SurfaceResult::Ok;
}

SurfaceResult Surface::Blit(const Rect& dstRect, const Surface& src, const Rect& srcRect,
                            CopyMode mode) {
  if (SurfaceResult r = CheckUsable(); r != SurfaceResult::Ok) return r;
  if (SurfaceResult r = src.CheckUsable(); r != SurfaceResult::Ok) return r;
  if (src.format_ != format_) return SurfaceResult::Invalid;
  if (BadRect(dstRect) || BadRect(srcRect)) return SurfaceResult::InvalidRect;
  std::optional<uint32_t> key;
  if (mode == CopyMode::KeySource) {
    if (!src.key_) return SurfaceResult::NoColourKey;
    key = src.key_;
  }
  BlitPixels(View(), dstRect, src.View(), srcRect, key, Clip());
  return SurfaceResult::Ok;
}

SurfaceResult Surface::BlitFast(int x, int y, const Surface& src, const Rect& srcRect,
                                CopyMode mode) {
  if (BadRect(srcRect) || BadRect({x, y, x, y})) return SurfaceResult::InvalidRect;
  return Blit(Rect::XYWH(x, y, srcRect.width(), srcRect.height()), src, srcRect, mode);
}

}  // namespace plat
