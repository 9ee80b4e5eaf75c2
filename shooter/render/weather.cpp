/*
 * Simulates rain or snow around a point, together with the wind that moves it. The caller picks a
 * kind and a wind, weather_Update then moves, ends and respawns the drops once a step, and
 * weather_Draw shows them through view_Main without moving them. All of it works on the one global
 * weather_State, so a new wind also carries the drops already in flight. The water level and the
 * splash effect are reached through a replaceable table of functions.
 */
#include "shooter/render/weather.h"

#include <algorithm>

#include "shooter/render/compose.h"
#include "shooter/render/mesh.h"
#include "shooter/render/model.h"
#include "shooter/render/model3di.h"
#include "shooter/render/rast.h"
#include "shooter/render/terrain.h"
#include "shooter/render/view.h"
#include "shooter/world/effects.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/world.h"

namespace ks2 {

WeatherState weather_State{};

namespace {

inline constexpr int32_t kSpawnHeight = 0x100000;  // 16.0 above the centre
inline constexpr int32_t kSplashAbove = 1024;      // over the water level
inline constexpr int32_t kLowest = -0xFFFF;        // -1.0: below it a drop is spent
inline constexpr int32_t kStreakRise = 0x8000;     // a streak's top, 0.5 above the drop
inline constexpr int32_t kSnowRadius = 512;
inline constexpr int32_t kSnowScaleHardware = 0x100000, kSnowScaleSoftware = 0x20000;

// Only the pointer is kept, so a table given to weather_SetServices must outlive its use here.
// weather_Clear leaves it in place.
const WeatherServices* g_services = nullptr;
const WeatherServices& S() { return g_services ? *g_services : weather_DefaultServices(); }

// The drift of a wind of `perTick` along the binary angle.
void SetDrift(uint32_t angle, int32_t perTick) {
  WeatherState& w = weather_State;
  int32_t sine = 0, cosine = 0;
  math_SinCos(angle, &sine, &cosine);
  w.drift = Vec3{fx_Mul(cosine, perTick), fx_Mul(sine, perTick), 0};
  w.streak = Vec3{w.drift.x / 2, w.drift.y / 2, 0};
}

// Fills in angle and speedPerTick, which both wind setters then hand to SetDrift, so it has to run
// first. Heading 0 gives (90 << 16) / 360 = 16384, shifted up to 0x40000000, a quarter turn from
// east; heading 180 wraps to 0xC0000000.
void SetSpeed(int32_t heading, int32_t speed) {
  WeatherState& w = weather_State;
  w.heading = heading;
  w.speed = speed;
  // Compass degrees (clockwise from north) to a binary angle from east.
  w.angle = static_cast<uint32_t>((((90 - int64_t{heading}) << 16) / 360) << 16);
  // The product needs 64 bits: from a speed of 33 on it passes INT32_MAX. A speed of 31 gives
  // 8682, about 0.13 units a step.
  w.speedPerTick = static_cast<int32_t>(int64_t{speed} * 65536000 / 234000);
}

// The distance is drawn evenly along a random direction, so drops lie denser near the centre than
// at the rim.
void Spawn(WeatherDrop& d) {
  const WeatherState& w = weather_State;
  int32_t sine = 0, cosine = 0;
  math_SinCos(static_cast<uint32_t>(math_Random()) << 16, &sine, &cosine);
  const int32_t distance = math_Random() << 6;  // up to 64 units
  d.x = static_cast<int32_t>(int64_t{w.centre.x} + fx_Mul(cosine, distance));
  d.y = static_cast<int32_t>(int64_t{w.centre.y} + fx_Mul(sine, distance));
  d.z = static_cast<int32_t>(std::min<int64_t>(int64_t{w.centre.z} + kSpawnHeight, INT32_MAX));
  d.active = 1;
}

int32_t Saturated(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A view-space point to a rasteriser vertex (the point is in front of the
// near plane after the clip).
PolyVertex Projected(const ViewRecord& view, const Vec3& p) {
  // The factor 65536 keeps the quotient in 16.16: with a focal of 400, a point 1.0 to the side at
  // depth 10.0 lands 40.0 from the centre. The floor of 1 rules out a division by zero.
  const int64_t focal16 = int64_t{view.focal} * 65536, depth = std::max(p.x, 1);
  PolyVertex v{};
  v.x = Saturated(view.centreX16 - int64_t{p.y} * focal16 / depth);
  v.y = Saturated(view.centreY16 - int64_t{p.z} * focal16 / depth);
  v.depth = p.x;
  return v;
}

void DrawRain() {
  static Material material = [] {
    Material m;
    m.meanColour = kRainColour;
    m.alpha = kRainAlpha;
    return m;
  }();
  const ViewRecord& view = view_Main;
  const WeatherState& w = weather_State;
  for (const WeatherDrop& d : w.drops) {
    if (!d.active) continue;
    Vec3 a, b;
    mat_TransformPoint(view.matrix, Vec3{d.x, d.y, d.z}, &a);
    // The top is set back against the drift, so the streak trails behind the moving drop.
    mat_TransformPoint(view.matrix,
                       Vec3{Saturated(int64_t{d.x} - w.streak.x), Saturated(int64_t{d.y} - w.streak.y),
                            Saturated(int64_t{d.z} + kStreakRise)},
                       &b);
    if (!view_ClipSegment(view, &a, &b)) continue;
    PolyVertex line[3] = {Projected(view, a), Projected(view, b), {}};
    // Repeating the end point collapses the three-vertex polygon to a line.
    line[2] = line[1];
    rast_DrawPoly(kRainStreakFlags, line, &material, 0);
  }
}

const Mesh* SnowMesh() {
  WeatherState& w = weather_State;
  // The index is kept after the first successful lookup; weather_Clear puts back -1, so the next
  // draw searches again. Index 0 counts as no item.
  if (w.snowItem < 0) w.snowItem = itemdef_FindById(kSnowItemId);
  if (w.snowItem <= 0 || w.snowItem >= itemdef_Count()) return nullptr;
  const Model* model = itemdef_Table()[w.snowItem].model;
  const Mesh* mesh = model ? model->levels[0] : nullptr;
  return mesh && mesh->PartCount() > 0 ? mesh : nullptr;
}

void DrawSnow() {
  const Mesh* mesh = SnowMesh();
  if (!mesh) return;  // simulated, not drawn
  ViewRecord* view = &view_Main;
  const int32_t scale = view_HardwareDisplay() ? kSnowScaleHardware : kSnowScaleSoftware;
  // Every flake faces the camera: turned half a turn from its heading and
  // pitched against it.
  const uint32_t heading = view->heading + 0x7FFFFFFFu, pitch = 0u - view->pitch - 0x80000000u;
  for (const WeatherDrop& d : weather_State.drops) {
    if (!d.active) continue;
    Vec3 point;
    mat_TransformPoint(view->matrix, Vec3{d.x, d.y, d.z}, &point);
    const int32_t clip = view_TestSphere(view, &point, kSnowRadius);
    if (clip == kClipCulled) continue;
    Mat34 placed, matrix;
    mat_FromPlacementScaled(placed, Placement{d.x, d.y, d.z, heading, pitch, 0}, scale);
    mat_Multiply(view->matrix, placed, matrix);
    model_DrawMesh(*mesh, mesh->parts[0], std::span<const Mat34>(&matrix, 1), clip, 0);
  }
}

}  // namespace

const WeatherServices& weather_DefaultServices() {
  static const WeatherServices services = [] {
    WeatherServices s{};
    s.waterLevel = [] { return terrain_Def.waterHeight; };
    s.splash = [](int32_t x, int32_t y, int32_t z) { dcb_SpawnEffect(kEffectSplash, x, y, z); };
    return s;
  }();
  return services;
}

void weather_SetServices(const WeatherServices* services) { g_services = services; }

void weather_Clear() { weather_State = WeatherState{}; }

void weather_SetKind(int32_t kind) {
  // An unknown kind turns the weather off. The drops stay in the table, so those in flight carry
  // on as the new kind.
  weather_State.kind = kind == kWeatherRain || kind == kWeatherSnow ? kind : kWeatherNone;
}

void weather_SetWind(int32_t speed, int32_t heading) {
  SetSpeed(heading, speed);
  // Half a turn on: the drift goes where the wind blows to.
  SetDrift(weather_State.angle - 0x80000000u, weather_State.speedPerTick);
}

void weather_SetRandomWind() {
  // Both shifts rest on math_Random giving 0 to 65535: the largest value yields 65535 * 360 >> 16
  // = 359 and 65535 >> 11 = 31.
  const int32_t heading = (math_Random() * 360) >> 16;
  const int32_t speed = math_Random() >> 11;
  SetSpeed(heading, speed);
  SetDrift(weather_State.angle, weather_State.speedPerTick);
}

void weather_Update(const DCB* at) {
  WeatherState& w = weather_State;
  if (at) w.centre = Vec3{at->x, at->y, at->z};
  if (w.kind == kWeatherNone) return;
  const bool rain = w.kind == kWeatherRain;
  const int32_t fall = rain ? kRainFall : kSnowFall;
  const int32_t limit = at ? (rain ? kRainSpawnLimit : kSnowSpawnLimit) : 0;
  const int32_t water = S().waterLevel ? S().waterLevel() : 0;
  const int64_t splashLevel = int64_t{water} + kSplashAbove;
  int32_t spawned = 0;
  for (WeatherDrop& d : w.drops) {
    // Tested before the move, so a drop that sinks through the level in this step ends in the
    // next. The splash is put at the level itself, since the drop may already lie lower.
    if (d.active && d.z <= splashLevel) {
      // Only water splashes; without any the drop just ends.
      if (water && S().splash) S().splash(d.x, d.y, Saturated(splashLevel));
      d.active = 0;
    } else if (d.active && d.z >= kLowest) {
      d.x = Saturated(int64_t{d.x} + w.drift.x);
      d.y = Saturated(int64_t{d.y} + w.drift.y);
      d.z = Saturated(int64_t{d.z} + fall);
    }
    // A drop ended just above can be reused at once. Rain needs about 52 steps (1048576 / 20480)
    // to fall the 16 units back to the centre's height, so at 5 a step some 256 drops are in
    // between.
    if ((!d.active || d.z < kLowest) && spawned < limit) {
      Spawn(d);
      ++spawned;
    }
  }
}

void weather_Draw() {
  switch (weather_State.kind) {
    case kWeatherRain: DrawRain(); break;
    case kWeatherSnow: DrawSnow(); break;
    default: break;
  }
}

void weather_GetWindInfo(int32_t* heading, int32_t* speed) {
  *heading = weather_State.heading;
  *speed = weather_State.speed;
}

Vec3 weather_GetWind() { return weather_State.drift; }

}  // namespace ks2
