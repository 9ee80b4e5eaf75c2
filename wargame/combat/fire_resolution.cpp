// Fire resolution: the rounds of one Fire action against the target the
// fire decision chose, from the firer's hit value through one roll per
// round to the hit on a man or a vehicle, or the place the miss lands and
// what it strikes there.
#include "wargame/combat/fire_resolution.h"

#include <algorithm>

#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/battle_data/weapon_rules.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/damage.h"
#include "wargame/combat/fire_common.h"
#include "wargame/combat/value_scales.h"

namespace hf4 {

// Each shot is carried on the firer's own Soldier record, which doubles as the fire block.
// FireWeapon settles the aim counter, has ComputeHitValue turn accuracy, skill and aim into one
// number, and hands that to the routine for a man, a vehicle or a point. That routine stores
// to-hit, cover and protection in lastShot where it rolls, and the hit routines and AreaHit read
// them back from there, so the stores must come first. A graded hit goes to ApplyHitToSoldier or
// ApplyHitToVehicle; otherwise PlaceMiss moves the landing point and AreaHit strikes what stands
// there. A round count of 0 after PlaceMiss means that nothing is left to land.
int32_t LastShotTime = 0;

namespace {

using namespace fire;

constexpr int kRun = 21;
constexpr int kMove = 20;
constexpr int kSneak = 19;
// No record gives the hull's share of the hits on a vehicle with a turret:
// three hits in five strike the hull, the rest the turret.
constexpr int kHullHitWeight = 76;

// Clamped because the result indexes the cover and protection arrays. Values 0 to 7 are compass
// directions pointing from the target back to the firer; 8 and 9 are not compass directions.
int Direction(const Soldier& b) { return std::clamp<int>(b.fireDirection, 0, 9); }
// Reverses the fire direction, so it leads from the firer on past the target. Directions 8 and 9
// give -1, which Step refuses.
int TowardTarget(const Soldier& b) { return b.fireDirection < 8 ? ReverseDirection(b.fireDirection) : -1; }

// A whole-tile (mode 0) or sub-cell (mode 1) step that leaves the point where
// it was when it would leave the map.
bool Step(int direction, int16_t& tile, int8_t& subCell, int mode) {
  // Refusing -1, 8 and 9 here lets callers pass a direction that has no compass meaning and simply
  // get false.
  if (direction < 0 || direction > 7) return false;
  // StepCell works on copies, so a failed step cannot leave the caller with a half-changed point.
  int16_t t = tile;
  int8_t s = subCell;
  if (StepCell(direction, t, s, mode) != 1) return false;
  tile = t;
  subCell = s;
  return true;
}

// Element height, stance and ground are summed in one scale. With 1 height unit, stance 2 and
// ground 10 the eye is at (6 + 2) * 2 + 10 = 26. Off the map both lookups fall back to 0.
int EyeHeight(const Soldier& s) {
  const ElementType* e = ElementOf(s.tile, s.subCell);
  const int units = e ? e->heightUnits : 0;
  const int ground = OnMap(s.tile) ? MapTiles[static_cast<size_t>(s.tile)].subCellHeight[s.subCell & 15] : 0;
  return (units * 6 + s.stance) * 2 + ground;
}

int SideThreat(const Soldier& s) {
  const int m = MegatileOfTile(s.tile);
  if (m < 0 || m >= static_cast<int>(Megatiles.size())) return 0;
  return Megatiles[static_cast<size_t>(m)].threat[static_cast<size_t>(s.side & 1)];
}

// A burst yields one grade, the best of its rounds, so more rounds raise the chance and the
// quality but do not add separate hits. A count of 0 still rolls once.
int BestRoll(int rounds, int toHit, int cover) {
  int q = 0;
  for (int i = 0; i < std::max(rounds, 1); ++i) q = std::max(q, HitRoll(toHit, cover));
  return q;
}

bool BuildingElement(const ElementType* e) { return e && (e->losFlags & 0x08) && (e->worksFlags & 0x02); }

// The miss of a direct shot: where the round lands after it went long,
// short, wide or through a building, or false when it left the map.
bool DirectMiss(Soldier& s, int exact, int16_t& tile, int8_t& subCell, const WeaponType& w, int toHit,
                const Vehicle* vehicleTarget) {
  const int range = s.targetRange;
  // The better the shot, the smaller the spread: a to-hit of 0 gives 256, one of 200 gives 156.
  const int spread = 256 - toHit / 2;
  const int kind = s.ammoKind < kAmmoKinds ? s.ammoKind : 0;
  const int16_t aimTile = tile;
  const ElementType* aim = ElementOf(tile, subCell);
  const int away = TowardTarget(s), back = s.fireDirection < 8 ? s.fireDirection : -1;
  if (exact > 0 || w.weaponClass == 5) {
    // The aimed point.
  } else if (w.fireMode[static_cast<size_t>(kind)] == -1) {
    // The chance to leave the tile grows with range: at 200, n is 5 and four misses in five shift
    // a tile, while below 120 n is 2 and half do. A shifted round goes long once in o and short
    // otherwise, so a tall obstacle at the aimed point makes long misses rarer.
    subCell = static_cast<int8_t>(RandMod(16));
    const int n = std::max(range / 40, 2);
    if (RandMod(n) != 0) {
      const int o = std::max<int>(aim ? aim->obstacleHeight : 0, 3);
      Step(RandMod(o) == 0 ? away : back, tile, subCell, 0);
    }
  } else if (BuildingElement(aim) && Roll2d256() < toHit) {
    // A roll under the to-hit value keeps a miss at a building close: it starts only one sub-cell
    // off, in a random direction.
    Step(RandMod(8), tile, subCell, 1);
    // Through the building away from the firer, at most across the map.
    for (int steps = 0; steps < 4 * kMapMaxSide && BuildingElement(ElementOf(tile, subCell)) && range / 20 <= steps;
         ++steps)
      if (!Step(away, tile, subCell, 1)) break;
  } else if (RandMod(3) == 0) {
    // The drawn length is compared with an eighth of the range, and when it does not exceed that,
    // a second draw supplies the steps. Each draw takes a number from the battle's random
    // sequence, so merging the two would shift the later results.
    const int first = 5 + RandMod(spread / 10 + 1);
    const int steps = range / 8 < first ? range / 8 : 5 + RandMod(spread / 10 + 1);
    RayStepPoint(tile, subCell, s.tile, s.subCell, steps, tile, subCell);
  } else {
    subCell = static_cast<int8_t>(RandMod(16));
    if (BuildingElement(aim) || RandMod(3) == 0) {
      // The round drifts in one fixed direction, and each further sub-cell needs another failed
      // roll, so a good to-hit value lands it nearer. At range 160, n runs from 0 to 3, which
      // allows four steps at most.
      const int direction = RandMod(8);
      for (int n = 0; n <= range / 80 + 1 && Roll2d256() > toHit; ++n)
        if (!Step(direction, tile, subCell, 1)) return false;
    } else {
      // A short round falls at least one whole tile toward the firer. With direction 8 or 9 there
      // is no way back, the step fails and the round is given up as lost.
      if (!Step(back, tile, subCell, 0)) return false;
      // Further tiles short each need a failed roll: at range 120 up to three more. At 20 or less
      // none are added, since the round could otherwise fall behind the firer.
      for (int n = 0; n <= range / 60 && range > 20 && Roll2d256() > toHit; ++n)
        if (!Step(back, tile, subCell, 0)) return false;
      if (range > 10)
        RayStepPoint(tile, subCell, s.tile, s.subCell, 2 + RandMod(5), tile, subCell);
      else
        subCell = static_cast<int8_t>(RandMod(16));
      // The short round must also be reachable: when the line from the firer to it is blocked, it
      // lands at the first point LineOfSight reports, provided that point is more than half the
      // range away from him.
      int32_t obscuration = 0;
      int16_t firstTile = -1, endTile = -1;
      int8_t firstSub = -1, endSub = -1;
      const bool seen = LineOfSight(s.tile, s.subCell, s.stance, 0, 0, tile, subCell, 2, 0, 0, obscuration,
                                    firstTile, firstSub, endTile, endSub, nullptr) != 0;
      if (!seen && OnMap(firstTile) && MapDistance(s.tile, s.subCell, firstTile, firstSub, 0) > range / 2) {
        tile = firstTile;
        subCell = static_cast<int8_t>(PointSubCell(firstSub));
      }
    }
    // A miss on a vehicle that is still in the aimed tile is pushed one tile in a random
    // direction; at the map edge the step may fail and the round stays.
    if (tile == aimTile && w.weaponClass != 5 && vehicleTarget) Step(RandMod(8), tile, subCell, 0);
  }
  return true;
}

}  // namespace

// The first roll against to-hit alone decides hit or miss; the second roll against cover only sets
// how good a hit is. With to-hit 199 and cover 99, a first roll of 100 gives e = 0.5; a second
// roll of 200 gives grade 4, 120 gives 3, 80 gives 2 and 40 gives 1. The floor of 100 stops thin
// cover from inflating h. At to-hit 0 the grade is 0, as a roll is at least 1.
int HitGrade(int firstRoll, int secondRoll, int toHit, int cover) {
  const float e = static_cast<float>(firstRoll) / static_cast<float>(toHit + 1);
  const float h = static_cast<float>(secondRoll) / static_cast<float>(std::max(cover + 1, 100));
  if (e >= 1.0f) return 0;
  if (e <= h * 0.25f) return 4;
  if (e <= h * 0.5f) return 3;
  if (e < h) return 2;
  return 1;
}

// Both rolls run from 1 to 511 and lean to the middle, so a to-hit value of 511 or more cannot
// miss. The to-hit roll is drawn first.
int HitRoll(int toHit, int cover) {
  const int first = Roll2d256();
  const int second = Roll2d256();
  return HitGrade(first, second, toHit, cover);
}

// Builds the value in stages: weapon accuracy at range, the man's skill, then the two joined under
// the limit of his aim. It is not a pure query: it may clear aimLevel and it rewrites the last
// target, so a second call for the same shot would see the target as already engaged and give
// another result.
int ComputeHitValue(const Soldier* soldier, const FireBlock* block) {
  if (!soldier || !block) return 0;
  const Soldier& s = *soldier;
  // The block is the firer's own record: his aim and last target change here.
  Soldier& b = const_cast<Soldier&>(*block);
  const WeaponInstance* weapon = SlotWeapon(s, b.weaponSlot);
  const WeaponType* w = TypeOf(weapon);
  if (b.ammoKind >= kAmmoKinds || !w) return 0;
  const Team* team = TeamOfMan(s);
  const bool crewServed = team && IsVehicleBorne(*team);
  const int threat = SideThreat(s);
  // Threat acts as a percentage: 30 loses the aim in about three shots of ten, 100 or more in
  // each. Men of a vehicle-borne team keep their aim.
  if (RandMod(100) < threat && !crewServed) b.aimLevel = 0;
  // A class 10 weapon fired at stance 0 is looked up at twice the range, so 150 counts as 300.
  const int range = w->weaponClass == 10 && s.stance == 0 ? b.targetRange * 2 : b.targetRange;
  int accuracy = WeaponAccuracyAtRange(weapon->weaponType, b.ammoKind, range);
  if (b.blindFire) accuracy /= 2;
  if (b.aimLevel == 0 && !(w->flags & 0x01) && b.aimCounter == 0) accuracy = MoraleAdd(accuracy, -100);
  int skill = s.data.experience;
  // Only the team's gunner gains from an assistant, and only while the man in assistant place 2
  // has hand action 8; a quarter of that man's experience is then added.
  if (team && team->gunner == s.index) {
    const Soldier* spotter = team->assistants[2] < 0 ? nullptr : SoldierAt(s.side, team->assistants[2]);
    if (spotter && spotter->handAction.code == 8) skill = MoraleAdd(skill, spotter->data.experience / 4);
  }
  // State 1 is neutral for health and suppression, and state 4 for morale. A man with health 0,
  // suppression 2 and morale 3 therefore brings +100, -100 and -100.
  skill = MoraleAdd(skill, 100 - 100 * s.healthState);
  skill = MoraleAdd(skill, 100 - 100 * s.suppressionState);
  skill = MoraleAdd(skill, 100 * (s.moraleState - 4));
  const int facing = b.fireDirection < 8 ? ReverseDirection(b.fireDirection) : 8;
  // Looks at the firer's own cover on the side facing the target, hence the reversed direction;
  // cover of 500 or more shields his skill from the threat around him.
  if (s.cover[static_cast<size_t>(std::clamp(facing, 0, 9))] < 500) skill = MoraleAdd(skill, -threat);
  if (team && IsVehicleCrew(*team))
    if (const Vehicle* v = TeamVehicle(*team)) {
      // Firing on the move costs accuracy: 90 becomes 60 at speeds 6 to 20 and 45 above 20.
      if (v->speed > 20)
        accuracy /= 2;
      else if (v->speed > 5)
        accuracy = accuracy * 2 / 3;
    }
  if (b.targetTeam >= 0) {
    // Switching to another team costs 50, but only for an unaimed shot. The test must come before
    // lastTargetTeam is overwritten.
    if (b.targetTeam != b.lastTargetTeam && b.aimLevel == 0) skill = MoraleAdd(skill, -50);
    b.lastTargetTeam = b.targetTeam;
    const Team* target = TargetTeam(b);
    b.lastTargetTile = target ? target->position.tile : b.targetPoint.tile;
  } else {
    // Clearing the team means that the next shot at any team counts as a switch. A point fired at
    // twice running earns 128 instead.
    b.lastTargetTeam = -1;
    if (b.lastTargetTile == b.targetPoint.tile)
      skill = MoraleAdd(skill, 128);
    else
      b.lastTargetTile = b.targetPoint.tile;
  }
  const int weight = ScaleByAttribute(skill, team ? team->cohesion : 0, 77);
  // Aim caps what skill can add: with weight 180 and aimLevel 60 only 60 counts.
  int value = MoraleAdd(accuracy, std::min(weight, b.aimLevel));
  const int legs = s.legAction.code;
  if (legs == kSneak || legs == kMove)
    value = MoraleAdd(value, -100);
  else if (legs == kRun)
    value = MoraleAdd(value, w->roundsPerBurst > 1 ? -100 : -200);
  // A value of 0 is not lifted by skill here. With weight 300, a team on foot gives 300 - 340 =
  // -40, while a vehicle crew or a bare point gives +44.
  if (value != 0) {
    const Team* target = TargetTeam(b);
    value = MoraleAdd(value, weight - (target && !IsVehicleCrew(*target) ? 340 : 256));
  }
  value = MoraleAdd(value, 50 * b.aimCounter);
  if ((s.status == 2 || (team && team->kind == 10)) && weapon->weaponType == 0) value = MoraleAdd(value, -100);
  return value;
}

// Takes the aimed point in tile and subCell and replaces it with the landing point. Callers must
// test rounds afterwards, not tile: a round lost to indirect scatter leaves tile as it was, while
// the other losses set it to -1.
void PlaceMiss(Soldier* soldier, int exact, int16_t& tile, int8_t& subCell, WeaponInstance* weapon, int toHit,
               int& rounds, Vehicle* vehicleTarget) {
  if (!soldier) return;
  Soldier& s = *soldier;
  const WeaponType* w = TypeOf(weapon);
  if (!w || !OnMap(tile)) {
    tile = -1;
    rounds = 0;
    return;
  }
  subCell = static_cast<int8_t>(PointSubCell(subCell) & 15);
  const int range = s.targetRange;
  const int spread = 256 - toHit / 2;
  if (s.fireMode == 1) {
    // Column and row scatter separately, evenly about the aimed tile. At range 256 with to-hit 256
    // the draw lies within 32 either way, the spread is 128, and 32 * 128 / 256 / 8 gives at most
    // 2 tiles.
    const int m = (range >> 2) + 1, k = range >> 3;
    const int dc = (RandMod(m) - k) * spread / 256 / 8;
    const int dr = (RandMod(m) - k) * spread / 256 / 8;
    bool clampedColumn = false, clampedRow = false;
    const int column = ClampColumnStep(tile % Map.columns, dc, clampedColumn);
    const int row = ClampRowStep(tile / Map.columns, dr, clampedRow);
    // A clamped step means the round would have left the map, so it is dropped instead of being
    // piled up on the edge.
    if (clampedColumn || clampedRow) {
      rounds = 0;
    } else {
      tile = static_cast<int16_t>(row * Map.columns + column);
    }
    subCell = static_cast<int8_t>(RandMod(16));
    // Ammunition kind 3 moves on, tile by tile away from the firer, until the terrain code is 0.
    // The step limit and the failed step at the map edge or without a compass direction end the
    // walk.
    if (rounds > 0 && s.ammoKind == 3 && w->weaponClass != 10)
      for (int n = 0; n < 2 * kMapMaxSide && SubCellTerrainCode(tile, subCell) != 0; ++n)
        if (!Step(TowardTarget(s), tile, subCell, 0)) break;
  } else {
    // Weapons of classes 3 and 7 also endanger men on the way: each crossed tile closer to the
    // target than half the range is swept, and a tile with a hit uses up one round. A negative
    // entry ends the list. Only the rounds left go on to the miss itself.
    if (w->weaponClass == 3 || w->weaponClass == 7) {
      for (size_t i = 0; i < s.tilesCrossed.size() && rounds > 0; ++i) {
        const int t = s.tilesCrossed[i];
        if (t < 0) break;
        if (MapDistance(tile, 5, t, 5, 0) < range / 2 && AreaHit(weapon, rounds, &s, t, subCell, 1) > 0) --rounds;
      }
    }
    if (rounds > 0 && !DirectMiss(s, exact, tile, subCell, *w, toHit, vehicleTarget)) {
      tile = -1;
      rounds = 0;
    }
  }
  if (tile < -1 || tile >= Map.tileCount) {
    tile = -1;
    rounds = 0;
  }
}

// Strikes whatever stands at a landing point and returns the number of hits. A sweep sets off no
// explosion and only tests the men in the tile. The to-hit value is taken from lastShot[0] as it
// stands on the firer's record.
int AreaHit(WeaponInstance* weapon, int rounds, Soldier* firer, int tile, int subCell, int sweep) {
  const WeaponType* w = TypeOf(weapon);
  if (!w || !firer || !OnMap(tile)) return 0;
  Soldier& f = *firer;
  const int kind = f.ammoKind < kAmmoKinds ? f.ammoKind : 0;
  const int range = f.targetRange;
  int penetration = WeaponPenetrationAtRange(weapon->weaponType, kind, range);
  if (w->weaponClass == 9 && kind == 0) penetration /= 2;
  f.lastShot[2] = penetration;
  const int direction = f.fireMode == 1 ? 8 : f.fireDirection;
  int hits = 0;
  bool exploded = false;
  // Due times are spaced by 2 within a burst: three rounds fired at 1000 are due at 1000, 1002 and
  // 1004.
  if (!sweep && rounds > 0)
    for (int k = 0; k < rounds; ++k)
      exploded = Explode(weapon, range, kind, direction, tile, subCell, 2, &f, hits, BattleTime + 2 * k, 0) != 0;
  const MapTile& t = MapTiles[static_cast<size_t>(tile)];
  // The masks spare the walk through both sides' men when nobody is in the tile. Both sides are
  // tested, so the firer's own comrades can be struck; he himself and vehicle crews are left out.
  if (!exploded && (t.soldierMask1 | t.soldierMask2) != 0) {
    for (int side = 0; side < 2 && rounds > 0; ++side) {
      BattleSide& b = Sides[static_cast<size_t>(side)];
      const int count = std::min<int>(b.soldierCount, static_cast<int>(b.soldiers.size()));
      for (int i = 0; i < count && rounds > 0; ++i) {
        Soldier& man = b.soldiers[static_cast<size_t>(i)];
        if (man.tile != tile || man.healthState >= 4 || &man == &f) continue;
        const Team* team = TeamOfMan(man);
        if (!team || IsVehicleCrew(*team)) continue;
        // A lower stance adds cover: 200 at stance 1, 100 at stance 2, none at 3.
        const int c = MoraleAdd(man.cover[static_cast<size_t>(std::clamp<int>(f.fireDirection, 0, 9))],
                                100 * (3 - man.stance));
        if (!(Roll2d256() > c && Roll2d256() < f.lastShot[0] && man.stance != 0)) continue;
        // ApplyHitToSoldier finds its victim through the firer's target fields, so they are
        // pointed at this man and then put back; without the restore the firer would go on with
        // the wrong target.
        const int16_t savedSoldier = f.targetSoldier, savedTeam = f.targetTeam;
        const int8_t savedSide = f.targetSide, savedVehicle = f.targetVehicle;
        f.targetSoldier = man.index;
        f.targetTeam = man.team;
        f.targetSide = man.side;
        f.targetVehicle = -1;
        const int quality = Roll2d256() > c ? 3 : 1;
        hits += ApplyHitToSoldier(weapon, quality, 1, &f) > 0 ? 1 : 0;
        f.targetSoldier = savedSoldier;
        f.targetTeam = savedTeam;
        f.targetSide = savedSide;
        f.targetVehicle = savedVehicle;
        // Ends both loops, so one call strikes at most one man in this way.
        rounds = 0;
      }
    }
  }
  AddMegatileThreat(tile, static_cast<int16_t>(WeaponEffectRadius(*w, kind) / 2), static_cast<int16_t>(rounds),
                    static_cast<uint8_t>(direction), static_cast<uint8_t>(sweep), f.side & 1);
  return hits;
}

// Applies an already graded hit to the man named in the firer's target fields. The protection
// comes from lastShot[3], and the return value is DamageSoldier's result; hits from the explosions
// that follow are not included.
int ApplyHitToSoldier(WeaponInstance* weapon, int quality, int rounds, Soldier* firer) {
  const WeaponType* w = TypeOf(weapon);
  if (!w || !firer) return 0;
  Soldier& f = *firer;
  Soldier* target = TargetSoldier(f);
  if (!target || !TeamOfMan(*target)) return 0;
  Soldier& s = *target;
  const int kind = f.ammoKind < kAmmoKinds ? f.ammoKind : 0;
  const int range = f.targetRange;
  const int d = Direction(f);
  const bool handToHand = f.weaponSlot == 4;
  int penetration = WeaponPenetrationAtRange(weapon->weaponType, kind, range);
  // For class 0 the weapon in slot 1 decides: a penetration of 60 drops to 30 when the slot is
  // empty, rises to 120 when that type has flag 0x02, and otherwise stays.
  if (w->weaponClass == 0) {
    const WeaponInstance* second = SlotWeapon(f, 1);
    const WeaponType* st = TypeOf(second);
    if (!second)
      penetration /= 2;
    else if (st && (st->flags & 0x02))
      penetration *= 2;
  }
  f.lastShot[2] = penetration;
  // A target at stance 0 takes grade 4 hand to hand, while beyond range 80 a grade 2 hit falls to
  // 1; grades 3 and 4 keep their value.
  if (s.stance == 0) {
    if (handToHand)
      quality = 4;
    else if (range > 80 && quality == 2)
      quality = 1;
  }
  int damageKind = w->weaponClass == 5 ? 2 : kind != 0 && !handToHand ? 1 : 0;
  // If the victim himself carries a chambered class 5 weapon, the hit does damage kind 2, and one
  // wound in three sets that weapon off. Clearing the pointer otherwise is what keeps the later
  // Explode from running.
  WeaponInstance* flame = SlotWeapon(s, 1);
  const WeaponType* flameType = TypeOf(flame);
  if (flameType && flameType->weaponClass == 5 && (flame->flags & kWeaponChambered))
    damageKind = 2;
  else
    flame = nullptr;
  // DamageSoldier takes these two by reference, so copies keep the values in lastShot as they
  // were.
  int p = penetration, q = f.lastShot[3];
  const int result = DamageSoldier(&s, &f, p, q, d, quality, damageKind);
  int hits = 0;
  if (result > 0 && flame && RandMod(3) == 0)
    Explode(flame, range, 4, 8, s.tile, s.subCell, 0, &f, hits, BattleTime, 0);
  for (int k = 0; k < rounds; ++k) Explode(weapon, range, kind, d, s.tile, s.subCell, 0, &f, hits, BattleTime + 2 * k, 0);
  AddMegatileThreat(s.tile, static_cast<int16_t>(WeaponEffectRadius(*w, kind)), static_cast<int16_t>(rounds),
                    static_cast<uint8_t>(d), 0, f.side & 1);
  return result;
}

int ApplyHitToVehicle(WeaponInstance* weapon, int quality, int rounds, int heightClass, Soldier* firer) {
  const WeaponType* w = TypeOf(weapon);
  if (!w || !firer) return 0;
  Soldier& f = *firer;
  Vehicle* target = TargetVehicle(f);
  const VehicleType* vt = VehicleTypeOf(target);
  if (!target || !vt || !TeamAt(target->side, target->team)) return 0;
  Vehicle& v = *target;
  const int kind = f.ammoKind < kAmmoKinds ? f.ammoKind : 0;
  const int range = f.targetRange;
  const int d = Direction(f);
  const int penetration = WeaponPenetrationAtRange(weapon->weaponType, kind, range);
  f.lastShot[2] = penetration;
  int aspect = -1, elevation = 0;
  // Indirect fire, or a height class of 5 and up, fixes the aspect here; the -1 otherwise left in
  // place asks for VehicleHitAspect once the part is known.
  if (heightClass >= 5 || f.fireMode == 1) {
    aspect = 5;
    elevation = 2;
  } else {
    elevation = heightClass >= 2 ? 2 : heightClass >= -1 ? 1 : 0;
  }
  int part = 0;
  // When the hull is screened from this side, a hit of grade 3 or 4 goes to the turret, if there
  // is one.
  if (d < 8 && VehicleScreenedInDirection(&v, d, elevation) && vt->mountCount > 1 && quality >= 3) {
    part = 1;
  } else {
    int r = RandMod(128);
    // With a turret, draws 0 to 76 strike the hull, 77 of 128, and the remaining 51 the turret.
    // With a single mount the weight of 128 covers every draw, so part stays 0.
    const int weights[2] = {vt->mountCount > 1 ? kHullHitWeight : 128, vt->mountCount > 1 ? 128 - kHullHitWeight : 0};
    for (int i = 0; i < 2; ++i) {
      if (r <= weights[i]) {
        part = i;
        break;
      }
      r -= weights[i];
    }
  }
  if (aspect < 0) aspect = VehicleHitAspect(&v, part, d);
  int p = penetration, q = f.lastShot[3];
  const int result = ResolveVehicleHit(&v, &f, kind, p, q, d, quality, part, aspect, elevation, weapon->weaponType);
  AddMegatileThreat(v.position.tile, static_cast<int16_t>(WeaponEffectRadius(*w, kind)), static_cast<int16_t>(rounds),
                    static_cast<uint8_t>(d), 0, f.side & 1);
  int hits = 0;
  for (int k = 0; k < rounds; ++k)
    Explode(weapon, range, kind, d, v.position.tile, v.position.subCell, 1, &f, hits, BattleTime + 2 * k, 0);
  return result;
}

// Returns the tile where the shot ended, or -1 when the target or a team cannot be found or the
// round is lost. Range, height, movement and numbers adjust to-hit and cover before the roll, and
// the grade is corrected after it.
int FireAtSoldier(Soldier* soldier, WeaponInstance* weapon, int rounds, int hitValue, int eyeHeight) {
  if (!soldier) return -1;
  Soldier& f = *soldier;
  Soldier* target = TargetSoldier(f);
  Team* targetTeam = target ? TeamOfMan(*target) : nullptr;
  Team* own = TeamOfMan(f);
  if (!target || !targetTeam || !own) return -1;
  Soldier& s = *target;
  const int range = f.targetRange;
  const int d = Direction(f);
  NoteFireOnTeam(targetTeam, weapon, d, f.fireHalfStep);
  int16_t slope = 0;
  const int hm = HeightAdvantageModifier(eyeHeight, s.tile, s.stance, s.subCell, range, slope);
  int cover = s.cover[static_cast<size_t>(d)];
  int toHit = hitValue;
  // Cover fades at close quarters, to half at range 16 and nothing at 0. Farther off, distance
  // costs to-hit instead, 40 at range 64, except for teams of kind 4.
  if (range < 32)
    cover = cover * range / 32;
  else if (own->kind != 4)
    toHit = MoraleAdd(hitValue, -20 * range / 32);
  cover = MoraleAdd(cover, hm);
  // A negative height modifier is applied a second time against a man at stance 0, whose cover
  // suffers twice.
  if (hm < 0 && s.stance == 0) cover = MoraleAdd(cover, hm);
  // At range 128 a running target costs an aimed shot 125 and an unaimed one 250; a moving one
  // costs 25.
  if (s.legAction.code == kRun)
    toHit = MoraleAdd(toHit, f.aimLevel != 0 ? -250 * range / 256 : -250 * range / 128);
  else if (s.legAction.code == kMove)
    toHit = MoraleAdd(toHit, -50 * range / 256);
  const bool handToHand = f.weaponSlot == 4;
  if (handToHand) {
    // Numbers tell hand to hand: 3 men against 6 lose 100, 6 against 3 gain 100, and equal teams
    // gain 50. Cover and the hit penalty play no part.
    const int a = targetTeam->menCount, b = own->menCount;
    if (a > b)
      toHit = MoraleAdd(toHit, -50 * a / std::max(b, 1));
    else if (a > 0)
      toHit = MoraleAdd(toHit, 50 * b / a);
    cover = 1;
  } else {
    toHit = MoraleAdd(toHit, -f.hitPenalty);
  }
  f.lastShot[0] = toHit;
  f.lastShot[1] = cover;
  f.lastShot[3] = s.protection[static_cast<size_t>(d)];
  int quality = BestRoll(rounds, toHit, cover);
  // Within range 8 a hit gains one grade; a miss stays a miss and 4 stays the top.
  if (range <= 8 && quality >= 1 && quality <= 3) ++quality;
  if (d == 8 && quality > 0) {
    quality = 1;
  } else if (s.fireInfo == 12 || s.fireInfo == 13 || s.fireInfo == 15) {
    if (quality == 2 || quality == 3) quality += handToHand ? 1 : -1;
  } else {
    const int code = SubCellTerrainCode(s.tile, s.subCell);
    // Only grades above 1 are lowered, so terrain weakens a hit but never turns it into a miss.
    if (code != 0 && code != 256 && code != 512 && quality > 1 && !handToHand) --quality;
  }
  ReportShotResult(&f, f.targetTeam);
  if (quality > 0) {
    ApplyHitToSoldier(weapon, quality, rounds, &f);
    return s.tile;
  }
  int16_t tile = s.tile;
  int8_t sub = static_cast<int8_t>(s.subCell);
  PlaceMiss(&f, 0, tile, sub, weapon, toHit, rounds, nullptr);
  if (rounds > 0) {
    AreaHit(weapon, rounds, &f, tile, sub, 0);
    ReportImpactToPlanner(own, targetTeam, tile);
  }
  return tile;
}

// Works like the shot at a man, but size, speed and hull facing take the place of stance and
// numbers.
int FireAtVehicle(Soldier* soldier, WeaponInstance* weapon, int rounds, int hitValue, int eyeHeight) {
  if (!soldier) return -1;
  Soldier& f = *soldier;
  Vehicle* target = TargetVehicle(f);
  const VehicleType* vt = VehicleTypeOf(target);
  Team* targetTeam = target ? TeamAt(target->side, target->team) : nullptr;
  Team* own = TeamOfMan(f);
  if (!target || !vt || !targetTeam || !own) return -1;
  Vehicle& v = *target;
  const int range = f.targetRange;
  const int d = Direction(f);
  NoteFireOnTeam(targetTeam, weapon, d, f.fireHalfStep);
  int16_t heightClass = 0;
  const int hm = HeightAdvantageModifier(eyeHeight, v.position.tile, 2, v.position.subCell, range, heightClass);
  const int c = v.cover[static_cast<size_t>(d)];
  int toHit = hitValue, cover = 1;
  // Height that outweighs the cover turns into a to-hit bonus: cover 20 with a modifier of -50
  // leaves cover 1 and adds 30.
  if (c < -hm)
    toHit = MoraleAdd(hitValue, -(c + hm));
  else
    cover = MoraleAdd(c, hm);
  const int size = vt->sizeClass;
  // Size class 10 is neutral; class 12 adds 20 to to-hit and takes 10 from cover.
  toHit = MoraleAdd(toHit, (size - 10) * 10);
  cover = MoraleAdd(cover, (10 - size) * 5);
  const int hull = v.mounts[0].facing >= 0 ? AngleToDirection(v.mounts[0].facing) : -1;
  // Speed makes the vehicle harder to hit, except within range 100 when its hull points straight
  // at the firer.
  if (!(range <= 100 && d == hull)) toHit = MoraleAdd(toHit, -v.speed);
  toHit = MoraleAdd(toHit, -f.hitPenalty);
  if (range < 128) {
    cover = cover * range / 128;
    toHit = MoraleAdd(toHit, 128 - range);
  }
  f.lastShot[0] = toHit;
  f.lastShot[1] = cover;
  const int aspect = std::clamp(VehicleHitAspect(&v, 0, d), 0, 6);
  f.lastShot[3] = vt->armour[0][aspect][1] + v.protection[static_cast<size_t>(d)];
  int quality = BestRoll(rounds, toHit, cover);
  // A burst cannot reach grade 4 on a vehicle; only a single round can.
  if (rounds > 1 && quality == 4) quality = 3;
  if (d == 8 && quality > 0) quality = 1;
  ReportShotResult(&f, f.targetTeam);
  if (quality > 0) {
    ApplyHitToVehicle(weapon, quality, rounds, heightClass, &f);
    return v.position.tile;
  }
  int16_t tile = v.position.tile;
  int8_t sub = static_cast<int8_t>(PointSubCell(v.position.subCell));
  PlaceMiss(&f, 0, tile, sub, weapon, toHit, rounds, &v);
  if (rounds > 0) {
    AreaHit(weapon, rounds, &f, tile, sub, 0);
    ReportImpactToPlanner(own, targetTeam, tile);
  }
  return tile;
}

int FireAtPoint(Soldier* soldier, WeaponInstance* weapon, int rounds, int hitValue, int tile, int subCell) {
  if (!soldier || !OnMap(tile)) return -1;
  Soldier& f = *soldier;
  int quality = 0;
  int toHit = hitValue;
  // Blind and indirect shots skip the roll and keep grade 0, so PlaceMiss scatters them. An aimed
  // direct shot with any grade above 0 lands on the point itself. The hit penalty stands in for
  // cover, so it affects the grade but not the chance.
  if (!f.blindFire && f.fireMode != 1) {
    toHit = MoraleAdd(hitValue, 50 * f.aimCounter);
    const int cover = f.hitPenalty;
    f.lastShot[0] = toHit;
    f.lastShot[1] = cover;
    f.lastShot[3] = MapTiles[static_cast<size_t>(tile)].protectionByClass[0] >> 2;
    quality = BestRoll(rounds, toHit, cover);
  }
  int16_t t = static_cast<int16_t>(tile);
  int8_t s = static_cast<int8_t>(PointSubCell(subCell) & 15);
  PlaceMiss(&f, quality, t, s, weapon, toHit, rounds, nullptr);
  if (rounds > 0) {
    AreaHit(weapon, rounds, &f, t, s, 0);
    ReportImpactToPlanner(TeamOfMan(f), nullptr, t);
  }
  if (t == tile && quality < 2) quality = 2;
  ReportShotResult(&f, -1);
  return t;
}

// The slot argument names the action that receives the impact tile, 0 for the legs and anything
// else for the hands; the weapon comes from the man's own weaponSlot. Early returns leave that
// action's tile untouched, though LastShotTime is already set.
void FireWeapon(Soldier* soldier, int slot, int rounds) {
  if (!soldier) return;
  Soldier& s = *soldier;
  LastShotTime = BattleTime;
  WeaponInstance* weapon = SlotWeapon(s, s.weaponSlot);
  if (!weapon || !TypeOf(weapon)) return;
  const int eye = EyeHeight(s);
  Team* own = TeamOfMan(s);
  if (s.targetTeam >= 0 && (!own || own->menCount <= 0)) return;
  // Compares with the last target left by the previous ComputeHitValue, so it has to be read
  // before this shot's call overwrites it.
  const bool keeps = s.aimTile == s.lastTargetTile || (s.targetTeam >= 0 && s.targetTeam == s.lastTargetTeam);
  bool steady = false;
  if (own && own->gunner == s.index && !s.blindFire) {
    if (IsVehicleBorne(*own)) {
      const Vehicle* v = TeamVehicle(*own);
      steady = v && v->driveState == 2;
    } else {
      steady = s.legAction.code == 1;
    }
  }
  if (keeps && steady) {
    // A steady gunner on the same tile climbs 1, 2, 3, 4 and stays there; following the same team
    // to a new tile starts again at 1. Losing either condition resets the counter to 0.
    s.aimCounter = s.aimTile != s.lastTargetTile ? int16_t{1} : static_cast<int16_t>(std::min(4, s.aimCounter + 1));
    s.aimTile = s.lastTargetTile;
  } else {
    s.aimCounter = 0;
    s.aimTile = s.lastTargetTile;
  }
  const int hitValue = ComputeHitValue(&s, &s);
  int tile = -1;
  if (s.targetSoldier >= 0) {
    if (s.targetTeam < 0) return;
    Soldier* target = TargetSoldier(s);
    if (!target) return;
    // The man may have changed teams since the target was chosen. The shot follows him to the new
    // team, unless he no longer takes part in the battle.
    if (target->team != s.targetTeam) {
      if (!TakesPart(*target)) return;
      s.targetTeam = target->team;
    }
    tile = FireAtSoldier(&s, weapon, rounds, hitValue, eye);
    MarkTeamUnderFire(own, TargetTeam(s), s.fireDirection);
  } else if (s.targetVehicle >= 0) {
    if (s.targetTeam < 0) return;
    Vehicle* target = TargetVehicle(s);
    if (!target) return;
    if (target->team != s.targetTeam) s.targetTeam = target->team;
    tile = FireAtVehicle(&s, weapon, rounds, hitValue, eye);
    MarkTeamUnderFire(own, TargetTeam(s), s.fireDirection);
  } else {
    tile = FireAtPoint(&s, weapon, rounds, hitValue, s.targetPoint.tile, s.targetPoint.subCell);
  }
  ActionSlot& a = slot == 0 ? s.legAction : s.handAction;
  a.targetTile = static_cast<int16_t>(tile);
}

}  // namespace hf4
