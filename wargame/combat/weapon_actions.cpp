// Soldier weapon actions: the hands carry out the fire decision, one action
// at a time (set up, load, reload, aim, fire), and look after the weapons
// when there is nothing to shoot at.
#include "wargame/combat/weapon_actions.h"

#include <algorithm>

#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/battle_data/weapon_rules.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/fire_common.h"
#include "wargame/combat/soldier_actions.h"
#include "wargame/combat/target_choice.h"
#include "wargame/combat/trait_checks.h"
#include "wargame/combat/vehicle_gunnery.h"

namespace hf4 {

namespace {

using namespace fire;

// Moves a soldier's weapon toward a shot by starting one timed hand action per call.
// WeaponActionStep is the centre: it tests set-up, chamber, stock, bearing and suppression in that
// order, and the first test that fails decides the action. StartAim finds the target, runs that
// step and then turns the man, while WeaponUpkeep walks the weapon slots of a man who is not
// moving and uses the same step for loading. They share the soldier's handAction and fireInfo and
// the weapon's flags, rounds and loadedKind, so ammoKind, weaponSlot and the target fields must be
// filled in beforehand.
constexpr int kRest = 1;
constexpr int kLoaderAction = 7;
constexpr int kSetUp = 10, kAim = 11, kFire = 12, kLoad = 14, kReload = 15, kRepair = 16;
constexpr int kBerserk = 7, kFanatic = 6;

bool LegsRest(const Soldier& s) { return s.legAction.code == kRest; }

void Rest(Soldier& s) { SetSoldierAction(&s, 1); }

// The counter goes up even when the same code starts again, which lets WeaponUpkeep tell a fresh
// action from one already running. fireInfo is overwritten here, so a caller wanting another code
// must set it afterwards.
void StartHands(Soldier& s, int code, int duration, int fireInfo) {
  s.handAction.code = code;
  s.handAction.duration = duration;
  s.handAction.progress = 0;
  ++s.handAction.changeCounter;
  s.fireInfo = fireInfo;
}

// Inexperience adds up to 4: experience 0 gives 512 >> 7 = 4, 256 gives 2 and 512 gives 0.
int SetUpDuration(const Soldier& s, const WeaponType& t) {
  return RandMod(2) + ((512 - s.data.experience) >> 7) + t.setUpTime;
}

bool NeedsSetUp(const WeaponInstance& w, const WeaponType& t) { return t.setUpTime > 0 && !(w.flags & kWeaponSetUp); }

// A negative first assistant means the team has no loader, and a loader busy with any other hand
// action does not count either.
bool LoaderAtWork(const Team* team) {
  if (!team || team->assistants[0] < 0) return false;
  const Soldier* loader = SoldierAt(team->side, team->assistants[0]);
  return loader && loader->handAction.code == kLoaderAction;
}

// Points into the vehicle's own stock, so a change through it is lasting. Null means no such
// vehicle, mount, position or kind, and must be tested before use.
int16_t* VehicleStock(const WeaponInstance& w, int side, int kind) {
  Vehicle* v = VehicleAt(side, w.vehicle);
  if (!v || w.mount > 1 || w.position > 2 || kind < 0 || kind >= kAmmoKinds) return nullptr;
  return &v->mounts[w.mount].mountAmmo[w.position][kind];
}

// The aim, as far as the weapon allows it.
void StartAiming(Soldier& s, int type) {
  // Aiming takes 20 plus a small draw plus up to 8 for a low attrI: 0 adds 512 >> 6 = 8, and 512
  // adds nothing.
  if (WeaponCanFireAt(type, s.fireMode, s.ammoKind, s.targetRange))
    StartHands(s, kAim, RandMod(2) + 20 + ((512 - s.data.attrI) >> 6), 1);
  else
    Rest(s);
}

// Angles run round a circle of 128, so the shorter way is taken: 126 and 2 differ by 124 one way
// and 4 the other, giving 4.
int AngleGap(int a, int b) {
  const int d = std::abs(((a - b) % 128 + 128) % 128);
  return std::min(d, 128 - d);
}

bool ScreeningAt(int tile, int subCell) {
  const ElementType* e = ElementOf(tile, PointSubCell(subCell) & 15);
  return e && (e->losFlags & kLosScreensVehicles);
}

// Whether a vehicle-mounted weapon bears on the target; when it does not,
// the mounts are turned toward it and code 22 is shown. Returns -1 when the
// weapon may go on, else the step's result.
int MountedWeaponBears(Soldier& s, const WeaponInstance& w) {
  Vehicle* v = VehicleAt(s.side, w.vehicle);
  const VehicleType* vt = VehicleTypeOf(v);
  // Without a usable mount there is nothing to turn, so the weapon goes on as if it bore.
  if (!v || !vt || w.mount > 1 || w.position > 2) return -1;
  const int m = w.mount;
  const int tile = s.targetPoint.tile, sub = PointSubCell(s.targetPoint.subCell) & 15;
  const int a = FacingBetweenPoints(v->position.tile, v->position.subCell, v->position.fineX, v->position.fineY, tile,
                                    sub, 5, 5);
  const uint8_t arc = vt->arc[m][w.position];
  Mount& mount = v->mounts[static_cast<size_t>(m)];
  const int facing = std::max<int>(mount.facing, 0);
  const uint8_t mask = RotateDirectionMask(arc, AngleToDirection(facing));
  // An arc of 0 is a narrow aim that must lie within 3 of the mount's facing. Any other arc is a
  // set of direction bits, turned with the mount before the target's bit is tested.
  const bool bears = arc == 0 ? AngleGap(facing, a) <= 3 : ((mask >> AngleToDirection(a)) & 1) != 0;
  const int role = VehicleCrewRole(&s, v);
  bool wrong = false, ran = false, crewResult = false;
  if (role == 1 || role == 2) {
    if (bears) {
      // A narrow weapon that bears is still held back when the ground under the vehicle or at its
      // next point screens it, unless driveState is 2.
      wrong = arc == 0 && v->driveState != 2 &&
              (ScreeningAt(v->position.tile, v->position.subCell) || ScreeningAt(v->nextPoint.tile, v->nextPoint.subCell));
    } else {
      mount.fireDirection = static_cast<int16_t>(a);
      // A weapon on mount 1 turns mount 0 as well unless turretMode is 2, so both are sent to the
      // same angle.
      if (m == 1 && vt->turretMode != 2) v->mounts[0].fireDirection = static_cast<int16_t>(a);
      if (role == 2 || vt->mountCount > 1) {
        ran = true;
        crewResult = VehicleCrewAction(&s);
      }
      wrong = true;
    }
  } else if (!bears) {
    // These roles leave a direction that is already set alone; -1 marks a mount with none.
    if (mount.fireDirection == -1) mount.fireDirection = static_cast<int16_t>(a);
    ran = true;
    crewResult = VehicleCrewAction(&s);
    wrong = true;
  }
  if (!wrong && vt->mountCount > 1 && role != 0 && role != 2 && role != 3 &&
      VehicleScreenedInDirection(v, AngleToDirection(a), 1) && arc <= 1)
    wrong = true;
  if (!wrong) return -1;
  s.fireInfo = 22;
  // 1 needs a crew action that both ran and succeeded. With 0, StartAim leaves the man's facing as
  // it is.
  return ran && crewResult ? 1 : 0;
}

}  // namespace

void UnloadWeapon(Soldier* soldier, WeaponInstance* instance) {
  if (!soldier || !instance || !(instance->flags & kWeaponChambered)) return;
  Soldier& s = *soldier;
  WeaponInstance& w = *instance;
  // Read before loadedKind becomes 255, the mark for nothing loaded; otherwise the kind to give
  // back would be lost.
  const int kind = w.loadedKind;
  w.flags &= ~kWeaponChambered;
  w.rounds = 0;
  w.loadedKind = 255;
  if (kind < 0 || kind >= kAmmoKinds) return;
  if (w.vehicle >= 0) {
    if (int16_t* stock = VehicleStock(w, s.side, kind)) ++*stock;
    return;
  }
  // A carried weapon gives its round back to the ammo row of the slot holding it. If no slot
  // matches, no row gains a round.
  for (int row = 0; row < 4; ++row)
    if (s.weapon[static_cast<size_t>(row)] == w.index) {
      ++s.ammo[row][kind];
      return;
    }
}

// Chambers from rounds already in the weapon, so none left means rest. This starts the clock only;
// neither rounds nor the chambered flag changes here.
int StartLoad(Soldier* soldier, int weaponType) {
  if (!soldier) return 0;
  Soldier& s = *soldier;
  const WeaponInstance* w = SlotWeapon(s, s.weaponSlot);
  const WeaponType* t = WeaponTypeAt(weaponType);
  if (!w || !t || w->rounds <= 0) {
    Rest(s);
    return 0;
  }
  const int time = s.ammoKind == 3 ? t->reloadTime : t->loadTime;
  StartHands(s, kLoad, time + RandMod(2) + ((512 - s.data.experience) >> 7), 2);
  return 1;
}

// Does not look at the stock, which the caller must have checked. The crew rules below all work
// from the base time c, so a later rule replaces an earlier one instead of adding to it.
int StartReload(Soldier* soldier, int weaponType) {
  if (!soldier) return 0;
  Soldier& s = *soldier;
  const WeaponInstance* w = SlotWeapon(s, s.weaponSlot);
  const WeaponType* t = WeaponTypeAt(weaponType);
  const Team* team = TeamOfMan(s);
  if (!w || !t) return 0;
  const int c = t->reloadTime + RandMod(5) + ((512 - s.data.experience) >> 6);
  int duration = c;
  if (team && team->kind == 5) {
    const bool loader = LoaderAtWork(team);
    // With c = 12, a class 4 weapon takes 12 alone and 8 with a loader at work, while other
    // classes take 24 alone and 12 with one.
    if (t->weaponClass != 4 && !loader)
      duration = 2 * c;
    else if (t->weaponClass == 4 && loader)
      duration = 2 * c / 3;
  }
  if (team && IsGunTeam(*team)) {
    // A crew count of 0 in the team type gives no measure of missing men.
    const TeamType* type = TeamTypeOf(team->side & 1, team->forceData.teamType);
    const int full = type ? type->fullMen : 0;
    // Missing men slow a gun: with c = 20, a full crew of 6 and 4 men left, 20 + 20 * 2 * 3 / 6 =
    // 40. Multiplying before dividing keeps the fraction from being lost.
    if (full > 0) duration = c + c * std::max(0, full - team->menCount) * 3 / full;
  }
  if (team && IsVehicleCrew(*team)) {
    // A man other than the gunner takes twice as long. The gunner takes three times as long
    // without an assistant and half as long again with one.
    if (s.index != team->gunner)
      duration = 2 * c;
    else
      duration = team->assistants[0] < 0 ? 3 * c : c * 3 / 2;
  }
  // Early in the battle a change of ammunition kind costs a flat 2, whatever the crew rules gave.
  if (BattleTime < 30 && s.ammoKind != w->lastKind) duration = 2;
  StartHands(s, kReload, duration, 2);
  return 1;
}

// Starts the firing action but neither tests the chamber nor takes a round, so the caller must
// have settled that the weapon is ready.
int FireNow(Soldier* soldier, int weaponType) {
  if (!soldier) return 0;
  Soldier& s = *soldier;
  const WeaponType* t = WeaponTypeAt(weaponType);
  Team* team = TeamOfMan(s);
  if (!t || !team) return 0;
  bool refuse = !WeaponCanFireAt(weaponType, s.fireMode, s.ammoKind, s.targetRange);
  // The line of fire is tested here just for a man who has been aiming at a point; blind fire and
  // shots at a team skip it.
  if (!refuse && !s.blindFire && s.handAction.code == kAim && s.targetTeam < 0)
    refuse = !LineOfFire(team, &s, &s, s.targetPoint.tile, s.targetPoint.subCell, 2, 0);
  if (refuse) {
    Rest(s);
    return 0;
  }
  StartHands(s, kFire, t->fireTime, s.targetTeam >= 0 ? 4 : s.blindFire ? 6 : 5);
  // The first man to fire at an enemy team passes that target to a team order that has none. An
  // order that already names a target keeps it.
  if (team->currentOrder.targetTeam < 0 && s.targetTeam >= 0) {
    team->currentOrder.targetTeam = s.targetTeam;
    team->currentOrder.targetSide = s.targetSide;
  }
  return 1;
}

// Reaching a shot usually takes several calls, since set-up, loading and aiming each end the step.
// A result of 1 also covers resting or holding fire, so it does not prove that an action began.
int WeaponActionStep(Soldier* soldier) {
  if (!soldier) return 0;
  Soldier& s = *soldier;
  WeaponInstance* w = SlotWeapon(s, s.weaponSlot);
  const WeaponType* t = TypeOf(w);
  Team* team = TeamOfMan(s);
  if (!t || !team) {
    Rest(s);
    return 0;
  }
  const int type = w->weaponType;
  // Types 0 and 1 skip set-up, chamber and stock and go straight to firing.
  if (type == 0 || type == 1) {
    FireNow(&s, type);
    return 1;
  }
  if (NeedsSetUp(*w, *t)) {
    // Set-up has to wait for legMode 5; until then the man rests and the weapon stays unready.
    if (s.legMode == 5)
      StartHands(s, kSetUp, SetUpDuration(s, *t), 27);
    else
      Rest(s);
    return 1;
  }
  const bool chambered = (w->flags & kWeaponChambered) != 0;
  const int kind = s.ammoKind;
  if (!chambered && w->rounds > 0) {
    // Rounds remain but none is chambered. Loading needs resting legs unless flag 0x01 lets the
    // weapon be loaded on the move.
    if (LegsRest(s) || (t->flags & 0x01)) {
      w->loadedKind = w->lastKind = static_cast<uint8_t>(kind);
      StartLoad(&s, type);
    } else {
      s.fireInfo = 17;
      Rest(s);
    }
    return 1;
  }
  bool hesitate = false;
  if (!chambered) {
    // An empty weapon needs a full reload, and here flag 0x01 gives no exemption from resting the
    // legs.
    if (!LegsRest(s)) {
      s.fireInfo = 17;
      Rest(s);
      return 1;
    }
    if (w->vehicle >= 0) {
      const int16_t* stock = VehicleStock(*w, s.side, kind);
      if (stock && *stock > 0) {
        // The reload reads the kind the weapon fired last before it changes.
        StartReload(&s, type);
        w->loadedKind = w->lastKind = static_cast<uint8_t>(kind);
        return 1;
      }
      // An empty vehicle weapon without stock skips the bearing test, so the mount is not turned
      // for it; further down the step ends with 0 unless the slot is 3.
      hesitate = true;
    } else {
      // Ammo has four rows, so slot 4 is served from row 3.
      const int row = std::clamp<int>(s.weaponSlot, 0, 3);
      if (kind >= kAmmoKinds || s.ammo[row][kind] <= 0) {
        s.fireInfo = 26;
        Rest(s);
        return 1;
      }
      // With the target nearer than 8 the man does not begin a reload.
      if (s.targetRange < 8) {
        s.fireInfo = 17;
        Rest(s);
        return 1;
      }
      StartReload(&s, type);
      w->loadedKind = w->lastKind = static_cast<uint8_t>(kind);
      return 1;
    }
  }
  if (!hesitate) {
    if (t->weaponClass == 5 && OnMap(s.targetPoint.tile) && s.targetTeam < 0 &&
        (MapTiles[static_cast<size_t>(s.targetPoint.tile)].effectLevel & 0x10) && BattleTime - team->lastStepTime > 20) {
      Rest(s);
      s.fireInfo = 23;
      return 1;
    }
    if (w->vehicle >= 0) {
      const int r = MountedWeaponBears(s, *w);
      if (r >= 0) return r;
    }
  }
  // Only a draw of 0 goes on. Any other ends the step and leaves the hands as they were.
  if (RandMod(s.suppressionState) != 0) return 0;
  if (!chambered && s.weaponSlot != 3) return 0;
  if (s.stance == 0 && (t->flags & 0x04)) {
    StartAiming(s, type);
    if (LegsRest(s)) SetSoldierStance(&s, 1);
  } else if (s.targetRange > 39 || s.targetTeam < 0 || t->loadTime > 19) {
    // The trait roll comes last, so it is made only when the last shot was poor enough and flag
    // 0x01 is clear.
    const bool careful = (s.lastShot[0] < s.targetCover || s.lastShot[0] < 229) && !(t->flags & 0x01) &&
                         COM_RollTrait() <= s.data.experience;
    // A man already aiming fails this test and goes on to the firing branch, which is how a
    // finished aim becomes a shot. Aiming also needs resting legs, a definite man or vehicle,
    // suppressionState 1 and a local threat below 20.
    if (LegsRest(s) && s.handAction.code != kAim && (careful || s.aimLevel == 0) &&
        (s.targetSoldier >= 0 || s.targetVehicle >= 0) && s.suppressionState == 1 && [&] {
          // A megatile outside the table counts as quiet, so it does not prevent aiming.
          const int m = MegatileOfTile(s.tile);
          return m >= 0 && m < static_cast<int>(Megatiles.size()) ? Megatiles[static_cast<size_t>(m)].threat[s.side & 1] < 20
                                                                  : true;
        }()) {
      StartAiming(s, type);
    } else {
      int code = 0;
      const int allows = AmmoAllows(&s, w, type, &s, code);
      // A refusal of 0 is overridden by given order 14, while -1 ends the step under any order.
      if (allows == 0 && team->givenOrder.code != 14) {
        s.fireInfo = 23;
        return 1;
      }
      if (allows == -1) return 1;
      FireNow(&s, type);
    }
  } else {
    FireNow(&s, type);
  }
  // A working loader takes a quarter off the gunner's action, so 20 becomes 15; below 4 the
  // integer division takes off nothing.
  if (w->ownerTeam >= 0 && team->gunner == s.index && LoaderAtWork(team))
    s.handAction.duration -= s.handAction.duration / 4;
  return 1;
}

// A target man comes before a target vehicle, and the ordered point is used when there is neither.
int StartAim(Soldier* soldier) {
  if (!soldier) return 0;
  Soldier& s = *soldier;
  if (s.ammoKind >= kAmmoKinds) return 0;
  int tile = -1, sub = 5;
  if (const Soldier* man = TargetSoldier(s)) {
    tile = man->tile;
    sub = man->subCell;
  } else if (const Vehicle* v = TargetVehicle(s)) {
    tile = v->position.tile;
    sub = v->position.subCell;
  } else {
    if (!OnMap(s.targetPoint.tile)) return 0;
    // A point on the man's own tile is refused for ammunition kinds other than 3.
    if (s.targetPoint.tile == s.tile && s.ammoKind != 3) {
      s.fireInfo = 9;
      return 0;
    }
    tile = s.targetPoint.tile;
    sub = PointSubCell(s.targetPoint.subCell) & 15;
  }
  const int facing = DirectionBetween(s.tile, s.subCell, tile, sub);
  const int r = WeaponActionStep(&s);
  // StartHands leaves these fields alone, so they are filled in here after the step, whatever it
  // returned.
  s.handAction.targetTile = static_cast<int16_t>(tile);
  s.handAction.targetSubCell = static_cast<uint8_t>(sub);
  s.handAction.facing = static_cast<uint8_t>(facing);
  Team* team = TeamOfMan(s);
  // Attacking a man with slot 4 brings a berserk soldier down to fanatic and clears the team's
  // three lowest flag bits.
  if (s.moraleState == kBerserk && s.weaponSlot == 4 && s.targetSoldier >= 0) {
    s.moraleState = kFanatic;
    if (team) team->flags &= ~0x7u;
  }
  if (r == 1) {
    // Directions run from 0 to 7; anything higher falls back to the man's present facing, so no
    // turn follows.
    if (s.handAction.facing > 7) s.handAction.facing = s.facing;
    if (s.handAction.facing != s.facing && LegsRest(s) && team && !IsVehicleBorne(*team))
      TurnSoldier(&s, s.handAction.facing);
  }
  return r;
}

// Takes slots 0 to 4 in order and returns 1 at the first job started, so a lower slot is served
// first. The block may be the soldier himself, which is why copies between them are guarded by an
// address test.
int WeaponUpkeep(Team* team, Soldier* soldier, FireBlock* block, int moving) {
  if (!team || !soldier || !block || moving != 0) return 0;
  Soldier& s = *soldier;
  FireBlock& b = *block;
  const bool crew = IsVehicleCrew(*team);
  for (int slot = 0; slot <= 4; ++slot) {
    WeaponInstance* w = SlotWeapon(s, slot);
    const WeaponType* t = TypeOf(w);
    // A vehicle crewman looks after the vehicle's weapons and passes over his own.
    if (!t || (crew && w->vehicle < 0)) continue;
    Vehicle* v = w->vehicle >= 0 ? VehicleAt(s.side, w->vehicle) : nullptr;
    // When kind 0 is in stock, a chambered kind 1 round is taken out of this mount, so the same
    // pass finds the weapon empty and picks its ammunition afresh.
    if (v && w->mount == 1 && w->position == 0 && w->loadedKind == 1) {
      const int16_t* stock = VehicleStock(*w, s.side, 0);
      if (stock && *stock > 0) {
        b.targetTeam = -1;
        UnloadWeapon(&s, w);
      }
    }
    // Repair comes before set-up and loading. It takes 50 plus a draw plus up to 16 for
    // inexperience, as 512 >> 5 = 16.
    if (w->flags & (kWeaponJammed | kWeaponBroken)) {
      StartHands(s, kRepair, RandMod(10) + 50 + ((512 - s.data.experience) >> 5), 20);
      s.weaponSlot = static_cast<int8_t>(slot);
      return 1;
    }
    if (NeedsSetUp(*w, *t)) {
      b.weaponSlot = static_cast<int8_t>(slot);
      if (&b != &s) s.weaponSlot = b.weaponSlot;
      StartHands(s, kSetUp, SetUpDuration(s, *t), 27);
      return 1;
    }
    const bool chambered = (w->flags & kWeaponChambered) != 0;
    if (!chambered && slot <= 2) {
      b.weaponSlot = static_cast<int8_t>(slot);
      const int code = PickAmmoKind(team, &s, &b, 0);
      if (b.ammoKind < kAmmoKinds && code != 26) {
        // WeaponActionStep reads the soldier, not the block, so the choice just made has to be
        // copied across first.
        if (&b != &s) s = b;
        const int before = s.handAction.changeCounter;
        WeaponActionStep(&s);
        // The step can return 1 for a man who merely rests, so the counter and the action code
        // together show whether real work began. If not, the next slot gets its turn.
        if (s.handAction.changeCounter != before &&
            (s.handAction.code == kLoad || s.handAction.code == kReload || s.handAction.code == kSetUp))
          return 1;
      }
      continue;
    }
    const VehicleType* vt = VehicleTypeOf(v);
    // A crew with a kind 3 round ready may lay smoke toward a threat, once while smokeLaid is set
    // and not under order 4.
    if (chambered && w->loadedKind == 3 && slot <= 2 && team->currentOrder.code != 4 && crew && v && vt &&
        !v->smokeLaid && v->threatAngle >= 0) {
      const int threat = v->threatAngle;
      const int direction = AngleToDirection(threat);
      const bool aimedAt = v->threatTargetsTeam == 1 || ((team->firedOnDirections >> direction) & 1);
      const bool turned = v->mounts[0].fireDirection == threat || (vt->mountCount > 1 && v->mounts[1].fireDirection == threat);
      const bool arcFacing = w->mount < 2 && w->position < 3 && vt->arc[w->mount][w->position] == 1 &&
                             v->mounts[w->mount].facing == threat;
      // Smoke is for a vehicle under threat whose mounts are neither being turned to the threat
      // nor, for a weapon of arc 1, already facing it.
      if (aimedAt && !turned && !arcFacing) {
        v->smokeLaid = 1;
        b.weaponSlot = static_cast<int8_t>(slot);
        b.ammoKind = 3;
        b.targetRange = 0;
        int16_t tile = v->position.tile;
        int8_t sub = 5;
        // Walks outward from the vehicle toward the threat, ending at the first cell beyond
        // smokeRange or the last one StepCell allows. If even the first step fails, the target
        // stays on the vehicle's own tile at range 0.
        for (int n = 0; n < 2 * kMapMaxSide; ++n) {
          int16_t next = tile;
          int8_t nextSub = 5;
          if (StepCell(direction, next, nextSub, 0) != 1) break;
          tile = next;
          b.targetRange = MapDistance(v->position.tile, v->position.subCell, tile, 5, 0);
          if (b.targetRange > t->smokeRange) break;
        }
        b.targetPoint = MapPoint{tile, static_cast<uint8_t>(sub)};
        // With no team, man or vehicle named, FireNow treats this as a shot at a point and leaves
        // the team's order target alone.
        b.targetTeam = -1;
        b.targetSoldier = -1;
        b.targetVehicle = -1;
        EvaluateShot(&s, w->weaponType, &b);
        if (&b != &s) s = b;
        FireNow(&s, w->weaponType);
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace hf4
