// Off-map fire missions: aiming the barrage and the air strike, and the
// aircraft's strafing run and bomb drop. Every hit the run decides reaches
// its soldier or vehicle later, through the delayed-effect rings.
#include "wargame/combat/offmap_fire.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/vehicles.h"
#include "wargame/battle_data/weapon_rules.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/damage.h"
#include "wargame/combat/delayed_rings.h"
#include "wargame/combat/morale.h"
#include "wargame/combat/trait_checks.h"
#include "wargame/combat/value_scales.h"

namespace hf4 {
namespace {

// Orders store a target tile and, for the air strike, an approach heading in the current
// operation, and the call-in functions stamp a time there. The run reads the heading back, moves
// two parallel gun lines over the map in 21 steps and releases the bombs at step 10. Gun and bomb
// points on the map go through StrikeHitTile, which rolls against the soldiers and vehicles of
// both sides on the tile and may then set off an explosion. Damage is posted with a due time,
// while the suppression of a man who escapes damage changes at once.
constexpr int kTilePixels = 40;
constexpr int kApproachPixels = 450;
constexpr int kLinePixels = 30;
// Steps 0 to 20 at two steps per unit of battle time, so the last rounds fall due at BattleTime +
// 10.
constexpr int kRunSteps = 21;
constexpr int kBombStep = 10;
constexpr int kRicochetSound = 54;
constexpr int kStrikeVoice = 100;
constexpr int kBombVoice = 94;

int Draw() { return Battle().shell.random(); }

// Without a settings record side 0 counts as the player.
int PlayerSide() {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game ? game->playerSide : 0;
}
// Without a settings record the mode is 1, which keeps the boot camp timer in AirStrikeRun
// untouched.
int GameMode() {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game ? game->gameMode : 1;
}

// Must pass before TileOfPixels or SubCellOfPixels is used: integer division rounds toward zero,
// so x = -5 would otherwise land in column 0.
bool OnMapPixels(int x, int y) {
  return x >= 0 && y >= 0 && x < Map.columns * kTilePixels && y < Map.rows * kTilePixels;
}
// Tiles are numbered row by row. On a map 30 columns wide, pixel (95, 130) is column 2 of row 3,
// so tile 92.
int TileOfPixels(int x, int y) { return (y / kTilePixels) * Map.columns + x / kTilePixels; }
// A tile holds 4 x 4 sub-cells of 10 pixels. Pixel (95, 130) lies 15 across and 10 down in its
// tile, which gives 1 * 4 + 1 = 5.
int SubCellOfPixels(int x, int y) { return ((y % kTilePixels) / 10) * 4 + (x % kTilePixels) / 10; }

// Null covers both an empty mount and a type index outside the table; StrikeHitTile drops the
// strike on it.
const WeaponType* TypeOfWeapon(const WeaponInstance* weapon) {
  if (!weapon || weapon->weaponType < 0 || weapon->weaponType >= static_cast<int>(WeaponTypes.size()))
    return nullptr;
  return &WeaponTypes[static_cast<size_t>(weapon->weaponType)];
}

// The sound effect a shot of the weapon type makes, -1 outside the table.
int FireSound(int weaponType) {
  if (weaponType < 0 || weaponType >= static_cast<int>(WeaponTypes.size())) return -1;
  return WeaponTypes[static_cast<size_t>(weaponType)].fireSound;
}

// The first ammunition kind with rounds for a weapon position of the
// vehicle type, 5 when none has any.
int FirstLoadedKind(const VehicleType& type, int mount, int position) {
  for (int k = 0; k < kAmmoKinds; ++k)
    if (type.ammo[mount][position][k] > 0) return k;
  return kAmmoKinds;
}

// Neither index is checked here. The run passes only mounts 0 and 1 and keeps the position below
// 3.
WeaponInstance* MountedWeapon(const Vehicle& vehicle, int mount, int position) {
  return PoolWeapon(vehicle.mounts[static_cast<size_t>(mount)].mountWeapon[static_cast<size_t>(position)]);
}

// Tests the side's men on the tile one by one. A penetration result of 1 to 3 is posted as damage
// 2 to 4 for the due time; any other result leaves the man unhurt but suppressed.
void StrikeSoldiers(int side, int tile, int subCell, int32_t due, int pen) {
  BattleSide& s = Sides[static_cast<size_t>(side)];
  const int count = std::min<int>(s.soldierCount, static_cast<int>(s.soldiers.size()));
  for (int i = 0; i < count; ++i) {
    Soldier& man = s.soldiers[static_cast<size_t>(i)];
    // The team index is used to look up the team just below, so a man without a valid one has to
    // be skipped first.
    if (man.tile != tile || man.data.soldierType < 0 || man.team < 0 || man.team >= s.teamCount ||
        man.team >= static_cast<int>(s.teams.size()))
      continue;
    // Men whose team has a vehicle are left out; StrikeVehicles deals with the vehicle itself.
    if (TeamVehicle(s.teams[static_cast<size_t>(man.team)])) continue;
    int32_t p = man.protection[8];
    int r = Draw() % 128;
    for (size_t k = 0; k < 2; ++k) {
      if (r < man.bodyProtectionChance[k]) {
        p = MoraleAdd(p, man.bodyProtection[k]);
        break;
      }
      r += man.bodyProtectionChance[k];
    }
    int result = 0;
    // A trait roll below 256 spares the man the penetration test, and result stays 0. Being on the
    // very sub-cell struck raises the last argument from 3 to 4.
    if (COM_RollTrait() >= 256)
      result = PenetrationRoll(pen, p, man.data.physical / 32 + 1, 0, man.subCell == subCell ? 4 : 3);
    if (result >= 1 && result <= 3) {
      PostDelayedDamage(kDelayedSoldier, i, side, due, result + 1);
    } else {
      // The full penetration value is added as suppression now, not at the due time.
      man.suppressionValue = MoraleAdd(man.suppressionValue, pen);
      SoldierSuppressionUpdate(&man, 0);
    }
  }
}

// A driver's evasion halves the penetration for this vehicle and the ones after it.
void StrikeVehicles(int side, int tile, int subCell, int32_t due, int kind, const WeaponType& weapon, int& pen) {
  BattleSide& s = Sides[static_cast<size_t>(side)];
  const int count = std::min<int>(s.vehicleCount, static_cast<int>(s.vehicles.size()));
  for (int i = 0; i < count; ++i) {
    Vehicle& v = s.vehicles[static_cast<size_t>(i)];
    // A vehicle whose damage value is already above 3 is passed over and uses up no random draws.
    if (v.position.tile != tile || v.damage > 3) continue;
    const int typeIndex = v.forceData.type;
    if (typeIndex < 0 || typeIndex >= static_cast<int>(VehicleTypes.size())) continue;
    const VehicleType& type = VehicleTypes[static_cast<size_t>(typeIndex)];
    // Only a strike on the vehicle's own sub-cell can give 4, and then one time in five; elsewhere
    // no number is drawn.
    const int roll = v.position.subCell == subCell && Draw() % 5 == 0 ? 4 : 3;
    const int32_t fromAbove = type.armour[0][5][1];
    const int32_t h = v.protection[8] + fromAbove;
    // An immobilised vehicle cannot evade. With a driver of experience 200, a trait roll below 100
    // halves the penetration.
    if (!(v.damage & kDamageImmobilised)) {
      const Soldier* driver = SideSoldier(side, v.crewPost[1]);
      if (driver && COM_RollTrait() < driver->data.experience / 2) pen /= 2;
    }
    int result = PenetrationRoll(pen, h, type.sizeClass, 1, roll);
    // Ammunition kind 0 is toned down at low penetration, measured after any halving. At 20, a
    // result of 3 becomes 1 against vehicle class 1 and 2 against other classes; from 51 up
    // nothing changes.
    if (kind == 0) {
      if (pen < 26 && type.vehicleClass == 1)
        result = result > 1 ? 1 : 0;
      else if (pen < 51 && result > 1)
        --result;
    }
    const Team* team = v.team >= 0 && v.team < static_cast<int>(s.teams.size())
                           ? &s.teams[static_cast<size_t>(v.team)]
                           : nullptr;
    const bool gun = team && IsGunTeam(*team);
    if (result == 1) {
      PostDelayedDamage(kDelayedVehicle, i, side, due, 1);
    } else if (result == 2) {
      PostDelayedDamage(kDelayedVehicleTwice, i, side, due, 1);
    } else if (result >= 3) {
      // The heaviest result posts 8 for a gun team's vehicle and 16 for other vehicles.
      PostDelayedDamage(kDelayedVehicle, i, side, due, gun ? 8 : 16);
    } else if (pen > 30) {
      // The test for more than 30 also keeps the divisor above zero. At penetration 40 the second
      // draw succeeds for 20 to 39, half the time, so the chance is about 1 in 20.
      if (Draw() % 10 == 0 && Draw() % pen > 19) {
        PostDelayedDamage(kDelayedVehicleTwice, i, side, due, 1);
      } else if ((kind == 0 || (kind == 4 && weapon.weaponClass == 9)) && 3 * v.protection[8] < fromAbove) {
        PostDelayedSound(kRicochetSound, due, v.position.tile, v.position.subCell);
      }
    }
  }
}

// The approach direction whose point 450 pixels out lies nearest the map,
// for a target where no direction's point lies on it.
int NearestApproach(int x, int y, bool& anyOnMap) {
  anyOnMap = false;
  int best = 0;
  int64_t bestDistance = std::numeric_limits<int64_t>::max();
  const int width = Map.columns * kTilePixels, height = Map.rows * kTilePixels;
  for (int d = 0; d < 128; ++d) {
    int ax = 0, ay = 0;
    AirStrikeOffset(d, 160, kApproachPixels, ax, ay);
    ax += x, ay += y;
    // One direction on the map is enough to end the search: the caller then draws its own at
    // random and ignores the one returned.
    if (OnMapPixels(ax, ay)) {
      anyOnMap = true;
      return d;
    }
    // Distance past the nearer edge, 0 within the map's span; a point at x = width is 1 pixel
    // outside.
    const int64_t dx = ax < 0 ? -ax : (ax >= width ? ax - width + 1 : 0);
    const int64_t dy = ay < 0 ? -ay : (ay >= height ? ay - height + 1 : 0);
    // The strict comparison keeps the lowest direction number on a tie.
    if (dx * dx + dy * dy < bestDistance) {
      bestDistance = dx * dx + dy * dy;
      best = d;
    }
  }
  return best;
}

}  // namespace

// With direction 0 and length 30, quarter 64 gives (-30, 0) and quarter 96 gives (0, -30). Quarter
// 160 at length 450 gives (0, 450), so the approach point lies exactly opposite the way the run
// travels.
void AirStrikeOffset(int direction, int quarter, int length, int& dx, int& dy) {
  const double angle = (direction + quarter) * 2 * std::numbers::pi / 128;
  dx = static_cast<int>(std::cos(angle) * length);
  dy = static_cast<int>(std::sin(angle) * length);
}

void COM_OrderBarrage(int side, int x, int y) {
  Operation* op = CurrentOperation();
  if (!op || side < 0 || side > 1) return;
  const auto s = static_cast<size_t>(side);
  // A target of -1 means not yet aimed, so a second order cannot move a barrage that already has a
  // target.
  if (!op->artilleryReady[s] || op->artilleryTarget[s] != -1) return;
  // A point off the map (a hostile client's message, say) aims nothing.
  if (!OnMapPixels(x, y)) return;
  op->artilleryTarget[s] = static_cast<int16_t>(TileOfPixels(x, y));
  // The ready flag stays set here, unlike the air strike's, so the stored target alone blocks a
  // second order.
  op->artilleryLastFire[s] = BattleTime;
}

int COM_OrderAirStrike(int side, int x, int y) {
  Operation* op = CurrentOperation();
  if (!op || side < 0 || side > 1) return -1;
  const auto s = static_cast<size_t>(side);
  if (!op->airStrikeReady[s] || op->airStrikeTarget[s] != -1) return -1;
  if (!OnMapPixels(x, y)) return -1;
  op->airStrikeTarget[s] = static_cast<int16_t>(TileOfPixels(x, y));
  // Redrawing until the approach point lies on the map never ends where no
  // direction qualifies (small maps, central targets): then the direction
  // coming in nearest the map is taken.
  bool anyOnMap = false;
  int d = NearestApproach(x, y, anyOnMap);
  if (anyOnMap) {
    // Ends because NearestApproach found at least one direction that passes this same test with
    // the same offsets.
    for (;;) {
      d = Draw() % 128;
      int dx = 0, dy = 0;
      AirStrikeOffset(d, 160, kApproachPixels, dx, dy);
      if (OnMapPixels(x + dx, y + dy)) break;
    }
  }
  op->airStrikeHeading[s] = static_cast<int16_t>(d);
  // The strike is used up as soon as it is aimed, before it is called in.
  op->airStrikeReady[s] = 0;
  return d;
}

// Only the call-in time is stamped; the target and heading stay as the order left them.
void CallInAirStrike(int side) {
  Operation* op = CurrentOperation();
  if (op && side >= 0 && side <= 1) op->airStrikeTime[static_cast<size_t>(side)] = BattleTime;
}

void CallInBarrage(int side) {
  Operation* op = CurrentOperation();
  if (op && side >= 0 && side <= 1) op->artilleryTime[static_cast<size_t>(side)] = BattleTime;
}

void AirStrikeRun(int side, int x, int y) {
  Operation* op = CurrentOperation();
  if (!op || side < 0 || side > 1 || Map.columns <= 0 || Map.rows <= 0) return;
  const auto s = static_cast<size_t>(side);
  const int d = op->airStrikeHeading[s] & 127;
  int px = 0, py = 0, sx = 0, sy = 0;
  // Quarters 64 and 96 are a quarter turn apart, so p points sideways and s along the run. The gun
  // lines lie 30 pixels to either side of the centre.
  AirStrikeOffset(d, 64, kLinePixels, px, py);
  AirStrikeOffset(d, 96, kLinePixels, sx, sy);
  const int player = PlayerSide();
  if (side != player) Battle().shell.playBattleVoiceAt(kStrikeVoice, player, x, y);

  BattleSide& own = Sides[s];
  // The side's aircraft is the extra vehicle its roster was built with.
  const int aircraft = ExtraVehicleIndex[s];
  if (aircraft < 0 || aircraft >= own.vehicleCount || aircraft >= static_cast<int>(own.vehicles.size())) return;
  const Vehicle& plane = own.vehicles[static_cast<size_t>(aircraft)];
  const int typeIndex = plane.forceData.type;
  if (typeIndex < 0 || typeIndex >= static_cast<int>(VehicleTypes.size())) return;
  const VehicleType& type = VehicleTypes[static_cast<size_t>(typeIndex)];
  // Counts mount 1's weapon positions up to the first 255, three at most.
  int guns = 0;
  while (guns < 3 && type.weaponType[1][guns] != 255) ++guns;

  // The run begins five steps ahead of x, y. If that is the approach point 450 pixels out, these
  // five and the ten steps before the bombs make 15 * 30 = 450, which brings the centre to the
  // aimed point, give or take truncation.
  int cx = x + 5 * sx, cy = y + 5 * sy;
  int lx = cx + px, ly = cy + py;
  int rx = cx - px, ry = cy - py;
  for (int j = 0; j < kRunSteps; ++j) {
    const int32_t due = BattleTime + j / 2;
    for (int line = 0; line < 2; ++line) {
      const int ax = line == 0 ? lx : rx, ay = line == 0 ? ly : ry;
      // Each line is tested by itself at each step, so a run that starts outside the map still
      // strikes once it crosses the edge.
      if (!OnMapPixels(ax, ay)) continue;
      const int tile = TileOfPixels(ax, ay), sub = SubCellOfPixels(ax, ay);
      for (int g = 0; g < guns; ++g) {
        WeaponInstance* gun = MountedWeapon(plane, 1, g);
        StrikeHitTile(tile, sub, due, gun, FirstLoadedKind(type, 1, g), j);
        // One line and the even steps only, which leaves one sound per gun for each unit of battle
        // time.
        if (line == 0 && j % 2 == 0) PostDelayedSound(FireSound(type.weaponType[1][g]), due, tile, sub);
      }
    }
    if (j == kBombStep && type.weaponType[0][0] != 255) {
      // The bombs walk from the centre line's point by whole columns and
      // rows, and only those that stay on the map land.
      const bool centreOnMap = OnMapPixels(cx, cy);
      int column = cx / kTilePixels, row = cy / kTilePixels;
      int sub = centreOnMap ? SubCellOfPixels(cx, cy) : 0;
      const int kind = FirstLoadedKind(type, 0, 0);
      const int bombs = kind < kAmmoKinds ? type.ammo[0][0][kind] : 0;
      WeaponInstance* bomb = MountedWeapon(plane, 0, 0);
      // The first bomb is due at +5, together with step 10's gun rounds, and each further bomb one
      // unit later. The walk goes on past the edge, so a later bomb can come back onto the map.
      for (int l = 0; l < bombs; ++l) {
        row += Draw() % 3 - 1;
        column += Draw() % 3 - 1;
        sub = Draw() % 16;
        if (centreOnMap && column >= 0 && row >= 0 && column < Map.columns && row < Map.rows)
          StrikeHitTile(row * Map.columns + column, sub, BattleTime + 5 + l, bomb, kind, kBombStep);
      }
      // Voice and sound are placed at the middle of the last bomb's sub-cell, even if that bomb
      // fell off the map.
      const int bx = column * kTilePixels + (sub % 4) * 10 + 5, by = row * kTilePixels + (sub / 4) * 10 + 5;
      if (side == player) Battle().shell.playBattleVoiceAt(kBombVoice, side, bx, by);
      Battle().shell.playSoundAt(FireSound(type.weaponType[0][0]), bx, by);
    }
    cx += sx, cy += sy;
    lx += sx, ly += sy;
    rx += sx, ry += sy;
  }
  // In mode 4 the timer is set 10 + 50 = 60 units ahead.
  if (GameMode() == 4) op->bootCampTimer = BattleTime + kRunSteps / 2 + 50;
}

void StrikeHitTile(int tile, int subCell, int32_t due, WeaponInstance* weapon, int ammoKind, int step) {
  (void)step;
  const WeaponType* w = TypeOfWeapon(weapon);
  if (!w || tile < 0 || tile >= Map.columns * Map.rows || tile >= static_cast<int>(MapTiles.size())) return;
  // A kind past the weapon's five (a gun position without ammunition)
  // strikes with nothing.
  const bool kindKnown = ammoKind >= 0 && ammoKind < kAmmoKinds;
  const MapTile& t = MapTiles[static_cast<size_t>(tile)];
  // The tile's masks decide whether the two sides' lists are searched at all.
  const bool soldiers = (t.soldierMask1 | t.soldierMask2) != 0;
  if (soldiers || t.vehicleMask != 0) {
    // One value serves both sides in turn. If drivers of side 0 halve 80 twice, side 1's soldiers
    // and vehicles are struck with 20.
    int pen = kindKnown ? WeaponPenetrationAtRange(weapon->weaponType, ammoKind, 1000) : 0;
    for (int side = 0; side < 2; ++side) {
      if (soldiers) StrikeSoldiers(side, tile, subCell, due, pen);
      if (t.vehicleMask != 0) StrikeVehicles(side, tile, subCell, due, ammoKind, *w, pen);
    }
  }
  // The explosion comes on top of the direct rolls above and needs a known ammunition kind with a
  // fire mode of 0 or more.
  if (kindKnown && w->fireMode[static_cast<size_t>(ammoKind)] >= 0) {
    int hits = 0;
    Explode(weapon, 1000, ammoKind, 8, tile, subCell, 2, nullptr, hits, due, 0);
  }
}

}  // namespace hf4
