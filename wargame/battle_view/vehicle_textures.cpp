/*
 * Decodes vehicle images from the archives, caches them, picks a tilt image to suit the ground and
 * draws it as a rotated quadrilateral in software. One global state holds two caches, the numbered
 * slots and the tilt records, and both fill on first request. Polygons keep bare pointers into
 * these caches, so the caches must outlive them. A draw goes from DrawTexturedPolygon, which finds
 * the surface, through Transform, which places the corners, to Rasterise and DrawSpan, which walk
 * the edges and copy texels. The dirty rectangle is read from the corners Transform stored, so it
 * must come after the drawing.
 */
#include "wargame/battle_view/vehicle_textures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/core/bytes.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/dirty_rects.h"
#include "wargame/battle_view/draw_list.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/shell/archives.h"
#include "wargame/shell/pixel_formats.h"
#include "wargame/Tools/qdPenBrush.h"

namespace hf4 {

namespace {

// The tilt records are held by pointer so that their addresses survive growth of the vector;
// TiltPolygon::record relies on this. The slots need no such step because their number is fixed
// once they are set up.
struct TextureState {
  std::vector<VehicleTextureSlot> slots;
  std::vector<std::unique_ptr<TiltTextureRecord>> tilts;
};
TextureState g_textures;

// Little-endian 5-5-5 texels into the display's form.
void CopyTexels(std::span<const uint8_t> bytes, bool display555, std::vector<uint16_t>& out) {
  // Halving the byte count drops an odd last byte, so the loop never reads past the span.
  out.resize(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  if (!display555) ConvertPixels555To565(out.data(), out.size());
}

// The lower limit of 1 keeps w - 1 and h - 1 from going negative; the upper one bounds an image at
// 1024 x 1024 x 2 = 2097152 bytes.
bool SideOk(int32_t value) { return value >= 1 && value <= kMaxTextureSide; }
// A pivot or turret point lies on or near its image; one far outside would
// overflow the corners' and the screen's coordinates.
bool PointOk(int32_t value) { return value >= -(1 << 16) && value <= (1 << 16); }

// The whole entry read into memory; empty when it is missing or unreadable.
std::vector<uint8_t> ReadEntry(Archive which, const std::string& name) { return ReadArchiveEntry(which, name); }

bool EntryExists(Archive which, const std::string& name) {
  ZFile* archive = GetArchive(which);
  if (archive == nullptr) return false;
  uint32_t size = 0;
  return archive->OpenEntry(name, &size) != nullptr;
}

const VehicleType* TypeAt(int index) {
  return index >= 0 && static_cast<size_t>(index) < VehicleTypes.size() ? &VehicleTypes[static_cast<size_t>(index)]
                                                                        : nullptr;
}

Archive ArchiveOfKind(int kind) {
  switch (kind) {
    case 0: return Archive::FT;
    case 14: return Archive::Wrecks;
    case 15: return Archive::Tanks;
    default: return Archive::Guns;
  }
}

// Slots are grouped in ranges that each start again at type 0: slots 12, 412, 512 and 712 all give
// type 12. The tests run from the highest range down because slot 712 would pass the lower ones
// too.
int TypeOfSlot(int slot) {
  if (slot >= 700) return slot - 700;
  if (slot >= 500) return slot - 500;
  if (slot >= 400) return slot - 400;
  return slot;
}

// The 5 x 5 grid cell (row, column) of each variant, and the next variant
// toward each of the eight grid directions.
constexpr std::array<std::array<int, 2>, kTiltVariants> kVariantCells = {{
    {2, 2}, {2, 1}, {2, 0}, {1, 1}, {0, 0}, {1, 2}, {0, 2}, {1, 3}, {0, 4},
    {2, 3}, {2, 4}, {3, 3}, {4, 4}, {3, 2}, {4, 2}, {3, 1}, {4, 0},
}};
// Rows are indexed by the current variant and columns by the direction NextTiltVariant works out:
// 0 is left, then 1 down-left, 2 down, 3 down-right, 4 right, 5 up-right, 6 up and 7 up-left.
// Variants on the outer ring hold one value throughout, as their only way is back to the inner
// ring.
constexpr std::array<std::array<int, 8>, kTiltVariants> kVariantSteps = {{
    {1, 15, 13, 11, 9, 7, 5, 3},
    {2, 15, 15, 15, 0, 3, 3, 3},
    {1, 1, 1, 1, 1, 1, 1, 1},
    {4, 1, 1, 0, 5, 5, 4, 4},
    {3, 3, 3, 3, 3, 3, 3, 3},
    {3, 3, 0, 7, 7, 7, 6, 3},
    {5, 5, 5, 5, 5, 5, 5, 5},
    {5, 0, 9, 9, 8, 8, 5, 5},
    {7, 7, 7, 7, 7, 7, 7, 7},
    {0, 11, 11, 11, 10, 7, 7, 7},
    {9, 9, 9, 9, 9, 9, 9, 9},
    {13, 13, 12, 12, 12, 9, 9, 0},
    {11, 11, 11, 11, 11, 11, 11, 11},
    {15, 15, 14, 11, 11, 11, 0, 15},
    {13, 13, 13, 13, 13, 13, 13, 13},
    {16, 16, 16, 14, 11, 11, 0, 15},
    {15, 15, 15, 15, 15, 15, 15, 15},
}};

// Gives the smaller of two slopes when they lean the same way and 0 when they disagree or one is
// level: (6, 4) gives 4, (6, -4) gives 0. A ridge or hollow therefore does not count as a tilt.
int MinMod(int p, int q) {
  if (p == 0 || q == 0 || (p < 0) != (q < 0)) return 0;
  return std::abs(q) < std::abs(p) ? q : p;
}

template <bool k555>
inline uint16_t Average(uint16_t s, uint16_t d) {
  // The mask clears the lowest bit of each channel, so the shift cannot push a bit into the
  // channel below. In 5-5-5, 0x7FFF over 0 gives 0x7BDE >> 1 = 0x3DEF. The sum is made in int,
  // which keeps the top carry.
  constexpr uint16_t kMask = k555 ? 0x7BDE : 0xF7DE;
  return static_cast<uint16_t>(((s & kMask) + (d & kMask)) >> 1);
}

// What one draw needs of its texture: rows through the row table.
struct TexelSource {
  const uint16_t* const* rows = nullptr;
  int width = 0, height = 0;
  uint16_t transparent = 0x7FFF;
};

// A corner in target pixels (x, y) and the texel (u, v) that belongs there.
struct WorkVertex {
  float x = 0, y = 0, u = 0, v = 0;
};

// One span of a row. The texture coordinates are linear across the span,
// so keeping both ends inside the texture keeps every pixel inside it.
template <bool kTranslucent, bool k555>
void DrawSpan(uint16_t* line, int x0, int x1, float xL, float xR, float uL, float vL, float uR, float vR,
              const TexelSource& src) {
  // The gradients come from the unclipped ends, so cutting the span at the target's border does
  // not stretch the texture.
  const float dx = xR - xL;
  const float du = dx > 0 ? (uR - uL) / dx : 0.0f, dv = dx > 0 ? (vR - vL) / dx : 0.0f;
  float u = uL, v = vL;
  if (x0 < 0) {
    // The part left of the destination is skipped, its texels passed over.
    u += du * static_cast<float>(-x0);
    v += dv * static_cast<float>(-x0);
    x0 = 0;
  }
  if (x1 < x0) return;
  const int count = x1 - x0;
  // The largest 16.16 value that still falls on the last texel: for a width of 64 it is 4194303,
  // and 4194303 >> 16 is 63.
  const int64_t maxU = (static_cast<int64_t>(src.width) << 16) - 1, maxV = (static_cast<int64_t>(src.height) << 16) - 1;
  auto fix = [](float value, int64_t limit) {
    const int64_t f = static_cast<int64_t>(std::floor(value * 65536.0f + 0.5f));
    return std::clamp<int64_t>(f, 0, limit);
  };
  const int64_t u0 = fix(u, maxU), v0 = fix(v, maxV);
  const int64_t u1 = fix(u + du * static_cast<float>(count), maxU), v1 = fix(v + dv * static_cast<float>(count), maxV);
  // Dividing rounds toward zero, so the walk never passes its end value: from 0 to 655360 in 3
  // steps the step is 218453 and the last value 655359. A one-pixel span has count 0 and must not
  // divide.
  const int32_t stepU = count > 0 ? static_cast<int32_t>((u1 - u0) / count) : 0;
  const int32_t stepV = count > 0 ? static_cast<int32_t>((v1 - v0) / count) : 0;
  int32_t fu = static_cast<int32_t>(u0), fv = static_cast<int32_t>(v0);
  const uint16_t transparent = src.transparent;
  uint16_t* out = line + x0;
  // Both ends are drawn, count + 1 pixels in all, which is why the step was divided by count.
  for (int i = 0; i <= count; ++i, fu += stepU, fv += stepV) {
    const uint16_t texel = src.rows[fv >> 16][fu >> 16];
    if (texel == transparent) continue;
    if constexpr (kTranslucent)
      out[i] = Average<k555>(texel, out[i]);
    else
      out[i] = texel;
  }
}

template <bool kTranslucent, bool k555>
void Rasterise(const std::array<WorkVertex, 4>& v, const TexelSource& src, const RasterTarget& target) {
  constexpr int n = 4;
  // Finds the highest and lowest corners; the strict comparisons keep the first of equals. The two
  // edge walks start at the one and stop at the other.
  int top = 0, bottom = 0;
  for (int i = 1; i < n; ++i) {
    if (v[static_cast<size_t>(i)].y < v[static_cast<size_t>(top)].y) top = i;
    if (v[static_cast<size_t>(i)].y > v[static_cast<size_t>(bottom)].y) bottom = i;
  }
  const float topY = v[static_cast<size_t>(top)].y, bottomY = v[static_cast<size_t>(bottom)].y;
  if (std::ceil(topY) >= static_cast<float>(target.height) || bottomY < 0) return;
  // The left edge walks backwards from the top vertex, the right forwards.
  struct Edge {
    int a, b, dir;
  };
  Edge left{top, (top + n - 1) % n, -1}, right{top, (top + 1) % n, 1};
  auto at = [&](int i) -> const WorkVertex& { return v[static_cast<size_t>(i)]; };
  // Moves on while the edge ends above the row or is flat, never past the
  // bottom vertex.
  auto walk = [&](Edge& e, float row) {
    while (e.b != bottom && (at(e.b).y < row || at(e.b).y <= at(e.a).y)) {
      e.a = e.b;
      e.b = (e.b + e.dir + n) % n;
    }
  };
  auto sample = [&](const Edge& e, float row, float& x, float& u, float& vv) {
    const WorkVertex& a = at(e.a);
    const WorkVertex& b = at(e.b);
    const float dy = b.y - a.y;
    // An edge that ends at the bottom vertex can still be flat, since walk stops there. It yields
    // that vertex and avoids a division by zero.
    if (dy <= 0) {
      x = b.x, u = b.u, vv = b.v;
      return;
    }
    // The clamp keeps the sample on the edge, and so its texture coordinates between those of the
    // two corners.
    const float t = std::clamp((row - a.y) / dy, 0.0f, 1.0f);
    x = a.x + (b.x - a.x) * t;
    u = a.u + (b.u - a.u) * t;
    vv = a.v + (b.v - a.v) * t;
  };
  // Rows above the target are skipped outright; walk loops, so it can pass several edges at once
  // to catch up with the first visible row.
  const int first = std::max(0, static_cast<int>(std::ceil(topY)));
  const int last = std::min(target.height - 1, static_cast<int>(std::floor(bottomY)));
  for (int row = first; row <= last; ++row) {
    const float fr = static_cast<float>(row);
    walk(left, fr);
    walk(right, fr);
    float xL, uL, vL, xR, uR, vR;
    sample(left, fr, xL, uL, vL);
    sample(right, fr, xR, uR, vR);
    // A mirrored image, with one negative scale, reverses the order of the corners, so the edge
    // called left may lie on the right. Position and texture coordinates must be swapped together.
    if (xL > xR) {
      std::swap(xL, xR);
      std::swap(uL, uR);
      std::swap(vL, vR);
    }
    if (xL >= static_cast<float>(target.width) || xR < 0) continue;
    const int x0 = static_cast<int>(std::ceil(xL));
    // The right end is clipped here, but x0 may stay negative because DrawSpan has to advance the
    // texture by the pixels it skips.
    const int x1 = std::min(target.width - 1, static_cast<int>(xR));
    // A sliver between two pixel columns has nothing to draw: xL 4.2 and xR 4.8 give x0 = 5 and x1
    // = 4.
    if (x1 < std::max(x0, 0)) continue;
    DrawSpan<kTranslucent, k555>(target.pixels + static_cast<ptrdiff_t>(row) * target.pitch, x0, x1, xL, xR, uL, vL,
                                 uR, vR, src);
  }
}

// The vertices of an image of w x h pixels placed with its pivot at (x, y)
// of the target, rotated and scaled; the work vertices carry the corners.
std::array<WorkVertex, 4> Transform(std::array<PolygonVertex, 4>& vertices, float angle, float scaleX, float scaleY,
                                    float x, float y, int w, int h) {
  const float c = std::cos(angle), s = std::sin(angle);
  // Scale is applied first, then the rotation in radians. With y running down, a positive angle
  // turns clockwise on screen: at a quarter turn the model point (10, 0) lands at (0, 10), below
  // the pivot.
  const float m0 = scaleX * c, m1 = scaleX * s, m3 = -scaleY * s, m4 = scaleY * c;
  const std::array<std::array<float, 2>, 4> corners = {
      {{0, 0}, {static_cast<float>(w - 1), 0}, {static_cast<float>(w - 1), static_cast<float>(h - 1)},
       {0, static_cast<float>(h - 1)}}};
  std::array<WorkVertex, 4> work{};
  for (size_t i = 0; i < 4; ++i) {
    PolygonVertex& p = vertices[i];
    p.x = m0 * p.modelX + m3 * p.modelY + x;
    p.y = m1 * p.modelX + m4 * p.modelY + y;
    // Corners are cut to whole pixels and the work vertices use these same values, so ScreenBox
    // matches what is rasterised.
    p.screenX = static_cast<int32_t>(p.x);
    p.screenY = static_cast<int32_t>(p.y);
    work[i] = {static_cast<float>(p.screenX), static_cast<float>(p.screenY), corners[i][0], corners[i][1]};
  }
  return work;
}

// Places the corners relative to the pivot, so that rotation turns about it. An image of 64 x 32
// with pivot (20, 16) spans (-20, -16) to (43, 15).
void SetModelVertices(std::array<PolygonVertex, 4>& vertices, int w, int h, int pivotX, int pivotY) {
  const std::array<std::array<int, 2>, 4> corners = {{{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}}};
  for (size_t i = 0; i < 4; ++i) {
    vertices[i].modelX = static_cast<float>(corners[i][0] - pivotX);
    vertices[i].modelY = static_cast<float>(corners[i][1] - pivotY);
  }
}

// The square takes its side from the height and is centred across the width. For w 40, h 101 and
// pivot (20, 50) the offset is -20 - (100 - 40) / 2 = -50 both ways, giving -50 to 50 on each
// axis.
plat::Rect PickingBounds(int w, int h, int pivotX, int pivotY) {
  return plat::Rect{0, 0, h - 1, h - 1}.Offset(-pivotX - ((h - 1) - w) / 2, -pivotY);
}

void RasteriseImage(const uint16_t* pixels, int w, int h, uint16_t transparent, const std::array<WorkVertex, 4>& work,
                    bool translucent, const RasterTarget& target, bool display555) {
  // The height limit protects the fixed row table below, which has kMaxTextureSide + 1 entries.
  if (pixels == nullptr || w <= 0 || h <= 0 || h > kMaxTextureSide || target.pixels == nullptr || target.width <= 0 ||
      target.height <= 0)
    return;
  // The row table: room for the tallest texture the loaders accept, the
  // last row repeated once; nothing is allocated per draw.
  static thread_local std::array<const uint16_t*, kMaxTextureSide + 1> rows;
  for (int i = 0; i < h; ++i) rows[static_cast<size_t>(i)] = pixels + static_cast<ptrdiff_t>(i) * w;
  rows[static_cast<size_t>(h)] = rows[static_cast<size_t>(h - 1)];
  const TexelSource src{rows.data(), w, h, transparent};
  // Translucency and pixel form are chosen once per image, so the texel loop has no such tests to
  // make.
  if (translucent)
    display555 ? Rasterise<true, true>(work, src, target) : Rasterise<true, false>(work, src, target);
  else
    display555 ? Rasterise<false, true>(work, src, target) : Rasterise<false, false>(work, src, target);
}

// Right and bottom are exclusive, hence the + 1: corners at 10 and 20 give a width of 11. The
// screen coordinates must already have been filled by Transform.
plat::Rect ScreenBox(const std::array<PolygonVertex, 4>& vertices) {
  plat::Rect box{vertices[0].screenX, vertices[0].screenY, vertices[0].screenX + 1, vertices[0].screenY + 1};
  for (const PolygonVertex& p : vertices) {
    box.left = std::min(box.left, p.screenX);
    box.top = std::min(box.top, p.screenY);
    box.right = std::max(box.right, p.screenX + 1);
    box.bottom = std::max(box.bottom, p.screenY + 1);
  }
  return box;
}

}  // namespace

uint16_t TransparentTexel(bool display555) { return display555 ? 0x7FFF : 0xFFFF; }

std::optional<TextureImage> DecodeTextureFormA(std::span<const uint8_t> bytes, bool display555) {
  plat::ByteReader r(bytes);
  const uint32_t magic = r.u32(), version = r.u32();
  TextureImage image;
  image.width = r.i32();
  image.height = r.i32();
  const int32_t pivotX = r.i32(), pivotY = r.i32();
  // The header values are tested only after all six reads, and none is used before this point.
  if (r.failed() || magic != kTextureMagic || version != kTextureVersion) return std::nullopt;
  if (!SideOk(image.width) || !SideOk(image.height) || !PointOk(pivotX) || !PointOk(pivotY)) return std::nullopt;
  const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 2;
  // Bytes after the pixels are ignored; too few of them reject the image.
  const std::span<const uint8_t> texels = r.Span(count);
  if (texels.size() != count) return std::nullopt;
  image.pivotX = static_cast<float>(pivotX);
  image.pivotY = static_cast<float>(pivotY);
  CopyTexels(texels, display555, image.pixels);
  return image;
}

std::optional<FormBTexture> DecodeTextureFormB(std::span<const uint8_t> bytes, bool display555, int variantsUsed) {
  plat::ByteReader r(bytes);
  r.u32();
  const uint32_t pixelBytes = r.u32();
  // The three rows are the pivots, the second points and the sizes, with one x, y pair per
  // variant. Two words, this grid and the offsets make 8 + 408 + 68 = 484 bytes of header.
  int32_t grid[3][kTiltVariants][2];
  for (auto& row : grid)
    for (auto& point : row) point[0] = r.i32(), point[1] = r.i32();
  uint32_t offsets[kTiltVariants];
  for (uint32_t& offset : offsets) offset = r.u32();
  if (r.failed() || pixelBytes > r.remaining()) return std::nullopt;
  const std::span<const uint8_t> block = r.Span(pixelBytes);
  FormBTexture out;
  const size_t texels = block.size() / 2;
  // The clamp means variant 0 is checked even when the caller asks for none, and the arrays are
  // never overrun.
  for (int j = 0; j < std::clamp(variantsUsed, 1, kTiltVariants); ++j) {
    const auto col = static_cast<size_t>(j);
    const int32_t w = grid[2][col][0], h = grid[2][col][1];
    // Offsets count bytes; an odd one is rounded down before it becomes a pixel index, so 2001
    // gives 1000.
    const size_t first = (offsets[col] & ~1u) / 2;
    const bool pointsOk = PointOk(grid[0][col][0]) && PointOk(grid[0][col][1]) && PointOk(grid[1][col][0]) &&
                          PointOk(grid[1][col][1]);
    // The test of first against texels must precede the subtraction, which is unsigned and would
    // wrap.
    if (!SideOk(w) || !SideOk(h) || !pointsOk || first > texels ||
        static_cast<size_t>(w) * static_cast<size_t>(h) > texels - first) {
      // Variant 0 is the one slots and bounds are built from, so the texture is useless without
      // it. Others that do not fit stay zero-sized and are skipped when drawn.
      if (j == 0) return std::nullopt;
      continue;
    }
    out.variants[col] = {grid[0][col][0], grid[0][col][1], grid[1][col][0], grid[1][col][1], w, h, first};
  }
  CopyTexels(block, display555, out.pixels);
  return out;
}

// Empties both caches, so polygons made earlier hold pointers that must no longer be used.
void InitVehicleTextures() {
  g_textures.slots.assign(kTextureSlots, VehicleTextureSlot{});
  g_textures.tilts.clear();
}

// With the slot list empty, the next slot request runs InitVehicleTextures again. Polygons must be
// freed or left unused from here on.
void FreeVehicleTextures() {
  g_textures.slots.clear();
  g_textures.slots.shrink_to_fit();
  g_textures.tilts.clear();
}

// Kind 0 is named by number alone and needs no entry in the type table: slot 512 gives "fl_12".
// The other kinds take their names from the vehicle type and give an empty name when the type is
// out of range.
std::string VehicleTextureEntryName(int slot, int kind) {
  if (kind == 0) return "fl_" + std::to_string(TypeOfSlot(slot));
  const VehicleType* type = TypeAt(TypeOfSlot(slot));
  if (type == nullptr) return {};
  switch (kind) {
    case 1: case 8: return type->pictureName + "_norm.tex";
    case 3: case 10: return type->turretName + "_norm_turr.tex";
    case 5: case 12: return type->pictureName + "_norm_hull.tex";
    case 14: return type->wreckName;
    case 15: return type->pictureName + "_norm_hull_but.tex";
    default: return {};
  }
}

// Loads whether or not the slot is already filled. The slot object stays in place, so polygons
// that point at it see the new image.
void LoadVehicleTexture(int slot, int kind) {
  if (slot < 0 || slot >= kTextureSlots) return;
  if (g_textures.slots.empty()) InitVehicleTextures();
  VehicleTextureSlot& s = g_textures.slots[static_cast<size_t>(slot)];
  s = VehicleTextureSlot{};
  // Set before anything can fail, so that each early return below leaves an empty slot marked as
  // tried.
  s.tried = true;
  s.kind = kind;
  const std::vector<uint8_t> bytes = ReadEntry(ArchiveOfKind(kind), VehicleTextureEntryName(slot, kind));
  if (bytes.empty()) return;
  const bool is555 = IsDisplay555() != 0;
  if (kind == 0) {
    std::optional<TextureImage> image = DecodeTextureFormA(bytes, is555);
    if (!image) return;
    s.width = image->width, s.height = image->height;
    s.pivotX = image->pivotX, s.pivotY = image->pivotY;
    s.pixels = std::move(image->pixels);
    return;
  }
  // Slots show level vehicles only, so one variant is enough to check.
  std::optional<FormBTexture> texture = DecodeTextureFormB(bytes, is555, 1);
  if (!texture) return;
  const TextureVariant& v0 = texture->variants[0];
  s.width = v0.width, s.height = v0.height;
  s.pivotX = static_cast<float>(v0.pivotX), s.pivotY = static_cast<float>(v0.pivotY);
  // Only the texels of variant 0 are copied, because a slot is drawn from its first pixel; the
  // rest of the block is dropped on return.
  s.pixels.assign(texture->pixels.begin() + static_cast<ptrdiff_t>(v0.first),
                  texture->pixels.begin() + static_cast<ptrdiff_t>(v0.first + static_cast<size_t>(v0.width) * v0.height));
}

// The kind counts only on the first request for a slot; afterwards the slot is returned as it is,
// and LoadVehicleTexture is the way to change it. A failed load still gives a non-null slot, so
// callers must test loaded().
VehicleTextureSlot* GetVehicleTexture(int slot, int kind) {
  if (slot < 0 || slot >= kTextureSlots) return nullptr;
  if (g_textures.slots.empty()) InitVehicleTextures();
  VehicleTextureSlot& s = g_textures.slots[static_cast<size_t>(slot)];
  if (!s.tried) LoadVehicleTexture(slot, kind);
  return &s;
}

// Searches the records in order and adds one on a miss. A failed load is recorded too, so the
// result is never null and the file is not read again; callers test loaded().
TiltTextureRecord* GetTiltTexture(int vehicleType, int tiltKind) {
  for (const auto& record : g_textures.tilts)
    if (record->vehicleType == vehicleType && record->kind == tiltKind) return record.get();
  auto record = std::make_unique<TiltTextureRecord>();
  record->vehicleType = vehicleType;
  record->kind = tiltKind;
  const VehicleType* type = TypeAt(vehicleType);
  if (type != nullptr) {
    const bool turret = tiltKind == 3 || tiltKind == 8;
    std::string name = (turret ? type->turretName + "_norm_turr_but.tex" : type->pictureName + "_norm_hull_but.tex");
    if (!EntryExists(Archive::Tanks, name)) name = "MissingTexPic.tex";
    const std::vector<uint8_t> bytes = ReadEntry(Archive::Tanks, name);
    if (!bytes.empty()) {
      std::optional<FormBTexture> texture = DecodeTextureFormB(bytes, IsDisplay555() != 0, kTiltVariants);
      if (texture) record->texture = std::move(*texture);
    }
  }
  g_textures.tilts.push_back(std::move(record));
  return g_textures.tilts.back().get();
}

int TiltTextureCount() { return static_cast<int>(g_textures.tilts.size()); }

// The caller owns the polygon and releases it with FreeTexturedPolygon. Its model corners are
// worked out once, from the texture's present size, whereas a tilt polygon redoes them at each
// draw.
TexturedPolygon* NewTexturedPolygon(int slot, int kind) {
  auto* polygon = new TexturedPolygon;
  polygon->texture = GetVehicleTexture(slot, kind);
  const VehicleTextureSlot* t = polygon->texture;
  const int w = t != nullptr ? t->width : 0, h = t != nullptr ? t->height : 0;
  const int pivotX = t != nullptr ? static_cast<int>(t->pivotX) : 0, pivotY = t != nullptr ? static_cast<int>(t->pivotY) : 0;
  polygon->pivotX = static_cast<float>(pivotX);
  polygon->pivotY = static_cast<float>(pivotY);
  polygon->corners = {{{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}}};
  SetModelVertices(polygon->vertices, w, h, pivotX, pivotY);
  polygon->bounds = PickingBounds(w, h, pivotX, pivotY);
  return polygon;
}

TexturedPolygon* NewTiltPolygon(int vehicleType, int tiltKind) {
  auto* polygon = new TexturedPolygon;
  auto tilt = std::make_unique<TiltPolygon>();
  tilt->record = GetTiltTexture(vehicleType, tiltKind);
  tilt->transparent = TransparentTexel(IsDisplay555() != 0);
  // Marks the kinds whose draw position is shifted by offsetX and offsetY.
  tilt->offsetFlag = tiltKind == 3 || tiltKind == 4 || tiltKind == 8 || tiltKind == 9;
  // Bounds come from variant 0 and stay the same whichever variant is shown later.
  const TextureVariant& v0 = tilt->record->texture.variants[0];
  tilt->bounds = PickingBounds(v0.width, v0.height, v0.pivotX, v0.pivotY);
  polygon->bounds = tilt->bounds;
  polygon->tilt = std::move(tilt);
  return polygon;
}

// Frees the polygon and the tilt part it owns; the slot and the tilt record belong to the caches
// and remain.
void FreeTexturedPolygon(TexturedPolygon* polygon) { delete polygon; }

// Compares the sums of the columns and of the rows to find which way the ground falls and how
// steeply. Heights falling 6, 4, 2 in each row give sums 18, 12, 6, so sx is 6, sy is 0 and the
// result is variant 2.
int TiltVariantFromHeights(std::array<int, 9> h) {
  // Four equal corners count as level whatever the middle does.
  if (h[0] == h[2] && h[0] == h[6] && h[0] == h[8]) return 0;
  auto columns = [&](int& l, int& m, int& r) {
    l = h[0] + h[3] + h[6];
    m = h[1] + h[4] + h[7];
    r = h[2] + h[5] + h[8];
  };
  int L, M, R;
  columns(L, M, R);
  const int a = L - M, b = M - R;
  // The differences across the left and right halves; more than 8 apart, they mean a step, not a
  // slope. With rows of 9, 8, 0 they are 3 and 24, so the right column becomes 8, sx ends as
  // MinMod(3, 0) = 0 and the result is level.
  if (std::abs(a - b) > 8) {
    // A step along one outer column: that column takes the middle's heights.
    const int outer = (a < 0 && a >= b) || (a >= 0 && a <= b) ? 2 : 0;
    for (int row = 0; row < 3; ++row) h[static_cast<size_t>(3 * row + outer)] = h[static_cast<size_t>(3 * row + 1)];
    columns(L, M, R);
  }
  // Lifts a corner lower than both its neighbours to their mean, so a single pit does not tilt the
  // vehicle: 2 beside 6 and 8 becomes 7. The neighbours are never corners, so the order of the
  // calls does not matter. Only the row sums see the change, as L, M and R are already taken.
  auto raise = [&](int corner, int p, int q) {
    int& c = h[static_cast<size_t>(corner)];
    if (c < h[static_cast<size_t>(p)] && c < h[static_cast<size_t>(q)])
      c = (h[static_cast<size_t>(p)] + h[static_cast<size_t>(q)]) / 2;
  };
  raise(0, 1, 3);
  raise(6, 3, 7);
  raise(8, 7, 5);
  raise(2, 1, 5);
  const int T = h[0] + h[1] + h[2], C = h[3] + h[4] + h[5], B = h[6] + h[7] + h[8];
  const int sx = MinMod(L - M, M - R), sy = MinMod(T - C, C - B);
  if (sx == 0 && sy == 0) return 0;
  int variant = 0, magnitude = 0;
  if (sy == 0) {
    variant = sx > 0 ? 1 : 9;
    magnitude = std::abs(sx);
  } else if (sx == 0) {
    variant = sy > 0 ? 5 : 13;
    magnitude = std::abs(sy);
  } else {
    // Each variant's cell lies toward the higher side: left and top higher (sx and sy above 0)
    // give variant 3, at row 1, column 1.
    variant = sx > 0 ? (sy > 0 ? 3 : 15) : (sy > 0 ? 7 : 11);
    magnitude = (std::abs(sx) + std::abs(sy)) / 2;
  }
  // Odd variants are the gentle inner ring and the next number is the steep one in the same
  // direction. With sx 2 and sy 1 the magnitude is 3 / 2 = 1, giving variant 3; with 2 and 2 it
  // gives 4.
  return variant + (magnitude >= 2 ? 1 : 0);
}

int NextTiltVariant(int current, int target) {
  if (current < 0 || current >= kTiltVariants || target < 0 || target >= kTiltVariants || current == target)
    return current;
  const auto& from = kVariantCells[static_cast<size_t>(current)];
  const auto& to = kVariantCells[static_cast<size_t>(target)];
  // Only the signs of the row and column differences choose the direction. Repeated calls from
  // variant 2 toward 10 go 1, 0, 9, 10, so the vehicle passes through level on its way.
  int direction;
  if (to[0] == from[0])
    direction = to[1] < from[1] ? 0 : 4;
  else if (to[0] > from[0])
    direction = to[1] < from[1] ? 1 : to[1] == from[1] ? 2 : 3;
  else
    direction = to[1] > from[1] ? 5 : to[1] == from[1] ? 6 : 7;
  return kVariantSteps[static_cast<size_t>(current)][static_cast<size_t>(direction)];
}

void SetTiltVariant(TiltPolygon& tilt, float angle, std::array<int, 9> heights) {
  tilt.angle = angle;
  // After a change, seven calls end here and the eighth brings hold to 0 and goes on. While the
  // variant already matches the ground, hold stays 0 and the heights are tested at every call. The
  // angle is stored first, so turning is never delayed.
  if (tilt.hold > 0 && --tilt.hold > 0) return;
  const int target = TiltVariantFromHeights(heights);
  if (target == tilt.variant) return;
  tilt.variant = NextTiltVariant(tilt.variant, target);
  tilt.hold = 8;
}

// Uses the rotation of Transform without its scale. At angle 0, pivot (30, 20) and point (34, 18)
// give (4, -2).
void TiltPolygonPivotOffset(const TiltPolygon& tilt, float* x, float* y) {
  *x = 0, *y = 0;
  if (tilt.record == nullptr || tilt.variant < 0 || tilt.variant >= kTiltVariants) return;
  const TextureVariant& v = tilt.record->texture.variants[static_cast<size_t>(tilt.variant)];
  const float dx = static_cast<float>(v.pointX - v.pivotX), dy = static_cast<float>(v.pointY - v.pivotY);
  const float c = std::cos(tilt.angle), s = std::sin(tilt.angle);
  *x = c * dx - s * dy;
  *y = s * dx + c * dy;
}

plat::Rect TexturedPolygonBounds(const ViewObject& object) {
  if (object.hull == nullptr) return {};
  return object.hull->tilt ? object.hull->tilt->bounds : object.hull->bounds;
}

void RasteriseTexturedPolygon(TexturedPolygon& polygon, float x, float y, int translucent, const RasterTarget& target,
                              bool display555) {
  // A tilt polygon is drawn with its own angle, scale and vertices; those of the outer polygon are
  // not read.
  if (TiltPolygon* tilt = polygon.tilt.get()) {
    if (tilt->record == nullptr || !tilt->record->loaded() || tilt->variant < 0 || tilt->variant >= kTiltVariants)
      return;
    const TextureVariant& v = tilt->record->texture.variants[static_cast<size_t>(tilt->variant)];
    if (!v.valid()) return;
    // Variants differ in size and pivot, so the corners must be set again for the one shown now.
    SetModelVertices(tilt->vertices, v.width, v.height, v.pivotX, v.pivotY);
    if (tilt->offsetFlag) x += tilt->offsetX, y += tilt->offsetY;
    const auto work = Transform(tilt->vertices, tilt->angle, tilt->scaleX, tilt->scaleY, x, y, v.width, v.height);
    RasteriseImage(tilt->record->texture.pixels.data() + v.first, v.width, v.height, tilt->transparent, work,
                   translucent == 1, target, display555);
    return;
  }
  const VehicleTextureSlot* t = polygon.texture;
  if (t == nullptr || !t->loaded()) return;
  const auto work = Transform(polygon.vertices, polygon.angle, polygon.scaleX, polygon.scaleY, x, y, t->width, t->height);
  RasteriseImage(t->pixels.data(), t->width, t->height, TransparentTexel(display555), work,
                 translucent == 1 || translucent == 2, target, display555);
}

void DrawTexturedPolygon(TexturedPolygon* polygon, int x, int y, int translucent, int target) {
  if (polygon == nullptr) return;
  const bool is555 = IsDisplay555() != 0;
  if (target == 0) {
    uint16_t* pixels = nullptr;
    int pitch = 0;
    const BattleViewGeometry& g = GetViewGeometry();
    if (!GetViewPixels(&pixels, &pitch)) return;
    const plat::Rect& view = g.view;
    // The target starts at the view's corner and has its size, so clipping to the target also
    // keeps the drawing off the rest of the back buffer.
    const RasterTarget dest{pixels + static_cast<ptrdiff_t>(view.top) * pitch + view.left, pitch, view.width(),
                            view.height()};
    // Map pixels become view pixels: x 1200 with visible.left 1000 is drawn at 200.
    RasteriseTexturedPolygon(*polygon, static_cast<float>(x - g.visible.left), static_cast<float>(y - g.visible.top),
                             translucent, dest, is555);
    if (IsTrackingDirtyRects()) {
      const auto& vertices = polygon->tilt ? polygon->tilt->vertices : polygon->vertices;
      // The corners are relative to the view, so the box is moved to back-buffer coordinates
      // before it is clipped and recorded.
      const plat::Rect box = ScreenBox(vertices).Offset(view.left, view.top).Intersect(view);
      if (!box.empty()) AddDirtyRect(box);
    }
    return;
  }
  DrawPort* map = BattleMapSurface();
  if (map == nullptr || !map->surface.surface) return;
  // A lock already held by the caller is left in place; only one taken here is released at the
  // end.
  const bool lockedHere = map->surface.accessState != kAccessLocked;
  if (lockedHere && !qd_LockPortPixels(map)) return;
  // The surface's pitch is in bytes and the target's in 16-bit pixels, hence the halving. This
  // surface is addressed in map pixels, so x and y need no shift.
  const RasterTarget dest{map->surface.pixels, map->surface.pitch / 2, map->surface.width, map->surface.height};
  RasteriseTexturedPolygon(*polygon, static_cast<float>(x), static_cast<float>(y), translucent, dest, is555);
  if (lockedHere) qd_UnlockPortPixels(map);
}

// The draw list's polygon items are drawn at their map point into the view.
void DrawPolygonItemPixels(const DrawItem& item, int, int) {
  DrawTexturedPolygon(item.polygon, item.x, item.y, item.drawMode, 0);
}

}  // namespace hf4
