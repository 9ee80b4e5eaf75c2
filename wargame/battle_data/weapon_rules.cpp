/*
 * Answers what a weapon type can do at a given distance and raises or lowers the smoke and fire
 * levels of map tiles. The weapon half only reads the WeaponTypes table: the index-taking
 * functions look the record up with TypeAt, fall back to a fixed result when there is none, and
 * leave the work to internal helpers. Accuracy, Penetration and CanFireAt place the distance in
 * one of four range bands, while EffectAt works from the blast radius. The map half changes shared
 * state: AddMapEffect first raises the tile levels and then tries to claim an entry in
 * MapEffectPool, so the levels change even when no entry is free.
 */
#include "wargame/battle_data/weapon_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/combat/change_hooks.h"

namespace hf4 {

namespace {

// Products of database figures are formed in 64 bits and clamped back, so a
// damaged or extreme weapon record cannot overflow a rule.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// A floating-point result truncated toward zero; 0 when it is not a finite
// number or lies outside 32 bits.
int32_t Truncate(double v) {
  if (!std::isfinite(v) || v >= 2147483648.0 || v <= -2147483649.0) return 0;
  return static_cast<int32_t>(v);
}

// Rounds down where C++ division rounds toward zero: -7 / 2 gives -3 with a remainder, the signs
// differ, and the result becomes -4. The divisor must not be 0.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

const WeaponType* TypeAt(int weaponType) {
  if (weaponType < 0 || weaponType >= static_cast<int>(WeaponTypes.size())) return nullptr;
  return &WeaponTypes[static_cast<size_t>(weaponType)];
}

bool KindExists(const WeaponType& w, int k) { return k >= 0 && k < kAmmoKinds && w.fireMode[k] != -1; }

// The first band whose far limit is not below d; 4 when out of range.
int Band(const WeaponType& w, int k, int d) {
  // Limits are inclusive: with 100, 200, 400 and 800, distance 200 is in band 1 and 201 in band 2.
  // Callers must rule out the result 4 before using it as an index.
  for (int i = 0; i < 4; ++i)
    if (d <= w.bandLimit[i][k]) return i;
  return 4;
}

// Full accuracy holds through band 0, and at every range for class 0. Beyond that it falls in a
// straight line within each band, down to a quarter at the last limit. With accuracy 80 and limits
// 100 and 200, distance 150 lies halfway between 80 and 60 and gives 70.
int Accuracy(const WeaponType& w, int k, int d) {
  if (!KindExists(w, k)) return 0;
  const int64_t a = w.accuracy[k];
  const int i = Band(w, k, d);
  if (i == 4 || d < w.minRange[k]) return 0;
  if (w.weaponClass == 0 || i == 0) return Clamp32(a);
  static constexpr int kEighths[4] = {8, 6, 4, 2};
  const double e = static_cast<double>(a * kEighths[i - 1] / 8);
  const double g = static_cast<double>(a * kEighths[i] / 8);
  // d lies above the previous band's limit and not above this one's, so the
  // span is at least 1.
  const double span = static_cast<double>(w.bandLimit[i][k]) - w.bandLimit[i - 1][k];
  return Truncate(e - (d - w.bandLimit[i - 1][k]) / span * (e - g));
}

int Penetration(const WeaponType& w, int k, int d) {
  if (!KindExists(w, k)) return 0;
  const int i = Band(w, k, d);
  if (i == 4 || d < w.minRange[k]) return 0;
  if (w.weaponClass != 0 && i > 0 && w.bandLimit[i - 1][k] != w.bandLimit[i][k]) {
    const double before = w.penetration[i - 1][k], here = w.penetration[i][k];
    const double span = static_cast<double>(w.bandLimit[i][k]) - w.bandLimit[i - 1][k];
    // Runs from the previous band's figure at its limit to this band's figure at its own; the 0.5
    // rounds positive results to nearest. From 60 at 100 to 45 at 200, distance 150 gives 52.5 and
    // so 53.
    return Truncate(before - (before - here) * (d - w.bandLimit[i - 1][k]) / span + 0.5);
  }
  return w.penetration[i][k];
}

// Distance 0 is a direct hit and uses penetration; farther out the blast has four rings. Radius 20
// puts their edges at 5, 10, 15 and 20, so distance 12 falls in ring 2. For small radii the 2 * q
// term widens the outer rings: radius 4 gives edges 1, 2, 4 and 6.
int EffectAt(const WeaponType& w, int k, int d) {
  if (!KindExists(w, k)) return 0;
  if (d == 0) return w.penetration[0][k];
  const int r = w.blastRadius[k];
  if (d > r) return 0;
  for (int q = 0; q < 4; ++q)
    if (std::max(r * (q + 1) / 4, 2 * q) >= d) return w.blastEffect[q][k];
  return 0;
}

bool CanFireAt(const WeaponType& w, int mode, int k, int d) {
  if (k < 0 || k >= kAmmoKinds) return false;
  // Modes -1 and 2 accept whichever mode the kind has, as long as it exists; other modes must
  // match exactly.
  if (mode == -1 || mode == 2) {
    if (!KindExists(w, k)) return false;
  } else if (w.fireMode[k] != mode) {
    return false;
  }
  const int i = Band(w, k, d);
  if (i == 4 || d < w.minRange[k] || w.accuracy[k] <= 0) return false;
  // Kind 3 may be fired without any penetration; the other kinds need some in this band.
  return w.penetration[i][k] > 0 || k == 3;
}

}  // namespace

int WeaponAccuracyAtRange(int weaponType, int kind, int distance) {
  const WeaponType* w = TypeAt(weaponType);
  return w ? Accuracy(*w, kind, distance) : 0;
}

int WeaponPenetrationAtRange(int weaponType, int kind, int distance) {
  const WeaponType* w = TypeAt(weaponType);
  return w ? Penetration(*w, kind, distance) : 0;
}

int WeaponEffectAtRange(int weaponType, int kind, int distance) {
  const WeaponType* w = TypeAt(weaponType);
  return w ? EffectAt(*w, kind, distance) : 0;
}

bool WeaponCanFireAt(int weaponType, int mode, int kind, int distance) {
  const WeaponType* w = TypeAt(weaponType);
  return w && CanFireAt(*w, mode, kind, distance);
}

int WeaponEffectRadius(const WeaponType& weaponType, int kind) {
  if (kind < 0 || kind >= kAmmoKinds) return 0;
  const int64_t v = weaponType.blastEffect[0][kind];
  // A first-ring effect of 3 gives 60; 1 or less gives the minimum of 10.
  return v > 1 ? Clamp32(20 * v) : 10;
}

int WeaponFireValue(const WeaponType& w, int distance, int targetKind, int kind, int perTime) {
  if (kind < 0 || kind >= kAmmoKinds || kind == 3) return 0;
  const int64_t a = Accuracy(w, kind, distance);
  const int64_t p = Penetration(w, kind, distance);
  const int64_t blast = static_cast<int64_t>(w.blastRadius[kind]) * w.blastEffect[0][kind];
  // Shots per unit of time; a weapon whose load and fire take no time has
  // no rate rather than a division by zero.
  auto rate = [&](int64_t x) -> int64_t {
    // With x = 15 and 3 rounds per burst this is 45 shots; if loading and firing take 15 together,
    // the timed rate is 45 * 10 / 15 = 30. Blast is added outside the rate and so does not grow
    // with it.
    const int64_t shots = x * w.roundsPerBurst;
    if (!perTime) return shots;
    const int64_t cycle = static_cast<int64_t>(w.loadTime) + w.fireTime;
    return cycle == 0 ? 0 : shots * 10 / cycle;
  };
  // Penetration 30 is worth 250 when mode 1 fire is possible and 26 otherwise. The floor of 0 also
  // keeps a negative base out of pow, which would give no number.
  if (targetKind == 1) {
    if (CanFireAt(w, 1, kind, distance)) return Clamp32(std::max<int64_t>(p * 10 - 50, 0));
    return Truncate(std::pow(static_cast<double>(std::max<int64_t>(p - 10, 0)), 1.1));
  }
  if (targetKind == 0) {
    if (w.fireFlags & 0x01) return Clamp32(rate(FloorDiv(a, 16) + FloorDiv(p, 2)) + blast);
    if (w.fireFlags & 0x04) return Clamp32(FloorDiv(p, 64) + FloorDiv(a, 64) + 2 * blast);
    return 0;
  }
  return Clamp32(rate(a / 32 + p / 4) + blast);
}

// Blast shots at target kinds 0 and 2 count direct-hit effect times blast radius; everything else
// counts penetration at the distance.
int WeaponValueAgainst(int weaponType, int kind, int targetKind, int distance) {
  const WeaponType* w = TypeAt(weaponType);
  if (!w || kind < 0 || kind >= kAmmoKinds) return 0;
  const bool soft = targetKind == 0 || targetKind == 2;
  const bool blastShot = soft && (kind == 1 || (kind == 4 && (w->flags & 0x40)));
  int64_t v = 0;
  if (blastShot) {
    if (CanFireAt(*w, -1, kind, distance))
      v = static_cast<int64_t>(EffectAt(*w, kind, 0)) * w->blastRadius[kind];
  } else {
    v = Penetration(*w, kind, distance);
  }
  // Strong penetration is worth little here: 600 becomes 30, 100 becomes 20, and 15 stays 15. The
  // class adjustments below work on this reduced value.
  if (soft && !blastShot && !(w->fireFlags & 0x01) && v >= 20) v = std::max<int64_t>(20, v / 20);
  if (w->secondClass == 1 && targetKind == 0) v /= 2;
  if (w->secondClass == 0 && targetKind == 1 && v < 30) v /= 4;
  return Clamp32(v);
}

int FirstAmmoKind(int weaponType) {
  const WeaponType* w = TypeAt(weaponType);
  if (!w) return 5;
  for (int k = 0; k < kAmmoKinds; ++k)
    if (KindExists(*w, k)) return k;
  return 5;
}

// The result is a rate, so shorter times make it larger. With 30 rounds per load, 3 per burst,
// load and fire time 5 each and reload time 105, x is 10, the divisor is 10 * 20 + 105 - 5 = 300
// and the result is 20. It is never below 1.
int16_t WeaponCycleTime(int weaponType) {
  const WeaponType* w = TypeAt(weaponType);
  if (!w || w->roundsPerBurst == 0) return 1;
  // Single precision throughout, as the weapon tables were tuned with it.
  const float x = static_cast<float>(w->roundsPerLoad) / static_cast<float>(w->roundsPerBurst);
  const int64_t times = static_cast<int64_t>(w->loadTime) + w->fireTime + 10;
  const float divisor = x * static_cast<float>(times) + static_cast<float>(w->reloadTime) -
                        static_cast<float>(w->loadTime);
  if (divisor == 0.0f || !std::isfinite(divisor)) return 1;
  const float c = x * 6000.0f / divisor * 0.1f;
  if (!std::isfinite(c) || c >= 2147483648.0f || c <= -2147483648.0f) return 1;
  const auto kept = static_cast<int16_t>(static_cast<int32_t>(c));
  return kept > 0 ? kept : int16_t{1};
}

void AddTileEffectLevel(int tile, int amount, int fire) {
  if (!IsValidTile(tile)) return;
  uint8_t& e = MapTiles[static_cast<size_t>(tile)].effectLevel;
  const int low = e & 0x0F;
  // Raising wraps within the four bits (the 0x08 rule below caps it at 7);
  // lowering stops at 0, so one effect ending cannot wrap another's level.
  const int level = amount < 0 ? std::max(low + amount, 0) : (low + amount) % 16;
  e = static_cast<uint8_t>((e & 0xF0) | level);
  if (amount > 0 && fire == 1) e |= 0x10;
  // Level 5 raised by 4 gives 9, which has this bit set and so becomes 7.
  if (e & 0x08) e = static_cast<uint8_t>((e & ~0x0F) | 0x07);
  // The fire bit goes out with the last of the level; until then, lowering leaves it set.
  if ((e & 0x0F) == 0) e &= static_cast<uint8_t>(~0x10);
}

void AddMapEffect(int tile, int subCell, int spread, int strength, int extra, int fire) {
  if (!IsValidTile(tile)) return;
  AddTileEffectLevel(tile, strength, fire);
  int slotStrength = strength;
  // Halving rounds down, so fire of strength 1 on this terrain raises the tile level but gets no
  // pool entry.
  if (fire == 1 && MapTiles[static_cast<size_t>(tile)].terrainCode == 0) slotStrength = strength / 2;
  if (fire != 1 && spread >= 2) {
    // Smoke drifts north: one whole tile for spread 2, two for more.
    int16_t t = static_cast<int16_t>(tile);
    int8_t s = static_cast<int8_t>(PointSubCell(subCell));
    for (int step = 0; step < (spread > 2 ? 2 : 1); ++step) {
      if (StepCell(0, t, s, 0) != 1 || !IsValidTile(t)) break;
      AddTileEffectLevel(t, strength, fire);
    }
  }
  // Strength 0 marks a free pool entry, so it must not be stored as an effect.
  if (slotStrength <= 0 || slotStrength >= 8) return;
  const int slots = std::min<int>(kMapEffectSlots, static_cast<int>(MapEffectPool.size()));
  int slot = 0;
  while (slot < slots && MapEffectPool[static_cast<size_t>(slot)].strength != 0) ++slot;
  if (slot == slots) return;
  MapEffect& m = MapEffectPool[static_cast<size_t>(slot)];
  m.tile = static_cast<int16_t>(tile);
  m.subCell = static_cast<uint8_t>(subCell);
  m.strength = m.initialStrength = static_cast<uint8_t>(slotStrength);
  m.spread = spread;
  m.extra = static_cast<uint8_t>(extra);
  m.fire = static_cast<uint8_t>(fire);
  // Fire of strength 2 on feature value 3 gets 2 * 3 * 500 + 100 = 3100; smoke of strength 3 and
  // spread 2 gets (3 * 4 + 1) * 100 = 1300.
  const int64_t total = fire == 1 ? int64_t{slotStrength} * MapTiles[static_cast<size_t>(tile)].featureValue * 500 + 100
                                  : (int64_t{slotStrength} * (int64_t{spread} + 2) + 1) * 100;
  m.total = m.remaining = Clamp32(total);
  // One past the highest entry taken, not the number in use; reusing a lower entry leaves it
  // unchanged.
  MapEffectCount = static_cast<int16_t>(std::max<int>(MapEffectCount, slot + 1));
  if (fire == 1) UpdateMegatileBurning(tile);
  AreaEffectShown(slot);
}

}  // namespace hf4
