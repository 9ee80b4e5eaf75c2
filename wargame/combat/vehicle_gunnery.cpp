// Vehicle gunnery and crew: the driver steers the vehicle step by step along
// its team's route, the commander, gunner and loader turn hull and turret
// toward the threat or the target, and each man at a post rides exposed or
// closed up. Firing itself goes through the fire choice, with the mounted
// weapons handed out at battle start.
#include "wargame/combat/vehicle_gunnery.h"

#include <algorithm>
#include <cstdlib>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/cover_search.h"
#include "wargame/combat/movement.h"
#include "wargame/combat/soldier_actions.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/team_routes.h"
#include "wargame/combat/terrain_queries.h"
#include "wargame/net/session_state.h"

namespace hf4 {
namespace {

// Hands' action codes.
constexpr int kTurning = 3, kAim = 11, kFire = 12, kReload = 15, kDrive = 17, kRotate = 18;
// Crew posts.
constexpr int kCommanderPost = 0, kDriverPost = 1, kGunnerPost = 2, kLoaderPost = 3;
// Order codes.
constexpr int kHideAt = 4, kSneakTo = 10, kDefendAt = 11, kMoveTo = 13, kAttack = 14, kRunTo = 15;
constexpr int kGoodSuppression = 1;
constexpr int kNoStepText = 28766;

// The team index is checked against the side's list, so a soldier with no team or an index past
// the end gives null, and callers have to test for it.
Team* TeamOfSoldier(const Soldier& s) {
  BattleSide& side = Sides[static_cast<size_t>(s.side & 1)];
  if (s.team < 0 || s.team >= static_cast<int>(side.teams.size())) return nullptr;
  return &side.teams[static_cast<size_t>(s.team)];
}
Team* TeamOfVehicle(const Vehicle& v) {
  BattleSide& side = Sides[static_cast<size_t>(v.side & 1)];
  if (v.team < 0 || v.team >= static_cast<int>(side.teams.size())) return nullptr;
  return &side.teams[static_cast<size_t>(v.team)];
}
const VehicleType* TypeOf(const Vehicle& v) {
  const int t = v.forceData.type;
  return t >= 0 && t < static_cast<int>(VehicleTypes.size()) ? &VehicleTypes[static_cast<size_t>(t)] : nullptr;
}
Soldier* AtPost(const Vehicle& v, int post) { return SideSoldier(v.side & 1, v.crewPost[static_cast<size_t>(post)]); }
int HandsOf(const Soldier* s) { return s ? s->handAction.code : 0; }

// Typed, health 2 or better, not a prisoner, gone or removed.
bool FitForPost(const Soldier& s) {
  return s.data.soldierType >= 0 && s.healthState <= 2 && s.status != 6 && s.status != 7 && s.status != 8;
}

bool SamePoint(const MapPoint& a, const FinePoint& b) { return a.tile == b.tile && a.subCell == b.subCell; }
bool SamePoint(const FinePoint& a, const FinePoint& b) { return a.tile == b.tile && a.subCell == b.subCell; }
// An invalid sub-cell falls back to 5, so the result can be used as an index.
int SubOf(int subCell) { return subCell >= 0 && subCell <= 15 ? subCell : 5; }

int CommandLoss(const Team& t) { return static_cast<int>((t.stressFlags & kCommandLossMask) >> 24); }
bool Given(const Team& t, int a, int b) { return t.givenOrder.code == a || t.givenOrder.code == b; }
bool AdvanceOrder(int code) { return code == kSneakTo || code == kMoveTo || code == kRunTo; }

// The angle from the vehicle's point (with its fine offsets) to the centre of a point.
int AngleFrom(const Vehicle& v, int tile, int subCell) {
  return FacingBetweenPoints(v.position.tile, v.position.subCell, v.position.fineX, v.position.fineY, tile,
                             SubOf(subCell), 5, 5);
}
int Facing(int angle) { return angle < 0 ? 0 : angle; }
// An unset target angle, below 0, counts as no turn, and an unset start counts as 0.
int Difference(int from, int to) {
  int ignored = 0;
  return StepAngleToward(Facing(from), to < 0 ? Facing(from) : to, ignored);
}

// driveState is 2 at rest, 1 while backing and 3 to 5 while going forward, since StartDrive stores
// its speed there. The hull's turn time and the change between forward and reverse both depend on
// it.
void Stop(Vehicle& v) {
  v.speed = 0;
  v.driveState = 2;
}

void StartHands(Soldier& s, int code, int duration, int tile, int subCell, int angle) {
  ActionSlot& a = s.handAction;
  a.code = code;
  a.progress = 0;
  a.duration = duration;
  a.targetTile = static_cast<int16_t>(tile);
  a.targetSubCell = static_cast<uint8_t>(subCell);
  a.facing = static_cast<uint8_t>(AngleToDirection(angle));
  ++a.changeCounter;
}

// A new plan is due once the team's current order changed since the last one.
void ReplanOnNewOrder(Vehicle& v, const Team* team) {
  // A driveAngle of -1 is the request for a plan, which DriverAction picks up on its next call.
  if (team && v.plannedOrderSerial != team->currentOrder.serial) v.driveAngle = -1;
}

int ElementIndexAt(int tile, int subCell) {
  if (tile < 0 || tile >= static_cast<int>(MapTiles.size()) || subCell < 0 || subCell > 15) return -1;
  return MapTiles[static_cast<size_t>(tile)].subCellElement[static_cast<size_t>(subCell)];
}
const ElementType* ElementAtPoint(int tile, int subCell) {
  const int e = ElementIndexAt(tile, subCell);
  return e >= 0 && e < static_cast<int>(ElementTypes.size()) ? &ElementTypes[static_cast<size_t>(e)] : nullptr;
}
bool BuildingAt(int tile, int subCell) {
  const ElementType* e = ElementAtPoint(tile, subCell);
  return e && (e->losFlags & kLosBuilding);
}

// AddMegatileThreat files threat under the side that suffers it, so a team reads its own side's
// entry.
int ThreatAt(const Team& t) {
  const int m = MegatileOfTile(t.position.tile);
  if (m < 0 || m >= static_cast<int>(Megatiles.size())) return 0;
  return Megatiles[static_cast<size_t>(m)].threat[static_cast<size_t>(t.side & 1)];
}

// A person plays the side: either side of a network game, else the side the
// settings do not hand to the computer.
bool PlayedByPerson(int side) {
  if (net_IsNetworkGame()) return true;
  // With no settings record the side counts as played by a person.
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return !game || !game->computerControl[static_cast<size_t>(side & 1)];
}

// The drive target: the next waypoint of the route, or, on the last leg or
// when blocked, the team's destination (its own point under Defend or Hide).
void ChooseDriveTarget(Soldier& s, const Team& t, Vehicle& v) {
  // The old target is kept to notice a change: a step planned for another target is of no use, so
  // driveAngle is cleared and DriverAction plans again.
  const MapPoint before = v.driveTarget;
  if (!TeamOnFinalLeg(&t) && v.blockedCount < 1) {
    const int w = s.waypoint;
    if (w > 0 && w < t.routeLength) {
      if (VehicleWaypointReached(&v, w)) ++s.waypoint;
      // Reaching a waypoint can push the index up to routeLength; the clamp keeps the read inside
      // the route array even when the route fills it.
      const int at = std::clamp<int>(s.waypoint, 0, kRouteWaypoints - 1);
      v.driveTarget = MapPoint{t.route[static_cast<size_t>(at)].tile, t.route[static_cast<size_t>(at)].subCell};
    } else if (t.routeLength == 0) {
      v.driveTarget = t.destination;
    }
    if (v.driveTarget.tile != before.tile || v.driveTarget.subCell != before.subCell) v.driveAngle = -1;
    return;
  }
  // On the last leg the target stays as it is once the team counts as in position there, which
  // spares a new plan on each call. A blocked vehicle skips its waypoints and gets its target set
  // again here.
  if (!SoldierInPosition(&t, nullptr, v.driveTarget.tile, v.driveTarget.subCell) || v.blockedCount > 0) {
    v.driveTarget = Given(t, kDefendAt, kHideAt) ? MapPoint{v.position.tile, v.position.subCell} : t.destination;
    v.driveAngle = -1;
  }
}

// A failed plan (counted once, `before` being the count before it): the
// first four back up toward the point last left, the fifth hands the
// problem to the team's task.
void BackUpOrReport(Team& t, Vehicle& v, int32_t before) {
  // PlanVehicleStep may already have raised blockedCount, so the count is rebuilt from its value
  // before the plan; otherwise one failure could count twice.
  v.blockedCount = std::max(before, 0) + 1;
  if (v.blockedCount < 5) {
    if (v.previousPosition.tile < 0) return;
    const MapPoint back = v.previousPosition;
    // The way back is filled in like an ordinary planned step, with point, angle and time, so
    // DriverAction can carry on with it in the same call.
    v.nextPoint = FinePoint{back.tile, back.subCell, 5, 5};
    v.driveAngle = static_cast<int16_t>(AngleFrom(v, back.tile, back.subCell));
    v.stepTime = VehicleStepTime(&v, back.tile, back.subCell, AngleToDirection(v.driveAngle), v.blockedByVehicle);
  } else {
    v.blockedCount = 0;
    // If plan after plan fails, the 5th, 10th and 15th send event 14, the 20th sends event 3, and
    // the 25th starts over with 14. A plan that succeeds clears both counts in DriverAction.
    if (v.replanCount < 3) {
      ++v.replanCount;
      ReportTeamTaskEvent(&t, 14);
    } else {
      v.replanCount = 0;
      ReportTeamTaskEvent(&t, 3);
    }
  }
}

// Settles the target, plans a step or rechecks the one in hand, then passes it to
// ChooseDriveAction, which starts a stop, a turn or a drive. Two values carry the state between
// calls: driveAngle -1 means a plan is needed, and stepTime below 1 means there is no step to
// make.
bool DriverAction(Soldier& s, Team& t, Vehicle& v, const VehicleType& type) {
  if (v.damage > 1) return false;
  ChooseDriveTarget(s, t, v);
  if (SamePoint(v.driveTarget, v.position)) {
    // At an intermediate target the driver does nothing unless command loss is above 1. Otherwise
    // he lines up the hull and halts; AimMount runs before Stop, so a vehicle still rolling gets
    // the turn time of a moving hull.
    if (!TeamOnFinalLeg(&t) && CommandLoss(t) <= 1) return false;
    const bool r = AimMount(&t, &s, &v, 0);
    Stop(v);
    return r;
  }
  const int order = t.currentOrder.code;
  // Outside the three advance orders, facing the hull goes before driving while threatRating is at
  // least 1 and the turret has a fire direction. A gunner who is reloading does not hold the
  // vehicle back.
  if (order != kSneakTo && order != kMoveTo && order != kRunTo && type.mountCount == 2 && type.turretMode == 1 &&
      t.gunner >= 0 && HandsOf(SideSoldier(t.side & 1, t.gunner)) != kReload && v.threatRating >= 1 &&
      v.mounts[1].fireDirection != -1)
    return AimMount(&t, &s, &v, 0);

  if (type.acceleration == 0) return false;
  const int d = MapDistance(v.position.tile, v.position.subCell, v.driveTarget.tile, SubOf(v.driveTarget.subCell), 0);
  const int speed = ChooseVehicleSpeed(&t, d);
  const int a = AngleFrom(v, v.driveTarget.tile, v.driveTarget.subCell);

  if (v.blockedByVehicle == 1 && v.driveAngle != -1) {
    // Has the vehicle in the way gone? Looked at without this vehicle's own footprint.
    VacateSubCell(v.position.tile, v.position.subCell, 3);
    int16_t tile = v.position.tile;
    int8_t sub = static_cast<int8_t>(v.position.subCell);
    if (StepCell(AngleToDirection(a), tile, sub, 0) == 1 && tile >= 0 &&
        tile < static_cast<int>(MapTiles.size()) && MapTiles[static_cast<size_t>(tile)].vehicleMask == 0)
      v.driveAngle = -1;
    // The footprint has to go back whatever the look found, or this vehicle would no longer count
    // as standing here.
    OccupySubCell(v.position.tile, v.position.subCell, 3, v.side & 1);
  }

  int ahead = v.driveAngle;
  if (v.driveAngle == -1) {
    const int32_t before = v.blockedCount;
    // The results go straight into the vehicle's own fields. If no direction works, nextPoint
    // keeps its old value, and only stepTime and driveAngle tell of the failure.
    PlanVehicleStep(&v, a, speed, v.nextPoint.tile, v.nextPoint.subCell, v.nextPoint.fineX, v.nextPoint.fineY,
                    v.stepTime, v.driveAngle);
    // After a fresh plan ShouldReverse judges by the bearing to the target, not by the step, which
    // may lead around an obstacle.
    ahead = a;
    // Even a step that was found counts as failed if a vehicle was met in the way and the point
    // last left lies in the present tile.
    if (v.stepTime < 1 || (v.previousPosition.tile == v.position.tile && v.blockedByVehicle)) {
      BackUpOrReport(t, v, before);
    } else {
      v.plannedOrderSerial = t.currentOrder.serial;
      v.blockedCount = 0;
      v.replanCount = 0;
    }
  } else {
    const int hull = v.mounts[0].facing;
    // A kept plan is checked again only once the hull lines up with it, forward or, below speed 5,
    // backward. If the next point can no longer be entered, the plan is dropped, this call ends
    // without action and the next one plans anew.
    if (hull == v.driveAngle || (hull == ReverseAngle(v.driveAngle) && speed != 5)) {
      uint8_t blocked = 0;
      int16_t cost = 0;
      const int dir = DirectionBetween(v.position.tile, v.position.subCell, v.nextPoint.tile, v.nextPoint.subCell);
      if (!VehicleCanStandAt(&v, v.nextPoint.tile, v.nextPoint.subCell, dir, blocked, cost)) {
        v.driveAngle = -1;
        v.stepTime = 0;
      }
    }
  }

  if (v.stepTime < 1) {
    // The serial is recorded just below, so a crew on an advance reports a missing step once per
    // order and not on each call.
    if (v.plannedOrderSerial != t.currentOrder.serial && IsVehicleCrew(t) && AdvanceOrder(t.givenOrder.code)) {
      PostBattleMessage(&t, Battle().shell.text(kNoStepText), 3, 32);
      ReportTeamTaskEvent(&t, 3);
    }
    v.plannedOrderSerial = t.currentOrder.serial;
    return false;
  }
  // A hull already facing the step drives on without asking; otherwise ShouldReverse may choose
  // speed 1, which means backing.
  const bool forward = v.driveAngle == v.mounts[0].facing || !ShouldReverse(&v, speed, d, ahead);
  return ChooseDriveAction(&s, &v, forward ? speed : 1);
}

}  // namespace

// Roles split the work: role 1 steers, while roles 0, 2 and 3 share one mount, which is mount 0 if
// the vehicle has no other and mount 1 if it has. Other roles get nothing to do.
bool VehicleCrewAction(Soldier* soldier) {
  if (!soldier) return false;
  Team* team = TeamOfSoldier(*soldier);
  Vehicle* vehicle = team ? TeamVehicle(*team) : nullptr;
  const VehicleType* type = vehicle ? TypeOf(*vehicle) : nullptr;
  if (!type || vehicle->damage > 3) return false;
  Vehicle& v = *vehicle;
  const int role = VehicleCrewRole(soldier, vehicle);
  if (role == 1) return DriverAction(*soldier, *team, v, *type);
  if (role != 0 && role != 2 && role != 3) return false;
  // One man turns a mount at a time: the others of commander, gunner and loader wait.
  for (int post : {kCommanderPost, kGunnerPost, kLoaderPost}) {
    if (post == role) continue;
    const Soldier* other = AtPost(v, post);
    if (other && other != soldier && HandsOf(other) == kRotate) return false;
  }
  if (type->mountCount == 1) {
    // The driver works the only mount.
    const Soldier* driver = AtPost(v, kDriverPost);
    // The others take over the only mount just when no fit driver is there. Turning it turns the
    // whole vehicle, so they also wait until it stands on its planned point.
    if (driver && driver != soldier && FitForPost(*driver)) return false;
    if (!SamePoint(v.nextPoint, v.position)) return false;
    return AimMount(team, soldier, vehicle, 0);
  }
  return AimMount(team, soldier, vehicle, 1);
}

// Picks the wanted facing and leaves the turn itself to StartMountRotation, so true means that a
// turn has begun. Angles run from 0 to 127, 16 to each of the eight directions: direction 3 is 48.
bool AimMount(Team* team, Soldier* soldier, Vehicle* vehicle, int mount) {
  if (!team || !soldier || !vehicle || mount < 0 || mount > 1) return false;
  Vehicle& v = *vehicle;
  const VehicleType* type = TypeOf(v);
  if (!type || type->aimingMode[static_cast<size_t>(mount)] != 2) return false;
  const Team& t = *team;
  Mount& hull = v.mounts[0];
  Mount& turret = v.mounts[1];
  Mount& m = v.mounts[static_cast<size_t>(mount)];
  // A wantedFacing of 255 means none is set, and it must be ruled out before the value is
  // multiplied by 16.
  const bool standingOrder = t.wantedFacing != 255 && Given(t, kDefendAt, kHideAt) && t.firstOrder == 1;
  if (mount == 0) {
    if (v.damage & kDamageImmobilised) return false;
    // With turretMode 2 the hull has a shorter priority list of its own. It follows that list only
    // while the gunner is neither aiming nor firing and the turret is lined up or has no fire
    // direction.
    if (type->mountCount > 1 && type->turretMode == 2) {
      const int gunnerHands = HandsOf(AtPost(v, kGunnerPost));
      const bool gunnerIdle = gunnerHands != kAim && gunnerHands != kFire;
      if (gunnerIdle && (turret.facing == turret.wantedFacing || turret.fireDirection == -1)) {
        if (v.threatAngle != -1)
          hull.wantedFacing = v.threatAngle;
        else if (hull.fireDirection != -1 && t.givenOrder.code == kAttack)
          hull.wantedFacing = hull.fireDirection;
        else if (standingOrder)
          hull.wantedFacing = static_cast<int16_t>(16 * t.wantedFacing);
        else
          hull.wantedFacing = static_cast<int16_t>(16 * t.facing);
      } else {
        // The hull holds still while the gunner aims.
        hull.wantedFacing = hull.facing;
      }
      return StartMountRotation(soldier, vehicle, 0);
    }
  }
  int wanted = -1;
  const Team* enemy = nullptr;
  // The first source that is set wins. For the turret, a threatAngle of 70 beats a driveAngle of
  // 40, and its own fireDirection of 90 beats both. driveAngle is the way of travel, so while
  // backing it is turned round to give the front: 40 becomes 104. The planned step and the enemy
  // lookup serve the turret alone.
  if (m.fireDirection != -1)
    wanted = m.fireDirection;
  else if (turret.fireDirection != -1)
    wanted = turret.fireDirection;
  else if (t.currentOrder.code == kAttack && t.currentOrder.tile >= 0)
    wanted = AngleFrom(v, t.currentOrder.tile, t.currentOrder.subCell);
  else if (v.threatAngle != -1)
    wanted = v.threatAngle;
  else if (mount == 1 && v.driveAngle != -1)
    wanted = v.driveState == 1 ? ReverseAngle(v.driveAngle) : v.driveAngle;
  else if (standingOrder)
    wanted = 16 * t.wantedFacing;
  else if (t.firedOnDirections != 0)
    wanted = 16 * CentralDirectionOfMask(t.firedOnDirections, t.side & 1);
  else if (mount == 1 && (enemy = TeamTargetOrThreat(team)) != nullptr)
    wanted = AngleFrom(v, enemy->position.tile, enemy->position.subCell);
  else
    wanted = 16 * t.facing;
  // The mask folds the angle into the circle of 128.
  m.wantedFacing = static_cast<int16_t>(wanted & 127);
  return StartMountRotation(soldier, vehicle, mount);
}

// Works out how far the mount has to turn, sets the duration and starts the turn in the soldier's
// hands. Callers set wantedFacing first. False means nothing was started, for instance because the
// mount is already aligned.
bool StartMountRotation(Soldier* soldier, Vehicle* vehicle, int mount) {
  if (!soldier || !vehicle || mount < 0 || mount > 1) return false;
  Vehicle& v = *vehicle;
  const VehicleType* type = TypeOf(v);
  Team* team = TeamOfVehicle(v);
  if (!type) return false;
  // The hull holds while the gunner lays the turret.
  if (type->mountCount == 2 && mount == 0 && team) {
    const int gunner = HandsOf(SideSoldier(team->side & 1, team->gunner));
    if (gunner == kAim || gunner == kTurning || gunner == kFire) return false;
  }
  Mount& hull = v.mounts[0];
  Mount& turret = v.mounts[1];
  // Steps are capped at 8, so from 8 on a longer turn costs no more time.
  const int s0 = std::min(8, Difference(hull.facing, hull.wantedFacing));
  const int sense0 = AngleTurnSense(Facing(hull.facing), hull.wantedFacing < 0 ? Facing(hull.facing) : hull.wantedFacing);
  int s1 = std::min(8, Difference(turret.facing, turret.wantedFacing));
  const Soldier* driver = AtPost(v, kDriverPost);
  if (mount == 1) {
    if (s0 != 0 && HandsOf(driver) == kRotate) {
      // The hull turning under the turret carries it along.
      const int carried = AddAngle(Facing(turret.facing), s0, sense0);
      // A hull going from 0 to 8 brings a turret at 0 to 8 as well. If the turret wants 12, 4
      // steps remain; if it wants 8, none do and it starts nothing.
      s1 = Difference(carried, turret.wantedFacing);
    }
    if (s1 == 0) return false;
  }
  Mount& m = v.mounts[static_cast<size_t>(mount)];
  bool started = false;
  if (m.wantedFacing >= 0 && m.facing != m.wantedFacing) {
    const int steps = mount == 0 ? s0 : s1;
    // A turn time of 20 gives 15 for 6 steps and 20 for 8 or more. A hull turning while the
    // vehicle moves ignores the turn time: 7 steps take 3.
    int duration = type->turnTime[static_cast<size_t>(mount)] * std::min(steps, 8) / 8;
    if (mount == 0 && v.driveState != 2) duration = std::max(s0 / 2, 1);
    const bool gun = team && IsGunTeam(*team);
    // For a gun team the driver's fitness changes the time: an unfit man needs twice as long, and
    // a fit one takes 3 per step below 6 steps, so 5 steps take 15.
    if (gun && driver) {
      if (!FitForPost(*driver))
        duration *= 2;
      else if (steps < 6)
        duration = 3 * steps;
    }
    StartHands(*soldier, kRotate, duration, v.position.tile, v.position.subCell, m.wantedFacing);
    SetVehicleFacing(&v, mount, m.wantedFacing, 1);
    if (gun) PositionVehicleCrew(&v, 2, duration);
    started = true;
  }
  // Done after the turn has started, so a new order leaves the turn in hand alone and only makes
  // the driver plan again.
  ReplanOnNewOrder(v, team);
  return started;
}

// Starts the one action that comes next on the way to the planned step. Speeds 3 to 5 mean forward
// and 1 means reverse; other values do nothing. Repeated calls walk through the sequence, such as
// stop, turn, drive when a reversing vehicle is told to go forward.
bool ChooseDriveAction(Soldier* soldier, Vehicle* vehicle, int speed) {
  if (!soldier || !vehicle) return false;
  Vehicle& v = *vehicle;
  Team* team = TeamOfVehicle(v);
  Mount& hull = v.mounts[0];
  if (speed >= 3 && speed <= 5) {
    if (v.driveAngle != -1) hull.wantedFacing = v.driveAngle;
    if (v.driveState == 1) {
      // Never from reverse into forward without a stop.
      Stop(v);
      SetSoldierAction(soldier, 1);
      return true;
    }
    const int n = Difference(hull.facing, hull.wantedFacing);
    if (n > 0) {
      // The halt must come before the rotation: StartMountRotation reads driveState, so a turn of
      // 21 gets the turn time of a standing hull, while one of 20 is made on the move.
      if (n > 20) Stop(v);
      return StartMountRotation(soldier, vehicle, 0);
    }
    return StartDrive(soldier, vehicle, speed);
  }
  if (speed != 1 || v.driveAngle < 0) return false;
  // Only a vehicle at rest or already backing goes on from here; one moving forward halts now and
  // reverses on a later call.
  if (v.driveState != 1 && v.driveState != 2) {
    Stop(v);
    SetSoldierAction(soldier, 1);
    return true;
  }
  // The hull points away from the way of travel: backing at 64 wants a hull facing 0.
  const int r = ReverseAngle(v.driveAngle);
  hull.wantedFacing = static_cast<int16_t>(r);
  if (team) {
    // The team faces away from the way it backs only when it faced that way already.
    const int dir = AngleToDirection(v.driveAngle);
    int halfA = -1, halfB = -1;
    const int cw = TurnDirection(dir, halfA, 1), ccw = TurnDirection(dir, halfB, 0);
    // Backing in direction 4 turns a wantedFacing of 3, 4 or 5 into 0, while 2 and 6 stay, so a
    // team looking elsewhere keeps its facing. The planner is told too, so that its control agrees
    // with the team.
    if (team->wantedFacing == dir || team->wantedFacing == cw || team->wantedFacing == ccw) {
      const int facing = AngleToDirection(r);
      team->wantedFacing = static_cast<uint8_t>(facing);
      team->facing = static_cast<uint8_t>(facing);
      if (team->control) Battle().planner.setFacing(team->control, facing);
    }
  }
  if (Difference(hull.facing, r) > 0) return StartMountRotation(soldier, vehicle, 0);
  return StartDrive(soldier, vehicle, 1);
}

// Starts the drive toward nextPoint in the soldier's hands. It does not turn the hull itself;
// ChooseDriveAction sees to that before calling.
bool StartDrive(Soldier* soldier, Vehicle* vehicle, int speed) {
  if (!soldier || !vehicle) return false;
  Vehicle& v = *vehicle;
  Team* team = TeamOfSoldier(*soldier);
  const VehicleType* type = TypeOf(v);
  if (!team || !type || team->menCount == 0) return false;
  const FinePoint& next = v.nextPoint;
  const Mount& hull = v.mounts[0];
  bool result = false;
  const ActionSlot& hands = soldier->handAction;
  // The fine offsets count too, so a short move inside one sub-cell is still driven.
  if (v.position.tile == next.tile && v.position.subCell == next.subCell && v.position.fineX == next.fineX &&
      v.position.fineY == next.fineY) {
    result = false;
  } else if (hands.code == kDrive && hands.targetTile == next.tile && hands.targetSubCell == next.subCell &&
             hands.facing == AngleToDirection(hull.wantedFacing) && hull.wantedFacing == v.driveAngle) {
    // The same step is already under way, and starting it again would set its progress back to 0.
    result = true;
  } else {
    int64_t time = v.stepTime;
    const bool gun = IsGunTeam(*team);
    if (gun) {
      // A gun is manhandled: slower under stress, short of men, or carrying ammunition.
      time += time * team->menStress / 128;
      const TeamType* tt = TeamTypeOf(team->side & 1, team->forceData.teamType);
      if (tt && team->menCount > 0) time = time * tt->fullMen / team->menCount;
      // Ammunition 256 leaves the time unchanged and 0 halves it. A step of 40 with stress 128 and
      // half the men goes from 40 to 80 to 160, then back to 80 at ammunition 0.
      time = time * (team->ammoLevel + 256) / 512;
    } else if (speed == 1 && type->acceleration < v.speed) {
      time *= 2;
    }
    // The time is held to at least 1 because DriverAction takes anything less as having no step.
    v.stepTime = static_cast<int32_t>(std::clamp<int64_t>(time, 1, INT32_MAX));
    StartHands(*soldier, kDrive, v.stepTime, next.tile, next.subCell, hull.wantedFacing);
    v.driveState = speed;
    if (gun) PositionVehicleCrew(&v, 2, v.stepTime);
    result = true;
  }
  ReplanOnNewOrder(v, team);
  return result;
}

// A gun team makes 5 up to ammunition 102, 4 up to 256 and 3 beyond, whatever its order. Other
// teams make 5 from distance 8 under order 2, 16 or Run, 4 from distance 4 under any order but
// Sneak, and 3 otherwise.
int ChooseVehicleSpeed(const Team* team, int distance) {
  if (!team) return 3;
  if (IsGunTeam(*team)) {
    if (team->ammoLevel <= 256) return team->ammoLevel < 103 ? 5 : 4;
    return 3;
  }
  const int order = team->currentOrder.code;
  if ((order == 2 || order == kRunTo || order == 16) && distance > 7) return 5;
  if (order != kSneakTo && distance > 3) return 4;
  return 3;
}

// The order of the tests matters: standing on the point last left answers yes before speed, watch
// or side is looked at, so that case holds for a computer's side too. The remaining cases back up
// only for a side played by a person.
bool ShouldReverse(const Vehicle* vehicle, int speed, int distance, int angle) {
  if (!vehicle) return false;
  const Vehicle& v = *vehicle;
  if (SamePoint(v.previousPosition, v.position)) return true;
  if (speed == 5 && distance >= 7) return false;
  const int dir = AngleToDirection(angle);
  // Each direction has its bit in watchMask; the range test keeps the shift within the eight
  // directions.
  if (dir >= 0 && dir < 8 && (v.watchMask & (1u << dir))) return false;
  // A hull facing 0 has its rear at 64: an angle of 84 is 20 off and may be backed toward, 85 may
  // not.
  if (Difference(ReverseAngle(Facing(v.mounts[0].facing)), angle) > 20) return false;
  return PlayedByPerson(v.side);
}

// Searches the directions around the bearing for the cheapest next step and writes it through the
// references. With no side step open, bearing direction 0 and h = 1, it tries 0, 1, 7, 2 and 6,
// and stops after the third try if a step has been found, so the straight way is weighed against
// both neighbours.
void PlanVehicleStep(Vehicle* vehicle, int angle, int speed, int16_t& nextTile, uint8_t& nextSubCell,
                     uint8_t& fineX, uint8_t& fineY, int32_t& stepTime, int16_t& driveAngle) {
  (void)speed;
  stepTime = 0;
  driveAngle = -1;
  if (!vehicle) return;
  Vehicle& v = *vehicle;
  Team* team = TeamOfVehicle(v);
  const TeamType* teamType = team ? TeamTypeOf(team->side & 1, team->forceData.teamType) : nullptr;
  const int category = teamType ? teamType->category : 0;
  const FinePoint from = v.position;
  const MapPoint target = v.driveTarget;
  const int targetSub = SubOf(target.subCell);
  const int d0 = AngleToDirection(angle);
  driveAngle = static_cast<int16_t>(angle);
  const bool buildingTarget = BuildingAt(target.tile, targetSub);
  int h = AngleTurnSense(Facing(v.mounts[0].facing), angle) ? 1 : -1;
  // While blocked, the fan starts on the other side, so a repeated plan need not lead the same way
  // again.
  if (v.blockedCount > 0) h = -h;
  bool cw = false, ccw = false;
  // At most one of the two comes back open, so cw == ccw further down means that neither is.
  CheckVehicleSideSteps(&v, from.tile, from.subCell, d0, category, 1, cw, ccw);
  v.blockedByVehicle = 0;

  int best = 0;
  bool bestAlong = false, bestAtTarget = false;
  int c = d0, half = -1;
  for (int i = 1; i < 8;) {
    uint8_t flag = 0;
    int16_t nTile = from.tile;
    int8_t nSub = static_cast<int8_t>(from.subCell);
    bool usable = StepCell(c, nTile, nSub, 1) == 1;
    int t1 = 0;
    if (usable) t1 = VehicleStepTime(&v, nTile, nSub, c, flag);
    usable = usable && t1 != 0;
    // Going back is left to BackUpOrReport; without this test a blocked vehicle could shuttle
    // between two points.
    if (usable && v.blockedCount > 0 && nTile == v.previousPosition.tile && nSub == v.previousPosition.subCell &&
        !(nTile == target.tile && nSub == targetSub))
      usable = false;
    int16_t pTile = nTile;
    int8_t pSub = nSub;
    int pfx = 5, pfy = 5;
    double J = 0;
    int I = angle, O = 0;
    if (usable) {
      const bool straight = c == d0;
      const int aimTile = straight ? target.tile : nTile, aimSub = straight ? targetSub : nSub;
      // Straight ahead the ray runs to the target itself, at most 2 long, so a target nearer than
      // that is reached in one step. A side direction goes to the centre of the neighbouring
      // point.
      if (straight) {
        J = std::min(MapDistanceFine(from.tile, from.subCell, from.fineX, from.fineY, target.tile, targetSub, 5, 5, 0),
                     2.0);
      } else {
        I = FacingBetweenPoints(from.tile, from.subCell, from.fineX, from.fineY, nTile, nSub, 5, 5);
        J = MapDistanceFine(from.tile, from.subCell, from.fineX, from.fineY, nTile, nSub, 5, 5, 0);
      }
      RayStepPointFine(from.tile, from.subCell, from.fineX, from.fineY, aimTile, aimSub, 5, 5, J, pTile, pSub, pfx,
                       pfy);
      // If the vehicle cannot enter the ray's point, the neighbour's centre, already found
      // passable, takes its place.
      if (VehicleStepTime(&v, pTile, pSub, c, flag) == 0) {
        pTile = nTile, pSub = nSub, pfx = 5, pfy = 5;
        I = FacingBetweenPoints(from.tile, from.subCell, from.fineX, from.fineY, nTile, nSub, 5, 5);
        J = MapDistanceFine(from.tile, from.subCell, from.fineX, from.fineY, nTile, nSub, 5, 5, 0);
      }
      // The score is time over distance, lower being better: 12 over 2 gives 6. It is held to 2 or
      // more because a best of 0 means that nothing has been found yet.
      O = J <= 0 ? 2 : std::max(2, static_cast<int>(t1 / J));
      if (!(pTile == target.tile && pSub == targetSub)) {
        int16_t qTile = pTile;
        int8_t qSub = pSub;
        RayStepPoint(from.tile, from.subCell, pTile, pSub, static_cast<int>(2 * J), qTile, qSub);
        if (VehicleStepTime(&v, qTile, qSub, c, flag) == 0) O *= 3;  // the way beyond the step is blocked
      }
    }
    if (i > 5) {
      if (best == 0)
        ++v.blockedCount;
      else if (team)
        team->stressFlags |= kOrderPassWanted;
      break;
    }
    if (usable) {
      // When the target and the step both lie in buildings, the step gets the lowest possible
      // score whatever it costs.
      if (buildingTarget && BuildingAt(pTile, pSub)) O = 2;
      // A later direction has to be clearly better to win. Against a best of 12 along the bearing
      // it needs less than 6, against a side step of 12 less than 9, and a step onto the target is
      // not replaced.
      if (best == 0 || ((O < best / 2 || (O < 3 * best / 4 && !bestAlong)) && !bestAtTarget)) {
        nextTile = pTile;
        nextSubCell = static_cast<uint8_t>(pSub);
        fineX = static_cast<uint8_t>(pfx);
        fineY = static_cast<uint8_t>(pfy);
        // The time grows with the length of the step: t1 = 20 gives 20 over a distance of 2 and 10
        // over 1.
        stepTime = static_cast<int32_t>(J * t1 * 0.5);
        best = O;
        driveAngle = static_cast<int16_t>(I);
        bestAlong = I == angle;
        bestAtTarget = pTile == target.tile && pSub == targetSub;
      }
    }
    if (i >= 3 && best != 0) break;
    // Noted only while no step has been found. DriverAction uses it later to look whether the way
    // has cleared.
    if (flag && best == 0) v.blockedByVehicle = 1;
    if (cw == ccw || (v.blockedCount == 0 && best != 0)) {
      // h changes sign and the jump grows each time, which swings the fan from side to side; the
      // added 8 brings a negative sum back into 0 to 7.
      c = ((c + h * i) % 8 + 8) % 8;
      h = -h;
      ++i;
    } else if (i + 1 > 3 && best == 0) {
      // The open side leads nowhere: close it and fan out from here.
      cw = ccw = false;
      i = 2;
    } else {
      c = TurnDirection(c, half, cw ? 1 : 0);
      i += 2;
    }
  }
  // driveAngle was preset to the bearing, so a failure has to clear it, or the next call would
  // take it for a plan still in hand.
  if (stepTime == 0) driveAngle = -1;
}

void CheckVehicleSideSteps(const Vehicle* vehicle, int tile, int subCell, int direction, int category,
                           int preferClockwise, bool& clockwiseOpen, bool& anticlockwiseOpen) {
  clockwiseOpen = anticlockwiseOpen = false;
  if (!vehicle) return;
  int half = -1;
  for (int clockwise = 1; clockwise >= 0; --clockwise) {
    const int dir = TurnDirection(direction, half, clockwise);
    int16_t t = static_cast<int16_t>(tile);
    int8_t sub = static_cast<int8_t>(SubOf(subCell));
    if (StepCell(dir, t, sub, 0) != 1 || t == tile) continue;
    const int32_t v = TileCoverFrom(category, tile, t, subCell, -1);
    const ElementType* e = ElementAtPoint(t, SubOf(subCell));
    uint8_t blocked = 0;
    int16_t cost = 0;
    // Three things must hold: a marked element or a cover value of 1 to 39 toward the tile, room
    // for the vehicle to stand, and a positive cover value from there to the drive target.
    const bool open = ((e && (e->worksFlags & 0x04)) || (v >= 1 && v <= 39)) &&
                      VehicleCanStandAt(vehicle, t, 5, dir, blocked, cost) &&
                      TileCoverFrom(category, t, vehicle->driveTarget.tile, -1, -1) > 0;
    (clockwise ? clockwiseOpen : anticlockwiseOpen) = open;
  }
  // Closing one side gives PlanVehicleStep a single way to follow; with preferClockwise set, the
  // anticlockwise one is closed.
  if (clockwiseOpen && anticlockwiseOpen) (preferClockwise ? anticlockwiseOpen : clockwiseOpen) = false;
}

// The commander's answer can depend on the driver's flag, and the loader's on the gunner's. Check
// the driver and gunner first, or the other two follow flags from an earlier check.
void CheckCrewStation(Soldier* soldier) {
  if (!soldier) return;
  Team* team = TeamOfSoldier(*soldier);
  Vehicle* vehicle = team ? TeamVehicle(*team) : nullptr;
  const VehicleType* type = vehicle ? TypeOf(*vehicle) : nullptr;
  if (!type) return;
  Vehicle& v = *vehicle;
  const Team& t = *team;
  const int k = VehicleCrewPosition(soldier, vehicle);
  if (k < 0 || k > 6) return;
  const int role = VehicleCrewRole(soldier, vehicle);
  const int threat = ThreatAt(t);
  const bool good = soldier->suppressionState == kGoodSuppression;
  const int order = t.currentOrder.code;
  bool exposed = false;
  // This test comes before the orders, so a gun crew stays exposed even under Hide. Where threat
  // counts, 20 still lets a man ride exposed and 21 closes him up; the gunner and loader are not
  // tested for it.
  if (IsGunTeam(t) || (type->mountCount == 1 && type->armour[0][5][1] == 0))
    exposed = true;  // a gun or an open top hides nobody
  else if (order == kHideAt || order == kSneakTo)
    exposed = false;
  else if (role == 3)
    exposed = v.crewExposed[kGunnerPost] != 0;
  else if (role == 2)
    exposed = good && ExposedByMountedWeapon(soldier, k, vehicle);
  else if (role == 1)
    exposed = threat <= 20 && good &&
              (v.driveState == 2 || order == kAttack ? ExposedByMountedWeapon(soldier, k, vehicle) : true);
  else if (role == 0)
    exposed = threat <= 20 && good &&
              ((v.crewExposed[kDriverPost] == 1 && order != kAttack) || ExposedByMountedWeapon(soldier, k, vehicle));
  else
    exposed = threat <= 20 && good && ExposedByMountedWeapon(soldier, k, vehicle);
  v.crewExposed[static_cast<size_t>(k)] = exposed ? 1 : 0;
}

bool ExposedByMountedWeapon(const Soldier* soldier, int post, const Vehicle* vehicle) {
  (void)post;
  if (!soldier || !vehicle) return false;
  const VehicleType* type = TypeOf(*vehicle);
  if (!type) return false;
  // The first weapon found decides, and later slots are not read. One that belongs to no vehicle
  // gives false even if a mounted weapon follows.
  for (int slot = 0; slot < 3; ++slot) {
    const WeaponInstance* w = PoolWeapon(soldier->weapon[static_cast<size_t>(slot)]);
    if (!w) continue;
    if (w->vehicle < 0 || w->mount > 1 || w->position > 2) return false;
    return type->openMount[w->mount][w->position] == 1 || type->mountEnclosed[w->mount] == 0;
  }
  return false;
}

}  // namespace hf4
