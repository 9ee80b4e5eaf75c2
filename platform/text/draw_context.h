// A drawing context over 16-bit pixels with the rules of the classic
// windowing system's graphics interface, which the wargame's drawing ports
// were written against: colours as 0x00BBGGRR values, a current position,
// solid pens of any width, solid brushes, rectangles with exclusive right
// and bottom edges, lines that leave out their last pixel, a clip list, and
// text in a selected font with an alignment and a background mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/video/pixels.h"

namespace plat {

// A colour as the graphics interface writes it: red | green << 8 | blue << 16.
using ColorRef = uint32_t;
constexpr ColorRef MakeColorRef(int r, int g, int b) {
  return static_cast<ColorRef>((r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16);
}
// Packs a colour for a 16-bit format (red and blue to 5 bits, green to 5 or 6).
uint16_t PackColor16(ColorRef colour, PixelFormat format);

class Font;
struct Glyph;

// Text alignment flags (combined): the reference point is the top (0) or
// the baseline of the text; with kAlignUpdateCP text is drawn at the current
// position, which then moves on by the text's width.
inline constexpr uint32_t kAlignTop = 0;
inline constexpr uint32_t kAlignUpdateCP = 1;
inline constexpr uint32_t kAlignBaseline = 24;

// Whether text fills its cell with the background colour first.
enum class BkMode { Transparent = 1, Opaque = 2 };

struct PenStyle {
  ColorRef colour = 0;
  int width = 1;  // 0 and 1 draw one-pixel lines
};

class DrawContext {
 public:
  // Draws on `target` (16-bit formats only); nothing is drawn on an empty view.
  explicit DrawContext(const PixelView& target);

  const PixelView& target() const { return target_; }

  // Colours used by text (foreground) and opaque text backgrounds.
  void SetTextColor(ColorRef c) { textColor_ = c; }
  void SetBkColor(ColorRef c) { bkColor_ = c; }
  ColorRef textColor() const { return textColor_; }
  ColorRef bkColor() const { return bkColor_; }

  void SelectPen(const PenStyle& pen) { pen_ = pen; }
  void SelectBrush(ColorRef colour) { brush_ = colour; }
  const PenStyle& pen() const { return pen_; }
  ColorRef brush() const { return brush_; }

  // The clip list: drawing lands only inside these rectangles (and the
  // target). An empty list means the whole target.
  void SetClipRects(std::vector<Rect> rects) { clip_ = std::move(rects); }
  const std::vector<Rect>& clipRects() const { return clip_; }

  // Moves the current position; returns the previous one in *oldX/*oldY.
  void MoveTo(int x, int y, int* oldX = nullptr, int* oldY = nullptr);
  int curX() const { return curX_; }
  int curY() const { return curY_; }
  // Draws from the current position to (x, y) with the pen and moves there.
  // A one-pixel pen leaves out the last pixel; a wide pen draws a stroke of
  // its width with round ends.
  void LineTo(int x, int y);
  // Fills the rectangle with a colour (not the pen).
  void FillRect(const Rect& rect, ColorRef colour);
  void FillRectWithBrush(const Rect& rect) { FillRect(rect, brush_); }

  // Text. A context starts without a font (text then draws nothing and
  // measures 0), aligned to the top, without updating the position, opaque.
  std::shared_ptr<const Font> SelectFont(std::shared_ptr<const Font> font);
  const std::shared_ptr<const Font>& font() const { return font_; }
  void SetTextAlign(uint32_t align) { align_ = align; }
  uint32_t textAlign() const { return align_; }
  void SetBkMode(BkMode mode) { bkMode_ = mode; }
  BkMode bkMode() const { return bkMode_; }
  // Draws n bytes at (x, y), or at the current position with
  // kAlignUpdateCP (the position then moves on by the width), inside the
  // target and the clip list.
  void TextOut(int x, int y, const char* text, size_t n);
  // Width of n bytes in the selected font.
  int TextWidth(const char* text, size_t n) const;

  // Sets one pixel when it lies inside the target and the clip list.
  void SetPixel(int x, int y, uint16_t pixel);

 private:
  bool Visible(int x, int y) const;
  void ThinLine(int x0, int y0, int x1, int y1, uint16_t pixel);
  void WideLine(int x0, int y0, int x1, int y1, int width, uint16_t pixel);
  // Sets the covered pixels of a glyph whose box's top-left is (left, top)
  // inside the text's clip rectangles.
  void FillCovered(int left, int top, const Glyph& glyph, uint16_t pixel);

  PixelView target_;
  ColorRef textColor_ = 0;
  ColorRef bkColor_ = MakeColorRef(255, 255, 255);
  PenStyle pen_;
  ColorRef brush_ = MakeColorRef(255, 255, 255);
  std::vector<Rect> clip_;
  // While text is drawn: the clip list cut to the target once for the whole
  // text (kept to reuse its storage) and the box around it.
  std::vector<Rect> textClip_;
  Rect textBounds_;
  int curX_ = 0, curY_ = 0;
  std::shared_ptr<const Font> font_;
  uint32_t align_ = kAlignTop;
  BkMode bkMode_ = BkMode::Opaque;
};

}  // namespace plat
