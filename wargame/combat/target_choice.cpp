// Soldier target and weapon choice: whether a man may open fire, whom he
// shoots at with which of his weapons and rounds, or whether he helps his
// team's gunner instead; the choice is left in his fire block for the
// weapon actions to carry out.
#include "wargame/combat/target_choice.h"

#include <algorithm>
#include <array>

#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/battle_data/weapon_rules.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/combat_records.h"
#include "wargame/combat/cover_search.h"
#include "wargame/combat/fire_common.h"
#include "wargame/combat/soldier_cover.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/trait_checks.h"
#include "wargame/combat/weapon_actions.h"

namespace hf4 {

namespace {

using namespace fire;

constexpr int kRest = 1;
constexpr int kAimAction = 11;
constexpr int kRunAction = 21;
constexpr int kOrderRout = 2, kOrderBreak = 3, kOrderHide = 4, kOrderTakeCover = 5, kOrderObserve = 6,
              kOrderSmoke = 7, kOrderSneak = 10, kOrderDefend = 11, kOrderAttack = 14, kOrderAssault = 16;

// Null when the team has no row or the enemy's index lies outside it, so callers must test the
// result.
const SpottingCell* CellFor(const Team& team, const Team& enemy) {
  const SpottingRow* row = TeamSpottingRow(team.side & 1, team.index);
  if (!row || enemy.index < 0 || enemy.index >= static_cast<int>(row->cells.size())) return nullptr;
  return &row->cells[static_cast<size_t>(enemy.index)];
}
// Without a spotting cell the distance is measured exactly, so callers get a usable number either
// way.
int SpottedDistance(const Team& team, const Team& enemy) {
  const SpottingCell* cell = CellFor(team, enemy);
  return cell ? cell->distance : ExactTeamDistance(&team, &enemy);
}
bool InSight(const Team& team, const Team& enemy) {
  const SpottingCell* cell = CellFor(team, enemy);
  return cell && cell->inSight;
}

// Passes -1 where FireValue passes a weapon slot and an ammunition kind, so the answer is not tied
// to the weapon being weighed.
int Firepower(const Team& team, const Soldier* soldier, const Team& target, int distance) {
  int combined = 0;
  return TeamFirepowerAgainst(&team, soldier, &target, distance, 1, -1, 0, combined, -1);
}

bool Hidden(const Team& team) { return team.spottedLevel == 0; }
bool LegsRest(const Soldier& s) { return s.legAction.code == kRest; }

int VehicleIndexOf(const Team& team) {
  const Vehicle* v = TeamVehicle(team);
  return v ? v->index : -1;
}

// Leaves the weapon slot, ammunition kind and target side alone, so a refused block still tells
// which weapon it was about.
void ClearTargets(FireBlock& b) {
  b.targetSoldier = -1;
  b.targetVehicle = -1;
  b.targetTeam = -1;
  b.targetPoint = MapPoint{};
}

// Takes the chosen fire block over into the man's own record.
void TakeFireBlock(Soldier& s, const FireBlock& b) {
  // A soldier is himself a FireBlock, so callers may pass him as his own block; there is then
  // nothing to copy. The code in fireInfo is not taken over here: ChooseWeaponAndTarget sets it
  // itself.
  if (&s == &b) return;
  s.weaponSlot = b.weaponSlot;
  s.ammoKind = b.ammoKind;
  s.fireMode = b.fireMode;
  s.targetSoldier = b.targetSoldier;
  s.targetVehicle = b.targetVehicle;
  s.targetTeam = b.targetTeam;
  s.targetSide = b.targetSide;
  s.targetPoint = b.targetPoint;
  s.aimTile = b.aimTile;
  s.aimCounter = b.aimCounter;
  s.hitPenalty = b.hitPenalty;
  s.targetRange = b.targetRange;
  s.fireDirection = b.fireDirection;
  s.fireHalfStep = b.fireHalfStep;
  s.targetCover = b.targetCover;
  s.targetProtection = b.targetProtection;
  s.tilesCrossed = b.tilesCrossed;
  s.aimLevel = b.aimLevel;
  s.blindFire = b.blindFire;
  s.lastShot = b.lastShot;
  s.lastTargetTeam = b.lastTargetTeam;
  s.lastTargetTile = b.lastTargetTile;
}

// The man asking is not left out of the search, so the tile he stands on counts as held by his own
// side while he takes part.
bool OwnSoldiersOnTile(const Soldier& s, int tile) {
  const BattleSide& side = Sides[static_cast<size_t>(s.side & 1)];
  const int count = std::min<int>(side.soldierCount, static_cast<int>(side.soldiers.size()));
  for (int i = 0; i < count; ++i) {
    const Soldier& man = side.soldiers[static_cast<size_t>(i)];
    if (man.tile == tile && TakesPart(man)) return true;
  }
  return false;
}

// The lines of sight a man's fire choice walks: the map and everyone's place
// stay as they are while he weighs his weapons and targets, yet each weapon
// slot asks again for the line to every man of the same target team, and the
// man finally picked is asked for once more. While a memo is open, a line
// asked for again is copied from the first answer instead of walked anew.
struct SightMemo {
  // The key holds the eight arguments that differ between calls; the looking man's size and
  // in-vehicle values are fixed at 0 and need no place in it.
  struct Line {
    std::array<int16_t, 8> key{};
    uint8_t result = 0;
    int32_t obscuration = 0;
    int16_t firstTile = -1, endTile = -1;
    int8_t firstSub = -1, endSub = -1;
    std::array<int16_t, kTileListLength> tiles{};
  };
  // Twelve lines are enough for the ten members of one target team with two to spare.
  std::array<Line, 12> lines{};
  int count = 0;
};
// Set while the outermost SightMemoScope lives and null otherwise. FootLineOfSight finds the memo
// through it, so it need not be passed down through PickTarget and LineOfFire.
SightMemo* OpenSightMemo = nullptr;

// Opens a memo for the scope of one fire choice (none when one is open).
class SightMemoScope {
 public:
  // A scope opened inside another one finds the pointer set and does not become owner. The inner
  // scope then shares the outer memo, and its end must not close it.
  SightMemoScope() : owner_(OpenSightMemo == nullptr) {
    if (owner_) OpenSightMemo = &memo_;
  }
  ~SightMemoScope() {
    if (owner_) OpenSightMemo = nullptr;
  }
  // The global pointer refers to the memo inside this very object, so a copy would close a memo it
  // does not hold.
  SightMemoScope(const SightMemoScope&) = delete;
  SightMemoScope& operator=(const SightMemoScope&) = delete;

 private:
  SightMemo memo_;
  bool owner_;
};

// LineOfSight from a man on foot (size 0, not in a vehicle), through the open memo.
uint8_t FootLineOfSight(int tileA, int subA, int stanceA, int tileB, int subB, int stanceB, int sizeB, int inVehicleB,
                        int32_t& obscuration, int16_t& firstTile, int8_t& firstSub, int16_t& endTile, int8_t& endSub,
                        int16_t* tiles) {
  SightMemo* memo = OpenSightMemo;
  // Calls made outside a fire choice have no memo and walk the line directly, since positions may
  // have changed since the last one.
  if (!memo)
    return LineOfSight(tileA, subA, stanceA, 0, 0, tileB, subB, stanceB, sizeB, inVehicleB, obscuration, firstTile,
                       firstSub, endTile, endSub, tiles);
  const std::array<int16_t, 8> key{static_cast<int16_t>(tileA),  static_cast<int16_t>(subA),
                                   static_cast<int16_t>(stanceA), static_cast<int16_t>(tileB),
                                   static_cast<int16_t>(subB),    static_cast<int16_t>(stanceB),
                                   static_cast<int16_t>(sizeB),   static_cast<int16_t>(inVehicleB)};
  for (int i = 0; i < memo->count; ++i) {
    const SightMemo::Line& line = memo->lines[static_cast<size_t>(i)];
    if (line.key != key) continue;
    obscuration = line.obscuration;
    firstTile = line.firstTile;
    firstSub = line.firstSub;
    endTile = line.endTile;
    endSub = line.endSub;
    // A caller may pass no tile list. Lines are stored only from calls that gave one, so a stored
    // line can serve both sorts of caller.
    if (tiles) std::copy(line.tiles.begin(), line.tiles.end(), tiles);
    return line.result;
  }
  const uint8_t r = LineOfSight(tileA, subA, stanceA, 0, 0, tileB, subB, stanceB, sizeB, inVehicleB, obscuration,
                                firstTile, firstSub, endTile, endSub, tiles);
  // A full memo keeps its first lines: the men of one target team come first.
  if (tiles && memo->count < static_cast<int>(memo->lines.size())) {
    SightMemo::Line& line = memo->lines[static_cast<size_t>(memo->count++)];
    line.key = key;
    line.result = r;
    line.obscuration = obscuration;
    line.firstTile = firstTile;
    line.firstSub = firstSub;
    line.endTile = endTile;
    line.endSub = endSub;
    std::copy(tiles, tiles + kTileListLength, line.tiles.begin());
  }
  return r;
}

// The gunner is not counted as a role here; ServesCrewWeapon has already turned him away before it
// asks.
bool IsRole(const Team& team, const Soldier& s) {
  return s.index == team.assistants[0] || s.index == team.assistants[1] || s.index == team.assistants[2] ||
         s.index == team.leader;
}

// The saving test of AmmoAllows with the code it gives.
int AmmoAllowsWithCode(Soldier& s, WeaponInstance* w, int type, FireBlock& b, int& code) {
  // Answers -1 when there is nothing to fire, 0 when the man should save his rounds and 1 when he
  // may fire. The code is written with the 0 answers and with the lack of rounds, and otherwise
  // left as it came.
  const WeaponType* t = WeaponTypeAt(type);
  Team* team = TeamOfMan(s);
  if (!t || !team) return -1;
  const int kind = b.ammoKind;
  const int r = RoundsAvailable(w, &s, &b, kind);
  if (r <= 0) {
    code = 26;
    if (t->weaponClass == 8 && kind == 1 && b.blindFire && team->givenOrder.code == kOrderAttack)
      ReportTeamTaskEvent(team, 9);
    return -1;
  }
  // Whole firing cycles left; the lower bound of 1 avoids a division by zero. With a cycle time of
  // 10, 25 rounds give 2 and fire freely, while 19 rounds give 1 and go on to the saving tests.
  const int e = r / std::max<int>(WeaponCycleTime(type), 1);
  // For 50 ticks after the team's last step time no rounds are saved, however few are left.
  if (e >= 2 || BattleTime - team->lastStepTime <= 50) return 1;
  const int k = std::clamp(kind, 0, kAmmoKinds - 1);
  // The fewer cycles are left, the further down the band table the range is tested: entry 1 with
  // one cycle, entry 2 with less than one.
  const bool shortOf = (e == 1 && b.targetRange > t->bandLimit[1][k]) || (e == 0 && b.targetRange > t->bandLimit[2][k]);
  // The more experienced the man, the likelier the roll falls below his value and he holds his
  // fire. An attack order with a target team in the block skips this test.
  if (shortOf && !(team->givenOrder.code == kOrderAttack && b.targetTeam >= 0) && COM_RollTrait() < s.data.experience) {
    code = 23;
    return 0;
  }
  // Weapons with this flag spare their last rounds for vehicles: against anything else, four of
  // the five possible draws hold fire.
  if ((t->flags & 0x04) && b.targetVehicle < 0 && RandMod(5) != 0) {
    code = 23;
    return 0;
  }
  // Slot 3 counts single rounds. With 1 left the draws 2, 3 and 4 hold fire; with 4 or more no
  // draw can.
  if (b.weaponSlot == 3 && RandMod(5) > r) {
    code = 23;
    return 0;
  }
  return 1;
}

// Gives back the code it was handed when the shot can go ahead, or the refusal code otherwise. It
// may unload or even drop the weapon on the way, so it is more than a question. The block needs
// its target and geometry set first.
int ChooseAmmunitionFor(Team* team, Soldier& s, WeaponInstance* w, WeaponInstance* slot1, FireBlock& b, int code) {
  const WeaponType* t = TypeOf(w);
  if (!t) return 19;
  const int type = w->weaponType;
  // Slot 4 skips the ammunition search: its kind comes from a flag of the weapon in slot 1, and
  // the code is 4 whatever EvaluateShot finds.
  if (b.weaponSlot == 4 && slot1) {
    const WeaponType* st = TypeOf(slot1);
    b.ammoKind = static_cast<uint8_t>(st && (st->flags & 0x02) ? 4 : 0);
    EvaluateShot(&s, type, &b);
    return 4;
  }
  const bool smokeWanted = team->currentOrder.code == kOrderSmoke &&
                           SoldierCanFireSmoke(&s, b.weaponSlot, b.targetPoint.tile);
  // With nothing chambered the kind is open to choice, and slot 3 is treated likewise. Otherwise
  // the chambered round is kept where it will do, because another kind means unloading first.
  if (!(w->flags & kWeaponChambered) || b.weaponSlot == 3) {
    if (smokeWanted) {
      b.ammoKind = 3;
    } else {
      const int r = PickAmmoKind(team, &s, &b, code);
      if (r != 0) {
        // A team of kind 12 whose class 8 weapon has no usable kind and no kind 3 rounds gives the
        // weapon up and becomes kind 7. The return follows at once, since w has left the man's
        // hands.
        if (b.ammoKind >= kAmmoKinds && r == 26 && team->kind == 12 && t->weaponClass == 8 && b.weaponSlot >= 0 &&
            b.weaponSlot < 4 && s.ammo[b.weaponSlot][3] <= 0) {
          DropWeapon(&s, w, b.weaponSlot, 0);
          SetTeamKind(team, 7);
        }
        return r;
      }
    }
  } else {
    b.ammoKind = w->loadedKind;
    if (b.ammoKind == 3 && team->currentOrder.code != kOrderSmoke) {
      const int r = PickAmmoKind(team, &s, &b, code);
      // PickAmmoKind can still settle on kind 3 when it is all that is left. The chambered round
      // then stays where it is instead of being taken out for nothing.
      if (b.ammoKind != 3) UnloadWeapon(&s, w);
      if (r != 0) return r;
    } else if (b.ammoKind != 3 && smokeWanted) {
      UnloadWeapon(&s, w);
      b.ammoKind = 3;
    }
    EvaluateShot(&s, type, &b);
    // EvaluateShot must run first, because FireValue reads the hit and penetration values it
    // leaves. A chambered round worth nothing against this target sends the man back to the full
    // search.
    if (FireValue(team, &s, type, &b) == 0) {
      const int r = PickAmmoKind(team, &s, &b, code);
      if (r != 0) return r;
    }
  }
  // PickAmmoKind and the smoke branches may have changed the kind, so the shot is worked out once
  // more to make fire mode and shot values match it.
  if (b.ammoKind < kAmmoKinds) EvaluateShot(&s, type, &b);
  return code;
}

}  // namespace

// The later choice gets a random bonus of up to a quarter of its weight. A weight of 100 draws 0
// to 25, so it can beat a best of 124 but not 125. A weight of 0 draws 0 and can't beat a best of
// 0, so worthless choices don't win. The added 1 keeps the modulus above zero.
bool OutweighsBest(int best, int weight) { return best < weight || best < weight + RandMod(weight / 4 + 1); }

// Drops the refusal code; callers that need it use AmmoAllowsWithCode.
int AmmoAllows(Soldier* soldier, WeaponInstance* instance, int weaponType, FireBlock* block, int) {
  if (!soldier || !block) return -1;
  int code = 0;
  return AmmoAllowsWithCode(*soldier, instance, weaponType, *block, code);
}

// Counts single rounds of one kind: those in the weapon plus the loads carried for it. The block
// supplies the slot, which must hold a weapon or the answer is 0.
int RoundsAvailable(WeaponInstance* instance, Soldier* soldier, FireBlock* block, int kind) {
  if (!soldier || !block || !instance || kind < 0 || kind >= kAmmoKinds) return 0;
  if (!SlotWeapon(*soldier, block->weaponSlot)) return 0;
  const WeaponType* t = TypeOf(instance);
  if (!t) return 0;
  // Rounds in the weapon count only for the kind loaded. The chambered one is kept apart from the
  // others, so it is added.
  const int loaded = instance->loadedKind == kind ? instance->rounds + ((instance->flags & kWeaponChambered) ? 1 : 0) : 0;
  if (instance->vehicle < 0) {
    // Instance 0 answers 1 whatever the man carries, so it doesn't run out.
    if (instance->index == 0) return 1;
    const int row = std::clamp<int>(block->weaponSlot, 0, 3);
    // The man's ammunition rows hold loads, not rounds: 3 loads of 20 make 60, and 5 in the weapon
    // with 1 chambered bring it to 66. Instance 1 leaves its loaded rounds out.
    int n = soldier->ammo[row][kind] * t->roundsPerLoad;
    if (instance->index != 1) n += loaded;
    return n;
  }
  const Vehicle* v = VehicleAt(instance->vehicle >= 0 ? soldier->side : 0, instance->vehicle);
  // Outside the two mounts and three positions there is no stowage to look up, so just what is
  // loaded counts.
  if (!v || instance->mount > 1 || instance->position > 2) return loaded;
  return v->mounts[instance->mount].mountAmmo[instance->position][kind] * t->roundsPerLoad + loaded;
}

// Rates the shot held in the block, which EvaluateShot must have worked out beforehand. A result
// of 0 means the shot isn't worth firing.
int FireValue(Team* team, Soldier* soldier, int weaponType, FireBlock* block) {
  const WeaponType* w = WeaponTypeAt(weaponType);
  if (!team || !soldier || !block || !w || block->ammoKind >= kAmmoKinds) return 0;
  FireBlock& b = *block;
  const int k = b.ammoKind;
  // Kind 3 is rated by a fixed value and must come before the tests below, which would judge it by
  // hit and penetration.
  if (k == 3) return 512;
  if (b.lastShot[0] == 0 || b.lastShot[2] == 0) return 0;
  // A hit value under 100 against a known man or vehicle is not worth a round, unless the team was
  // ordered to attack or the kind is 1.
  if (b.lastShot[0] < 100 && (b.targetSoldier >= 0 || b.targetVehicle >= 0) && team->givenOrder.code != kOrderAttack &&
      k != 1)
    return 0;
  int v = 0;
  const Team* target = TargetTeam(b);
  const OrderRecord& o = team->currentOrder;
  if (!target) {
    // With no target team the ground is rated. Fire on ordered ground, or by a weapon whose second
    // class is not 1, passes 2 instead of 1 for the target sort; a foot team below passes 0.
    const bool other = ((o.code == kOrderSmoke || o.code == kOrderAttack) && o.targetTeam < 0) ||
                       o.code == kOrderAssault || w->secondClass != 1;
    v = WeaponFireValue(*w, b.targetRange, other ? 2 : 1, k, 1);
  } else if (IsVehicleBorne(*target)) {
    int combined = 0;
    v = TeamFirepowerAgainst(team, soldier, target, b.targetRange, 1, b.weaponSlot, 0, combined, k);
  } else {
    v = WeaponFireValue(*w, b.targetRange, 0, k, 1);
  }
  // Kind 2 counts half against anything but a vehicle.
  if (k == 2 && b.targetVehicle < 0) v /= 2;
  return v;
}

// Returns 1 when the weapon can fire this kind at this range, which says nothing about how good
// the shot is. Needs targetRange and ammoKind in the block and overwrites its fire mode.
int EvaluateShot(Soldier* soldier, int weaponType, FireBlock* block) {
  if (!soldier || !block) return 0;
  FireBlock& b = *block;
  // Cleared before any test, so a shot that can't be made leaves zeros, and FireValue reads those
  // as worthless.
  b.lastShot[0] = 0;
  b.lastShot[2] = 0;
  if (b.ammoKind >= kAmmoKinds || b.targetRange < 0) return 0;
  // Mode 0 is preferred; mode 1 is tried where the range rules mode 0 out.
  if (WeaponCanFireAt(weaponType, 0, b.ammoKind, b.targetRange))
    b.fireMode = 0;
  else if (WeaponCanFireAt(weaponType, 1, b.ammoKind, b.targetRange))
    b.fireMode = 1;
  else
    return 0;
  // The hit value is only estimated here: the aim and the last target stay as they are.
  FireBlock probe = b;
  b.lastShot[0] = ComputeHitValue(soldier, &probe);
  b.lastShot[2] = WeaponPenetrationAtRange(weaponType, b.ammoKind, b.targetRange);
  return 1;
}

// Derives range, direction, cover and protection from targetPoint, so that must be set first. A
// point off the map returns early and leaves the old values in the block.
void SetFireGeometry(Soldier* soldier, FireBlock* block) {
  if (!soldier || !block || !OnMap(block->targetPoint.tile)) return;
  Soldier& s = *soldier;
  FireBlock& b = *block;
  const int tile = b.targetPoint.tile, sub = PointSubCell(b.targetPoint.subCell) & 15;
  b.targetRange = MapDistance(s.tile, s.subCell, tile, sub, 1);
  int half = 0;
  // The direction runs from the target back to the firer. It therefore picks the side of the
  // target's cover that faces the shot, and must be reversed to say where the man points his
  // weapon.
  b.fireDirection = static_cast<uint8_t>(DirectionBetween(tile, sub, s.tile, s.subCell, half));
  b.fireHalfStep = half;
  const size_t d = static_cast<size_t>(std::clamp<int>(b.fireDirection, 0, 9));
  if (const Soldier* man = TargetSoldier(b)) {
    b.targetCover = man->cover[d];
    b.targetProtection = man->protection[d];
  } else if (const Vehicle* v = TargetVehicle(b)) {
    b.targetCover = v->cover[d];
    // A vehicle's armour on the side facing the firer is added to the protection of its position.
    b.targetProtection = v->protection[d] + VehicleArmour(v, static_cast<int>(d), 1);
  } else {
    // Bare ground has no cover of its own, so a quarter of the tile's value for class 0 stands in:
    // 100 becomes 25.
    const MapTile& t = MapTiles[static_cast<size_t>(tile)];
    b.targetCover = t.coverByClass[0] >> 2;
    b.targetProtection = t.protectionByClass[0] >> 2;
  }
}

// Asks for the line to a point and leaves the obscuration and the tiles crossed in the block, even
// when the line is blocked. Without withSight, mode is the target's stance and a failed line may
// also make the team reject its attack; with it, plain sight to the ground is tested and the
// team's orders stay untouched.
int LineOfFire(Team* team, Soldier* soldier, FireBlock* block, int tile, int subCell, int mode, int withSight) {
  if (!team || !soldier || !block || !OnMap(tile)) return 0;
  Soldier& s = *soldier;
  FireBlock& b = *block;
  subCell = PointSubCell(subCell) & 15;
  int32_t obscuration = 0;
  int16_t firstTile = -1, endTile = -1;
  int8_t firstSub = -1, endSub = -1;
  uint8_t r = 0;
  const Vehicle* targetVehicle = TargetVehicle(b);
  const VehicleType* vt = VehicleTypeOf(targetVehicle);
  if (IsVehicleBorne(*team)) {
    r = TeamLineOfSight(team, TargetTeam(b), b.targetSoldier, 1, 1, tile, subCell, firstTile, firstSub, endTile, endSub,
                        b.tilesCrossed.data(), obscuration);
  } else if (!withSight) {
    r = FootLineOfSight(s.tile, s.subCell, s.stance, tile, subCell, mode, vt ? vt->sizeClass : 0,
                        targetVehicle ? 1 : 0, obscuration, firstTile, firstSub, endTile, endSub,
                        b.tilesCrossed.data());
  } else {
    // Ground has no stance, so the height class of the tile's top serves instead, held to 2 at
    // most.
    const int stance = std::min(DifferenceClass(MapTiles[static_cast<size_t>(tile)].topHeight, 0), 2);
    r = FootLineOfSight(s.tile, s.subCell, s.stance, tile, subCell, stance, vt ? vt->sizeClass : 2, 0, obscuration,
                        firstTile, firstSub, endTile, endSub, b.tilesCrossed.data());
  }
  b.hitPenalty = obscuration;
  // Ground sight returns before the order handling and the stricter tile test below.
  if (withSight) return r;
  if (!r) {
    const Team* target = TargetTeam(b);
    // The attack is given up only when the team as a whole does not see its ordered target. One
    // man without a line is not enough while the others see it.
    if (target && !InSight(*team, *target) && team->givenOrder.code == kOrderAttack &&
        team->givenOrder.targetTeam == target->index) {
      team->stressFlags |= kOrderPassWanted;
      RejectAttackTask(team);
    }
  }
  // A line counts as fire only when both tiles reported back are the same; otherwise the result is
  // 0 although sight was found.
  return firstTile == endTile ? r : 0;
}

// Draws one man of the target team at random, by weight, so that a team's fire spreads over the
// enemy while exposed and near men are hit more often. Returns 0 and picks nobody when no man has
// a weight above zero.
int PickTargetSoldier(Soldier* soldier, FireBlock* block) {
  if (!soldier || !block) return 0;
  Soldier& s = *soldier;
  FireBlock& b = *block;
  Team* own = TeamOfMan(s);
  const Team* target = TargetTeam(b);
  if (!own || !target) return 0;
  const bool crew = IsVehicleCrew(*target);
  const Vehicle* vehicle = TeamVehicle(*target);
  // Read from the man's record, because PickTarget has already cleared the block's target.
  // ChooseFireAction clears the record as well, so within its choice this is the man picked for an
  // earlier weapon slot.
  const int current = s.targetSoldier, currentSide = s.targetSide & 1;
  std::array<int, 10> weights{};
  int total = 0;
  // Not a copy: each LineOfFire call in the loop overwrites the block's penalty and tiles crossed.
  // That is why the line to the man drawn is asked for again at the end.
  FireBlock& probe = b;
  for (size_t i = 0; i < 10; ++i) {
    Soldier* man = SoldierAt(target->side, target->forceData.member[i]);
    if (!man || man->statusByte == 0 || !TakesPart(*man)) continue;
    int w = 0;
    const int toward = DirectionBetween(man->tile, man->subCell, s.tile, s.subCell);
    if (!crew) {
      // Cover is taken on the side facing the firer: a cover of 300 leaves a weight of 212.
      w = 512 - man->cover[static_cast<size_t>(std::clamp(toward, 0, 9))];
    } else {
      // A crewman riding exposed is no target for small arms; one closed
      // up at his post weighs as a man without cover.
      const int post = VehicleCrewPosition(man, vehicle);
      w = post >= 0 && post < 7 && vehicle && vehicle->crewExposed[static_cast<size_t>(post)] ? 0 : 512;
    }
    if (w > 0 && !LineOfFire(own, &s, &probe, man->tile, man->subCell, man->stance, 0)) w = 0;
    const int m = MapDistance(s.tile, s.subCell, man->tile, man->subCell, 1);
    // Nearness adds up to 500 at distance 0, 50 at 9 and 5 at 99. The man with weight 212 at
    // distance 9 comes to 262, and to 1048 if he is the current target.
    if (w > 0 && m < 100) w += 500 / (m + 1);
    if (man->index == current && (man->side & 1) == currentSide) w *= 4;
    // Teams of kind 4 lean towards higher ranks. This comes after the factor of 4, so it is not
    // multiplied with it.
    if (w > 0 && own->kind == 4) w += 30 * man->data.rank;
    weights[i] = std::max(w, 0);
    total += weights[i];
  }
  if (total <= 0) return 0;
  // The draw falls in 0 to total - 1, and the first man whose running sum passes it is taken. With
  // weights 100, 0 and 50, a draw of 99 takes the first and 100 the third.
  const int r = RandMod(total);
  int sum = 0;
  for (size_t i = 0; i < 10; ++i) {
    sum += weights[i];
    if (weights[i] == 0 || sum <= r) continue;
    Soldier* man = SoldierAt(target->side, target->forceData.member[i]);
    if (!man || man->team != b.targetTeam) return 0;
    b.targetSoldier = man->index;
    b.targetPoint = MapPoint{man->tile, man->subCell};
    // The block keeps the line of fire to the man chosen.
    LineOfFire(own, &s, &b, man->tile, man->subCell, man->stance, 0);
    return 1;
  }
  return 0;
}

// Tries each kind at the block's range and keeps the one with the highest fire value. Returns 0
// with kind, mode and shot values set. On failure it returns a reason, clears the targets, and
// leaves the kind the man could still load, or 255 for none.
int PickAmmoKind(Team* team, Soldier* soldier, FireBlock* block, int code) {
  if (!team || !soldier || !block) return 19;
  Soldier& s = *soldier;
  FireBlock& b = *block;
  WeaponInstance* w = SlotWeapon(s, b.weaponSlot);
  const WeaponType* t = TypeOf(w);
  if (!t) {
    b.ammoKind = 255;
    return 19;
  }
  const int type = w->weaponType;
  int firstKind = -1, bestKind = -1, bestValue = 0, bestMode = 0;
  bool found = false;
  for (int k = 0; k < kAmmoKinds; ++k) {
    // Smoke takes part only under a smoke order; its fixed value of 512 would otherwise crowd out
    // real shots.
    if (k == 3 && team->currentOrder.code != kOrderSmoke) continue;
    const bool direct = WeaponCanFireAt(type, 0, k, b.targetRange);
    const bool indirect = !direct && WeaponCanFireAt(type, 1, k, b.targetRange);
    b.ammoKind = static_cast<uint8_t>(k);
    if (!direct && !indirect) {
      // The weapon can fire this kind, just not at this range. If rounds are there it is
      // remembered as the kind to have ready, and the reason turns from lack of rounds to 16.
      if (t->fireMode[static_cast<size_t>(k)] != -1) {
        int ignored = 0;
        if (AmmoAllowsWithCode(s, w, type, b, ignored) != -1 && firstKind < 0) firstKind = k;
        if (code == 26 && !found) code = 16;
      }
      continue;
    }
    b.fireMode = direct ? 0 : 1;
    if (firstKind < 0) firstKind = k;
    EvaluateShot(&s, type, &b);
    int saving = 0;
    const int allows = AmmoAllowsWithCode(s, w, type, b, saving);
    if (allows == -1) {
      if (!found) code = 26;
      continue;
    }
    int v = FireValue(team, &s, type, &b);
    // A kind the man should save can still win, at half its value.
    if (allows == 0) v /= 2;
    // These shells need something at the target to burst on: against men, or on an attack, they
    // are worth nothing on a tile without a screening element.
    if (((t->weaponClass == 9 && k == 0) || (k == 2 && t->weaponClass != 0)) && b.targetVehicle < 0 &&
        (b.targetSoldier >= 0 || team->givenOrder.code == kOrderAttack) && !TileHasScreeningElement(b.targetPoint.tile)) {
      v = 0;
      if (!found) code = 21;
    }
    // Strictly greater, so a tie stays with the lower kind and a value of 0 is not chosen.
    if (v > bestValue) {
      bestValue = v;
      bestKind = k;
      bestMode = b.fireMode;
      found = true;
    }
  }
  // The loop has left the block at the last kind tried, so the winner's kind and mode are put back
  // and its shot worked out again.
  if (found) {
    b.ammoKind = static_cast<uint8_t>(bestKind);
    b.fireMode = bestMode;
    EvaluateShot(&s, type, &b);
    return 0;
  }
  if (code == 0) code = 16;
  b.ammoKind = static_cast<uint8_t>(firstKind < 0 ? 255 : firstKind);
  // No other kind can be used, so smoke is kept in hand if there is any, but with code 19, which
  // still refuses the shot.
  if (firstKind < 0 && t->fireMode[3] != -1) {
    if (RoundsAvailable(w, &s, &b, 3) > 0) {
      b.ammoKind = 3;
      code = 19;
    } else {
      b.ammoKind = 255;
      code = 26;
    }
  }
  ClearTargets(b);
  return code;
}

// Finds a target for the weapon in the block's slot. Code 4 means an enemy team with a line of
// fire and 5 a point on the ground; other codes refuse and leave the targets cleared. It can also
// change the team's orders and destination and the man's loaded weapon, so the order in which
// slots are tried matters.
int PickTarget(Team* team, Soldier* soldier, FireBlock* block) {
  if (!team || !soldier || !block) return 10;
  Soldier& s = *soldier;
  FireBlock& b = *block;
  WeaponInstance* w = SlotWeapon(s, b.weaponSlot);
  const WeaponType* t = TypeOf(w);
  if (!t) return 19;
  b.targetPoint.tile = -1;
  const OrderRecord& o = team->currentOrder;
  Team* p = nullptr;
  // A team named by the order goes before the greatest threat. If it is no longer in action, a new
  // order pass is asked for and no threat is looked up in its place.
  if (o.targetTeam >= 0 && (o.targetSide & 1) != (team->side & 1)) {
    Team* named = TeamAt(o.targetSide, o.targetTeam);
    if (named && TeamInAction(*named))
      p = named;
    else
      team->stressFlags |= kOrderPassWanted;
  } else {
    // Orders aimed at ground look for no threat, which leaves p null and sends the fire to the
    // ordered tile below.
    const bool area = (o.code == kOrderAttack && o.targetTeam < 0) || o.code == kOrderAssault ||
                      (o.code == kOrderSmoke && o.targetTeam < 0 && SoldierCanFireSmoke(&s, b.weaponSlot, o.tile));
    if (!area) p = MostThreateningEnemyTeam(team, &s, 0);
  }
  int engagedDistance = 0;
  Team* q = NearestEngagedEnemyTeam(team, &s, engagedDistance);
  // An engaged enemy the man can hurt takes over, even from the ordered target or ordered ground.
  // A vehicle target is given up only for another vehicle team.
  if (q && Firepower(*team, &s, *q, engagedDistance) > 0 && (!p || !IsVehicleBorne(*p) || IsVehicleBorne(*q))) p = q;
  int code = 0, line = 0;
  // A main gun is not spent on a single man on foot, unless the team was ordered to attack or is
  // of kind 5.
  const bool noTarget = !p || (team->givenOrder.code != kOrderAttack && !IsVehicleBorne(*p) && p->menCount == 1 &&
                               team->kind != 5 && b.weaponSlot == 0 && SoldierUsingMainGun(TeamVehicle(*team), &s));
  if (noTarget) {
    ClearTargets(b);
    const bool areaOrder = ((o.code == kOrderSmoke || o.code == kOrderAttack) && o.targetTeam < 0) || o.code == kOrderAssault;
    if (!areaOrder || !OnMap(o.tile)) {
      code = 10;
    } else {
      const int sub = PointSubCell(o.subCell) & 15;
      const int radius = InPositionRadius(team, o.tile, sub, team->position.tile, team->position.subCell, 0);
      const bool within = MapDistance(team->position.tile, team->position.subCell, o.tile, sub, 0) <= radius;
      // The team already stands at the ordered ground and would fire into its own position. Smoke
      // is exempt, as it may be wanted there.
      if (within && o.code != kOrderSmoke) {
        code = 9;
      } else if (o.code == kOrderSmoke && !SoldierCanFireSmoke(&s, b.weaponSlot, o.tile)) {
        code = 10;
      } else {
        b.targetPoint = MapPoint{o.tile, static_cast<uint8_t>(sub)};
        line = LineOfFire(team, &s, &b, o.tile, sub, 2, 1);
      }
    }
  } else {
    b.targetTeam = p->index;
    b.targetSide = static_cast<int8_t>(p->side & 1);
    b.targetPoint = p->position;
    b.targetVehicle = static_cast<int8_t>(VehicleIndexOf(*p));
    b.targetSoldier = -1;
    // Fire against a vehicle by a weapon with this flag, and all fire of class 8, aims at the
    // team's position. The rest must pick a man first.
    if ((IsVehicleBorne(*p) && (t->fireFlags & 0x02)) || t->weaponClass == 8) {
      line = LineOfFire(team, &s, &b, p->position.tile, p->position.subCell, 2, 0);
    } else if (!PickTargetSoldier(&s, &b)) {
      line = 0;
      if (!InSight(*team, *p)) {
        // Turning to defence stamps the time once, because the executing order then differs from a
        // given attack order. This step gives the attack up when more than 50 ticks have passed
        // since, though LineOfFire may already have rejected it for want of a line.
        if (team->executingOrder.code == team->givenOrder.code) {
          team->executingOrder.code = kOrderDefend;
          team->lastStepTime = BattleTime;
        }
        if (team->givenOrder.code == kOrderAttack && team->givenOrder.targetTeam == p->index &&
            BattleTime - team->lastStepTime > 50) {
          team->stressFlags |= kOrderPassWanted;
          RejectAttackTask(team);
        }
      }
      // The target point stays set, so the man may still fire at the ground where the team stands.
      // Against a team with a vehicle he doesn't.
      b.targetTeam = -1;
      if (TeamVehicle(*p)) code = 10;
    } else {
      line = 1;
    }
  }
  if (code != 0) {
    ClearTargets(b);
    return code;
  }
  if (!OnMap(b.targetPoint.tile)) {
    ClearTargets(b);
    return 10;
  }
  if (line == 0) {
    // A second try, for plain sight to the ground. Without it, only a weapon whose first kind
    // fires in mode 1 goes on, with code 5; the others get 8.
    line = LineOfFire(team, &s, &b, b.targetPoint.tile, b.targetPoint.subCell, 2, 1);
    const int first = FirstAmmoKind(w->weaponType);
    b.ammoKind = static_cast<uint8_t>(first < kAmmoKinds ? first : 255);
    const bool indirect = b.ammoKind < kAmmoKinds && t->fireMode[b.ammoKind] == 1;
    code = !line && !indirect ? 8 : 5;
    // A man with no line to the target: a team standing at its destination
    // moves it to the point of its man firing nearest his target.
    if (code == 8) MoveTeamDestinationToFirer(team);
  } else {
    code = b.targetTeam >= 0 ? 4 : 5;
  }
  // Set when neither fire nor sight reaches the point, which leaves indirect fire.
  b.blindFire = line == 0 ? 1 : 0;
  if (code == 4 || code == 5) {
    // Ground fire is refused where own soldiers stand. Slot 4 is exempt.
    if (code == 5 && b.weaponSlot != 4 && OwnSoldiersOnTile(s, b.targetPoint.tile)) {
      code = 9;
    } else {
      // The range must be known before ammunition is chosen, since every kind is tested against
      // it.
      SetFireGeometry(&s, &b);
      code = ChooseAmmunitionFor(team, s, w, b.weaponSlot == 4 ? SlotWeapon(s, 1) : nullptr, b, code);
    }
  }
  if (code != 4 && code != 5) ClearTargets(b);
  return code;
}

// Picks a weapon for a man rushing an enemy and writes it straight into his record. On 0 the
// record is untouched, and ChooseWeaponAndTarget goes on with its normal search.
int ChooseRushWeapon(Team* team, Soldier* soldier) {
  if (!team || !soldier || IsVehicleCrew(*team)) return 0;
  Soldier& s = *soldier;
  if (s.stance == 0 || !s.rushFlag) return 0;
  const int other = (s.side & 1) ^ 1;
  if (s.nearEnemyDistance < 6 && s.rushTargetSoldier >= 0) {
    Soldier* e = SoldierAt(other, s.rushTargetSoldier);
    WeaponInstance* melee = SlotWeapon(s, 4);
    if (!e || !melee) return 0;
    const int distance = MapDistance(s.tile, s.subCell, e->tile, e->subCell, 1);
    const WeaponInstance* second = SlotWeapon(s, 1);
    // A chambered slot 1 weapon that can fire at this distance is left to the normal search
    // instead of going hand to hand.
    if (second && (second->flags & kWeaponChambered) && WeaponCanFireAt(second->weaponType, -1, 0, distance)) return 0;
    s.targetSoldier = e->index;
    s.targetVehicle = -1;
    s.ammoKind = static_cast<uint8_t>(Rand() % 2);
    s.weaponSlot = 4;
    s.targetPoint = MapPoint{e->tile, e->subCell};
    s.targetTeam = e->team;
    s.targetSide = static_cast<int8_t>(e->side & 1);
    s.fireMode = 0;
    s.hitPenalty = 0;
    SetFireGeometry(&s, &s);
    // SetFireGeometry has just measured the real range, so the fixed one must come after it and
    // before EvaluateShot, which judges the shot by it.
    s.targetRange = 2;
    EvaluateShot(&s, melee->weaponType, &s);
    return 1;
  }
  if (s.nearEnemyDistance < 9 && s.rushTargetVehicle >= 0 && team->kind != 5 && team->kind != 10) {
    Vehicle* v = VehicleAt(other, s.rushTargetVehicle);
    WeaponInstance* thrown = SlotWeapon(s, 3);
    if (!v || !thrown) return 0;
    // Kind 4 is preferred, with kind 1 as the substitute. The mode set here stands only if
    // EvaluateShot finds none for range 8; otherwise it is replaced.
    if (s.ammo[3][4] > 0) {
      s.ammoKind = 4;
      s.fireMode = 1;
    } else if (s.ammo[3][1] > 0) {
      s.ammoKind = 1;
      s.fireMode = 0;
    } else {
      return 0;
    }
    s.targetSoldier = -1;
    s.targetVehicle = v->index;
    s.weaponSlot = 3;
    s.targetPoint = MapPoint{v->position.tile, v->position.subCell};
    s.targetTeam = v->team;
    s.targetSide = static_cast<int8_t>(v->side & 1);
    s.hitPenalty = 0;
    SetFireGeometry(&s, &s);
    s.targetRange = 8;
    EvaluateShot(&s, thrown->weaponType, &s);
    return 1;
  }
  return 0;
}

// Lets each of slots 0 to 3 find its own target and keeps the weightiest shot in the man's record.
// With no winner it returns 0, a reason in fireInfo and, where possible, a slot and kind for
// WeaponUpkeep to work on. Moving is 0 at rest, 2 when running and 1 otherwise.
int ChooseWeaponAndTarget(Team* team, Soldier* soldier, int moving) {
  if (!team || !soldier) return 0;
  Soldier& s = *soldier;
  const SightMemoScope memo;
  // Taken before anything changes, so each slot starts from the same block and not from what an
  // earlier slot left behind.
  const FireBlock base = s;
  s.fireInfo = 0;
  if (ChooseRushWeapon(team, &s) == 1) return 1;
  const bool crew = IsVehicleCrew(*team);
  const bool armour = ArmourStatus[static_cast<size_t>(s.side & 1)] != -50;
  int best = 0, fallback = -1, c = 0;
  bool won = false;
  FireBlock copy;
  for (int slot = 0; slot <= 3; ++slot) {
    WeaponInstance* w = SlotWeapon(s, slot);
    const WeaponType* t = TypeOf(w);
    if (!t) continue;
    // A broken weapon overwrites any earlier reason, so code 25 and this slot go forward for
    // upkeep unless a later slot replaces them.
    if (slot <= 2 && (w->flags & (kWeaponBroken | kWeaponOutOfAction))) {
      fallback = slot;
      c = 25;
      continue;
    }
    // Crews of vehicles choose among the mounted weapons and leave their own small arms aside.
    if (crew && w->vehicle < 0) continue;
    if (moving == 2 && !(t->flags & 0x01)) {
      if (c == 0) {
        fallback = slot;
        c = 17;
      }
      continue;
    }
    if (w->vehicle >= 0) {
      const Vehicle* v = VehicleAt(s.side, w->vehicle);
      const VehicleType* vt = VehicleTypeOf(v);
      // A weapon on an open mount needs its man exposed at his post. The slot is passed over
      // without recording a reason.
      if (vt && w->mount < 2 && w->position < 3 && vt->openMount[w->mount][w->position] == 1) {
        const int post = VehicleCrewPosition(&s, v);
        if (post < 0 || post > 6 || !v->crewExposed[static_cast<size_t>(post)]) continue;
      }
    }
    copy = base;
    copy.weaponSlot = static_cast<int8_t>(slot);
    const int l = PickTarget(team, &s, &copy);
    const int kind = copy.ammoKind;
    if (copy.targetTeam < 0 && copy.targetPoint.tile < 0) {
      // Keeps one reason for failure: a lower code displaces a higher one, and 26 gives way to
      // others, but only until a slot has been noted as fallback.
      if ((c == 0 || (l < c && l != 26) || c == 26) && fallback < 0) {
        fallback = slot;
        c = l;
      }
      const int k = kind < kAmmoKinds ? kind : std::clamp(FirstAmmoKind(w->weaponType), 0, kAmmoKinds - 1);
      // The target was too near for the weapon, which a man not at stance 0 reports as 24 instead
      // of the general 16.
      if (l == 16 && copy.targetRange < t->minRange[static_cast<size_t>(k)] && s.stance != 0) c = 24;
      continue;
    }
    // Class 10 weapons don't fire within 10 of their own team's position, except for kind 3 or
    // when their second class is 1.
    if (t->weaponClass == 10 && kind != 3 && t->secondClass != 1 &&
        MapDistance(copy.targetPoint.tile, copy.targetPoint.subCell, team->position.tile, team->position.subCell, 0) <= 10) {
      if (c == 0 || c > 9) {
        fallback = slot;
        c = 9;
      }
      continue;
    }
    // Weapons whose whole use is against vehicles are held back from other targets while this
    // status is set. Those that merely share the flag are just weighed down below.
    if ((t->weaponClass == 6 || t->fireFlags == 2) && copy.targetVehicle < 0 && armour) {
      if (c == 0 && fallback < 0) {
        fallback = slot;
        c = 16;
      }
      continue;
    }
    // The stored direction points from target to man, so its reverse must match his facing while
    // he moves. A mismatch ends the search; later slots are not tried, but an earlier winner
    // stands.
    if (moving && copy.fireDirection < 8 && ReverseDirection(copy.fireDirection) != s.facing) {
      if (c == 0 || c > 17) {
        fallback = slot;
        c = 17;
      }
      break;
    }
    if (kind >= kAmmoKinds) {
      if (c == 0 && fallback < 0) {
        fallback = slot;
        c = 16;
      }
      continue;
    }
    // Indirect fire beyond 40 needs a sub-cell with terrain code 0 or 512 under the man.
    if (copy.fireMode == 1 && copy.targetRange > 40) {
      const int code = SubCellTerrainCode(s.tile, s.subCell);
      if (code != 0 && code != 512) {
        if (c == 0 || c >= 19) {
          fallback = slot;
          c = 18;
        }
        continue;
      }
    }
    const int v = FireValue(team, &s, w->weaponType, &copy);
    int weight = 0;
    if (RoundsAvailable(w, &s, &copy, kind) > 0) {
      if ((t->fireFlags & 0x02) && copy.targetVehicle < 0 && armour) {
        // Keeps the weapon in the running as a last choice: a value of 40 weighs 20 on an attack
        // and 10 otherwise, and at least 1.
        weight = std::max(1, team->givenOrder.code == kOrderAttack ? v / 2 : v / 4);
      } else {
        int saving = 0;
        const int allows = AmmoAllowsWithCode(s, w, w->weaponType, copy, saving);
        // Rounds to be saved cut the weight to a quarter, so 80 becomes 20, but not to 0, which
        // would rule the weapon out.
        weight = allows == 1 ? v : allows == 0 ? std::max(1, v / 4) : 0;
      }
    }
    if (l != 26 && OutweighsBest(best, weight)) {
      best = weight;
      // The record now holds this slot's target, and PickTargetSoldier favours that man when later
      // slots draw.
      TakeFireBlock(s, copy);
      s.fireInfo = l;
      c = 0;
      won = true;
    } else if (s.fireInfo == 0) {
      s.fireInfo = c;
    }
  }
  if (!won) {
    s.fireInfo = c != 0 ? c : 19;
    if (fallback >= 0) {
      WeaponInstance* w = SlotWeapon(s, fallback);
      if (!w) {
        s.weaponSlot = -1;
      } else if (!(crew && w->vehicle < 0)) {
        s.weaponSlot = static_cast<int8_t>(fallback);
        // The man serves as his own block here. The result is ignored: what matters is the kind
        // left in his record, which tells upkeep what to load.
        PickAmmoKind(team, &s, &s, s.fireInfo);
      }
    }
  }
  // Code 26 says out of rounds. If loads of the kind remain, or the weapon holds that kind
  // unchambered, it is the shot that failed and not the supply, so the code becomes 16.
  if (s.fireInfo == 26 && s.weaponSlot >= 0 && s.weaponSlot <= 3 && s.ammoKind < kAmmoKinds) {
    const WeaponInstance* w = SlotWeapon(s, s.weaponSlot);
    if (w && (s.ammo[s.weaponSlot][s.ammoKind] > 0 || (!(w->flags & kWeaponChambered) && w->loadedKind == s.ammoKind)))
      s.fireInfo = 16;
  }
  return won ? 1 : 0;
}

// Settles whether the man may look for a shot at all, before any weapon is weighed. It tests the
// vehicle, the team's order and the danger near him, and the first refusal leaves its code in
// fireInfo. A yes leaves fireInfo as it was.
int MayOpenFire(Team* team, Soldier* soldier, int moving) {
  if (!team || !soldier) return 0;
  Soldier& s = *soldier;
  auto refuse = [&](int code) {
    s.fireInfo = code;
    return 0;
  };
  if (IsVehicleBorne(*team)) {
    const Vehicle* v = TeamVehicle(*team);
    if (v && v->damage > 3) return refuse(25);
    const VehicleType* vt = VehicleTypeOf(v);
    if (v && vt && IsVehicleCrew(*team)) {
      const int hull = AngleToDirection(std::max<int>(v->mounts[0].facing, 0));
      const int turret = AngleToDirection(std::max<int>(v->mounts[1].facing, 0));
      // A turret turned off the line of the hull is not held back by the slope test below.
      const bool aside = vt->mountCount > 1 && turret != hull && turret != ReverseDirection(hull);
      const int ahead = (v->groundProfile[0][0] + v->groundProfile[0][1] + v->groundProfile[0][2]) / 3;
      const int behind = (v->groundProfile[2][0] + v->groundProfile[2][1] + v->groundProfile[2][2]) / 3;
      // Front and rear ground are averaged and compared: 12 against 6 differ by 6 and forbid fire,
      // while a difference of 5 is allowed.
      if (!aside && std::abs(ahead - behind) > 5) return refuse(28);
    }
  }
  const int side = team->side & 1, other = side ^ 1;
  const SpottingRow* row = TeamSpottingRow(side, team->index);
  if (team->kind == 4 && team->givenOrder.code != kOrderAttack) {
    const Team* seen = row && row->nearestInSight >= 0 ? TeamAt(other, row->nearestInSight) : nullptr;
    const bool far = !seen || SpottedDistance(*team, *seen) > 30;
    // A team of kind 4 not on the attack waits for an enemy in sight within 30. A man in leg mode
    // 5 with little exposure may go on while his team is hidden.
    if (far && !(s.legMode == 5 && s.exposure < 51 && Hidden(*team))) return refuse(14);
  }
  const OrderRecord& o = team->currentOrder;
  Team* p = nullptr;
  // A target named by the order is taken as it is; a threat counts only if this man has firepower
  // against it.
  if (o.targetTeam >= 0 && (o.targetSide & 1) != side) {
    p = TeamAt(o.targetSide, o.targetTeam);
  } else if (Team* t = TeamTargetOrThreat(team)) {
    if (Firepower(*team, &s, *t, SpottedDistance(*team, *t)) > 0) p = t;
  }
  // With no target the distance is 1000, which lies beyond the range limits of the orders below.
  const int distance = p ? SpottedDistance(*team, *p) : 1000;
  if (!p && o.tile < 0) return refuse(10);
  const int toward = p ? std::clamp(DirectionBetween(p->position.tile, p->position.subCell, team->position.tile,
                                                     team->position.subCell),
                                    0, 9)
                       : 9;
  if (moving && s.stance == 0) return refuse(11);
  if (o.code == kOrderRout || o.code == kOrderBreak) return refuse(12);
  // A rushing man skips the restraint of the orders below, but not the refusals above for stance,
  // rout and break.
  if (s.rushFlag) return 1;
  const bool borne = IsVehicleBorne(*team);
  switch (o.code) {
    case kOrderHide:
    case kOrderSneak:
      // Men on foot wait until the enemy is within 50. Vehicle-borne teams do so only when hiding
      // or sneaking was the order given, not just the current one.
      if (distance > 50 && (!borne || team->givenOrder.code == kOrderHide || team->givenOrder.code == kOrderSneak))
        return refuse(14);
      if (team->kind == 5 && team->firedOnDirections == 0 && p && !IsVehicleCrew(*p)) return refuse(14);
      if (p && distance > 35 && p->cover[static_cast<size_t>(toward)] > 340 && Hidden(*team)) return refuse(14);
      break;
    case kOrderTakeCover:
      // At a distance of 60 a hidden team stays silent to keep its place, while a spotted one
      // fires, up to 80.
      if (distance > 30 && (Hidden(*team) || distance > 80)) return refuse(14);
      break;
    case kOrderObserve:
    case kOrderDefend:
      if (!p) return refuse(10);
      // Fire gives a hidden team away, so against foot teams it waits: for protected targets until
      // 50, for others until the limit of its own kind.
      if (!IsVehicleBorne(*p) && Hidden(*team)) {
        if (p->protection[static_cast<size_t>(toward)] > 14 && distance > 50) return refuse(14);
        const int limit = team->kind == 11 ? 250 : team->kind == 6 ? 60 : 120;
        if (distance > limit) return refuse(14);
        if (p->currentOrder.code != 13 && p->currentOrder.code != 15 && distance > 50) return refuse(14);
      }
      if (IsGunTeam(*team) && !IsVehicleBorne(*p)) {
        Soldier* gunner = team->gunner < 0 ? nullptr : SoldierAt(side, team->gunner);
        WeaponInstance* gun = gunner ? SlotWeapon(*gunner, 0) : nullptr;
        bool heRounds = false;
        if (gun) {
          // A copy, so that asking about slot 0 does not change the weapon the gunner has chosen.
          FireBlock probe = *gunner;
          probe.weaponSlot = 0;
          heRounds = RoundsAvailable(gun, gunner, &probe, 1) > 0;
        }
        // Against foot teams a gun opens at 80 with kind 1 rounds and at 30 without.
        if (distance > 80 || (distance > 30 && !heRounds)) return refuse(14);
      }
      break;
    case kOrderSmoke:
      // A team that can't make smoke reports it, but the man is not refused here.
      if (!TeamCanFireSmoke(team, o.tile)) ReportTeamTaskEvent(team, 10);
      break;
    default:
      break;
  }
  if (team->givenOrder.code != kOrderAttack && p && !borne) {
    const int cover = p->cover[static_cast<size_t>(toward)];
    int v = cover * p->protection[static_cast<size_t>(toward)] / 512;
    if (v == 0 && cover > 0) v = 1;
    // Weighs cover and distance together. Cover 400 with protection 40 gives 31: at distance 96
    // that is 3 x 31 = 93 and refused, at 95 it is 2 x 31 = 62 and allowed. It applies to targets
    // that have a target of their own but are not attacking.
    if ((distance / 32) * v > 90 && p->currentOrder.targetTeam >= 0 && p->currentOrder.code != kOrderAttack)
      return refuse(16);
  }
  // With an enemy nearer than 11, suppression may stop the man: state 0 can't fail the draw, state
  // 1 is exempt, and state 2 fails on two draws of three.
  if (s.suppressionState != 1 && s.nearEnemyDistance < 11 && RandMod(s.suppressionState + 1) != 0) return refuse(13);
  return 1;
}

// Decides whether a man helps the gunner instead of using his own weapon. AssistGunner then works
// out what he does, and may still find nothing for him.
int ServesCrewWeapon(Team* team, Soldier* soldier, int moving) {
  if (!team || !soldier || team->gunner < 0) return 0;
  Soldier& s = *soldier;
  if (s.index == team->gunner || s.weapon[0] >= 0) return 0;
  const Vehicle* vehicle = TeamVehicle(*team);
  if (IsVehicleCrew(*team) && VehicleCrewRole(&s, vehicle) == 1) return 0;
  const bool gunOrCrewWeapon = IsGunTeam(*team) || team->kind == 11 || team->kind == 12;
  if (!(s.status == 2 || (s.status == 3 && gunOrCrewWeapon))) return 0;
  if (moving && !IsVehicleCrew(*team)) return 0;
  const Soldier* gunner = SoldierAt(team->side, team->gunner);
  // The gunner must have slot 0 chosen, so this rests on what his own fire choice left in his
  // record.
  if (!gunner || gunner->weaponSlot != 0) return 0;
  Team* enemy = nullptr;
  const OrderRecord& o = team->currentOrder;
  if (o.targetTeam >= 0) {
    enemy = TeamAt(o.targetSide, o.targetTeam);
  } else if (const SpottingRow* row = TeamSpottingRow(team->side & 1, team->index); row && row->nearestSpotted >= 0) {
    enemy = TeamAt((team->side & 1) ^ 1, row->nearestSpotted);
  }
  bool serve = false;
  if (!enemy || !TeamInAction(*enemy)) {
    serve = !(IsVehicleCrew(*team) && o.code == kOrderAttack);
  } else {
    const int d = SpottedDistance(*team, *enemy);
    // At 30 or more a foot team serves its weapon, except that kinds 11 and 12 facing a vehicle
    // crew are judged below with the nearer cases: there a man serves only if his own arms can do
    // nothing.
    if (d > 29 && (!IsVehicleCrew(*enemy) || (team->kind != 11 && team->kind != 12)) && !IsVehicleCrew(*team))
      serve = true;
    else
      serve = Firepower(*team, &s, *enemy, d) == 0;
  }
  if (!serve) return 0;
  if (!IsRole(*team, s) && !IsGunTeam(*team)) return 0;
  return 1;
}

// Sets the man's hand action to match the gunner's. Returns 0, changing nothing, if he is too far
// off or the gunner rests without ammunition, so the man goes on to his own fire choice.
int AssistGunner(Soldier* soldier) {
  if (!soldier) return 0;
  Soldier& s = *soldier;
  Team* team = TeamOfMan(s);
  Soldier* gunner = team && team->gunner >= 0 ? SoldierAt(s.side, team->gunner) : nullptr;
  if (!gunner) return 0;
  const int d = MapDistance(s.tile, s.subCell, gunner->tile, gunner->subCell, 1);
  const bool loaded = SoldierHasAmmo(gunner, 0);
  const bool resting = gunner->handAction.code == kRest;
  int action = 0;
  // The first assistant must be within 6 unless the team is vehicle-borne. Too far off, he can
  // still be used as an ordinary helper within 12.
  if (s.index == team->assistants[0] && (d < 6 || IsVehicleBorne(*team))) {
    if (!resting)
      action = 7;
    else if (loaded)
      action = kRest;
  }
  if (action == 0 && s.index == team->assistants[2] && d <= 8 && !(resting && !loaded)) action = 8;
  if (action == 0) {
    if (s.index == team->gunner || d > 12) return 0;
    if (!resting)
      action = 9;
    else if (loaded)
      action = kRest;
    else
      return 0;
  }
  s.handAction.code = action;
  // Duration and progress are copied so that the helper's action runs and ends together with the
  // gunner's.
  s.handAction.duration = gunner->handAction.duration;
  s.handAction.progress = gunner->handAction.progress;
  ++s.handAction.changeCounter;
  s.weaponSlot = -1;
  s.fireInfo = 3;
  return 1;
}

// Runs one man's fire decision: carry on what is under way, help the gunner, tend the weapon, or
// choose a shot and start to aim. The tests run in that order, and the first that applies decides
// the action.
int ChooseFireAction(Soldier* soldier) {
  if (!soldier) return 0;
  Soldier& s = *soldier;
  Team* team = TeamOfMan(s);
  if (!team) return 0;
  const int moving = LegsRest(s) ? 0 : s.legAction.code == kRunAction ? 2 : 1;
  // A hand action that has begun is left to finish; choosing again would restart it.
  if (s.handAction.code != kRest && s.handAction.progress >= 1) return 1;
  const int before = s.fireInfo;
  int result = 0;
  if (s.handAction.code == kAimAction && moving == 0) {
    result = WeaponActionStep(&s);
  } else if (ServesCrewWeapon(team, &s, moving) && AssistGunner(&s) == 1) {
    result = 1;
  } else if (!MayOpenFire(team, &s, moving)) {
    result = WeaponUpkeep(team, &s, &s, moving);
  } else {
    const Team* target = TeamTargetOrThreat(team);
    // Starts the record from the team's target with no man or vehicle picked, so nothing of the
    // last choice carries into this one.
    s.targetTeam = target ? target->index : int16_t{-1};
    s.targetSide = static_cast<int8_t>(target ? target->side & 1 : 0);
    s.targetPoint = target ? target->position : MapPoint{};
    s.targetSoldier = -1;
    s.targetVehicle = -1;
    const WeaponInstance* chosen = nullptr;
    if (ChooseWeaponAndTarget(team, &s, moving) == 1) chosen = SlotWeapon(s, s.weaponSlot);
    if (chosen && !(chosen->flags & kWeaponJammed)) {
      const WeaponType* t = TypeOf(chosen);
      const int k = s.ammoKind;
      bool friends = false;
      // The check for own teams is made for rounds with blast, class 9 weapons and ranges over 40.
      // Smoke is exempt, and so is fire at a vehicle unless the kind is 1.
      if (t && k < kAmmoKinds && (t->blastValue[static_cast<size_t>(k)] >= 0 || t->weaponClass == 9 || s.targetRange > 40) &&
          OnMap(s.targetPoint.tile) && k != 3 && (s.targetVehicle < 0 || k == 1)) {
        const BattleSide& own = Sides[static_cast<size_t>(s.side & 1)];
        const int count = std::min<int>(own.teamCount, static_cast<int>(own.teams.size()));
        for (int i = 0; i < count && !friends; ++i) {
          const Team& other = own.teams[static_cast<size_t>(i)];
          // The firer's own team is in this list too, so a target within 10 of its position also
          // stops the shot.
          friends = TeamInAction(other) && MapDistance(other.position.tile, other.position.subCell, s.targetPoint.tile,
                                                       s.targetPoint.subCell, 0) < 10;
        }
      }
      if (friends) {
        ClearTargets(s);
        s.fireInfo = 9;
        result = 0;
      } else {
        result = StartAim(&s);
      }
    } else {
      result = WeaponUpkeep(team, &s, &s, moving);
    }
  }
  // In a gun team everyone but the gunner and first assistant shows code 3, whatever his own
  // choice gave. Code 15 is kept, because the cover test below depends on it.
  if (IsGunTeam(*team) && s.index != team->gunner && s.index != team->assistants[0] && s.fireInfo != 15) s.fireInfo = 3;
  // Cover is worked out anew only when code 15 comes or goes, which is why the old code was saved
  // at the start.
  if (!IsVehicleBorne(*team) && (before == 15) != (s.fireInfo == 15)) UpdateSoldierCover(&s);
  if (s.fireInfo == 26 && team->givenOrder.code == kOrderAttack && OnMap(team->currentOrder.tile)) {
    const int d = MapDistance(team->position.tile, team->position.subCell, team->currentOrder.tile,
                              team->currentOrder.subCell, 1);
    // One man out of rounds is not reported; the whole team must lack firepower at the distance of
    // its attack goal.
    if (TeamFirepowerLevel(team, d, 0) == 0) ReportTeamTaskEvent(team, 9);
  }
  // Code 19 means no usable weapon, so none is left selected. This comes last because the steps
  // above still use the slot.
  if (s.fireInfo == 19) s.weaponSlot = -1;
  return result;
}

}  // namespace hf4
