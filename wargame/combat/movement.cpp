/*
 * Carries out the moves of men and vehicles once a step falls due, and works out how long a
 * vehicle's step takes. A finished step tests whether the next point can be entered, shifts the
 * occupancy, writes the new position and refreshes the team's position. After that come the
 * effects that depend on it: splitting or rejoining, leaving the map, control of the megatile, and
 * mines. Control and mines are checked even when the step was refused, at the place where the
 * mover still stands. Occupancy must be shifted before the position is overwritten, since it needs
 * the old point.
 */
#include "wargame/combat/movement.h"

#include <algorithm>
#include <array>
#include <string>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/campaign/aftermath.h"
#include "wargame/combat/battle_end.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/damage.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/combat/soldier_cover.h"
#include "wargame/combat/team_routes.h"
#include "wargame/combat/trait_checks.h"
#include "wargame/shell/trace.h"
#include "wargame/tasks/victory_locations.h"

namespace hf4 {
namespace {

constexpr int kProne = 0;
constexpr int kPrisoner = 6;
constexpr int kRunAction = 21;
// The team's suppression level sits in the top four bits of stressFlags, the same place the morale
// code writes it.
constexpr uint32_t kSuppressionLevelShift = 28;

// Direct rolls here draw from the battle's shared generator, so adding, dropping or reordering one
// shifts the results of those after it.
int Roll() { return Battle().shell.random(); }

// Gives null where the point has no element or its index lies outside the table; callers must
// allow for that.
const ElementType* ElementOfPoint(int tile, int subCell) {
  const int e = ElementAt(tile, subCell);
  return e >= 0 && e < static_cast<int>(ElementTypes.size()) ? &ElementTypes[static_cast<size_t>(e)] : nullptr;
}

bool IsMine(int tile, int subCell) {
  const ElementType* e = ElementOfPoint(tile, subCell);
  return e && (e->worksFlags & kWorksMine);
}

// The mark belongs to a whole tile, while IsMine looks at a single sub-cell, so a marked tile can
// have points without a mine.
bool HasMineMark(int tile) { return IsValidTile(tile) && MapTiles[static_cast<size_t>(tile)].markerFlag != 0; }

Team* TeamOfSide(int side, int index) {
  auto& teams = Sides[static_cast<size_t>(side & 1)].teams;
  return index >= 0 && index < static_cast<int>(teams.size()) ? &teams[static_cast<size_t>(index)] : nullptr;
}

Team* TeamOfVehicle(const Vehicle& v) { return TeamOfSide(v.side, v.team); }

const VehicleType* TypeOfVehicle(const Vehicle& v) {
  const int t = v.forceData.type;
  return t >= 0 && t < static_cast<int>(VehicleTypes.size()) ? &VehicleTypes[static_cast<size_t>(t)] : nullptr;
}

bool ClearsMines(const Team& team) {
  const TeamType* type = TeamTypeOf(team.side & 1, team.forceData.teamType);
  return type && type->mineClearing == 1;
}

bool UnderMoveOrder(const Team& team) {
  const int code = team.currentOrder.code;
  return code == 10 || code == 13 || code == 15;
}

// The point one step from (tile, subCell); false when the step leaves the map.
bool StepFrom(int direction, int tile, int subCell, int16_t& outTile, int8_t& outSubCell) {
  // The start point arrives by value and is copied out first, so a caller may pass the same
  // variables as input and output to chain steps. After a false return the outputs must not be
  // used as a point.
  outTile = static_cast<int16_t>(tile);
  outSubCell = static_cast<int8_t>(subCell);
  return StepCell(direction, outTile, outSubCell, 1) == 1 && IsValidTile(outTile);
}

// The direction two whole steps round from d, anticlockwise or clockwise.
int QuarterTurn(int d, int clockwise) {
  int half = -1;
  d = TurnDirection(d, half, clockwise);
  return TurnDirection(d, half, clockwise);
}

// The direction one whole step round from d.
int OneTurn(int d, int clockwise) {
  int half = -1;
  return TurnDirection(d, half, clockwise);
}

// A mine explodes under the point: the shared instance 1 with no firer.
void SetOffMine(int kind, int tile, int subCell, int mode) {
  // The hit count is required by the call but not used here.
  int hits = 0;
  Explode(PoolWeapon(1), 0, kind, kDirNone, tile, subCell, mode, nullptr, hits, BattleTime, 1);
}

// A mine lifted by engineers (or crushed by a vehicle) leaves its cleared ground.
void ClearMine(int tile, int subCell) { AddTerrainDamage(tile, subCell, -1, 255, BattleTime, 0, 0, 1, 0, 0, 1, 0); }

// The point's element; values of a missing element count as 0.
int BoggingValue(const ElementType* e) { return e ? e->tileValueA : 0; }
int StickingValue(const ElementType* e) { return e ? e->tileValueB : 0; }

void PostText(Team* team, uint32_t id, int logKind, int cue) {
  PostBattleMessage(team, Battle().shell.text(id), logKind, cue);
}

// The rejoin of a split-off man's team with its parent when the man came near.
void TryRejoin(Team& team, const Soldier& s) {
  // Only a team in state 1 with a parent is considered, and not while a route home is planned or
  // its suppression level is 8 or more.
  if (team.state != 1 || team.parentTeam < 0 || (team.stressFlags & kRouteHomePlanned) ||
      (team.stressFlags >> kSuppressionLevelShift) >= 8)
    return;
  Team* parent = TeamOfSide(team.side, team.parentTeam);
  if (!parent || !TeamInAction(*parent)) return;
  // A man splits off beyond 30 and rejoins below 24. The gap keeps one who hovers near the limit
  // from switching at every step.
  if (MapDistance(s.tile, s.subCell, parent->position.tile, parent->position.subCell, 1) >= 24) return;
  RejoinHook(parent, 0);
  TransferFirstSoldier(parent, &team);
}

// Leaving the battle through the exit zone after a step. A team ordered to
// move into its exit zone is withdrawing: each man who steps into the zone
// on the last leg leaves, however steady. Otherwise a steady man stays
// unless his whole team is out of the fight and bound for the zone.
void TryLeave(Team& team, Soldier& s) {
  if (!TileInSoldiersExitZone(&s, s.tile)) return;
  const bool withdrawing =
      UnderMoveOrder(team) && TeamOnFinalLeg(&team) && TileInSoldiersExitZone(&s, team.destination.tile);
  if (withdrawing) {
    SoldierLeavesBattle(&s);
    return;
  }
  if (!TeamInExitZone(&team, team.destination.tile) && s.moraleState >= 4) return;
  // What is left here is a shaken man, or a steady one whose team is bound for the zone. The
  // shaken man goes at once; the steady one goes just as a prisoner or in a team of kind 3.
  if (s.moraleState < 4 || s.status == kPrisoner || team.kind == 3) SoldierLeavesBattle(&s);
}

// The first team of `side` in action standing in the megatile, or null.
Team* TeamInMegatile(int side, int megatile) {
  auto& bs = Sides[static_cast<size_t>(side & 1)];
  const int count = std::min<int>(bs.teamCount, static_cast<int>(bs.teams.size()));
  for (int i = 0; i < count; ++i) {
    Team& t = bs.teams[static_cast<size_t>(i)];
    if (TeamInAction(t) && MegatileOfTile(t.position.tile) == megatile) return &t;
  }
  return nullptr;
}

// The speed cap of the vehicle's drive state.
int SpeedCap(const Vehicle& v, const VehicleType& type, const Team* team, const ElementType* ground, int mode) {
  // The divisor j sets the share of top speed allowed. For a top speed of 200, state 4 gives 100,
  // state 5 gives 200 on ground costing under 11 and 100 elsewhere, and other states give 50, or
  // 66 for a gun team. State 3 is further held to 50.
  int j;
  if (v.driveState == 4)
    j = 2;
  else if (v.driveState == 5)
    j = ground && ground->moveCost[static_cast<size_t>(mode)] < 11 ? 1 : 2;
  else
    j = team && IsGunTeam(*team) ? 3 : 4;
  int cap = type.topSpeed / j;
  if (v.driveState == 3) cap = std::min(cap, 50);
  return cap;
}

void ChangeSpeed(Vehicle& v, const VehicleType& type, const Team* team, const Soldier* driver,
                 const ElementType* ground, int mode) {
  const int top = type.topSpeed;
  // Drive state 2 brakes by a quarter of top speed per step, so with a top speed of 200 a vehicle
  // at 120 goes to 70, 20 and then 0.
  if (v.driveState == 2) {
    v.speed = static_cast<int16_t>(std::max(0, v.speed - top / 4));
    return;
  }
  const int cap = SpeedCap(v, type, team, ground, mode);
  int speed = v.speed;
  if (speed < cap) {
    // A slow vehicle jumps straight to three times its acceleration, the same starting speed
    // VehicleStepTime assumes for it.
    if (speed < 3 * type.acceleration) {
      speed = 3 * type.acceleration;
    } else if (top != 0) {
      // A top speed of 0 from the database adds no speed rather than dividing by it.
      const double factor = std::min(1.0, (driver ? driver->handAction.duration : 0) * 0.1);
      // The gain shrinks as the speed nears the top and grows with the duration of the driver's
      // hand action, in full from 10 on. Acceleration 10, top 200 and speed 100 give 5; duration 5
      // halves that to 2 after rounding down. Without a driver nothing is gained.
      speed += static_cast<int>(type.acceleration * (top - speed) / top * factor);
    }
    speed = std::min(speed, cap);
  } else {
    // A vehicle above its cap, for example after reaching worse ground, drops to it at once.
    speed = cap;
  }
  v.speed = static_cast<int16_t>(speed);
}

// Bogging down, freeing and sticking on the ground under the vehicle.
void GroundEffects(Vehicle& v, const VehicleType& type, Team* team, int hullDirection, int mode) {
  const int tile = v.position.tile, sub = v.position.subCell;
  const ElementType* e0 = ElementOfPoint(tile, sub);
  std::array<const ElementType*, 2> sides{};
  // The ground is sampled at the centre and one step out on either side of the hull. A side point
  // off the map stays null and counts as 0.
  for (int clockwise = 0; clockwise < 2; ++clockwise) {
    int16_t t;
    int8_t s;
    if (StepFrom(QuarterTurn(hullDirection, clockwise), tile, sub, t, s))
      sides[static_cast<size_t>(clockwise)] = ElementOfPoint(t, s);
  }
  const int bog = BoggingValue(e0) + BoggingValue(sides[0]) + BoggingValue(sides[1]);
  // The ground-pressure class from the database counts as at most 5, so the
  // divisor stays at least 1.
  const int g = std::max(1, 6 - type.groundPressure);
  // The first roll is made only on ground that can bog. A higher pressure class makes g smaller,
  // which raises the chance both here and in the next roll: with class 2, g is 4, and a bog sum of
  // 60 then passes in 15 rolls of 128.
  const bool firstRollAbove = bog != 0 && Roll() % 128 > g;
  if (firstRollAbove) {
    if (Roll() % 128 < bog / g) {
      // Bogging takes two stages, 0 to 1 and 1 to 2, and the message comes with the second. When
      // the ground does not hold, the vehicle wins back one stage per step.
      if (v.state == 0) {
        v.state = 1;
      } else if (v.state == 1) {
        v.state = 2;
        PostText(team, 28795, 3, e0 && (e0->worksFlags & kWorksConcealing) ? 31 : 30);
      }
    }
  } else if (v.state == 1 || v.state == 2) {
    v.state -= 1;
  }
  // The centre counts twice in this average. A higher movement mode lowers the chance slightly:
  // with stick 10 and mode 4, the rolls 0 to 7 pass, 8 in 128.
  const int stick = (StickingValue(sides[0]) + 2 * StickingValue(e0) + StickingValue(sides[1])) / 4;
  if (Roll() % 128 + mode / 2 < stick) {
    v.damage |= kDamageImmobilised;
    // State 3 is not undone by the freeing branch above, which handles 1 and 2. Setting drive
    // state 2 makes the ChangeSpeed call that follows in DriveVehicle take its braking path.
    v.state = 3;
    v.speed = -1;
    v.driveState = 2;
    PostText(team, 28796, 2, 33);
  }
}

// The clamp keeps the mode a valid index into the movement cost tables.
int MovementMode(const VehicleType& type) { return std::clamp<int>(type.moveMode, 0, 4); }

}  // namespace

void CompleteSoldierStep(Operation* operation, Soldier* soldier) {
  if (!soldier) return;
  Soldier& s = *soldier;
  Team* team = TeamOfSide(s.side, s.team);
  if (!team) return;
  const int p = s.legAction.targetTile, pc = s.legAction.targetSubCell;
  // An invalid target is given occupancy 2, the code that bars the step, so the checks below need
  // no case of their own for it.
  const int o = IsValidTile(p) && pc <= 15 ? SubCellOccupancy(p, pc, s.tile, s.subCell, 0) : 2;
  const bool intoTarget = p == s.moveTarget.tile && pc == s.moveTarget.subCell;
  // Codes 1 and 3 bar a man from ending his move on the point but not from passing through it; 2
  // bars both.
  if (o != 2 && !((o == 1 || o == 3) && intoTarget)) {
    MoveOccupancy(p, pc, s.tile, s.subCell, 1, s.side & 1);
    s.facing = s.legAction.facing;
    s.tile = static_cast<int16_t>(p);
    s.subCell = static_cast<uint8_t>(pc);
    // The planned next step has been used up, so it is cleared to its empty values.
    s.nextStepTile = -1;
    s.nextStepSubCell = 255;
    s.nextStepDirection = 255;
    UpdateSoldierCover(&s);
    UpdateTeamPosition(team);
    // Once the team stands on an unmarked tile the warning is armed again, so the next minefield
    // gets its own message.
    if (!HasMineMark(team->position.tile)) team->minefieldWarning = 0;
    if (Tracing())
      TraceStep("man " + std::to_string(s.side) + "/" + std::to_string(s.index) + " of team " +
                std::to_string(team->side) + "/" + std::to_string(team->index) + " steps to tile " + std::to_string(p));

    const int d = MapDistance(s.tile, s.subCell, s.moveTarget.tile, s.moveTarget.subCell, 0);
    // Counts steps that bring the man no nearer to his goal than his best so far. With a best of
    // 12, a step to 13 adds one, and a step to 11 resets the count and becomes the new best. In
    // leg mode 5 each step is counted.
    if (d >= s.bestDistance || s.legMode == 5) {
      ++s.stepCount;
    } else {
      s.stepCount = 0;
      s.bestDistance = static_cast<int16_t>(d);
    }

    const int f = MapDistance(s.tile, s.subCell, team->position.tile, team->position.subCell, 1);
    if (f > 30 && team->menCount > 1)
      SplitSoldierFromTeam(team, &s);
    else
      TryRejoin(*team, s);
    TryLeave(*team, s);
  }
  UpdateLocationControl(operation, team);
  // Being prone is passed as the careful flag: it lets a mine-clearing team lift a mine and keeps
  // other men from setting one off.
  MineCheckAfterMove(team, s.stance == kProne ? 1 : 0, s.facing, s.tile, s.subCell);
}

// The flag means prone for men on foot and a drive state other than 1 for vehicles. On foot, a
// clearing team with the flag lifts the mine, anyone without it sets it off one time in three, and
// a prone man of another team does nothing to it.
void MineCheckAfterMove(Team* team, int flag, int direction, int tile, int subCell) {
  if (!team) return;
  Team& t = *team;
  if (!IsVehicleBorne(t)) {
    if (!IsMine(tile, subCell)) return;
    if (ClearsMines(t) && flag) {
      ClearMine(tile, subCell);
    } else if (!flag && Roll() % 3 == 0) {
      SetOffMine(1, tile, subCell, 0);
      // One message per minefield: the mark stays until the team's position is off the marked
      // tiles.
      if (!t.minefieldWarning) {
        PostText(&t, 28797, 1, 41);
        t.minefieldWarning = 1;
      }
    }
    return;
  }
  // The centre point is examined just for mine-clearing vehicles; for the rest only the points on
  // either side of the hull count, where the loop looks.
  if (ClearsMines(t)) VehicleMineCheck(&t, flag, direction, tile, subCell);
  for (int clockwise = 0; clockwise < 2; ++clockwise) {
    int16_t pt;
    int8_t ps;
    if (StepFrom(QuarterTurn(direction, clockwise), tile, subCell, pt, ps))
      VehicleMineCheck(&t, flag, direction, pt, ps);
  }
}

void VehicleMineCheck(Team* team, int flag, int direction, int tile, int subCell) {
  if (!team) return;
  Team& t = *team;
  // A clearing vehicle with the flag set works two steps ahead of the given point, not on it, so
  // mines are dealt with before it reaches them. Passing pt and ps as both input and output chains
  // the steps.
  if (ClearsMines(t) && flag) {
    int16_t pt;
    int8_t ps;
    if (!StepFrom(direction, tile, subCell, pt, ps) || !StepFrom(direction, pt, ps, pt, ps)) return;
    if (!IsMine(pt, ps)) return;
    if (Roll() % 3 == 0)
      SetOffMine(1, pt, ps, 1);
    else
      ClearMine(pt, ps);
    return;
  }
  if (!IsMine(tile, subCell)) return;
  if (Roll() % 3 == 0) {
    // Overall a mine goes off in one case of three, as kind 4 in one of nine and kind 1 in two of
    // nine, and is cleared in the other two thirds.
    SetOffMine(Roll() % 3 == 0 ? 4 : 1, tile, subCell, 1);
    t.minefieldWarning = 0;
  } else {
    ClearMine(tile, subCell);
  }
}

// Returns the time for the vehicle to enter the point, or 0 when it cannot. A possible step comes
// out as at least 4, so a caller can rely on 0 meaning refused.
int VehicleStepTime(Vehicle* vehicle, int tile, int subCell, int direction, uint8_t& blocked) {
  if (!vehicle) return 0;
  Vehicle& v = *vehicle;
  const VehicleType* type = TypeOfVehicle(v);
  if (!type) return 0;
  int16_t cost = 0;
  if (!VehicleCanStandAt(&v, tile, subCell, direction, blocked, cost)) return 0;
  std::array<int16_t, 3> t{};
  std::array<int8_t, 3> s{};
  // The cost is read from the ground beyond the point being entered, straight ahead and one turn
  // to either side. If one of the three lies off the map, the step is refused.
  if (!StepFrom(direction, tile, subCell, t[0], s[0]) || !StepFrom(OneTurn(direction, 0), tile, subCell, t[1], s[1]) ||
      !StepFrom(OneTurn(direction, 1), tile, subCell, t[2], s[2]))
    return 0;
  const int mode = MovementMode(*type);
  std::array<int, 3> c{};
  for (size_t i = 0; i < 3; ++i) {
    const ElementType* e = ElementOfPoint(t[i], s[i]);
    c[i] = e ? e->moveCost[static_cast<size_t>(mode)] : 0;
    // A cost of 0, or a missing element, is priced at 50, as very slow ground instead of free
    // ground.
    if (c[i] == 0) c[i] = 50;
  }
  // Straight ahead counts double. Costs of 10 ahead, 20 on one side and 0 (taken as 50) on the
  // other give (50 + 20 + 20) / 4 = 22.
  int b = (c[2] + 2 * c[0] + c[1]) >> 2;
  const int heightTo = PointHeight(t[0], s[0]), heightFrom = PointHeight(v.position.tile, v.position.subCell);
  const ElementType* ahead = ElementOfPoint(t[0], s[0]);
  // Climbing adds the height difference, going down saves nothing, and an obstacle ahead leaves
  // height out.
  if (heightFrom < heightTo && !(ahead && (ahead->worksFlags & kWorksVehicleObstacle))) b += heightTo - heightFrom;
  const int acceleration = type->acceleration;
  if (v.speed > 3 * acceleration) {
    // A negative acceleration from the database lets a stopped vehicle in
    // here: it cannot go rather than dividing by its speed.
    if (v.speed <= 0) return 0;
    // Time falls as speed rises: a cost of 22 takes 44 at speed 100 and 22 at speed 200. At or
    // below three times the acceleration, that starting speed is used instead of the real one.
    b = b * 200 / v.speed;
  } else {
    if (acceleration < 1) return 0;
    b = b * 200 / (3 * acceleration);
  }
  if (b <= 1) b = 2;
  if (b > 999) b = 900;
  b += TileSmokeLevel(tile) / 16;
  if (v.state == 1 || v.state == 2) b += 10 * v.state;
  const Team* team = TeamOfVehicle(v);
  // A mine-clearing team crosses marked tiles at no less than 30 a step.
  if (team && ClearsMines(*team) && HasMineMark(tile)) b = std::max(b, 30);
  return std::max(b, 4);
}

// Finishes a vehicle's step onto its planned next point. Without a usable point it stops where it
// is. Otherwise enemies on and around the point are run over first, then the vehicle is moved, the
// ground acts on it and its speed is set for the next step.
void DriveVehicle(Operation* operation, Soldier* driver, Vehicle* vehicle) {
  if (!vehicle) return;
  Vehicle& v = *vehicle;
  Team* team = TeamOfVehicle(v);
  const VehicleType* type = TypeOfVehicle(v);
  const int side = v.side & 1;
  const int hull = AngleToDirection(v.mounts[0].facing);
  // Both the point and the hull direction are taken before anything moves; the hull direction
  // serves the ground check later on.
  const FinePoint next = v.nextPoint;
  bool possible = false;
  if (type && IsValidTile(next.tile) && next.subCell <= 15) {
    uint8_t blocked = 0;
    int16_t cost = 0;
    const int d = DirectionBetween(v.position.tile, v.position.subCell, next.tile, next.subCell);
    // The vehicle may enter if it fits facing along the step or, failing that, facing the way its
    // hull is to turn.
    possible = VehicleCanStandAt(&v, next.tile, next.subCell, d, blocked, cost) ||
               VehicleCanStandAt(&v, next.tile, next.subCell, AngleToDirection(v.mounts[0].wantedFacing), blocked,
                                 cost);
  }
  if (!possible) {
    v.speed = 0;
  } else {
    // Pass -1 covers the point itself and 0 to 7 its eight neighbours, skipping those off the map.
    // Only points held by the other side are run over.
    for (int d = -1; d < 8; ++d) {
      int16_t pt = next.tile;
      int8_t ps = static_cast<int8_t>(next.subCell);
      if (d >= 0 && !StepFrom(d, next.tile, next.subCell, pt, ps)) continue;
      const int o = SubCellOccupancy(pt, ps, -1, -1, 0);
      if ((o == 1 || o == 2) && static_cast<int>(SubCellSideBit(pt, ps)) != side) {
        const int killed = OverrunAtPoint(&v, pt, ps);
        if (driver) driver->tallies[3] = static_cast<int16_t>(driver->tallies[3] + 2 * killed);
      }
    }
    MoveOccupancy(next.tile, next.subCell, v.position.tile, v.position.subCell, 3, side);
    v.previousPosition = MapPoint{v.position.tile, v.position.subCell};
    v.position = next;
    v.driveAngle = -1;

    const int mode = MovementMode(*type);
    // The ground acts before the speed is set, because sticking changes the drive state that
    // ChangeSpeed reads.
    GroundEffects(v, *type, team, hull, mode);
    ChangeSpeed(v, *type, team, driver, ElementOfPoint(v.position.tile, v.position.subCell), mode);
    UpdateVehicleAndCrew(&v);
    UpdateTeamPosition(team);
    // The whole team leaves when its destination lies in the exit zone, the vehicle is within 5 of
    // it, and it is on the last leg of a move order.
    if (team && TeamInExitZone(team, team->destination.tile) &&
        MapDistance(v.position.tile, v.position.subCell, team->destination.tile, team->destination.subCell, 0) <= 5 &&
        UnderMoveOrder(*team) && TeamOnFinalLeg(team))
      TeamLeavesMap(team);
  }
  UpdateLocationControl(operation, team);
  MineCheckAfterMove(team, v.driveState != 1 ? 1 : 0, AngleToDirection(v.mounts[0].facing), v.position.tile,
                     v.position.subCell);
}

// Returns 1 when the man at the point is put out of action, otherwise 0. A man in a foxhole is not
// touched; others may leap aside, and are wounded if they cannot.
int OverrunAtPoint(Vehicle* vehicle, int tile, int subCell) {
  if (!vehicle) return 0;
  const Vehicle& v = *vehicle;
  const ElementType* e = ElementOfPoint(tile, subCell);
  if (e && (e->losFlags & kLosFoxhole)) return 0;
  Soldier* m = SoldierAtPoint(tile, subCell);
  if (!m) return 0;
  // A prisoner gets out of the way without a roll, as does a man facing a vehicle in state 1 or
  // slower than 30; for the rest, experience decides.
  const bool dodges = m->status == kPrisoner || v.state == 1 || v.speed < 30 || COM_RollTrait() <= m->data.experience;
  if (dodges) {
    int c = DirectionBetween(v.position.tile, v.position.subCell, tile, subCell);
    // The man leaps away along the line from the vehicle. If no plain direction comes out, a
    // random one of the eight is taken.
    if (c < 0 || c > 7) c = Roll() % 8;
    int16_t pt;
    int8_t ps;
    if (StepFrom(c, tile, subCell, pt, ps)) {
      int stanceHint = 0;
      int16_t outTile = pt;
      int8_t outSub = ps;
      // A step time of 0 means the way is barred, and he falls through to the wound. Otherwise his
      // leg action is overwritten with a run of duration 1; his position does not change here but
      // when that step is completed.
      if (StepTime(m, kRunAction, pt, ps, stanceHint, outTile, outSub) != 0) {
        ActionSlot& a = m->legAction;
        a.code = kRunAction;
        a.targetTile = pt;
        a.targetSubCell = static_cast<uint8_t>(ps);
        a.facing = static_cast<uint8_t>(c);
        a.duration = 1;
        a.progress = 0;
        ++a.changeCounter;
        return 0;
      }
    }
  }
  Team* his = TeamOfSide(m->side, m->team);
  const bool out = WoundSoldier(his, m, 4, nullptr);
  PlayCombatSoundCue(44, his);
  return out ? 1 : 0;
}

// Turns one mount toward its wanted angle and returns the new angle through angle. Crew roles 0, 2
// and 3 turn mount 1 where the type has at least two mounts; otherwise the hull, mount 0, turns.
void RotateTurret(Vehicle* vehicle, Soldier* soldier, int& angle) {
  if (!vehicle) return;
  Vehicle& v = *vehicle;
  const VehicleType* type = TypeOfVehicle(v);
  const int role = soldier ? VehicleCrewRole(soldier, &v) : -1;
  const int mount = (role == 0 || role == 2 || role == 3) && type && type->mountCount >= 2 ? 1 : 0;
  Mount& m = v.mounts[static_cast<size_t>(mount)];
  // A negative angle means unset: the current one then counts as 0, and a missing wanted angle
  // means no turn.
  const int current = m.facing < 0 ? 0 : m.facing;
  const int wanted = m.wantedFacing < 0 ? current : m.wantedFacing;
  int ignored = 0;
  const int c = StepAngleToward(current, wanted, ignored);
  // At most 8 angle units are turned per call, so a turn of 20 needs three calls: 8, 8 and 4.
  angle = AddAngle(current, std::min(c, 8), AngleTurnSense(current, wanted));
  SetVehicleFacing(&v, mount, angle, 0);
  const Team* team = TeamOfVehicle(v);
  // With more than 20 still to turn, the hull pivots in place and the vehicle loses its speed.
  if (mount == 0 && c > 20 && team && IsVehicleCrew(*team)) {
    // The tracks tear the ground where a tank turns on the spot.
    AddTerrainDamage(v.position.tile, v.position.subCell, 1, 0, BattleTime, 0, 0, 0, 0, 0, 1, 0);
    v.speed = 0;
  }
  UpdateVehicleAndCrew(&v);
}

// Marks the megatile under the team as held by its side and, on a victory location, may change the
// owner. Teams of kind 4, teams whose state is not 0 and the set-up pass have no effect on
// control.
void UpdateLocationControl(Operation* operation, Team* team) {
  if (!operation || !team || team->kind == 4 || BattleSetupPass || team->state != 0) return;
  Operation& op = *operation;
  Team& t = *team;
  const int side = t.side & 1, enemy = COM_OtherSide(side);
  const int b = MegatileOfTile(t.position.tile);
  if (b < 0 || b >= static_cast<int>(Megatiles.size())) return;
  Megatile& block = Megatiles[static_cast<size_t>(b)];
  // The search for an enemy team is made only if the enemy's flag is set. A flag with no team
  // behind it is stale and is cleared further down.
  const Team* q = block.controlFlag[static_cast<size_t>(enemy)] ? TeamInMegatile(enemy, b) : nullptr;

  bool capture = false;
  uint32_t text = 0;
  int cue = 0;
  if (IsVictoryLocationMegatile(b, &op)) {
    const bool enemyOwns = LocationOwnedBy(b, enemy);
    const bool nobody = !enemyOwns && !LocationOwnedBy(b, side);
    // A location owned by the enemy changes hands even while an enemy team stands there, with its
    // own message; an unowned one is taken just when no enemy is present.
    if (enemyOwns || (nobody && !q)) {
      capture = true;
      if (q) {
        text = 28768;
        cue = 36;
      } else {
        // An uncontested capture credits each man of the team, while the message for it is given
        // only with end code 1.
        uint8_t cursor = 0;
        while (Soldier* s = NextTeamSoldier(t, cursor)) s->tallies[5] = static_cast<int16_t>(s->tallies[5] + 1);
        if (op.endCode == 1) {
          text = 28767;
          cue = 37;
        }
      }
    }
  }
  if (!q) block.controlFlag[static_cast<size_t>(enemy)] = 0;
  block.controlFlag[static_cast<size_t>(side)] = 1;
  if (!capture) return;
  int32_t points0 = 0, points1 = 0;
  TallyVictoryLocations(&op, 1, points0, points1);
  // Megatiles are three tiles wide, so 30 map columns make 10 per row and number 23 is column 3,
  // row 2. The lower bound of 1 avoids a division by zero on a tiny map.
  const int perRow = std::max(1, Map.columns / 3);
  SetBattleLocationOwner(b % perRow, b / perRow, side);
  if (Battle().peer.isHost() && Battle().peer.sendLocationOwner) Battle().peer.sendLocationOwner(b, side);
  // This must follow the change of owner, as it asks whether the enemy has now lost its locations.
  // It replaces the capture message but does not add one where none was due.
  if (text && SideLostLocations(&op, enemy, 0)) {
    text = 28798;
    cue = 40;
  }
  if (text) PostText(&t, text, 1, cue);
}

}  // namespace hf4
