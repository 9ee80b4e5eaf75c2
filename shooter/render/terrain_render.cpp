// The voxel terrain renderer: band and column tables, the sky, the bands
// with their near-tile cache, and the water in software and in hardware.
//
// Ray points are kept in 10.38 fixed point (one world unit = 2^38, the
// program's 10.22 with 16 more fraction bits) so that a ray's steps and the
// move to the next row up lose nothing over hundreds of steps; the values
// written to the planes are the program's 16.16 distances.
#include "shooter/render/terrain_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "shooter/render/terrain.h"
#include "shooter/system/app.h"
#include "shooter/system/math.h"
#include "shooter/system/rastmill.h"

namespace ks2 {

TerrainRenderState terrain_Render{};
int32_t terrain_CoarseSkip = 1;

namespace {

constexpr int kPointShift = 38;               // 10.38: one world unit
constexpr int kRowOffsetBits = 24;
constexpr int kStoredShift = kPointShift - 9;  // a stored height is 1/512 unit
constexpr int64_t kHighest = int64_t{128} << kPointShift;  // above every ground sample
constexpr int kFarBands = 9;
// Consecutive misses of the fine march after which the coarse skip is tried
// again: one coarse probe costs about as much as a fine step, and eight
// misses in a row say the ground has fallen away again.
constexpr int kMissesBeforeSkip = 8;
// The far bands' ends grow as 2^k; their 16.16 values stop here, so every
// distance written stays below the sky's depth.
constexpr int64_t kLongestEnd = 0x7F000000;
// The bits of an entry's height word that must equal a page's tag: the tag
// and the top bit, which a built entry never has (its height is below 2^30)
// and the flushed bytes always have, so that no page, not even tag 0xFFFF,
// takes a flushed entry for its own.
constexpr uint32_t kTagBits = 0x8000FFFF;
constexpr int kMinOrder = 8, kMaxOrder = 12;

struct Ray {
  int32_t distance;  // 16.16 along the view axis
  uint32_t previous;  // colour of the last far sample
  int32_t done;
  int32_t row;       // the lowest row not yet filled
  int32_t column;    // the left column of the pair
  int32_t columnFactor;
  int64_t x, y, z;   // 10.38
  int64_t dx, dy, dz;
  double b;          // (centre column - column) / focal
};

// What the band and column tables hang on: besides the width, the field of
// view, the factors and the near band count, the viewport's place and
// height (the row vectors).
struct TableKey {
  int32_t width = -1, height = -1, fov = -1, focal = -1, x1 = -1, y1 = -1, centreX = -1, centreY = -1;
  float factor1 = -1, factor2 = -1;
  int32_t nearBands = -1;
  friend bool operator==(const TableKey&, const TableKey&) = default;
};

// The tables rebuilt only when their inputs change.
struct Tables {
  TableKey key;
  std::vector<int32_t> columnFactor;   // per column from x1, 16.16
  std::vector<std::array<int32_t, 3>> rowVector;  // per row from y1: forward, right, up (2.22)
  int32_t sineTurbidity = -1;
  std::array<int32_t, 1280> sine{};
  uint32_t classColourCrc = 0, classCharCrc = 0;
  bool classValid = false;
  std::array<uint32_t, 256> classColour{};  // the level-0 detail colour of each class
  std::array<int32_t, 256> classAlpha{};    // its inverted mean alpha
};
Tables g_tables;

struct Frame {
  bool ready = false;
  ViewRecord* view = nullptr;
  int32_t flags = 0, time = 0, nearBands = 6;
  double F[3], R[3], U[3];  // forward, the ray's across vector, up: unit vectors
  int32_t Fi[3], Ri[3], Ui[3];  // the same in 2.22
  double focal = 1;
  // The point's move to the next row up per 16.16 unit of distance, with 24
  // more fraction bits than a point: U / focal x 2^46.
  int64_t rowOffset[3];
  std::vector<Ray> rays;
};
Frame g_frame;

// The caches: 12 blocks of 2^order x 2^order entries {height word, colour}.
std::array<uint32_t*, 12> g_blocks{};
int g_order = 0;
int g_blockCount = 0;

uint32_t* ColourRow(int row) { return reinterpret_cast<uint32_t*>(g_frame.view->colourRows[row]); }
uint32_t* DepthRow(int row) { return reinterpret_cast<uint32_t*>(g_frame.view->depthRows[row]); }

uint8_t Saturate(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }
int32_t Weigh(int32_t c, int32_t a) { return (((c * 257) >> 4) * ((a * 257) >> 4)) >> 16; }

// Half of each byte of a plus half of each of b ((x x 257) >> 9 is x >> 1 for a byte).
uint32_t Halves(uint32_t a, uint32_t b) { return ((a >> 1) & 0x7F7F7F7F) + ((b >> 1) & 0x7F7F7F7F); }

void BuildBandTable(const ViewRecord& v, float factor1, float factor2, int nearBands) {
  TerrainRenderState& r = terrain_Render;
  std::fill(std::begin(r.bands), std::end(r.bands), TerrainBand{});
  const double f = v.focal;
  int n = 0;
  for (int j = 0; j < nearBands; ++j, ++n) {
    const int level = nearBands - j;
    TerrainBand& b = r.bands[n];
    b.nearFlag = 1;
    b.level = level;
    b.levelScale = std::ldexp(1.0, -level);
    b.step = b.levelScale;
    b.endReal = f / factor1 * b.levelScale;
  }
  for (int k = 0; k < kFarBands; ++k, ++n) {
    TerrainBand& b = r.bands[n];
    b.nearFlag = 0;
    b.level = k;
    b.levelScale = std::ldexp(1.0, k);
    b.step = 0.8 * b.levelScale;
    b.endReal = f / factor2 * b.levelScale;
  }
  r.bandCount = n;
  for (int i = 0; i < n; ++i) {
    TerrainBand& b = r.bands[i];
    b.step16 = static_cast<int32_t>(b.step * 65536.0);
    b.end = static_cast<int32_t>(std::clamp(b.endReal * 65536.0, 0.0, static_cast<double>(kLongestEnd)));
    b.ratio = i + 1 < n ? static_cast<int32_t>(r.bands[i + 1].step / b.step * 65536.0) : 0;
  }
}

void BuildColumnTables(const ViewRecord& v) {
  Tables& t = g_tables;
  const double f = v.focal;
  t.columnFactor.assign(static_cast<size_t>(v.width), 0);
  for (int c = 0; c < v.width; ++c) {
    const double b = (v.centreX - (v.x1 + c)) / f;
    t.columnFactor[static_cast<size_t>(c)] = static_cast<int32_t>(65536.0 / std::sqrt(1.0 + b * b));
  }
  t.rowVector.assign(static_cast<size_t>(v.height), {});
  for (int row = 0; row < v.height; ++row) {
    const double fwd = f, right = v.centreX - v.x1, up = v.centreY - (v.y1 + row) + 0.5;
    const double len = std::sqrt(fwd * fwd + right * right + up * up);
    t.rowVector[static_cast<size_t>(row)] = {static_cast<int32_t>(fwd / len * kFixedOne),
                                             static_cast<int32_t>(right / len * kFixedOne),
                                             static_cast<int32_t>(up / len * kFixedOne)};
  }
}

void BuildSineTable(int32_t turbidity) {
  const int shift = std::clamp(22 - turbidity, 0, 30);
  const double amplitude = std::ldexp(1.0, shift);
  for (int k = 0; k < 1280; ++k)
    g_tables.sine[static_cast<size_t>(k)] =
        static_cast<int32_t>(amplitude * std::sin(2.0 * 3.14159265358979323846 * k / 1024.0));
  g_tables.sineTurbidity = turbidity;
  ++terrain_Render.sineBuilds;
}

void BuildClassTable() {
  const TerrainState& s = terrain_State;
  Tables& t = g_tables;
  t.classColour.fill(0);
  t.classAlpha.fill(0);
  if (s.detailColour[0] && s.detailAlpha[0])
    for (int o = 0; o < std::min(s.classCount, 256); ++o) {
      t.classColour[static_cast<size_t>(o)] = s.detailColour[0][o];
      t.classAlpha[static_cast<size_t>(o)] = s.detailAlpha[0][o];
    }
  t.classColourCrc = s.crc.detailColour;
  t.classCharCrc = s.crc.character;
  t.classValid = true;
  ++terrain_Render.classBuilds;
}

// The horizon row: the lowest row of sky, -1 for none.
int32_t HorizonRow(const ViewRecord& v) {
  double p = v.pitch * (360.0 / 4294967296.0);
  if (p > 180) p -= 360;
  int64_t row;
  if (p < -45) return -1;
  if (p >= 89) row = 2048;
  else row = static_cast<int64_t>(v.focal * std::tan(p * 3.14159265358979323846 / 180.0) + 5);
  row += v.centreY;
  return row < 0 ? -1 : static_cast<int32_t>(std::min<int64_t>(row, 1 << 20));
}

// The rows' sky indices, from the horizon row upward.
void SkyIndices(const ViewRecord& v) {
  TerrainRenderState& r = terrain_Render;
  std::memset(r.skyIndex, 0, sizeof r.skyIndex);
  if (r.horizonRow < 0 || v.width <= 0) return;
  const int64_t base = ((int64_t{v.fov} * 65536 / v.width) * 65536 / 13107) * 2;
  const int64_t step = (base * terrain_Def.horizon) >> 16;
  for (int row = std::min(r.horizonRow, v.y2); row >= v.y1; --row) {
    const int64_t index = (int64_t{r.horizonRow} - row) * step;
    r.skyIndex[row] = index >= (int64_t{256} << 16) || index < 0 ? 255 : static_cast<uint8_t>(index >> 16);
  }
}

bool ViewUsable(const ViewRecord& v) {
  return v.rowsValid && v.colourPlane && v.depthPlane && v.focal > 0 && v.x1 >= 0 && v.y1 >= 0 && v.x1 <= v.x2 &&
         v.y1 <= v.y2 && v.x2 < v.pitchPixels && v.x2 < v.surfaceWidth && v.y2 < v.surfaceHeight &&
         v.y2 < kViewMaxRows && v.width == v.x2 - v.x1 + 1 && v.height == v.y2 - v.y1 + 1;
}

}  // namespace

void terrain_BeginView(int32_t flags, float factor1, float factor2, float, ViewRecord* view, int32_t time,
                       int32_t nearBands) {
  Frame& fr = g_frame;
  fr.ready = false;
  if (!view || !ViewUsable(*view)) return;
  nearBands = std::clamp(nearBands, 1, 6);
  if (!(factor1 > 0.01f)) factor1 = 2.0f;
  if (!(factor2 > 0.01f)) factor2 = 2.0f;
  const ViewRecord& v = *view;
  Tables& t = g_tables;
  const TableKey key{v.width, v.height, v.fov, v.focal, v.x1, v.y1, v.centreX, v.centreY, factor1, factor2,
                     nearBands};
  if (!(t.key == key)) {
    BuildBandTable(v, factor1, factor2, nearBands);
    BuildColumnTables(v);
    t.key = key;
    ++terrain_Render.tableBuilds;
  }
  if (t.sineTurbidity != terrain_Def.turbidity[2]) BuildSineTable(terrain_Def.turbidity[2]);
  const TerrainState& s = terrain_State;
  if (!t.classValid || t.classColourCrc != s.crc.detailColour || t.classCharCrc != s.crc.character)
    BuildClassTable();

  fr.view = view;
  fr.flags = flags;
  fr.time = time;
  fr.nearBands = nearBands;
  fr.focal = v.focal;
  int32_t sh, ch, sp, cp;
  math_SinCos(v.heading, &sh, &ch);
  math_SinCos(v.pitch, &sp, &cp);
  fr.Fi[0] = fx_Mul(ch, cp);
  fr.Fi[1] = fx_Mul(sh, cp);
  fr.Fi[2] = sp;
  fr.Ri[0] = -sh;
  fr.Ri[1] = ch;
  fr.Ri[2] = 0;
  fr.Ui[0] = -fx_Mul(ch, sp);
  fr.Ui[1] = -fx_Mul(sh, sp);
  fr.Ui[2] = cp;
  for (int i = 0; i < 3; ++i) {
    fr.F[i] = fr.Fi[i] / double(kFixedOne);
    fr.R[i] = fr.Ri[i] / double(kFixedOne);
    fr.U[i] = fr.Ui[i] / double(kFixedOne);
    // One 16.16 unit of distance moves a row's ray point by U / focal.
    fr.rowOffset[i] = std::llround(fr.U[i] / fr.focal * std::ldexp(1.0, kPointShift - 16 + kRowOffsetBits));
  }
  const int pairs = (v.width + 1) / 2;
  fr.rays.assign(static_cast<size_t>(pairs), Ray{});
  const double d = (v.centreY - v.y2) / fr.focal;
  const double stepScale = std::ldexp(1.0, kPointShift - nearBands);
  for (int k = 0; k < pairs; ++k) {
    Ray& r = fr.rays[static_cast<size_t>(k)];
    r.column = v.x1 + 2 * k;
    r.row = v.y2;
    r.b = (v.centreX - r.column) / fr.focal;
    r.columnFactor = t.columnFactor[static_cast<size_t>(2 * k)];
    r.x = int64_t{v.x} << (kPointShift - 16);
    r.y = int64_t{v.y} << (kPointShift - 16);
    r.z = int64_t{v.z} << (kPointShift - 16);
    r.dx = std::llround((fr.F[0] + r.b * fr.R[0] + d * fr.U[0]) * stepScale);
    r.dy = std::llround((fr.F[1] + r.b * fr.R[1] + d * fr.U[1]) * stepScale);
    r.dz = std::llround((fr.F[2] + r.b * fr.R[2] + d * fr.U[2]) * stepScale);
  }
  TerrainRenderState& rs = terrain_Render;
  rs.horizonRow = HorizonRow(v);
  SkyIndices(v);
  std::fill(std::begin(rs.rowBound), std::end(rs.rowBound), kTerrainOpenBound);
  fr.ready = true;
}

// ---- Sky ----

namespace {

void FillRow(int row, uint32_t colour) {
  const ViewRecord& v = *g_frame.view;
  std::fill(ColourRow(row) + v.x1, ColourRow(row) + v.x2 + 1, colour);
}

void FillDepth(int row, int32_t depth) {
  const ViewRecord& v = *g_frame.view;
  std::fill(DepthRow(row) + v.x1, DepthRow(row) + v.x2 + 1, static_cast<uint32_t>(depth));
}

struct Ramp {
  uint32_t gradient = 1, cloud = 1;  // never a colour with its top byte
  std::array<uint32_t, 256> colours{};
  void Make(uint32_t g, uint32_t c) {
    if (g == gradient && c == cloud) return;
    gradient = g;
    cloud = c;
    for (int shift = 0; shift < 24; shift += 8) {
      const int32_t from = static_cast<int32_t>((g >> shift) & 0xFF), to = static_cast<int32_t>((c >> shift) & 0xFF);
      // Seven fraction bits per entry.
      const int32_t delta = ((to - from) * 128) / 256;
      for (int i = 0; i < 256; ++i) {
        if (shift == 0) colours[static_cast<size_t>(i)] = 0;
        colours[static_cast<size_t>(i)] |= static_cast<uint32_t>(Saturate(((from * 128) + i * delta) >> 7)) << shift;
      }
    }
  }
};
Ramp g_ramp;

void DrawCloudRow(int row, uint32_t gradient) {
  const Frame& fr = g_frame;
  const ViewRecord& v = *fr.view;
  const TerrainState& s = terrain_State;
  const std::array<int32_t, 3>& rv = g_tables.rowVector[static_cast<size_t>(row - v.y1)];
  const double fwd = rv[0] / double(kFixedOne), right = rv[1] / double(kFixedOne), up = rv[2] / double(kFixedOne);
  double w[3];
  for (int i = 0; i < 3; ++i) w[i] = fwd * fr.F[i] + right * fr.R[i] + up * fr.U[i];
  const double plane = terrain_Def.skyHeight * 65536.0 - v.z;
  if (w[2] * kFixedOne <= 256 || plane <= 0) {
    FillRow(row, gradient);
    return;
  }
  const double n = plane / w[2];                  // 16.16 distance to the sky plane
  double step = n * fwd / fr.focal / 8.0 / 65536.0;  // texels of level 0 a pixel
  int level = 0;
  while (step > 2.0 && level < 8) {
    step /= 2;
    ++level;
  }
  const double scale = 1.0 / 8.0 / std::ldexp(1.0, level);
  const double drift = double(static_cast<uint32_t>(fr.time) * 8192u);
  auto wrap = [](double value) {
    return std::fabs(value) < 9e18 ? static_cast<uint32_t>(static_cast<int64_t>(std::floor(value))) : 0u;
  };
  uint32_t u = wrap((v.x + drift + n * w[0]) * scale);
  uint32_t t = wrap((v.y + drift + n * w[1]) * scale);
  // A pixel to the right moves the point against the across vector.
  const int32_t du = static_cast<int32_t>(std::lround(-2.0 * step * fr.R[0] * 65536.0));
  const int32_t dv = static_cast<int32_t>(std::lround(-2.0 * step * fr.R[1] * 65536.0));
  const uint8_t* sky = s.sky[level];
  const int shift = 9 - level;
  const uint32_t mask = (1u << shift) - 1;
  g_ramp.Make(gradient & 0xFFFFFF, s.cloudColour & 0xFFFFFF);
  uint32_t* out = ColourRow(row);
  for (int x = v.x1; x <= v.x2; x += 2) {
    const uint32_t c = g_ramp.colours[sky[(((t >> 16) & mask) << shift) | ((u >> 16) & mask)]];
    out[x] = c;
    if (x + 1 <= v.x2) out[x + 1] = c;
    u += static_cast<uint32_t>(du);
    t += static_cast<uint32_t>(dv);
  }
}

}  // namespace

void terrain_DrawSky() {
  const Frame& fr = g_frame;
  if (!fr.ready) return;
  const ViewRecord& v = *fr.view;
  const TerrainRenderState& r = terrain_Render;
  if (terrain_Def.fogLevel != 0) {
    for (int row = v.y1; row <= v.y2; ++row) FillDepth(row, kTerrainSkyDepth);
    return;
  }
  if (r.horizonRow < 0) return;
  const int last = std::min(r.horizonRow, v.y2);
  for (int row = v.y1; row <= last; ++row) FillDepth(row, kTerrainSkyDepth);
  const TerrainState& s = terrain_State;
  const bool clouds = !(fr.flags & kTerrainPlainSky) && (terrain_Def.mapFlags & kTerrainHasSky) && s.sky[8];
  for (int row = v.y1; row <= last; ++row) {
    const uint32_t gradient = s.skyGradient[r.skyIndex[row]];
    if (clouds) DrawCloudRow(row, gradient);
    else FillRow(row, gradient);
  }
}

// ---- Near tiles ----

namespace {

// Builds the tile of cell (cx, cy) at detail level L into its block.
void BuildTile(int level, uint32_t cx, uint32_t cy) {
  const TerrainState& s = terrain_State;
  constexpr uint32_t kMask = kTerrainSide - 1;
  cx &= kMask;
  cy &= kMask;
  const uint32_t cx1 = (cx + 1) & kMask, cy1 = (cy + 1) & kMask;
  const auto cell = [](uint32_t x, uint32_t y) { return static_cast<size_t>(y) * kTerrainSide + x; };
  const auto ground = [&](size_t i) {
    const uint16_t h = static_cast<uint16_t>(s.height[0][i] - 2 * s.detailElev[0][s.charMap[i]]);
    return int64_t{h} << 13;
  };
  const size_t i00 = cell(cx, cy), i10 = cell(cx1, cy), i01 = cell(cx, cy1), i11 = cell(cx1, cy1);
  const int64_t h00 = ground(i00), h10 = ground(i10), h01 = ground(i01), h11 = ground(i11);
  const uint32_t c00 = s.colour[0][i00], c10 = s.colour[0][i10], c01 = s.colour[0][i01], c11 = s.colour[0][i11];
  const int side = 1 << level;
  const int o = s.charMap[i00];
  const size_t tile = static_cast<size_t>(o) << (2 * level);
  const uint32_t* detailColour = s.detailColour[level] + tile;
  const uint8_t* detailAlpha = s.detailAlpha[level] + tile;
  const uint8_t* detailElev = s.detailElev[level] + tile;
  const int n = g_order;
  const uint32_t blockMask = (1u << n) - 1;
  const uint32_t xs0 = cx << level, ys0 = cy << level;
  const uint32_t tag = (xs0 >> n) + 256 * (ys0 >> n);
  uint32_t* block = g_blocks[static_cast<size_t>(level - 1)];
  const int half = level + 1;  // sample centres at (2i + 1) / 2^(L+1)
  for (int i = 0; i < side; ++i) {
    const int64_t wi = 2 * i + 1;
    const int64_t left = h00 + (((h01 - h00) * wi) >> half);
    const int64_t right = h10 + (((h11 - h10) * wi) >> half);
    int32_t leftC[4], rightC[4];
    for (int b = 0; b < 4; ++b) {
      const int sh = 8 * b;
      const int32_t a0 = static_cast<int32_t>((c00 >> sh) & 0xFF), a1 = static_cast<int32_t>((c01 >> sh) & 0xFF);
      const int32_t b0 = static_cast<int32_t>((c10 >> sh) & 0xFF), b1 = static_cast<int32_t>((c11 >> sh) & 0xFF);
      leftC[b] = a0 * 64 + static_cast<int32_t>((int64_t{(a1 - a0) * 64} * wi) >> half);
      rightC[b] = b0 * 64 + static_cast<int32_t>((int64_t{(b1 - b0) * 64} * wi) >> half);
    }
    uint32_t* row = block + 2 * ((static_cast<size_t>((ys0 + static_cast<uint32_t>(i)) & blockMask)) << n);
    for (int j = 0; j < side; ++j) {
      const int64_t wj = 2 * j + 1;
      const size_t texel = static_cast<size_t>(i) * static_cast<size_t>(side) + static_cast<size_t>(j);
      const int64_t h = left + (((right - left) * wj) >> half) + int64_t{detailElev[texel]} * 0x4000;
      const int32_t a = 255 - detailAlpha[texel];
      const uint32_t d = detailColour[texel];
      uint32_t colour = 0;
      for (int b = 0; b < 4; ++b) {
        const int32_t across = static_cast<int32_t>((int64_t{rightC[b] - leftC[b]} * wj) >> half);
        const int32_t c = Saturate((leftC[b] + across) >> 6);
        const int32_t dd = static_cast<int32_t>((d >> (8 * b)) & 0xFF);
        colour |= static_cast<uint32_t>(Saturate(dd + Weigh(c, a))) << (8 * b);
      }
      uint32_t* entry = row + 2 * ((xs0 + static_cast<uint32_t>(j)) & blockMask);
      entry[0] = (static_cast<uint32_t>(std::clamp<int64_t>(h, 0, 0x7FFFFFFF)) & 0x7FFF0000u) | tag;
      entry[1] = colour;
    }
  }
  ++terrain_Render.tilesBuilt[level];
}

bool NearReady() {
  const TerrainState& s = terrain_State;
  return g_order && terrain_IsLoaded() && s.classCount > 0 && s.detailColour[6];
}

// The cache entry of sample (xs, ys) at detail level L, its tile built on a miss.
inline const uint32_t* NearEntry(int level, uint32_t xs, uint32_t ys) {
  const int n = g_order;
  const uint32_t wrap = (uint32_t{kTerrainSide} << level) - 1;
  xs &= wrap;
  ys &= wrap;
  const uint32_t blockMask = (1u << n) - 1;
  const uint32_t tag = (xs >> n) + 256 * (ys >> n);
  const uint32_t* entry = g_blocks[static_cast<size_t>(level - 1)] + 2 * ((xs & blockMask) + ((ys & blockMask) << n));
  if ((entry[0] & kTagBits) != tag) BuildTile(level, xs >> level, ys >> level);
  return entry;
}

}  // namespace

TerrainNearSample terrain_NearSample(int level, uint32_t xs, uint32_t ys) {
  if (level < 1 || level > 6 || !NearReady()) return {};
  const uint32_t* e = NearEntry(level, xs, ys);
  return {e[0], e[1]};
}

// ---- Bands ----

namespace {

struct BandContext {
  const TerrainBand* band;
  int64_t rowStep[3];  // the step's change for one row up, this band
  int32_t stride;      // log2 of the skip stride in steps
  int coarseLevel;
  bool fog;
};

// The point's move to the next row up at `distance` (10.38).
inline int64_t RowOffset(int axis, int32_t distance) {
  return static_cast<int64_t>((static_cast<__int128>(g_frame.rowOffset[axis]) * distance) >> kRowOffsetBits);
}

// Colour, depth and the next row up, for a hit at the ray's distance.
// False when the ray passed the top of the view.
inline bool Fill(Ray& r, uint32_t colour, const BandContext& bc) {
  const ViewRecord& v = *g_frame.view;
  uint32_t* out = ColourRow(r.row);
  uint32_t* depth = DepthRow(r.row);
  out[r.column] = colour;
  depth[r.column] = static_cast<uint32_t>(r.distance);
  if (r.column + 1 <= v.x2) {
    out[r.column + 1] = colour;
    depth[r.column + 1] = static_cast<uint32_t>(r.distance);
  }
  if (--r.row < v.y1) {
    r.done = 1;
    return false;
  }
  r.x += RowOffset(0, r.distance);
  r.y += RowOffset(1, r.distance);
  r.z += RowOffset(2, r.distance);
  r.dx += bc.rowStep[0];
  r.dy += bc.rowStep[1];
  r.dz += bc.rowStep[2];
  if (r.distance != 0) {
    r.x -= r.dx;
    r.y -= r.dy;
    r.z -= r.dz;
    r.distance -= bc.band->step16;
  }
  return true;
}

inline int64_t CoarseHeight(const Ray& r, int level, int64_t ox, int64_t oy) {
  const int64_t x = r.x + ox, y = r.y + oy;
  const uint32_t mask = static_cast<uint32_t>((kTerrainSide >> level) - 1);
  const uint32_t cx = static_cast<uint32_t>(x >> (kPointShift + level)) & mask;
  const uint32_t cy = static_cast<uint32_t>(y >> (kPointShift + level)) & mask;
  return int64_t{terrain_State.height[level][(static_cast<size_t>(cy) << (10 - level)) + cx]} << kStoredShift;
}

// Moves the ray on by whole strides while it stays above the coarse
// maxima and inside the band.
inline void Skip(Ray& r, const BandContext& bc, int32_t end) {
  const int s = bc.stride;
  if (s < 0) return;
  const int64_t sx = r.dx << s, sy = r.dy << s, sz = r.dz << s;
  const int64_t sd = int64_t{bc.band->step16} << s;
  while (int64_t{r.distance} + sd <= end) {
    // The stride's middle is probed too: a stride may cross more than one
    // coarse cell (a stride of 2^s steps is two cells along the view axis,
    // more across it near the frame's sides).
    if (r.z + sz <= CoarseHeight(r, bc.coarseLevel, sx, sy) ||
        r.z + sz / 2 <= CoarseHeight(r, bc.coarseLevel, sx / 2, sy / 2))
      break;
    r.x += sx;
    r.y += sy;
    r.z += sz;
    r.distance += static_cast<int32_t>(sd);
  }
}

// The fine march of one band from the ray's point to its end: `sample`
// answers whether the ground covers the point and with which colour.
template <class Sample>
inline void March(Ray& r, const BandContext& bc, int32_t end, Sample sample) {
  const int32_t step16 = bc.band->step16;
  int misses = kMissesBeforeSkip;
  while (int64_t{r.distance} + step16 <= end) {
    if (misses >= kMissesBeforeSkip) {
      Skip(r, bc, end);
      misses = 0;
      if (int64_t{r.distance} + step16 > end) break;
    }
    r.x += r.dx;
    r.y += r.dy;
    r.z += r.dz;
    r.distance += step16;
    uint32_t colour;
    if (sample(r, &colour)) {
      if (!Fill(r, colour, bc)) return;
      misses = 0;
    } else {
      ++misses;
    }
  }
}

void MarchNear(Ray& r, const BandContext& bc, int32_t end) {
  const int level = bc.band->level;
  const int shift = kPointShift - level;
  March(r, bc, end, [level, shift](const Ray& ray, uint32_t* colour) {
    const uint32_t* e = NearEntry(level, static_cast<uint32_t>(ray.x >> shift), static_cast<uint32_t>(ray.y >> shift));
    *colour = e[1];
    return ray.z < (int64_t{static_cast<int32_t>(e[0] & 0xFFFF0000u)} << 16);
  });
}

// Far colours: half the last miss's colour and half the sample's; level 0
// first takes its class's mean detail colour as the smaller levels did at load.
void MarchFar(Ray& r, const BandContext& bc, int32_t end) {
  const TerrainState& s = terrain_State;
  const int level = bc.band->level;
  const uint16_t* heights = s.height[level];
  const uint32_t* colours = s.colour[level];
  const uint32_t mask = static_cast<uint32_t>((kTerrainSide >> level) - 1);
  const int rowShift = 10 - level, shift = kPointShift + level;
  const bool blend = level == 0;
  March(r, bc, end, [&](Ray& ray, uint32_t* out) {
    const size_t cell = (static_cast<size_t>(static_cast<uint32_t>(ray.y >> shift) & mask) << rowShift) +
                        (static_cast<uint32_t>(ray.x >> shift) & mask);
    uint32_t colour = colours[cell];
    if (blend) {
      const int o = s.charMap[cell];
      const int32_t a = g_tables.classAlpha[static_cast<size_t>(o)];
      const uint32_t c = g_tables.classColour[static_cast<size_t>(o)];
      uint32_t mixed = 0;
      for (int b = 0; b < 32; b += 8)
        mixed |= static_cast<uint32_t>(Saturate(Weigh(static_cast<int32_t>((colour >> b) & 0xFF), a) +
                                                static_cast<int32_t>((c >> b) & 0xFF)))
                 << b;
      colour = mixed;
    }
    if (ray.z < (int64_t{heights[cell]} << kStoredShift)) {
      *out = Halves(ray.previous, colour);
      return true;
    }
    ray.previous = colour;
    return false;
  });
}

void DrawBand(int index) {
  Frame& fr = g_frame;
  const ViewRecord& v = *fr.view;
  TerrainBand& band = terrain_Render.bands[index];
  BandContext bc{};
  bc.band = &band;
  const double stepScale = band.step * std::ldexp(1.0, kPointShift);
  for (int i = 0; i < 3; ++i) bc.rowStep[i] = std::llround(fr.U[i] / fr.focal * stepScale);
  bc.stride = band.nearFlag ? band.level + 1 : 2;
  if (!terrain_CoarseSkip) bc.stride = -1;
  bc.coarseLevel = band.nearFlag ? 1 : std::min(band.level + 2, kTerrainLevels - 1);
  const bool nearUsable = NearReady();
  for (Ray& r : fr.rays) {
    if (r.done) continue;
    // This band's step for the ray through its current row, worked out
    // afresh rather than scaled from the last band's, so no rounding builds up.
    const double d = (v.centreY - r.row) / fr.focal;
    r.dx = std::llround((fr.F[0] + r.b * fr.R[0] + d * fr.U[0]) * stepScale);
    r.dy = std::llround((fr.F[1] + r.b * fr.R[1] + d * fr.U[1]) * stepScale);
    r.dz = std::llround((fr.F[2] + r.b * fr.R[2] + d * fr.U[2]) * stepScale);
    if (r.z > kHighest && r.dz >= 0) {
      r.done = 1;
      continue;
    }
    const int32_t end = static_cast<int32_t>((int64_t{band.end} * r.columnFactor) >> 16);
    if (band.nearFlag) {
      if (nearUsable) MarchNear(r, bc, end);
    } else {
      MarchFar(r, bc, end);
    }
    if ((fr.flags & kTerrainShowFronts) && band.nearFlag && !r.done) {
      ColourRow(r.row)[r.column] = 0xFFFFFFFF;
      if (r.column + 1 <= v.x2) ColourRow(r.row)[r.column + 1] = 0xFFFFFFFF;
    }
  }
  int32_t top = v.y1;
  for (const Ray& r : fr.rays) top = std::max(top, r.row + 1);
  band.topRow = std::min(top, v.y2 + 1);
}

bool AllDone() {
  for (const Ray& r : g_frame.rays)
    if (!r.done) return false;
  return true;
}

}  // namespace

void terrain_DrawBands() {
  Frame& fr = g_frame;
  if (!fr.ready) return;
  const ViewRecord& v = *fr.view;
  TerrainRenderState& rs = terrain_Render;
  rs.bandsDrawn = 0;
  if (fr.flags & kTerrainNoGround) {
    for (int row = std::max(rs.horizonRow, v.y1); row <= v.y2; ++row) {
      FillRow(row, 0x000000FF);
      FillDepth(row, kTerrainSkyDepth);
    }
  } else if (terrain_IsLoaded()) {
    const int32_t fogLevel = terrain_Def.fogLevel;
    const int64_t fogRange = fogLevel ? int64_t{1} << (fogLevel + 16) : 0;
    int drawn = 0;
    bool stop = false, nearDone = false;
    for (int i = 0; i < rs.bandCount && !stop && drawn < kTerrainMaxBands; ++i) {
      TerrainBand& band = rs.bands[i];
      if (!band.nearFlag && !nearDone) {
        // Far colours average with the ground under each ray's point.
        for (Ray& r : fr.rays) {
          const size_t cell = (static_cast<size_t>(static_cast<uint32_t>(r.y >> kPointShift) & (kTerrainSide - 1))
                               << 10) +
                              (static_cast<uint32_t>(r.x >> kPointShift) & (kTerrainSide - 1));
          r.previous = terrain_State.colour[0][cell];
        }
        nearDone = true;
      }
      if (band.step16 == 0 || AllDone()) break;
      DrawBand(i);
      if (fogLevel && band.end > fogRange) stop = true;
      else ++drawn;
    }
    rs.bandsDrawn = drawn;
  }
  for (int i = rs.bandsDrawn; i < kTerrainMaxBands; ++i) rs.bands[i].topRow = v.y1;
  // Rows from the bottom up to each band's top row: that band's end.
  int row = v.y2;
  for (int i = 0; i < rs.bandsDrawn; ++i)
    for (; row >= rs.bands[i].topRow && row >= v.y1; --row) rs.rowBound[row] = rs.bands[i].end;
  for (; row >= v.y1; --row) rs.rowBound[row] = kTerrainOpenBound;
}

// ---- Water ----

namespace {

// A row's meeting with the water plane: the depth along the view axis
// (16.16) and the row's up offset, or false when the row's ray does not
// meet it within reach.
bool MeetWater(int row, bool fromBelow, int32_t* depth, double* up) {
  const Frame& fr = g_frame;
  const ViewRecord& v = *fr.view;
  const std::array<int32_t, 3>& rv = g_tables.rowVector[static_cast<size_t>(row - v.y1)];
  const int64_t vertical = (int64_t{rv[0]} * fr.Fi[2] + int64_t{rv[2]} * fr.Ui[2]) >> 22;
  if ((fromBelow ? vertical : -vertical) < 257) return false;
  const double d = (v.centreY - row + 0.5) / fr.focal;
  const double slope = fr.F[2] + d * fr.U[2];  // height change per unit along the view axis
  const double t = (terrain_Def.waterHeight - double(v.z)) / slope;  // 16.16
  if (!(t >= 0) || t > 0x7FEFFFF) return false;
  *depth = static_cast<int32_t>(t);
  *up = d;
  return true;
}

// The meeting point of column `column` on a row: world x and y, 16.16.
void MeetPoint(int32_t depth, double up, double column, double* x, double* y) {
  const Frame& fr = g_frame;
  const ViewRecord& v = *fr.view;
  const double b = (v.centreX - column) / fr.focal;
  *x = v.x + depth * (fr.F[0] + b * fr.R[0] + up * fr.U[0]);
  *y = v.y + depth * (fr.F[1] + b * fr.R[1] + up * fr.U[1]);
}

bool WaterHere(int fromBelow) {
  const Frame& fr = g_frame;
  if (!fr.ready || terrain_Def.waterHeight == 0 || !terrain_IsLoaded()) return false;
  const bool above = fr.view->z > terrain_Def.waterHeight;
  return fromBelow ? !above : above;
}

// Wavy 16.16 texel coordinates of level `level` for a meeting point.
void WaterTexel(double x, double y, int level, uint32_t* u, uint32_t* v) {
  const Frame& fr = g_frame;
  const uint32_t u0 = static_cast<uint32_t>(static_cast<int64_t>(std::floor(x * 16)));
  const uint32_t v0 = static_cast<uint32_t>(static_cast<int64_t>(std::floor(y * 16)));
  const uint32_t phase = static_cast<uint32_t>(fr.time) << std::clamp(terrain_Def.turbidity[0], 0, 31);
  const auto& sine = g_tables.sine;
  const uint32_t uw = u0 + static_cast<uint32_t>(sine[((phase + v0 * 256) >> 22) + 256]);
  const uint32_t vw = v0 + static_cast<uint32_t>(sine[(phase + u0 * 256) >> 22]);
  *u = uw >> level;
  *v = vw >> level;
}

}  // namespace

void terrain_DrawWater(int fromBelow) {
  if (!WaterHere(fromBelow)) return;
  const Frame& fr = g_frame;
  const ViewRecord& v = *fr.view;
  const TerrainState& s = terrain_State;
  if (!s.water[7]) return;
  const TerrainRenderState& rs = terrain_Render;
  const int first = fromBelow ? v.y1 : v.y2;
  const int last = fromBelow ? v.y2 : std::max(rs.horizonRow, v.y1);
  const int direction = fromBelow ? 1 : -1;
  for (int row = first; fromBelow ? row <= last : row >= last; row += direction) {
    int32_t depth;
    double up;
    if (!MeetWater(row, fromBelow, &depth, &up)) break;
    if (!fromBelow && depth > rs.rowBound[row]) continue;
    double step = depth * 16.0 / fr.focal / 65536.0;  // texels a pixel
    int level = 0;
    while (step > 2.0 && level < 7) {
      step /= 2;
      ++level;
    }
    const uint8_t* water = s.water[level];
    const int shift = 8 - level;
    const uint32_t mask = (1u << shift) - 1;
    uint32_t* out = ColourRow(row);
    uint32_t* planes = DepthRow(row);
    const uint32_t distance = static_cast<uint32_t>(depth);
    double px, py;
    MeetPoint(depth, up, v.x1, &px, &py);
    uint32_t u, t;
    WaterTexel(px, py, level, &u, &t);
    for (int x = v.x1; x <= v.x2; x += 32) {
      double nx, ny;
      MeetPoint(depth, up, x + 32, &nx, &ny);
      uint32_t un, tn;
      WaterTexel(nx, ny, level, &un, &tn);
      const int32_t du = static_cast<int32_t>(un - u) / 16, dv = static_cast<int32_t>(tn - t) / 16;
      uint32_t pu = u, pv = t;
      const int end = std::min(x + 32, v.x2 + 1);
      for (int p = x; p < end; p += 2) {
        const uint32_t colour = s.waterPalette[water[(((pv >> 16) & mask) << shift) | ((pu >> 16) & mask)]];
        for (int q = p; q < std::min(p + 2, end); ++q)
          if (distance < planes[q]) {
            out[q] = Halves(colour, out[q]) & 0xFFFFFF;
            planes[q] = distance;
          }
        pu += static_cast<uint32_t>(du);
        pv += static_cast<uint32_t>(dv);
      }
      u = un;
      t = tn;
    }
  }
}

void terrain_DrawWaterHardware(int fromBelow) {
  RastmillDescriptor* lib = rast_Library;
  if (!lib || !WaterHere(fromBelow)) return;
  const Frame& fr = g_frame;
  const ViewRecord& v = *fr.view;
  const TerrainState& s = terrain_State;
  const TerrainRenderState& rs = terrain_Render;
  const int32_t fogLevel = terrain_Def.fogLevel;
  const int64_t range = fogLevel ? std::min<int64_t>(int64_t{1} << (fogLevel + 16), 0x7FF0000) : 0x7FF0000;
  const WaterTexture& w = s.waterTexture;
  RastmillTexture texture;
  texture.pixels = w.pixels;
  texture.colour = w.colour;
  texture.log2Width = w.log2Width;
  texture.log2Height = w.log2Height;
  texture.format = w.format;
  texture.palette = w.palette;
  const uint32_t fog = terrain_Def.fogColor;
  const uint32_t fogBgr = ((fog & 0xFF) << 16) | (fog & 0xFF00) | ((fog >> 16) & 0xFF);
  const int first = fromBelow ? v.y1 : v.y2;
  const int last = fromBelow ? v.y2 : std::max(rs.horizonRow, v.y1);
  const int direction = fromBelow ? 1 : -1;
  const auto inside = [&](int row) { return fromBelow ? row <= last : row >= last; };
  // A row's two edge vertices; false when the row does not meet the water in range.
  const auto edge = [&](int row, RastmillVertex* left, RastmillVertex* right, int32_t* depth) {
    double up;
    if (!inside(row) || !MeetWater(row, fromBelow, depth, &up) || *depth > range) return false;
    const double columns[2] = {double(v.x1), double(v.x2 + 1)};
    RastmillVertex* out[2] = {left, right};
    for (int k = 0; k < 2; ++k) {
      double x, y;
      MeetPoint(*depth, up, columns[k], &x, &y);
      RastmillVertex& h = *out[k];
      h = RastmillVertex{};
      h.depth = static_cast<int32_t>((int64_t{*depth} * 3276) >> 16);
      h.x = static_cast<int32_t>(columns[k] * 128);
      h.y = row * 128 + 64;
      // The texture's side is 16 units.
      h.u = static_cast<int32_t>(static_cast<int64_t>(std::floor(x / 16)));
      h.v = static_cast<int32_t>(static_cast<int64_t>(std::floor(y / 16)));
      h.colour = 0xFFFF00;
    }
    return true;
  };
  const auto alpha = [&](int32_t depth) {
    return (static_cast<uint32_t>(std::clamp<int64_t>(depth >> (fogLevel + 8), 0, 255)) << 24) | 0xFFFFFF;
  };
  RastmillVertex a{}, b{}, c{}, d{};
  int32_t nearDepth = 0, farDepth = 0;
  int row = first;
  if (!edge(row, &a, &b, &nearDepth)) return;
  for (;;) {
    // The strip's last row: ten rows on, or the last row that still meets the water.
    int end = row;
    for (int k = 1; k <= 10; ++k) {
      RastmillVertex l, r;
      int32_t depth;
      if (!edge(row + k * direction, &l, &r, &depth)) break;
      end = row + k * direction;
      d = l;
      c = r;
      farDepth = depth;
    }
    if (end == row) return;
    RastmillVertex tri[6] = {a, b, c, a, c, d};
    if (lib->setPalette) lib->setPalette(texture.palette);
    if (lib->texturedTriangle) {
      lib->texturedTriangle(&tri[0], &tri[1], &tri[2], &texture, texture.format, kRastmillFullModulation);
      lib->texturedTriangle(&tri[3], &tri[4], &tri[5], &texture, texture.format, kRastmillFullModulation);
    }
    if (fogLevel && lib->colouredTriangle) {
      RastmillVertex f[4] = {a, b, c, d};
      f[0].colour = f[1].colour = alpha(nearDepth);
      f[2].colour = f[3].colour = alpha(farDepth);
      RastmillVertex ftri[6] = {f[0], f[1], f[2], f[0], f[2], f[3]};
      lib->colouredTriangle(&ftri[0], &ftri[1], &ftri[2], fogBgr, 0x20001, kRastmillFullModulation);
      lib->colouredTriangle(&ftri[3], &ftri[4], &ftri[5], fogBgr, 0x20001, kRastmillFullModulation);
    }
    if (end != row + 10 * direction) return;
    row = end;
    a = d;
    b = c;
    nearDepth = farDepth;
  }
}

// ---- Caches and the Game Loop's hooks ----

int terrain_AllocCaches(int order, int twoSets) {
  terrain_FreeCaches();
  if (order < kMinOrder || order > kMaxOrder) return 0;
  const int count = twoSets ? 12 : 6;
  const size_t bytes = (size_t{1} << (2 * order)) * 8;
  for (int i = 0; i < count; ++i) {
    g_blocks[static_cast<size_t>(i)] = static_cast<uint32_t*>(app_Malloc(bytes));
    if (!g_blocks[static_cast<size_t>(i)]) {
      terrain_FreeCaches();
      return 0;
    }
  }
  g_order = order;
  g_blockCount = count;
  terrain_FlushCaches();
  return 1;
}

void terrain_FreeCaches() {
  for (uint32_t*& block : g_blocks) {
    if (block) app_Free(block);
    block = nullptr;
  }
  g_order = 0;
  g_blockCount = 0;
}

void terrain_FlushCaches() {
  if (g_order) {
    const size_t bytes = (size_t{1} << (2 * g_order)) * 8;
    for (int i = 0; i < g_blockCount; ++i) std::memset(g_blocks[static_cast<size_t>(i)], 0xFF, bytes);
  }
  // The colours may have been corrected anew (a gamma change flushes too).
  g_tables.classValid = false;
}

// Nothing of the mission is kept here: the tables follow the terrain's CRCs
// and the caches are flushed after the load.
void terrain_ReadyMission() {}

void terrain_ReadyRenderer() { terrain_SetupWaterTexture(); }

}  // namespace ks2
