// Fonts for the wargame's GDI-style text: faces found by family name through
// fontconfig and rasterised by FreeType into one-bit glyphs (no grey
// fringes: text lands on surfaces keyed by white). Texts are single bytes of
// the Western code page (1252); each byte is mapped to Unicode only to find
// its glyph. Widths are sums of whole-pixel advances without kerning, so the
// width of a text is the sum of the widths of its pieces.
//
// A built-in fixed-metric font, chosen by the reserved face name
// kFixedFontFace, makes measuring and drawing exact in tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The reserved face name of the built-in fixed-metric font: every byte
// advances max(1, size / 2) pixels; bytes above the blank draw a solid block
// of (advance - 1) x ascent pixels standing on the baseline (bold: the full
// advance); ascent = size - size / 4, descent = size / 4.
inline constexpr const char* kFixedFontFace = "@fixed";

// The generic family a face falls back to when fontconfig lacks it.
enum class FontFamily : uint8_t { Any, Serif, Sans, Mono };

struct FontSpec {
  std::string face;
  int pixelSize = 12;  // em height in pixels
  int weight = 400;    // 400 regular, 700 bold (600 and up count as bold)
  bool italic = false;
  bool underline = false;
  FontFamily fallback = FontFamily::Any;
};

// One glyph as one-bit coverage: `bits` holds width x height bytes (0 or 1),
// row by row; the box's top-left lies at (pen x + left, baseline - top).
struct Glyph {
  int left = 0, top = 0, width = 0, height = 0;
  int advance = 0;
  std::vector<uint8_t> bits;
  // The same coverage a bit a pixel, made once by Font::GlyphOf, so that
  // drawing finds the covered pixels of a row 64 at a time: pixel (x, y) is
  // covered when bit x % 64 of cover[y * CoverWords() + x / 64] is set.
  std::vector<uint64_t> cover;
  int CoverWords() const { return static_cast<int>((int64_t{width} + 63) / 64); }
};

class Font {
 public:
  virtual ~Font() = default;
  int ascent() const { return ascent_; }
  int descent() const { return descent_; }
  int height() const { return ascent_ + descent_; }
  bool underline() const { return underline_; }
  // The face file opened (empty for the built-in font) and its weight and
  // slant as synthesised.
  const std::string& file() const { return file_; }
  // The glyph of a byte, rendered on first use and kept.
  const Glyph& GlyphOf(uint8_t byte) const {
    const std::unique_ptr<Glyph>& slot = glyphs_[byte];
    return slot ? *slot : RenderGlyph(byte);
  }
  int Advance(uint8_t byte) const { return GlyphOf(byte).advance; }
  // Width of the first n bytes of `text`.
  int Width(const char* text, size_t n) const;

 protected:
  virtual Glyph Render(uint8_t byte) const = 0;
  int ascent_ = 0, descent_ = 0;
  bool underline_ = false;
  std::string file_;

 private:
  const Glyph& RenderGlyph(uint8_t byte) const;
  mutable std::array<std::unique_ptr<Glyph>, 256> glyphs_;
};

// A font for `spec`; null when no face can be found or opened.
std::shared_ptr<const Font> OpenFont(const FontSpec& spec);

// Whether fontconfig knows a family whose name or full name contains `face`
// (the built-in face is always present).
bool FontFacePresent(std::string_view face);

// Uses the fontconfig configuration in `path` from now on (tests give a
// fixture configuration); an empty path goes back to the system's.
bool UseFontConfigFile(const std::string& path);

// The Unicode code point of a byte of the Western code page; 0 for the five
// bytes it leaves undefined.
uint32_t CodePointOf1252(uint8_t byte);

}  // namespace plat
