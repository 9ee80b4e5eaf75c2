// The full-screen passes of the mission view (fog, underwater tint, row
// tint, night vision), the damage flash, name tags and waypoint posts, the
// binoculars' aim offset and the object sound table.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "shooter/render/commands.h"
#include "shooter/render/compose.h"
#include "shooter/render/terrain.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/ambient.h"
#include "shooter/system/math.h"
#include "shooter/system/rastmill.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/world.h"

namespace ks2 {

void game_ShowNameLabels() { input_State.nameTags = 1; }

int32_t view_DamageFlash = 0;
int32_t view_AimOffset[2] = {0, 0};

namespace {

constexpr int32_t kNearDistance = 0x1000;  // 1/16 unit
constexpr uint32_t kHudGreen = 0x00FF00;
constexpr uint32_t kMarkerGreen = 0xFF00FF00;
constexpr uint32_t kNameTagsOff = 0x400;  // game option flag
constexpr char kMarkerGlyph[] = "\x04";

inline uint32_t Channel(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

// A hardware vertex at (x, y) pixels, nearest depth.
RastmillVertex Corner(int32_t x, int32_t y, uint32_t colour) {
  RastmillVertex v{};
  v.x = x * 128;
  v.y = y * 128;
  v.colour = colour;
  return v;
}

// Two triangles over the rectangle [x1, x2) x [y1, y2).
void HardwareRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t vertexColour, uint32_t colour,
                  uint32_t flags) {
  RastmillDescriptor* lib = rast_Library;
  if (!lib || !lib->colouredTriangle) return;
  RastmillVertex a = Corner(x1, y1, vertexColour), b = Corner(x2, y1, vertexColour), c = Corner(x2, y2, vertexColour),
                 d = Corner(x1, y2, vertexColour);
  lib->colouredTriangle(&a, &b, &c, colour, flags, kRastmillFullModulation);
  a = Corner(x1, y1, vertexColour), c = Corner(x2, y2, vertexColour);
  lib->colouredTriangle(&a, &c, &d, colour, flags, kRastmillFullModulation);
}

// The view of the last pass: the effects work over its viewport.
const ViewRecord& LastView() { return view_Main; }

// The full-screen passes row by row: four pixels at a time with each
// channel in a 16-bit lane where the processor has SSE2, and the same
// formula one pixel at a time for the rest of the row. Both give the same
// bytes.

// One pixel of fog: each channel moved towards the fog's by f / 256.
inline uint32_t FogPixel(uint32_t p, uint32_t depth, int32_t shift, int32_t fr, int32_t fg, int32_t fb) {
  // The fog factor saturates: a far pixel stays in the fog whatever its
  // depth (a masked factor would wrap back to clear far off).
  const int32_t f = int32_t(std::min<uint32_t>(255, depth >> shift));
  const int32_t r = int32_t(Channel(p, 16)), g = int32_t(Channel(p, 8)), b = int32_t(Channel(p, 0));
  return (p & 0xFF000000) | uint32_t(r + ((f * (fr - r)) >> 8)) << 16 | uint32_t(g + ((f * (fg - g)) >> 8)) << 8 |
         uint32_t(b + ((f * (fb - b)) >> 8));
}

// Pixels [x, end) of one row; returns where the pixel-at-a-time rest starts.
int32_t FogRow4(uint32_t* colours, const uint32_t* depth, int32_t x, int32_t end, int32_t shift, uint32_t fog) {
#if defined(__SSE2__)
  // The channel's result c + (f (fog - c) >> 8) lies in 0..255, so only its
  // low 8 bits matter, and those are bits 8..15 of the 16-bit product.
  const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0xFF), most = _mm_set1_epi32(255);
  const __m128i fogLanes = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(fog & 0xFFFFFF)), zero);
  const __m128i count = _mm_cvtsi32_si128(shift);
  for (; x + 4 <= end; x += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + x));
    __m128i f = _mm_srl_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(depth + x)), count);
    // After a shift of at least 9 the factor is positive as a signed value.
    const __m128i over = _mm_cmpgt_epi32(f, most);
    f = _mm_or_si128(_mm_andnot_si128(over, f), _mm_and_si128(over, most));
    f = _mm_or_si128(f, _mm_slli_epi32(f, 16));
    // The factor in the three colour lanes of each pixel, 0 in the alpha
    // lane (the alpha byte stays).
    const __m128i keepAlpha = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i f01 = _mm_and_si128(_mm_unpacklo_epi32(f, f), keepAlpha);
    const __m128i f23 = _mm_and_si128(_mm_unpackhi_epi32(f, f), keepAlpha);
    const __m128i c01 = _mm_unpacklo_epi8(p, zero), c23 = _mm_unpackhi_epi8(p, zero);
    const __m128i t01 = _mm_srli_epi16(_mm_mullo_epi16(f01, _mm_sub_epi16(fogLanes, c01)), 8);
    const __m128i t23 = _mm_srli_epi16(_mm_mullo_epi16(f23, _mm_sub_epi16(fogLanes, c23)), 8);
    const __m128i r01 = _mm_and_si128(_mm_add_epi16(c01, t01), low);
    const __m128i r23 = _mm_and_si128(_mm_add_epi16(c23, t23), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(colours + x), _mm_packus_epi16(r01, r23));
  }
#else
  (void)colours, (void)depth, (void)end, (void)shift, (void)fog;
#endif
  return x;
}

// Each channel c of four pixels becomes min(255, (c x scale) >> 8 + add),
// with scale and add given per channel (blue, green, red, alpha) as 16-bit
// lanes; every c x scale fits in 16 bits.
#if defined(__SSE2__)
inline __m128i ScaleAdd4(__m128i p, __m128i scale, __m128i add) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), scale), 8), add);
  const __m128i hi = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), scale), 8), add);
  return _mm_packus_epi16(lo, hi);  // saturates at 255
}
#endif

// Pixels [x, end) of one row scaled and offset channel by channel as
// ScaleAdd4 says (scale up to 256, add up to 255); returns where the
// pixel-at-a-time rest starts.
int32_t ScaleAddRow4(uint32_t* p, int32_t x, int32_t end, const std::array<uint16_t, 4>& scale,
                     const std::array<uint16_t, 4>& add) {
#if defined(__SSE2__)
  const __m128i s = _mm_set_epi16(int16_t(scale[3]), int16_t(scale[2]), int16_t(scale[1]), int16_t(scale[0]),
                                  int16_t(scale[3]), int16_t(scale[2]), int16_t(scale[1]), int16_t(scale[0]));
  const __m128i a = _mm_set_epi16(int16_t(add[3]), int16_t(add[2]), int16_t(add[1]), int16_t(add[0]),
                                  int16_t(add[3]), int16_t(add[2]), int16_t(add[1]), int16_t(add[0]));
  for (; x + 4 <= end; x += 4) {
    __m128i* at = reinterpret_cast<__m128i*>(p + x);
    _mm_storeu_si128(at, ScaleAdd4(_mm_loadu_si128(at), s, a));
  }
#else
  (void)p, (void)end, (void)scale, (void)add;
#endif
  return x;
}

}  // namespace

void view_ApplyFog(const ViewRecord& view) {
  int32_t level = 0;
  uint32_t fog = 0;
  terrain_GetFog(&level, &fog);
  if (level <= 0 || !view.colourPlane || !view.depthPlane) return;
  const ViewBounds a = view_DrawableBounds(view);
  const int32_t shift = std::min(level + 8, 31);
  const int32_t fr = int32_t(Channel(fog, 16)), fg = int32_t(Channel(fog, 8)), fb = int32_t(Channel(fog, 0));
  for (int32_t row = a.y1; row <= a.y2; ++row) {
    auto* colours = reinterpret_cast<uint32_t*>(view.colourRows[row]);
    const auto* depth = reinterpret_cast<const uint32_t*>(view.depthRows[row]);
    for (int32_t x = FogRow4(colours, depth, a.x1, a.x2 + 1, shift, fog); x <= a.x2; ++x)
      colours[x] = FogPixel(colours[x], depth[x], shift, fr, fg, fb);
  }
}

void view_TintUnderwater(const ViewRecord& view, uint32_t colour, int32_t weight) {
  if (!view.colourPlane) return;
  weight = std::clamp(weight, 0, 255);
  const ViewBounds a = view_DrawableBounds(view);
  const uint32_t keep = uint32_t(255 - weight);
  // Each channel: its value times the part kept, plus the water's share
  // (taken once); the alpha byte times 256 / 256 stays.
  std::array<uint16_t, 4> scale{uint16_t(keep), uint16_t(keep), uint16_t(keep), 256}, add{};
  for (size_t c = 0; c < 3; ++c) add[c] = uint16_t(Channel(colour, 8 * int(c)) * uint32_t(weight) / 256);
  for (int32_t row = a.y1; row <= a.y2; ++row) {
    auto* colours = reinterpret_cast<uint32_t*>(view.colourRows[row]);
    for (int32_t x = ScaleAddRow4(colours, a.x1, a.x2 + 1, scale, add); x <= a.x2; ++x) {
      const uint32_t p = colours[x];
      uint32_t out = p & 0xFF000000;
      for (size_t c = 0; c < 3; ++c)
        out |= std::min<uint32_t>(255, Channel(p, 8 * int(c)) * keep / 256 + add[c]) << (8 * c);
      colours[x] = out;
    }
  }
}

void view_TintUnderwaterHardware(const ViewRecord& view, uint32_t colour) {
  const ViewBounds a = view_DrawableBounds(view);
  // The library takes its colours as 0x00BBGGRR; the water colour is 0x00RRGGBB.
  const uint32_t bgr = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  HardwareRect(a.x1, a.y1, a.x2 + 1, a.y2 + 1, 0x80FFFFFF, bgr, 0x30020000);
}

void view_TintRowsSoftware(const VirtualScreen* screen, int32_t first, int32_t end, uint32_t colour) {
  if (!screen || !screen->colour) return;
  first = std::max(first, 0);
  end = std::min({end, screen->height, kVScreenRows});
  // Every byte times the colour's byte of its channel / 256.
  std::array<uint16_t, 4> scale{}, add{};
  for (size_t c = 0; c < 4; ++c) scale[c] = uint16_t(Channel(colour, 8 * int(c)));
  // Row by row through the row table: the frame's rows need not lie
  // width x 4 bytes apart.
  for (int32_t row = first; row < end; ++row) {
    uint32_t* p = screen->colourRows[row];
    for (int32_t x = ScaleAddRow4(p, 0, screen->width, scale, add); x < screen->width; ++x) {
      const uint32_t v = p[x];
      uint32_t out = 0;
      for (size_t c = 0; c < 4; ++c) out |= (Channel(v, 8 * int(c)) * scale[c] >> 8) << (8 * c);
      p[x] = out;
    }
  }
}

void view_TintRowsHardware(const VirtualScreen* screen, int32_t first, int32_t end, uint32_t colour) {
  if (!screen) return;
  const uint32_t alpha = std::min<uint32_t>(255 - Channel(colour, 8), 0xC0);
  HardwareRect(0, first, screen->width, end, alpha << 24 | 0xFFFFFF, 255, 0x30020001);
}

void view_TintRows(const VirtualScreen* screen, int32_t first, int32_t end, uint32_t colour) {
  if (view_HardwareDisplay()) view_TintRowsHardware(screen, first, end, colour);
  else view_TintRowsSoftware(screen, first, end, colour);
}

void view_AddDamageFlash() { view_DamageFlash = std::min(view_DamageFlash + 120, 255); }

void view_ApplyDamageFlash(const VirtualScreen* screen) {
  const int32_t level = std::clamp(view_DamageFlash, 0, 255);
  if (level == 0) return;
  const ViewRecord& view = LastView();
  view_TintRows(screen, view.y1, view.y2 + 1, 0xFFFF0000u + uint32_t(255 - level) * 0x101u);
}

namespace {
VisionEllipse g_ellipse{};
}

const VisionEllipse& view_Ellipse() { return g_ellipse; }

void view_BuildVisionEllipse() {
  const VirtualScreen& screen = game_Screen;
  if (g_ellipse.width == screen.width && g_ellipse.height == screen.height && g_ellipse.n > 0) return;
  const int32_t n = std::clamp(screen.width * 100 / 640, 0, 1024);
  g_ellipse.n = n;
  g_ellipse.width = screen.width;
  g_ellipse.height = screen.height;
  g_ellipse.halfWidth.fill(0);
  // Midpoint circle: each step's eight points give the half widths of the
  // rows they lie on.
  const auto widen = [&](int32_t row, int32_t half) {
    int16_t& w = g_ellipse.halfWidth[size_t(n + row)];
    w = int16_t(std::max<int32_t>(w, half));
  };
  int32_t x = 0, y = n, d = 1 - n;
  while (x <= y) {
    widen(y, x), widen(-y, x), widen(x, y), widen(-x, y);
    if (d < 0) {
      d += 2 * x + 3;
    } else {
      d += 2 * x + 5 - 2 * y;
      --y;
    }
    ++x;
  }
}

void view_NightVision() {
  const VirtualScreen& screen = game_Screen;
  if (!screen.colour) return;
  view_BuildVisionEllipse();
  const ViewRecord& view = LastView();
  const int32_t n = g_ellipse.n, centre = (view.y1 + view.y2) / 2, mid = screen.width / 2;
  for (int32_t i = -n; i <= n; ++i) {
    const int32_t row = centre + i;
    if (row < std::max(view.y1, 0) || row > std::min(view.y2, screen.height - 1) || row >= kVScreenRows) continue;
    const int32_t w = g_ellipse.halfWidth[size_t(n + i)];
    uint32_t* p = screen.colourRows[row];
    const int32_t first = std::max(mid - 2 * w, 0), last = std::min(mid + 2 * w, screen.width - 1);
    for (int32_t x = first; x <= last; ++x) p[x] = std::min<uint32_t>(255, Channel(p[x], 8) * 4) << 8;
  }
}

void view_NightVisionHardware() {
  RastmillDescriptor* lib = rast_Library;
  if (!lib || !lib->colouredTriangle) return;
  view_BuildVisionEllipse();
  const ViewRecord& view = LastView();
  const int32_t n = g_ellipse.n, cy = (view.y1 + view.y2) / 2, cx = game_Screen.width / 2;
  // 34 points round the outline: 17 down the right side, 17 up the left.
  constexpr int kPoints = 34, kHalf = kPoints / 2;
  std::array<RastmillVertex, kPoints> outline{};
  for (int k = 0; k < kHalf; ++k) {
    const int32_t i = -n + (2 * n * k) / (kHalf - 1);
    const int32_t w = g_ellipse.halfWidth[size_t(n + i)];
    outline[size_t(k)] = Corner(cx + 2 * w, cy + i, 0);
    outline[size_t(kPoints - 1 - k)] = Corner(cx - 2 * w, cy + i, 0);
  }
  for (int k = 0; k < kPoints; ++k)
    for (int twice = 0; twice < 2; ++twice) {
      RastmillVertex centre = Corner(cx, cy, 0), a = outline[size_t(k)], b = outline[size_t((k + 1) % kPoints)];
      lib->colouredTriangle(&centre, &a, &b, kHudGreen, 0x30080000, kRastmillFullModulation);
    }
}

namespace {

// The screen point (16.16 pixels) of a view-space point, when it lies at
// least the near distance in front.
bool Project(const ViewRecord& view, const Vec3& p, int64_t* sx, int64_t* sy) {
  if (p.x < kNearDistance) return false;
  const int64_t focal16 = int64_t{view.focal} * 65536;
  *sx = view.centreX16 - int64_t{p.y} * focal16 / p.x;
  *sy = view.centreY16 - int64_t{p.z} * focal16 / p.x;
  return true;
}

std::string NameOf(const DCB& d) { return std::string(d.name, strnlen(d.name, sizeof d.name)); }

}  // namespace

void view_DrawNameTag(DCB* dcb, int32_t projectedRadius) {
  if (!dcb || !dcb->ai || !dcb->name[0] || projectedRadius < 0x8001) return;
  const ViewRecord& view = LastView();
  Vec3 p;
  mat_TransformPoint(view.matrix, Vec3{dcb->x, dcb->y, dcb->z}, &p);
  int64_t sx, sy;
  if (!Project(view, p, &sx, &sy)) return;
  int32_t x = int32_t(std::clamp<int64_t>(sx >> 16, -100000, 100000));
  int32_t y = int32_t(std::clamp<int64_t>(sy >> 16, -100000, 100000));
  vscreen_SurfaceToVirtual(&game_Screen, &x, &y);
  const std::string name = NameOf(*dcb);
  const char* text = input_State.nameTags == 2 ? kMarkerGlyph : name.c_str();
  vscreen_DrawText(&game_Screen, x, y - 25, 0, text, game_SmallFont, kHudGreen, kVScreenAlignCentre);
}

void view_DrawNameTags() {
  if (game_Setup.gameFlags & kNameTagsOff) return;
  const DCB* local = player_GetLocalDcb();
  if (!local) return;
  const bool ownEye = camera_State.mode == 0 && camera_State.target == local;
  for (int32_t i = 0; i < view_PeopleList.count; ++i) {
    const DrawEntry& e = view_PeopleList.entries[size_t(i)];
    if (!e.dcb || e.dcb->team != local->team || (ownEye && e.dcb == local)) continue;
    view_DrawNameTag(e.dcb, e.projectedRadius);
  }
}

void view_DrawWaypointMarkers() {
  const ViewRecord& view = LastView();
  DCB* waypoints = world_Table(kWaypoints);
  for (int i = 0; i < kTableSize[kWaypoints]; ++i) {
    const DCB& w = waypoints[i];
    if (!w.itemIndex || w.spawnNumber == 0 || !w.name[0]) continue;
    Vec3 p;
    mat_TransformPoint(view.matrix, Vec3{w.x, w.y, w.z}, &p);
    int64_t sx, sy;
    if (!Project(view, p, &sx, &sy)) continue;
    const int64_t height = int64_t{view.focal} * 65536 * 0x10000 / p.x;  // 1.0 unit, 16.16 pixels
    const int32_t x = int32_t(std::clamp<int64_t>(sx >> 16, -100000, 100000));
    const int32_t bottom = int32_t(std::clamp<int64_t>(sy >> 16, -100000, 100000));
    const int32_t top = int32_t(std::clamp<int64_t>((sy - height) >> 16, -100000, 100000));
    vscreen_DrawLine(&game_Screen, x, bottom, 0, x, top, 0, kMarkerGreen);
    vscreen_DrawTextAt(&game_Screen, x, top - 15, 0, NameOf(w).c_str(), game_SmallFont, kMarkerGreen,
                       kVScreenAlignCentre);
  }
}

void view_PickAimOffset() {
  const uint32_t angle = uint32_t(math_Random()) << 16;
  int32_t sine = 0, cosine = 0;
  math_SinCos(angle, &sine, &cosine);
  view_AimOffset[0] = cosine * 8;
  view_AimOffset[1] = sine * 8;
}

namespace {

constexpr int kSoundSets = 22, kSoundSlots = 12;

constexpr std::array<int32_t, kSoundSets * kSoundSlots> MakeSoundTable() {
  std::array<int32_t, kSoundSets * kSoundSlots> t{};
  for (int set = 1; set <= 12; ++set)
    for (int k = 1; k < kSoundSlots; ++k) t[size_t(set * kSoundSlots + k)] = 150 + 11 * (set - 1) + (k - 1);
  t[size_t(11 * kSoundSlots + 8)] = 237;
  for (int set = 13; set <= 15; ++set)
    for (int k = 7; k < kSoundSlots; ++k) t[size_t(set * kSoundSlots + k)] = 401 + 10 * (set - 13) + (k - 7);
  const int32_t firsts[6] = {700, 711, 722, 740, 751, 762};
  for (int set = 16; set <= 21; ++set)
    for (int k = 1; k < kSoundSlots; ++k) t[size_t(set * kSoundSlots + k)] = firsts[set - 16] + (k - 1);
  return t;
}
constexpr std::array<int32_t, kSoundSets * kSoundSlots> kSoundTable = MakeSoundTable();

}  // namespace

int32_t dcb_SoundId(const DCB* object, int slot) {
  if (!object || !object->itemDef) return 0;
  // Compared unsigned: a negative set or slot plays nothing either.
  const uint64_t index = uint64_t(int64_t{object->itemDef->soundSet} * kSoundSlots + slot);
  return index < kSoundTable.size() ? kSoundTable[size_t(index)] : 0;
}

void dcb_PlaySound(DCB* object, int slot) {
  const int32_t id = dcb_SoundId(object, slot);
  if (id) sound3d_PlayAt(id, object->x, object->y, object->z + 0x10000);
}

}  // namespace ks2
