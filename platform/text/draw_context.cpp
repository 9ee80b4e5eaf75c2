#include "platform/text/draw_context.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>

#include "platform/text/font.h"
#include "platform/video/surface.h"

namespace plat {

uint16_t PackColor16(ColorRef c, PixelFormat format) {
  if (format != PixelFormat::RGB555) format = PixelFormat::RGB565;
  return static_cast<uint16_t>(PackRGB(format, static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                                       static_cast<uint8_t>(c >> 16)));
}

DrawContext::DrawContext(const PixelView& target) : target_(target) {
  if (BytesPerPixel(target.format) != 2) target_ = PixelView{};
}

bool DrawContext::Visible(int x, int y) const {
  if (target_.empty() || x < 0 || y < 0 || x >= target_.width || y >= target_.height) return false;
  return clip_.empty() || std::any_of(clip_.begin(), clip_.end(), [&](const Rect& r) { return r.Contains(x, y); });
}

void DrawContext::SetPixel(int x, int y, uint16_t pixel) {
  if (!Visible(x, y)) return;
  reinterpret_cast<uint16_t*>(target_.Row(y))[x] = pixel;
}

void DrawContext::MoveTo(int x, int y, int* oldX, int* oldY) {
  if (oldX) *oldX = curX_;
  if (oldY) *oldY = curY_;
  curX_ = x;
  curY_ = y;
}

void DrawContext::LineTo(int x, int y) {
  const uint16_t pixel = PackColor16(pen_.colour, target_.format);
  if (pen_.width <= 1)
    ThinLine(curX_, curY_, x, y, pixel);
  else
    WideLine(curX_, curY_, x, y, pen_.width, pixel);
  curX_ = x;
  curY_ = y;
}

// Bresenham's line from the start to just before the end point, so that
// joined lines never draw their shared corner twice. Ends may lie anywhere in
// the int range, as the graphics interface allows, so the line is not walked
// step by step: step k along the major axis lands at minor offset
// round(k * minor / major) (halves rounded up), which is the pixel the walk
// would reach, and only the steps whose major coordinate lies on the target
// are drawn. A line crossing the target thus costs at most one side of it.
void DrawContext::ThinLine(int fromX, int fromY, int toX, int toY, uint16_t pixel) {
  if (target_.empty() || std::max(fromX, toX) < 0 || std::max(fromY, toY) < 0 ||
      std::min(fromX, toX) >= target_.width || std::min(fromY, toY) >= target_.height)
    return;
  const int64_t dx = std::abs(int64_t{toX} - fromX), dy = std::abs(int64_t{toY} - fromY);
  const int64_t sx = fromX < toX ? 1 : -1, sy = fromY < toY ? 1 : -1;
  const bool xMajor = dx >= dy;
  const int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  const int64_t start = xMajor ? fromX : fromY, step = xMajor ? sx : sy;
  const int64_t side = xMajor ? target_.width : target_.height;
  // The steps k in [0, major) whose major coordinate start + step * k is on the target.
  const int64_t first = std::max<int64_t>(0, step > 0 ? -start : start - side + 1);
  const int64_t last = std::min<int64_t>(major, step > 0 ? side - start : start + 1);
  for (int64_t k = first; k < last; ++k) {
    // 2 * minor * k reaches 2^65: the product needs more than 64 bits.
    const auto m = static_cast<int64_t>((static_cast<unsigned __int128>(2 * minor) * static_cast<uint64_t>(k) +
                                         static_cast<uint64_t>(major)) /
                                        static_cast<uint64_t>(2 * major));
    const int64_t x = xMajor ? fromX + sx * k : fromX + sx * m;
    const int64_t y = xMajor ? fromY + sy * m : fromY + sy * k;
    if (x >= 0 && y >= 0 && x < target_.width && y < target_.height)
      SetPixel(static_cast<int>(x), static_cast<int>(y), pixel);
  }
}

// A wide stroke covers every pixel whose centre lies within half the width of
// the segment (which gives round ends and joins). Pixel centres sit on the
// coordinates for odd widths and half a pixel past them for even ones, so a
// stroke of width w is exactly w pixels across.
void DrawContext::WideLine(int x0, int y0, int x1, int y1, int width, uint16_t pixel) {
  const double half = width / 2.0;
  const int64_t pad = (int64_t{width} + 1) / 2;
  const int minX = static_cast<int>(std::max<int64_t>(int64_t{std::min(x0, x1)} - pad, 0));
  const int maxX = static_cast<int>(std::min<int64_t>(int64_t{std::max(x0, x1)} + pad, target_.width - 1));
  const int minY = static_cast<int>(std::max<int64_t>(int64_t{std::min(y0, y1)} - pad, 0));
  const int maxY = static_cast<int>(std::min<int64_t>(int64_t{std::max(y0, y1)} + pad, target_.height - 1));
  const double vx = double(x1) - x0, vy = double(y1) - y0;
  const double len2 = vx * vx + vy * vy;
  const double limit = half * half;
  const double centre = width % 2 == 0 ? 0.5 : 0.0;
  for (int y = minY; y <= maxY; ++y) {
    for (int x = minX; x <= maxX; ++x) {
      const double px = x + centre, py = y + centre;
      double t = len2 > 0 ? ((px - x0) * vx + (py - y0) * vy) / len2 : 0.0;
      t = std::clamp(t, 0.0, 1.0);
      const double ex = x0 + t * vx - px, ey = y0 + t * vy - py;
      if (ex * ex + ey * ey < limit) SetPixel(x, y, pixel);
    }
  }
}

void DrawContext::FillRect(const Rect& rect, ColorRef colour) {
  if (target_.empty()) return;
  // Cut to the target first: a rectangle may reach anywhere in the int range.
  const Rect area = rect.Intersect(target_.Bounds());
  if (area.empty()) return;
  FillPixels(target_, area, PackColor16(colour, target_.format), clip_.empty() ? ClipList{} : ClipList::Of(clip_));
}

// --- Text ----------------------------------------------------------------------

std::shared_ptr<const Font> DrawContext::SelectFont(std::shared_ptr<const Font> font) {
  font_.swap(font);
  return font;
}

int DrawContext::TextWidth(const char* text, size_t n) const { return font_ && text ? font_->Width(text, n) : 0; }

namespace {
// Coordinates may lie anywhere in the int range; a rectangle is cut to a
// range far beyond any target before it is built, which keeps its overlap
// with the target and keeps the arithmetic in range.
constexpr int64_t kFar = int64_t{1} << 30;
Rect RectOf(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  auto c = [](int64_t v) { return static_cast<int>(std::clamp(v, -kFar, kFar)); };
  return {c(left), c(top), c(right), c(bottom)};
}

// Sets the pixels row[k] whose bit k is set in `covered`.
void SetCovered(uint16_t* row, uint64_t covered, uint16_t pixel) {
  for (; covered != 0; covered &= covered - 1) row[std::countr_zero(covered)] = pixel;
}

// The bits [from, to) of a 64-bit word (0 <= from < to <= 64).
uint64_t BitRange(int from, int to) { return (~uint64_t{0} << from) & (~uint64_t{0} >> (64 - to)); }
}  // namespace

// The covered pixels of a row are found from the glyph's bits 64 at a time,
// so no pixel is tested on its own and no uncovered one is touched.
void DrawContext::FillCovered(int left, int top, const Glyph& glyph, uint16_t pixel) {
  const Rect box{left, top, left + glyph.width, top + glyph.height};
  if (box.Intersect(textBounds_).empty()) return;
  const int words = glyph.CoverWords();
  for (const Rect& clip : textClip_) {
    const Rect area = box.Intersect(clip);
    if (area.empty()) continue;
    // The glyph's columns [from, to) are drawn; row[0] is column `from`.
    const int from = area.left - left, to = area.right - left;
    const uint64_t* cover = glyph.cover.data() + static_cast<ptrdiff_t>(area.top - top) * words;
    if (words == 1) {
      // The glyphs of every usual text size.
      const uint64_t keep = BitRange(from, to);
      for (int y = area.top; y < area.bottom; ++y, ++cover)
        SetCovered(reinterpret_cast<uint16_t*>(target_.Row(y)) + area.left, (*cover & keep) >> from, pixel);
      continue;
    }
    for (int y = area.top; y < area.bottom; ++y, cover += words) {
      uint16_t* row = reinterpret_cast<uint16_t*>(target_.Row(y)) + area.left;
      for (int w = from / 64; w * 64 < to; ++w) {
        const uint64_t bits = cover[w] & BitRange(std::max(from - w * 64, 0), std::min(to - w * 64, 64));
        if (w * 64 < from)
          SetCovered(row, bits >> (from - w * 64), pixel);
        else
          SetCovered(row + (w * 64 - from), bits, pixel);
      }
    }
  }
}

void DrawContext::TextOut(int x, int y, const char* text, size_t n) {
  const bool atPen = (align_ & kAlignUpdateCP) != 0;
  if (atPen) {
    x = curX_;
    y = curY_;
  }
  const int width = TextWidth(text, n);
  if (atPen) curX_ = static_cast<int>(std::clamp<int64_t>(int64_t{x} + width, INT32_MIN, INT32_MAX));
  if (!font_ || !text || n == 0 || target_.empty()) return;
  const int64_t baseline = (align_ & kAlignBaseline) == kAlignBaseline ? int64_t{y} : int64_t{y} + font_->ascent();
  if (bkMode_ == BkMode::Opaque)
    FillRect(RectOf(x, baseline - font_->ascent(), int64_t{x} + width, baseline + font_->descent()), bkColor_);
  const uint16_t pixel = PackColor16(textColor_, target_.format);
  textClip_.clear();
  if (clip_.empty()) textClip_.push_back(target_.Bounds());
  for (const Rect& clip : clip_)
    if (const Rect area = clip.Intersect(target_.Bounds()); !area.empty()) textClip_.push_back(area);
  textBounds_ = textClip_.empty() ? Rect{} : textClip_.front();
  for (const Rect& area : textClip_)
    textBounds_ = {std::min(textBounds_.left, area.left), std::min(textBounds_.top, area.top),
                   std::max(textBounds_.right, area.right), std::max(textBounds_.bottom, area.bottom)};
  int64_t pen = x;
  for (size_t i = 0; !textClip_.empty() && i < n && pen < target_.width + kFar / 2; ++i) {
    const Glyph& g = font_->GlyphOf(static_cast<uint8_t>(text[i]));
    if (!g.cover.empty()) {
      const int64_t left = pen + g.left, top = baseline - g.top;
      // Only glyphs wholly inside the far range are drawn; the others lie
      // far off the target anyway.
      if (left > -kFar && top > -kFar && left + g.width < kFar && top + g.height < kFar)
        FillCovered(static_cast<int>(left), static_cast<int>(top), g, pixel);
    }
    pen += g.advance;
  }
  if (font_->underline()) {
    const int64_t row = baseline + (font_->descent() > 1 ? 1 : 0);
    FillRect(RectOf(x, row, int64_t{x} + width, row + 1), textColor_);
  }
}

}  // namespace plat
