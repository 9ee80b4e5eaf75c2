// Precipitation and wind: a fixed table of rain drops or snow flakes kept
// around the local player, moved by the wind and falling every step,
// splashing at the water level and spawned again above the player; the view
// draws rain as short streaks along the wind and snow as a small model
// turned to the camera. The wind is also what the HUD's wind line names and
// what rounds drift with.
#pragma once

#include <array>
#include <cstdint>

#include "shooter/system/math.h"

namespace ks2 {

struct DCB;

// One drop (20 bytes).
struct WeatherDrop {
  int32_t x, y, z;  // 16.16
  int32_t unused;
  int32_t active;
};
static_assert(sizeof(WeatherDrop) == 20);

inline constexpr int kWeatherDrops = 1024;
inline constexpr int32_t kWeatherNone = 0, kWeatherRain = 1, kWeatherSnow = 2;
// Per step: the fall (16.16) and the most drops spawned.
inline constexpr int32_t kRainFall = -20480, kSnowFall = -2048;
inline constexpr int32_t kRainSpawnLimit = 5, kSnowSpawnLimit = 1;
// The standard effect of a splash, the item of the snow model.
inline constexpr int kEffectSplash = 17;
inline constexpr int32_t kSnowItemId = 7018;
// The polygon flags of a rain streak (a line, blended by the material's
// alpha) and its material's colour and alpha.
inline constexpr int32_t kRainStreakFlags = 0x210;
inline constexpr uint32_t kRainColour = 0x806A7E9A;
inline constexpr uint8_t kRainAlpha = 100;

struct WeatherState {
  std::array<WeatherDrop, kWeatherDrops> drops{};
  int32_t kind = kWeatherNone;
  int32_t heading = 0;        // degrees, as given
  uint32_t angle = 0;         // the heading as a binary angle
  int32_t speed = 0;          // km/h
  int32_t speedPerTick = 0;   // 16.16 units a step
  Vec3 drift;                 // a step's movement by the wind (z 0)
  Vec3 streak;                // half the drift: a rain streak's slant
  Vec3 centre;                // the point drops spawn around
  int32_t snowItem = -1;      // ItemDef index of the snow model, -1 not looked up yet
};
extern WeatherState weather_State;

// What the weather reaches outside the renderer; tests put fakes in place.
struct WeatherServices {
  int32_t (*waterLevel)();  // 16.16, 0 no water
  void (*splash)(int32_t x, int32_t y, int32_t z);
};
const WeatherServices& weather_DefaultServices();
// Null restores the defaults.
void weather_SetServices(const WeatherServices* services);

// Zeroes the drops and every weather value (the Game Loop's leave).
void weather_Clear();
void weather_SetKind(int32_t kind);
// Speed in km/h, heading in compass degrees: the drift points away from the
// heading (the wind blows from there).
void weather_SetWind(int32_t speed, int32_t heading);
// A player's random wind: 0..359 degrees, 0..31 km/h, drifting along the
// heading.
void weather_SetRandomWind();
// One step around the person (none: nothing new spawns, the drops in
// flight go on falling).
void weather_Update(const DCB* at);
// Over `view_Main`: rain streaks or snow flakes.
void weather_Draw();
// The wind as given (heading in degrees, speed in km/h).
void weather_GetWindInfo(int32_t* heading, int32_t* speed);
// The wind's velocity a step (16.16) that rounds drift with.
Vec3 weather_GetWind();

}  // namespace ks2
