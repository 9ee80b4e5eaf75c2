/*
 * Turns a FontSpec into a shared Font and the font's bytes into one-bit glyphs. OpenFont hands out
 * either the built-in block font or a FreeType face that fontconfig matched, and remembers matches
 * under a mutex until UseFontConfigFile is called. The first use of a byte goes through
 * RenderGlyph, which calls the subclass's Render, packs its bits into words and keeps the glyph,
 * so measuring and drawing share one result. The FreeType library, the chosen configuration and
 * the remembered matches are shared by the whole process.
 */
#include "platform/text/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

namespace plat {

// Each glyph has its own heap block, so the reference returned here stays valid after the pointer
// moves into the table.
const Glyph& Font::RenderGlyph(uint8_t byte) const {
  auto glyph = std::make_unique<Glyph>(Render(byte));
  Glyph& g = *glyph;
  if (g.width > 0 && g.height > 0) {
    const size_t width = static_cast<size_t>(g.width), words = static_cast<size_t>(g.CoverWords());
    g.cover.assign(words * static_cast<size_t>(g.height), 0);
    // Bounded by both the box and the bits Render really gave. With width 70 a row takes 2 words:
    // pixel (65, 1) is i = 135, which sets bit 1 of word 1 * 2 + 1 = 3.
    for (size_t i = 0; i < std::min(g.bits.size(), width * static_cast<size_t>(g.height)); ++i)
      if (g.bits[i] != 0) g.cover[i / width * words + i % width / 64] |= uint64_t{1} << (i % width % 64);
  }
  glyphs_[byte] = std::move(glyph);
  return g;
}

int Font::Width(const char* text, size_t n) const {
  int width = 0;
  for (size_t i = 0; i < n; ++i) width += Advance(static_cast<uint8_t>(text[i]));
  return width;
}

namespace {

// --- The built-in fixed-metric font -------------------------------------------

class FixedFont : public Font {
 public:
  // Size 13 gives advance 6, ascent 10 and descent 3; ascent and descent add up to the size
  // whatever the rounding. Sizes below 1 count as 1.
  explicit FixedFont(const FontSpec& spec) : bold_(spec.weight >= 600) {
    const int size = std::clamp(spec.pixelSize, 1, 1000);
    advance_ = std::max(1, size / 2);
    ascent_ = size - size / 4;
    descent_ = size / 4;
    underline_ = spec.underline;
  }

 protected:
  Glyph Render(uint8_t byte) const override {
    Glyph g;
    g.advance = advance_;
    if (byte <= 0x20) return g;
    // The regular block leaves its last column free, which keeps neighbours apart. At advance 1
    // its width is 0, so nothing is drawn.
    g.width = bold_ ? advance_ : advance_ - 1;
    g.height = ascent_;
    g.top = ascent_;
    g.bits.assign(static_cast<size_t>(g.width) * g.height, 1);
    return g;
  }

 private:
  bool bold_;
  int advance_ = 1;
};

// --- FreeType faces found through fontconfig ----------------------------------

FT_Library Library() {
  // Initialised once, and a failure is remembered as null. The library is not closed, because a
  // font may release its face at any later time and needs it then.
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

// The configuration in use: the system's unless a test chose a file.
FcConfig*& ChosenConfig() {
  static FcConfig* config = nullptr;
  return config;
}
// Fontconfig's own state is freed when the process ends, so that a leak
// check at exit sees only leaks of ours.
void ReleaseFontConfig() {
  // The chosen configuration must go before FcFini tears down the state fontconfig keeps for
  // itself.
  if (ChosenConfig()) FcConfigDestroy(ChosenConfig());
  ChosenConfig() = nullptr;
  FcFini();
}
// The static initialiser runs FcInit and registers the release once, so code that touches
// fontconfig calls this first.
FcConfig* Config() {
  static const bool started = [] {
    FcInit();
    return std::atexit(ReleaseFontConfig) == 0;
  }();
  (void)started;
  return ChosenConfig();  // null: fontconfig's current (system) configuration
}

// What fontconfig chose for a face, kept for the configuration in use: a
// program that sets its font for every text it draws asks once.
struct FaceMatch {
  std::string path;
  // A value the match does not state keeps its default here, so a face without a weight counts as
  // regular and is emboldened for a bold request.
  int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
};
using FaceKey = std::tuple<std::string, int, bool, bool>;  // face, fallback, bold, italic
std::mutex& MatchLock() {
  static std::mutex lock;
  return lock;
}
// An empty optional records that nothing was found, which spares asking again. Size and underline
// are not in the key because they play no part in the match.
std::map<FaceKey, std::optional<FaceMatch>>& Matches() {
  static std::map<FaceKey, std::optional<FaceMatch>> matches;
  return matches;
}
void ForgetMatches() {
  std::lock_guard<std::mutex> hold(MatchLock());
  Matches().clear();
}

// Owns the FT_Face, whose pixel size must be set before construction since the metrics are read
// there. Copying is deleted because two owners would release the face twice.
class FreeTypeFont : public Font {
 public:
  FreeTypeFont(FT_Face face, std::string file, bool embolden, bool oblique, bool underline)
      : face_(face), embolden_(embolden), oblique_(oblique) {
    file_ = std::move(file);
    underline_ = underline;
    // FreeType counts in 64ths of a pixel; both metrics round up so that no row is cut off. An
    // ascender of 717 (11.2 pixels) gives 780 >> 6 = 12.
    ascent_ = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    descent_ = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
  }
  ~FreeTypeFont() override { FT_Done_Face(face_); }
  FreeTypeFont(const FreeTypeFont&) = delete;
  FreeTypeFont& operator=(const FreeTypeFont&) = delete;

 protected:
  Glyph Render(uint8_t byte) const override {
    Glyph g;
    const uint32_t code = CodePointOf1252(byte);
    // Index 0 is the face's missing-glyph shape, which undefined bytes from 0x80 up therefore
    // draw.
    const FT_UInt index = code ? FT_Get_Char_Index(face_, code) : 0;
    // Control bytes the face does not map take no room and draw nothing.
    if (index == 0 && (byte < 0x20 || byte == 0x7F)) return g;
    if (FT_Load_Glyph(face_, index, FT_LOAD_TARGET_MONO) != 0) return g;
    FT_GlyphSlot slot = face_->glyph;
    // Both styles change the outline, so they come before rendering. Emboldening can also widen
    // the advance, which is why that is read afterwards.
    if (embolden_) FT_GlyphSlot_Embolden(slot);
    if (oblique_) FT_GlyphSlot_Oblique(slot);
    // Rounds to the nearest pixel: 480 (7.5 pixels) becomes 8. Being set before rendering, the
    // advance survives a glyph that cannot be drawn.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return g;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO) return g;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.bits.assign(static_cast<size_t>(g.width) * g.height, 0);
    for (int y = 0; y < g.height; ++y) {
      // Rows are pitch bytes apart, which may exceed the width, and the leftmost pixel is the
      // highest bit: x = 10 reads bit 5 of byte 1.
      const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
      for (int x = 0; x < g.width; ++x)
        g.bits[static_cast<size_t>(y) * g.width + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    return g;
  }

 private:
  FT_Face face_;
  bool embolden_, oblique_;
};

const char* GenericFamily(FontFamily family) {
  switch (family) {
    case FontFamily::Serif: return "serif";
    case FontFamily::Sans: return "sans-serif";
    case FontFamily::Mono: return "monospace";
    case FontFamily::Any: break;
  }
  return nullptr;
}

// Whether one of the pattern's values of `object` contains `face`.
bool AnyValueContains(FcPattern* pattern, const char* object, std::string_view face) {
  FcChar8* value = nullptr;
  // A pattern can carry several names, so the index runs until fontconfig has no further value.
  // The comparison is case-sensitive.
  for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i)
    if (std::string_view(reinterpret_cast<const char*>(value)).find(face) != std::string_view::npos) return true;
  return false;
}

}  // namespace

bool FontFacePresent(std::string_view face) {
  if (face == kFixedFontFace) return true;
  // An empty string is found in every name, so it has to be refused before the search.
  if (face.empty()) return false;
  FcConfig* config = Config();
  FcPattern* all = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FULLNAME, nullptr);
  FcFontSet* set = FcFontList(config, all, objects);
  bool present = false;
  for (int i = 0; set && i < set->nfont && !present; ++i)
    present = AnyValueContains(set->fonts[i], FC_FULLNAME, face) || AnyValueContains(set->fonts[i], FC_FAMILY, face);
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(all);
  return present;
}

std::shared_ptr<const Font> OpenFont(const FontSpec& spec) {
  if (spec.face == kFixedFontFace) return std::make_shared<FixedFont>(spec);
  FT_Library library = Library();
  if (!library) return nullptr;
  const bool bold = spec.weight >= 600;
  const FaceKey key{spec.face, static_cast<int>(spec.fallback), bold, spec.italic};
  std::optional<FaceMatch> chosen;
  bool known = false;
  {
    std::lock_guard<std::mutex> hold(MatchLock());
    if (const auto found = Matches().find(key); found != Matches().end()) {
      chosen = found->second;
      known = true;
    }
  }
  if (!known) {
    // A face fontconfig lacks falls back to the generic family of its kind.
    const char* generic = GenericFamily(spec.fallback);
    // With fallback Any there is no generic name, so the missing face's own name is kept and
    // fontconfig picks the nearest.
    const std::string family = FontFacePresent(spec.face) || !generic ? spec.face : generic;

    FcConfig* config = Config();
    FcPattern* pattern = FcPatternCreate();
    if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, spec.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // The configuration's rules and then the defaults must be filled in before FcFontMatch, which
    // expects a completed pattern.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (match) {
      FaceMatch m;
      FcChar8* file = nullptr;
      // The string belongs to the match, so it is copied before the match is destroyed.
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) m.path = reinterpret_cast<const char*>(file);
      FcPatternGetInteger(match, FC_INDEX, 0, &m.index);
      FcPatternGetInteger(match, FC_WEIGHT, 0, &m.weight);
      FcPatternGetInteger(match, FC_SLANT, 0, &m.slant);
      FcPatternDestroy(match);
      if (!m.path.empty()) chosen = std::move(m);
    }
    std::lock_guard<std::mutex> hold(MatchLock());
    Matches()[key] = chosen;
  }
  if (!chosen) return nullptr;
  std::string path = chosen->path;
  const int index = chosen->index, weight = chosen->weight, slant = chosen->slant;

  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), index, &face) != 0) return nullptr;
  const int size = std::clamp(spec.pixelSize, 1, 1000);
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0) {
    // No FreeTypeFont owns the face yet, so it is released by hand.
    FT_Done_Face(face);
    return nullptr;
  }
  // A missing bold or italic variant is synthesised.
  const bool embolden = bold && weight < FC_WEIGHT_DEMIBOLD;
  // Only an upright match is slanted; one that is already italic or oblique would lean twice.
  const bool oblique = spec.italic && slant == FC_SLANT_ROMAN;
  return std::make_shared<FreeTypeFont>(face, std::move(path), embolden, oblique, spec.underline);
}

bool UseFontConfigFile(const std::string& path) {
  // Called for its effect alone: fontconfig must be started before a configuration is created.
  Config();
  ForgetMatches();
  FcConfig*& chosen = ChosenConfig();
  if (path.empty()) {
    if (chosen) FcConfigDestroy(chosen);
    chosen = nullptr;
    return true;
  }
  FcConfig* config = FcConfigCreate();
  if (!config) return false;
  if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue) ||
      !FcConfigBuildFonts(config)) {
    FcConfigDestroy(config);
    return false;
  }
  // The old configuration is dropped only once the new one has loaded, so a failed load leaves the
  // previous one in use.
  if (chosen) FcConfigDestroy(chosen);
  chosen = config;
  return true;
}

}  // namespace plat
