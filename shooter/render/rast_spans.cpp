// The span families: each draws one horizontal run of a polygon with its
// own colour rule, after a set-up call that keeps the polygon's constants
// (colours, shifts, table addresses) until the family's next set-up. A
// pixel is considered only where the span's depth is below the depth
// plane's (unsigned).
#include <algorithm>
#include <array>
#include <cstdint>

#include "shooter/render/rast.h"

namespace ks2 {

RastCounters rast_Counters{};

namespace {

uint32_t Red(uint32_t p) { return (p >> 16) & 0xFF; }
uint32_t Green(uint32_t p) { return (p >> 8) & 0xFF; }
uint32_t Blue(uint32_t p) { return p & 0xFF; }
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

// Each channel of p times the light operand (0..0xFFF), as rast_Light
// gives it: red and blue side by side in one 64-bit product (32-bit lanes
// hold the 24-bit products apart), green on its own.
inline uint32_t LightPixel(uint32_t p, int32_t lightOperand) {
  uint64_t rb = (uint64_t{p & 0xFF0000} << 16) | (p & 0xFF);
  rb = (rb << 4) + ((rb >> 4) & 0x0000000F0000000Full);  // (c x 257) >> 4 in each lane
  uint64_t g = (p >> 8) & 0xFF;
  g = (g << 4) + (g >> 4);
  const uint64_t light = uint64_t(uint32_t(lightOperand));
  const uint64_t litRb = rb * light, litG = g * light;
  return uint32_t(((litRb >> 48) << 16) | ((litG >> 16) << 8) | ((litRb >> 16) & 0xFF));
}

// d moved towards c by weight a, channel by channel.
inline uint32_t BlendPixel(uint32_t c, uint32_t d, int32_t a) {
  return Rgb(uint32_t(rast_Blend(int32_t(Red(c)), int32_t(Red(d)), a)),
             uint32_t(rast_Blend(int32_t(Green(c)), int32_t(Green(d)), a)),
             uint32_t(rast_Blend(int32_t(Blue(c)), int32_t(Blue(d)), a)));
}

// c + d saturated per channel: the channels in 16-bit lanes, a lane that
// passed 255 filled with ones.
inline uint64_t Lanes(uint32_t p) {
  return (uint64_t{p & 0xFF0000} << 16) | (uint64_t{p & 0xFF00} << 8) | (p & 0xFF);
}
inline uint32_t AddPixel(uint32_t c, uint32_t d) {
  uint64_t sum = Lanes(c) + Lanes(d);
  sum |= ((sum >> 8) & 0x0000000100010001ull) * 0xFF;
  return uint32_t(((sum >> 16) & 0xFF0000) | ((sum >> 8) & 0xFF00) | (sum & 0xFF));
}

// What one family keeps from its set-up call.
struct Family {
  bool ready = false;  // planes and, where the family reads them, texture tables present
  uint32_t colour = 0;
  int32_t lightOperand = 0;
  int32_t alpha = 0;
  uint32_t* depth = nullptr;
  uint32_t* colours = nullptr;
  const uint8_t* pixels = nullptr;
  const uint8_t* alphaMap = nullptr;
  const uint32_t* palette = nullptr;
  uint32_t log2Width = 0;
  uint32_t widthMask = 0, heightMask = 0;

  void Take(const SpanSetup& s, bool needsPixels, bool needsPalette, bool needsAlphaMap) {
    colour = s.colour & 0xFFFFFF;
    lightOperand = rast_Operand((s.light >> 8) & 0xFF);
    alpha = s.alpha & 0xFF;
    depth = s.depthBase;
    colours = s.colourBase;
    pixels = s.pixels;
    alphaMap = s.alphaMap;
    palette = s.palette;
    const int32_t lw = s.log2Width < 0 ? 0 : s.log2Width > 15 ? 15 : s.log2Width;
    const int32_t lh = s.log2Height < 0 ? 0 : s.log2Height > 15 ? 15 : s.log2Height;
    log2Width = uint32_t(lw);
    widthMask = (1u << lw) - 1;
    heightMask = (1u << lh) - 1;
    ready = depth && colours && (!needsPixels || pixels) && (!needsPalette || palette) &&
            (!needsAlphaMap || alphaMap);
  }
  // The texel index of the top log2-width bits of u and log2-height bits of v.
  uint32_t Texel(uint32_t u, uint32_t v) const {
    return (((v >> 16) & heightMask) << log2Width) | ((u >> 16) & widthMask);
  }
};

Family g_flat, g_flatBlend, g_alphaMap, g_alphaMapBlend, g_tex, g_texLit, g_texAlpha, g_texCached, g_addAlphaMap,
    g_addTex;

// The shaded palette of span_TexCached and what it was built from.
std::array<uint32_t, 256> g_cachedTable{};
const uint32_t* g_cachedPalette = nullptr;
int32_t g_cachedLight = -1;

// span_Tex's lit palette, filled entry by entry as texels meet it: an
// entry is current when its stamp is the polygon's.
struct LitPalette {
  // Each entry's colour beside its stamp: one read finds both.
  struct Entry {
    uint32_t colour;
    uint32_t stamp;
  };
  std::array<Entry, 256> entry{};
  uint32_t current = 0;
  const uint32_t* palette = nullptr;
  int32_t light = -1;
  // Pixels drawn under the current stamp, and whether every entry is current.
  int64_t drawn = 0;
  bool whole = false;

  void Forget() {
    palette = nullptr;
    light = -1;
  }
  void Use(const uint32_t* p, int32_t lightOperand) {
    if (p == palette && lightOperand == light) return;
    palette = p;
    light = lightOperand;
    drawn = 0;
    whole = false;
    if (++current == 0) {
      for (Entry& e : entry) e.stamp = 0;
      current = 1;
    }
  }
  // Every entry made current: worth it once a polygon's pixels far outnumber
  // the entries (the per-pixel stamp test then goes).
  void Complete() {
    for (size_t i = 0; i < entry.size(); ++i)
      if (entry[i].stamp != current) entry[i] = {LightPixel(palette[i], light), current};
    whole = true;
  }
};
LitPalette g_texLitPalette;

SpanSetup g_recorded{};

// The loop every family shares: per pixel the depth test, then `draw`
// with the pixel's index and the span's values at that pixel.
template <class Draw>
inline void Walk(const Family& f, const Span& s, Draw draw) {
  uint32_t* const depth = f.depth + s.pixel;
  uint32_t* const colours = f.colours + s.pixel;
  uint32_t z = uint32_t(s.depth), u = uint32_t(s.u), v = uint32_t(s.v), l = uint32_t(s.light);
  const uint32_t dz = uint32_t(s.ddepth), du = uint32_t(s.du), dv = uint32_t(s.dv), dl = uint32_t(s.dlight);
  for (int32_t i = 0; i < s.count; ++i) {
    if (z < depth[i]) draw(colours[i], depth[i], z, u, v, l);
    z += dz;
    u += du;
    v += dv;
    l += dl;
  }
}

void setup_Record(const SpanSetup& s) { g_recorded = s; }
void span_Nothing(const Span&) {}

void setup_Flat(const SpanSetup& s) {
  g_flat.Take(s, false, false, false);
  g_flat.colour = LightPixel(g_flat.colour, g_flat.lightOperand);
}
void span_Flat(const Span& s) {
  const Family f = g_flat;
  if (!f.ready) return;
  const uint32_t c = f.colour;
  Walk(f, s, [c](uint32_t& p, uint32_t& d, uint32_t z, uint32_t, uint32_t, uint32_t) {
    p = c;
    d = z;
  });
}

void setup_FlatBlend(const SpanSetup& s) { g_flatBlend.Take(s, false, false, false); }
void span_FlatBlend(const Span& s) {
  const Family f = g_flatBlend;
  if (!f.ready) return;
  const uint32_t c = f.colour;
  const int32_t a = f.alpha;
  Walk(f, s, [c, a](uint32_t& p, uint32_t&, uint32_t, uint32_t, uint32_t, uint32_t) {
    p = BlendPixel(c, p, a);
  });
}

void setup_AlphaMap(const SpanSetup& s) { g_alphaMap.Take(s, false, false, true); }
void span_AlphaMap(const Span& s) {
  const Family f = g_alphaMap;
  if (!f.ready) return;
  Walk(f, s, [&f](uint32_t& p, uint32_t&, uint32_t, uint32_t u, uint32_t v, uint32_t) {
    p = BlendPixel(f.colour, p, f.alphaMap[f.Texel(u, v)]);
  });
}

void setup_AlphaMapBlend(const SpanSetup& s) { g_alphaMapBlend.Take(s, false, false, true); }
void span_AlphaMapBlend(const Span& s) {
  const Family f = g_alphaMapBlend;
  if (!f.ready) return;
  const int32_t alphaOperand = rast_Operand(f.alpha);
  Walk(f, s, [&f, alphaOperand](uint32_t& p, uint32_t&, uint32_t, uint32_t u, uint32_t v, uint32_t) {
    p = BlendPixel(f.colour, p, rast_Light(f.alphaMap[f.Texel(u, v)], alphaOperand));
  });
}

void setup_Tex(const SpanSetup& s) {
  g_tex.Take(s, true, true, false);
  if (g_tex.ready) g_texLitPalette.Use(s.palette, g_tex.lightOperand);
}
void span_Tex(const Span& s) {
  const Family& f = g_tex;
  if (!f.ready) return;
  LitPalette& lit = g_texLitPalette;
  const uint32_t current = lit.current;
  uint32_t* const depth = f.depth + s.pixel;
  uint32_t* const colours = f.colours + s.pixel;
  const uint8_t* const pixels = f.pixels;
  // The texel index as Texel has it, in two masks: v's top bits shifted
  // down to their row place, u's to their column.
  const uint32_t rowShift = 16 - f.log2Width, rowMask = f.heightMask << f.log2Width, columnMask = f.widthMask;
  uint32_t z = uint32_t(s.depth), u = uint32_t(s.u), v = uint32_t(s.v);
  const uint32_t dz = uint32_t(s.ddepth), du = uint32_t(s.du), dv = uint32_t(s.dv);
  const int32_t count = s.count;
  for (int32_t i = 0; i < count; ++i) {
    if (z < depth[i]) {
      const uint8_t index = pixels[((v >> rowShift) & rowMask) | ((u >> 16) & columnMask)];
      LitPalette::Entry& e = lit.entry[index];
      if (e.stamp != current) e = {LightPixel(f.palette[index], f.lightOperand), current};
      colours[i] = e.colour;
      depth[i] = z;
    }
    z += dz;
    u += du;
    v += dv;
  }
}

// Many spans of span_Tex's family at once. Once the shaded palette has
// served four times as many pixels as it has entries, it is completed and
// the spans read it without the stamp test; the family's values are held
// in locals, which the pixel stores cannot change.
void DrawTexSpans(const Span* spans, int32_t count) {
  const Family& f = g_tex;
  if (!f.ready) return;
  LitPalette& lit = g_texLitPalette;
  if (!lit.whole) {
    int64_t pixels = 0;
    for (int32_t k = 0; k < count; ++k) pixels += spans[k].count;
    lit.drawn += pixels;
    if (lit.drawn < 4 * int64_t{lit.entry.size()}) {
      for (int32_t k = 0; k < count; ++k) span_Tex(spans[k]);
      return;
    }
    lit.Complete();
  }
  const LitPalette::Entry* const table = lit.entry.data();
  uint32_t* const depthBase = f.depth;
  uint32_t* const colourBase = f.colours;
  const uint8_t* const pixels = f.pixels;
  const uint32_t rowShift = 16 - f.log2Width, rowMask = f.heightMask << f.log2Width, columnMask = f.widthMask;
  // The spans by length (each pixel is written by one span, so the order
  // changes nothing drawn): the pixel loop then runs the same number of
  // times span after span, and the processor foresees where it ends.
  constexpr int32_t kLengths = 33;  // 0..31, and 32 and over
  std::array<int32_t, 256> order;
  for (int32_t start = 0; start < count; start += int32_t(order.size())) {
    const int32_t batch = std::min(count - start, int32_t(order.size()));
    std::array<int32_t, kLengths + 1> first{};
    const auto lengthOf = [&](int32_t k) { return std::clamp(spans[start + k].count, 0, kLengths - 1); };
    for (int32_t k = 0; k < batch; ++k) ++first[size_t(lengthOf(k) + 1)];
    for (int32_t l = 1; l <= kLengths; ++l) first[size_t(l)] += first[size_t(l - 1)];
    for (int32_t k = 0; k < batch; ++k) order[size_t(first[size_t(lengthOf(k))]++)] = start + k;
    for (int32_t k = 0; k < batch; ++k) {
      const Span& s = spans[order[size_t(k)]];
      uint32_t* const depth = depthBase + s.pixel;
      uint32_t* const colours = colourBase + s.pixel;
      uint32_t z = uint32_t(s.depth), u = uint32_t(s.u), v = uint32_t(s.v);
      const uint32_t dz = uint32_t(s.ddepth), du = uint32_t(s.du), dv = uint32_t(s.dv);
      const int32_t n = s.count;
      for (int32_t i = 0; i < n; ++i) {
        if (z < depth[i]) {
          colours[i] = table[pixels[((v >> rowShift) & rowMask) | ((u >> 16) & columnMask)]].colour;
          depth[i] = z;
        }
        z += dz;
        u += du;
        v += dv;
      }
    }
  }
}

void setup_TexLit(const SpanSetup& s) { g_texLit.Take(s, true, true, false); }
void span_TexLit(const Span& s) {
  const Family f = g_texLit;
  if (!f.ready) return;
  Walk(f, s, [&f](uint32_t& p, uint32_t& d, uint32_t z, uint32_t u, uint32_t v, uint32_t l) {
    // The 8.8 light shifted right by 4 is the light operand (0..0xFFF);
    // a value stepped past either end of the range is held at it.
    int32_t operand = int32_t(l) >> 4;
    operand = operand < 0 ? 0 : operand > 0xFFF ? 0xFFF : operand;
    p = LightPixel(f.palette[f.pixels[f.Texel(u, v)]], operand);
    d = z;
  });
}

void setup_TexAlpha(const SpanSetup& s) { g_texAlpha.Take(s, true, true, false); }
void span_TexAlpha(const Span& s) {
  const Family f = g_texAlpha;
  if (!f.ready) return;
  Walk(f, s, [&f](uint32_t& p, uint32_t& d, uint32_t z, uint32_t u, uint32_t v, uint32_t) {
    const uint8_t* texel = f.pixels + 2 * size_t{f.Texel(u, v)};
    const int32_t a = texel[1];
    p = BlendPixel(LightPixel(f.palette[texel[0]], f.lightOperand), p, a);
    if (a > 127) d = z;
  });
}

void setup_TexCached(const SpanSetup& s) {
  g_texCached.Take(s, true, true, false);
  if (!g_texCached.ready) return;
  if (g_cachedPalette == s.palette && g_cachedLight == g_texCached.lightOperand) return;
  for (int i = 0; i < 256; ++i) g_cachedTable[size_t(i)] = LightPixel(s.palette[i], g_texCached.lightOperand);
  g_cachedPalette = s.palette;
  g_cachedLight = g_texCached.lightOperand;
  ++rast_Counters.cachedRebuilds;
}
void span_TexCached(const Span& s) {
  const Family f = g_texCached;
  if (!f.ready) return;
  uint32_t* const depth = f.depth + s.pixel;
  uint32_t* const colours = f.colours + s.pixel;
  const uint32_t* table = g_cachedTable.data();
  uint32_t z = uint32_t(s.depth), u = uint32_t(s.u), v = uint32_t(s.v);
  const uint32_t dz = uint32_t(s.ddepth), du = uint32_t(s.du), dv = uint32_t(s.dv);
  // Two pixels a step, then the odd one.
  int32_t i = 0;
  for (; i + 1 < s.count; i += 2) {
    const uint32_t z1 = z + dz, u1 = u + du, v1 = v + dv;
    if (z < depth[i]) {
      colours[i] = table[f.pixels[f.Texel(u, v)]];
      depth[i] = z;
    }
    if (z1 < depth[i + 1]) {
      colours[i + 1] = table[f.pixels[f.Texel(u1, v1)]];
      depth[i + 1] = z1;
    }
    z = z1 + dz;
    u = u1 + du;
    v = v1 + dv;
  }
  if (i < s.count && z < depth[i]) {
    colours[i] = table[f.pixels[f.Texel(u, v)]];
    depth[i] = z;
  }
}

void setup_AddAlphaMap(const SpanSetup& s) { g_addAlphaMap.Take(s, false, false, true); }
void span_AddAlphaMap(const Span& s) {
  const Family f = g_addAlphaMap;
  if (!f.ready) return;
  const int32_t alphaOperand = rast_Operand(f.alpha);
  Walk(f, s, [&f, alphaOperand](uint32_t& p, uint32_t&, uint32_t, uint32_t u, uint32_t v, uint32_t) {
    const int32_t weight = rast_Light(f.alphaMap[f.Texel(u, v)], alphaOperand);
    p = AddPixel(LightPixel(f.colour, rast_Operand(weight)), p);
  });
}

void setup_AddTex(const SpanSetup& s) { g_addTex.Take(s, true, true, false); }
void span_AddTex(const Span& s) {
  const Family f = g_addTex;
  if (!f.ready) return;
  Walk(f, s, [&f](uint32_t& p, uint32_t&, uint32_t, uint32_t u, uint32_t v, uint32_t) {
    p = AddPixel(f.palette[f.pixels[f.Texel(u, v)]], p);
  });
}

std::array<SpanSetupRoutine, 256> g_setups{};
std::array<SpanRoutine, 256> g_spans{};

void Member(size_t index, SpanSetupRoutine setup, SpanRoutine span) {
  g_setups[index] = setup;
  g_spans[index] = span;
}

}  // namespace

void rast_InitSpans() {
  g_setups.fill(setup_Record);
  g_spans.fill(span_Nothing);
  Member(0x20, setup_Flat, span_Flat);
  Member(0x21, setup_Flat, span_Flat);
  Member(0x28, setup_FlatBlend, span_FlatBlend);
  Member(0x29, setup_FlatBlend, span_FlatBlend);
  Member(0x30, setup_AlphaMap, span_AlphaMap);
  Member(0x31, setup_AlphaMap, span_AlphaMap);
  Member(0x38, setup_AlphaMapBlend, span_AlphaMapBlend);
  Member(0x40, setup_Tex, span_Tex);
  Member(0x41, setup_TexLit, span_TexLit);
  Member(0x50, setup_TexAlpha, span_TexAlpha);
  Member(0x51, setup_TexAlpha, span_TexAlpha);
  for (size_t i = 128; i < 256; ++i) Member(i, g_setups[i - 128], g_spans[i - 128]);
  Member(0xC0, setup_TexCached, span_TexCached);
  rast_ForgetShadedPalettes();
}

void rast_ForgetShadedPalettes() {
  g_cachedPalette = nullptr;
  g_cachedLight = -1;
  g_texLitPalette.Forget();
}

void rast_DrawSpans(SpanRoutine span, const Span* spans, int32_t count) {
  if (span == span_Tex) return DrawTexSpans(spans, count);
  for (int32_t k = 0; k < count; ++k) span(spans[k]);
}

void rast_SelectSpanRoutines(int32_t flags, SpanSetupRoutine* setup, SpanRoutine* span) {
  if (flags & kPolyAdditive) {
    const bool textured = (flags & kPolyTextured) != 0;
    *setup = textured ? setup_AddTex : setup_AddAlphaMap;
    *span = textured ? span_AddTex : span_AddAlphaMap;
    return;
  }
  const size_t index = size_t(flags & 0xFF);
  // Before the tables are filled every entry draws nothing.
  *setup = g_setups[index] ? g_setups[index] : setup_Record;
  *span = g_spans[index] ? g_spans[index] : span_Nothing;
}

}  // namespace ks2
