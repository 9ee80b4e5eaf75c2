// Team placement: a team is set down at once around a target point (battle
// start, deployment, the computer opponent's set-up), each man or its
// vehicle on the best covered free point the cover search finds there.
#include "wargame/combat/team_placement.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/combat/cover_search.h"
#include "wargame/combat/crew_roles.h"
#include "wargame/combat/soldier_actions.h"
#include "wargame/combat/soldier_cover.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/team_status.h"

namespace hf4 {

namespace {

// Sets a whole team down around a point without marching it there. OrderTeamMove writes the
// destination, hands over to PlaceVehicleTeam or PlaceTeamSoldiers, refreshes the team's derived
// state and, if placement succeeded, makes the point the order being executed. Both placers rely
// on CoverSearch for a point and then mark it in the shared occupancy map, where the two values
// below tell a man from a vehicle. The placers mark new points without clearing old ones, so a
// team already on the map has to be lifted with VacateTeamCells first.
constexpr int kFootOccupant = 1;
constexpr int kVehicleOccupant = 3;

// The slot holds an index into the side's men rather than a pointer; callers test the result for
// null to skip a slot without a man.
Soldier* SlotMan(const Team& team, int slot) {
  return SideSoldier(team.side & 1, team.forceData.member[static_cast<std::size_t>(slot)]);
}

void RestBothSlots(Soldier* soldier) {
  SetSoldierAction(soldier, 0);
  SetSoldierAction(soldier, 1);
}

// Negative entries are unfilled assistant posts and match nobody.
bool IsAssistant(const Team& team, const Soldier& soldier) {
  for (int16_t a : team.assistants)
    if (a >= 0 && a == soldier.index) return true;
  return false;
}

}  // namespace

// Returns 1 when the team stands around the new point and 0 when it could not be set down there or
// the team is null.
int OrderTeamMove(Team* team, int tile, int subCell, int mode) {
  if (!team) return 0;
  Team& t = *team;
  t.destination = MapPoint{static_cast<int16_t>(tile), static_cast<uint8_t>(subCell)};
  t.firstOrder = static_cast<uint8_t>(mode);
  t.currentOrder.code = 4;
  t.currentOrder.tile = t.destination.tile;
  t.currentOrder.subCell = t.destination.subCell;
  t.currentOrder.targetTeam = -1;
  // The facing has to be settled before placement, because PlaceSoldier copies it to the man and
  // PlaceVehicleTeam turns the mounts by it.
  if (mode == 0) {
    int front = 0;
    FindFrontDirections(&t, front);
    if (front >= 0 && front < 8) t.facing = static_cast<uint8_t>(front);
  }
  const int r = IsVehicleBorne(t) ? PlaceVehicleTeam(&t, tile, subCell) : PlaceTeamSoldiers(&t, tile, subCell);
  // These run after a failed placement too, since the men may have been set down again around
  // their old point.
  UpdateTeamPosition(&t);
  UpdateTeamStatus(&t);
  UpdateTeamCohesion(&t);
  // A vehicle crew gets code 11 and other teams 4, the codes that the status pass names
  // kOrderDefend and kOrderHideAt.
  const int code = IsVehicleCrew(t) ? 11 : 4;
  if (r == 1) {
    SetTeamOrder(&t, code, tile, subCell, nullptr, mode, 0);
    t.executingOrder.code = code;
    t.executingOrder.tile = t.destination.tile;
    t.executingOrder.subCell = t.destination.subCell;
    t.executingOrder.targetTeam = -1;
    // The alert level starts from nothing at the new place, and TeamAlertUpdate then works out
    // what the enemy can make of the team there.
    t.spottedLevel = 0;
    TeamAlertUpdate(&t);
  }
  return r;
}

// Returns 0 without touching the map when a vehicle-borne team's point is not marked as held by a
// vehicle. A gun also has its crew taken off, which PlaceVehicleTeam undoes by posting them again.
int VacateTeamCells(Team* team) {
  if (!team) return 0;
  Team& t = *team;
  if (IsVehicleBorne(t)) {
    if (SubCellOccupancy(t.position.tile, t.position.subCell, -1, 255, 1) != kVehicleOccupant) return 0;
    Vehicle* v = TeamVehicle(t);
    VacateSubCell(v->position.tile, v->position.subCell, kVehicleOccupant);
    if (IsGunTeam(t)) PositionVehicleCrew(v, 0, 0);
    return 1;
  }
  VacateSoldierCells(&t);
  return 1;
}

// A point that already reads as empty is left alone.
void VacateSoldierCells(Team* team) {
  if (!team) return;
  uint8_t cursor = 0;
  while (Soldier* s = NextTeamSoldier(*team, cursor))
    if (SubCellOccupancy(s->tile, s->subCell, -1, 255, 0) != 0) VacateSubCell(s->tile, s->subCell, kFootOccupant);
}

// Sets the gunner down at the target and his assistants around him, the rest around the target
// itself. One man without a point makes the whole placement fail.
int PlaceTeamSoldiers(Team* team, int tile, int subCell) {
  if (!team) return 0;
  Team& t = *team;
  // The loop below reads gunner and assistants, so the weapon crew has to be assigned first.
  AssignTeamWeaponCrew(&t, -1);
  int ok = 1;
  const int side = t.side & 1;
  for (int slot = 0; slot < 10; ++slot) {
    Soldier* s = SlotMan(t, slot);
    if (!s) continue;
    s->statusByte = 0;
    RecomputeEncumbrance(s);
    if (t.gunner >= 0 && s->index == t.gunner) {
      if (PlaceSoldier(&t, s, tile, subCell) != 1) ok = 0;
      // The assistants go around the gunner's new point, first, third, second.
      // A leader standing in as third assistant may already be the gunner
      // or the first assistant: a man is set down once, or the point he
      // left would stay held.
      std::array<const Soldier*, 4> placed{s, nullptr, nullptr, nullptr};
      std::size_t count = 1;
      for (int a : {0, 2, 1}) {
        Soldier* assistant = SideSoldier(side, t.assistants[static_cast<std::size_t>(a)]);
        if (!assistant || std::find(placed.begin(), placed.begin() + static_cast<std::ptrdiff_t>(count), assistant) !=
                              placed.begin() + static_cast<std::ptrdiff_t>(count))
          continue;
        placed[count++] = assistant;
        if (PlaceSoldier(&t, assistant, s->tile, s->subCell) != 1) ok = 0;
        RestBothSlots(assistant);
      }
    } else if (IsAssistant(t, *s)) {
      // Assistants are placed when the loop reaches the gunner, whatever slot they hold
      // themselves, so their own turn is passed over.
      continue;
    } else if (PlaceSoldier(&t, s, tile, subCell) != 1) {
      ok = 0;
    }
    RestBothSlots(s);
    s->legMode = 3;
  }
  // OrderTeamMove refreshes t.position only after placement, so it still holds the old point here.
  // A team at tile 480 that fails at 500 is set down again with 480 as the target; the nested call
  // then finds target and position equal and cannot nest again. The result stays 0 even if that
  // second placement works.
  if (ok == 0 && IsValidTile(t.position.tile) && t.position.tile != tile) {
    // Nobody is left where he could not stand: the whole team goes back
    // around the point it came from.
    VacateSoldierCells(&t);
    PlaceTeamSoldiers(&t, t.position.tile, t.position.subCell);
    return 0;
  }
  return ok;
}

int PlaceSoldier(Team* team, Soldier* soldier, int tile, int subCell) {
  if (!team || !soldier) return 0;
  Team& t = *team;
  Soldier& s = *soldier;
  s.watchMask = t.spottedEnemyDirs;
  s.flags = ThreatDirections(&t, nullptr, 0);
  // The search gets copies of the man's point, so his own tile and sub-cell stay intact for the
  // failure branch.
  int16_t pointTile = s.tile;
  int8_t pointSub = static_cast<int8_t>(s.subCell);
  s.pathValue = CoverSearch(&t, &s, nullptr, pointTile, pointSub, tile, subCell, 0, 0, s.data.experience, nullptr, -1,
                            1, 0);
  // Zero means that no point was found: the man stays where he was, and his old point is marked as
  // held again.
  if (s.pathValue == 0) {
    OccupySubCell(s.tile, s.subCell, kFootOccupant, s.side & 1);
    return 0;
  }
  const MapPoint point{pointTile, static_cast<uint8_t>(pointSub)};
  // Marked at once, before the next man is searched for, so that two men are not given the same
  // point.
  OccupySubCell(point.tile, point.subCell, kFootOccupant, s.side & 1);
  s.tile = point.tile;
  s.subCell = point.subCell;
  s.stance = static_cast<int8_t>(ChooseStance(&t, &s, 1, point.tile, point.subCell));
  s.facing = t.facing;
  // Target and past points all become the new point, which leaves no walk to finish and no trail
  // from the old place.
  s.moveTarget = point;
  s.previousPoints = {point, point};
  UpdateSoldierCover(&s);
  return 1;
}

// Works like PlaceSoldier, with the vehicle in place of the man and a fixed 256 where a man's
// experience would go.
int PlaceVehicleTeam(Team* team, int tile, int subCell) {
  if (!team) return 0;
  Team& t = *team;
  Vehicle* vehicle = TeamVehicle(t);
  if (!vehicle) return 0;
  Vehicle& v = *vehicle;
  v.watchMask = t.spottedEnemyDirs;
  // Mount angles count 16 units to each of the eight directions, so facing 3 becomes 48. Wanted
  // and actual angle are set alike, so no turn is pending.
  for (Mount& m : v.mounts) m.facing = m.wantedFacing = static_cast<int16_t>(t.facing * 16);
  int16_t pointTile = v.position.tile;
  int8_t pointSub = static_cast<int8_t>(v.position.subCell);
  v.coverSearchResult = CoverSearch(&t, nullptr, &v, pointTile, pointSub, tile, subCell, 0, 0, 256, nullptr, -1, 1, 0);
  if (v.coverSearchResult == 0) {
    OccupySubCell(v.position.tile, v.position.subCell, kVehicleOccupant, v.side & 1);
    // A gun's crew, taken off the map when the team was lifted, stands at
    // its posts again beside the gun that stays.
    if (IsGunTeam(t) && IsValidTile(v.position.tile)) PositionVehicleCrew(&v, 1, 0);
    return 0;
  }
  v.position = FinePoint{pointTile, static_cast<uint8_t>(pointSub), 5, 5};
  // Next point and drive target match the position, so the vehicle arrives standing still.
  v.nextPoint = v.position;
  v.driveTarget = MapPoint{pointTile, static_cast<uint8_t>(pointSub)};
  OccupySubCell(pointTile, pointSub, kVehicleOccupant, v.side & 1);
  for (int p = 0; p < 7; ++p) {
    Soldier* s = SideSoldier(t.side & 1, v.crewPost[static_cast<std::size_t>(p)]);
    if (!s) continue;
    s->watchMask = t.spottedEnemyDirs;
    RestBothSlots(s);
  }
  // The crew is posted around the gun, so this has to follow the change of v.position.
  if (IsGunTeam(t)) PositionVehicleCrew(&v, 1, 0);
  UpdateVehicleAndCrew(&v);
  return 1;
}

}  // namespace hf4
