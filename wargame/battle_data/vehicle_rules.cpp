// Vehicle crews and vehicle rules. A vehicle's facings are angles in 128ths
// of a turn; mount 0 is the hull, mount 1 the turret of a two-mount type.
#include "wargame/battle_data/vehicle_rules.h"

#include <algorithm>
#include <vector>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_rosters.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/record_zeroing.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/vehicles.h"
#include "wargame/battle_data/weapon_rules.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/combat/soldier_actions.h"
#include "wargame/combat/soldier_cover.h"
#include "wargame/combat/team_routes.h"
#include "wargame/combat/trait_checks.h"
#include "wargame/combat/value_scales.h"
#include "wargame/shell/utilities.h"

namespace hf4 {

namespace {

// Ground a vehicle never crosses, even when pushing through after a failed plan.
constexpr uint8_t kWorksVehicleBarrier = 0x02;
// Move orders: Sneak to, Move to, Run to.
bool IsMoveOrder(int code) { return code == 10 || code == 13 || code == 15; }

// Null covers both a null vehicle and a type outside the loaded table, so callers that test the
// result need no separate check of the vehicle.
const VehicleType* TypeOf(const Vehicle* v) {
  if (!v || v->forceData.type < 0 || v->forceData.type >= static_cast<int>(VehicleTypes.size())) return nullptr;
  return &VehicleTypes[static_cast<size_t>(v->forceData.type)];
}
// Capped at 2 because the mount arrays of vehicles and types have two entries.
int Mounts(const VehicleType& vt) { return std::min<int>(vt.mountCount, 2); }
// The size as the spacing test takes it: its low 16 bits.
int SizeOf(const VehicleType& vt) { return static_cast<int16_t>(vt.sizeClass); }

Team* SideTeamAt(int side, int index) {
  if (index < 0) return nullptr;
  auto& teams = Sides[static_cast<size_t>(side & 1)].teams;
  return index < static_cast<int>(teams.size()) ? &teams[static_cast<size_t>(index)] : nullptr;
}
Team* TeamOf(const Vehicle* v) { return v ? SideTeamAt(v->side, v->team) : nullptr; }

// Unlike ElementIndex, which hands back the stored number as it is, this also gives null when that
// number lies outside the element table.
const ElementType* ElementOn(int tile, int subCell) {
  if (!IsValidTile(tile) || subCell < 0 || subCell > 15) return nullptr;
  const int e = MapTiles[static_cast<size_t>(tile)].subCellElement[static_cast<size_t>(subCell)];
  return e >= 0 && e < static_cast<int>(ElementTypes.size()) ? &ElementTypes[static_cast<size_t>(e)] : nullptr;
}
int ElementIndex(int tile, int subCell) {
  if (!IsValidTile(tile) || subCell < 0 || subCell > 15) return -1;
  return MapTiles[static_cast<size_t>(tile)].subCellElement[static_cast<size_t>(subCell)];
}

// One sub-cell step; false (the point unchanged) when it leaves the map.
bool Step(int direction, int16_t& tile, int8_t& subCell) {
  // The step is made on copies so that a failed one leaves the caller's point alone. The direction
  // is wrapped first, so callers may pass sums such as -1, taken as 7, or 8, taken as 0.
  int16_t t = tile;
  int8_t s = subCell;
  if (StepCell(((direction % 8) + 8) % 8, t, s, 1) != 1 || !IsValidTile(t)) return false;
  tile = t;
  subCell = s;
  return true;
}

int HullDirection(const Vehicle* v) { return AngleToDirection(v->mounts[0].facing); }
// A sub-cell of 255, as ResetVehicle sets it, counts as off the map even if the tile is valid.
bool OnMap(const Vehicle* v) { return IsValidTile(v->position.tile) && v->position.subCell <= 15; }
// A point's sub-cell as the distance rules read it (a whole tile as -1).
int PointSub(uint8_t subCell) { return subCell <= 15 ? subCell : -1; }

Soldier* PostMan(const Vehicle* v, int post) {
  return SideSoldier(v->side & 1, v->crewPost[static_cast<size_t>(post)]);
}
// Missing and Out exclude each other: a post without a man is Missing and never Out, while Out
// means a man is there but not fit. The role rules below depend on the difference.
bool Missing(const Vehicle* v, int post) { return PostMan(v, post) == nullptr; }
bool Out(const Vehicle* v, int post) {
  const Soldier* s = PostMan(v, post);
  return s && !IsFitSoldier(*s);
}

// Tests with the lenient terrain rule and only lowers the cost. Most callers ignore the result, so
// bad ground there makes a place dearer without forbidding it.
bool TerrainFails(const Vehicle* v, int16_t tile, int8_t subCell, int16_t& cost, int penalty) {
  if (VehicleTerrainOk(v, tile, subCell, 0)) return false;
  cost = static_cast<int16_t>(cost - penalty);
  return true;
}

// Puts every mount position's weapon out of action and tells the peer.
void WeaponOutOfAction(int16_t index) {
  if (WeaponInstance* w = PoolWeapon(index)) {
    w->flags |= kWeaponOutOfAction;
    net_HostSendWeapon(w);
  }
}

}  // namespace

// ---- Crew and posts.

int VehicleCrewPosition(const Soldier* soldier, const Vehicle* vehicle) {
  // The answer 7 means no post. Only the index is compared, not the side, so the soldier must
  // belong to the vehicle's own side.
  if (!soldier || !vehicle) return 7;
  for (int p = 0; p < 7; ++p)
    if (vehicle->crewPost[static_cast<size_t>(p)] == soldier->index) return p;
  return 7;
}

// Gives the post whose work the man does now, which may differ from the one he holds when others
// are missing or unfit. A man without a post falls to the default and gets 7.
int VehicleCrewRole(const Soldier* soldier, const Vehicle* vehicle) {
  const int p = VehicleCrewPosition(soldier, vehicle);
  const VehicleType* vt = TypeOf(vehicle);
  switch (p) {
    case 0: {
      const Team* team = SideTeamAt(soldier->side, soldier->team);
      const bool driverGone = Missing(vehicle, 1) || Out(vehicle, 1);
      // Under a move order, post 1 goes before everything else for the man at post 0. Without such
      // an order he looks at post 2 first.
      if (team && IsMoveOrder(team->currentOrder.code) && driverGone) return 1;
      if (VehicleHasWorkingWeapon(vehicle) || Missing(vehicle, 1)) {
        if (Missing(vehicle, 2) || Out(vehicle, 2)) return 2;
        if (Missing(vehicle, 1)) return 0;
      }
      return Out(vehicle, 1) ? 1 : 0;
    }
    case 1:
      // Applies to single-mount types only, and both other men must be present but unfit; an empty
      // post 0 or 2 keeps him at 1.
      if (vt && vt->mountCount < 2 && Out(vehicle, 2) && Out(vehicle, 0) && !Missing(vehicle, 3))
        return Out(vehicle, 3) ? 2 : 3;
      return 1;
    case 3:
      return Out(vehicle, 2) && Out(vehicle, 0) ? 2 : 3;
    case 4:
      return Out(vehicle, 1) ? 1 : 4;
    default:
      return p;
  }
}

// Mode 0 frees the man's present sub-cell, mode 1 puts him at his place at once, and mode 2 starts
// him walking there over the given duration. Mode 1 does not free the old sub-cell, so a caller
// moving a man must run mode 0 first.
void PlaceCrewMember(Vehicle* vehicle, Soldier* soldier, int post, int mode, int duration) {
  if (!vehicle || !soldier || post < 0 || post > 6) return;
  if (mode == 0) {
    VacateSubCell(soldier->tile, soldier->subCell, 0);
    return;
  }
  int b = HullDirection(vehicle);
  // A hull that is still turning is taken one turn step further towards its wanted direction, so
  // the crew's places lead the turn.
  if (vehicle->mounts[0].wantedFacing >= 0) {
    const int wanted = AngleToDirection(vehicle->mounts[0].wantedFacing);
    if (wanted != b) {
      int half = -1;
      b = TurnDirection(b, half, IsClockwiseWithinHalfTurn(b, -1, wanted, -1));
    }
  }
  const int r = ReverseDirection(b);
  // Posts 0 to 4 are counted from the rear and posts 5 and 6 from the front. With the hull in
  // direction 2 the rear is 6, and posts 0 to 6 stand in directions 6, 7, 5, 0, 4, 3 and 1.
  static constexpr int kPostTurn[7] = {0, 1, -1, 2, -2, 1, -1};
  const int from = post <= 4 ? r : b;
  const int direction = (from + kPostTurn[post] + 8) % 8;
  // The places are laid out around the vehicle's next point, not its present position.
  int16_t tile = vehicle->nextPoint.tile;
  int8_t subCell = static_cast<int8_t>(vehicle->nextPoint.subCell);
  if (!IsValidTile(tile) || subCell < 0 || subCell > 15) return;
  Step(direction, tile, subCell);  // beside the map's edge he stays at the vehicle's point
  const uint8_t sub = static_cast<uint8_t>(subCell);
  if (mode == 2) {
    // A man already at his place starts no new leg action, and no change is announced.
    if (soldier->tile == tile && soldier->subCell == sub) return;
    ActionSlot& legs = soldier->legAction;
    legs.code = 20;
    legs.progress = 0;
    legs.duration = duration;
    legs.targetTile = tile;
    legs.targetSubCell = sub;
    soldier->moveTarget = MapPoint{tile, sub};
    SoldierActionChanged(soldier->index, soldier->side & 1, BattleTime, 0);
    return;
  }
  if (mode != 1) return;
  soldier->tile = tile;
  soldier->subCell = sub;
  soldier->moveTarget = MapPoint{tile, sub};
  OccupySubCell(tile, sub, 0, soldier->side & 1);
  SetSoldierAction(soldier, 0);
  // Being put in place costs exertion, scaled by his physical attribute and his load.
  soldier->exertion =
      MoraleAdd(soldier->exertion, ApplyEncumbrance(soldier, ScaleByAttribute(30, soldier->data.physical, 64)));
}

// Unfit men and empty posts are passed over. Modes other than 0, 1 and 2 move nobody.
void PositionVehicleCrew(Vehicle* vehicle, int mode, int duration) {
  if (!vehicle) return;
  for (int p = 0; p < 7; ++p) {
    Soldier* s = PostMan(vehicle, p);
    if (!s || !IsFitSoldier(*s)) continue;
    if (PreBattle) s->statusByte = 0;
    PlaceCrewMember(vehicle, s, p, mode, duration);
  }
}

// Brings cover, protection and the crew's stance, facing and place into line with where the
// vehicle now is. Crews that ride share its point, while a gun team's men are set out around it.
void UpdateVehicleAndCrew(Vehicle* vehicle) {
  const VehicleType* vt = TypeOf(vehicle);
  if (!vt) return;
  Team* team = TeamOf(vehicle);
  // Facings that are neither 0 to 7 nor kDirSame get the default cover 1 and protection 0 from the
  // call.
  for (int f = 0; f < 10; ++f)
    VehicleCoverAndProtection(vehicle, vehicle->position.tile, vehicle->position.subCell, f,
                              vehicle->cover[static_cast<size_t>(f)], vehicle->protection[static_cast<size_t>(f)]);
  const bool riding = team && IsVehicleCrew(*team);
  if (riding) VehicleGroundProfile(vehicle);
  if (team && IsGunTeam(*team)) {
    // Every man leaves his point before any is put back, so none stands on another's.
    for (int mode : {0, 1})
      for (int p = 0; p < 7; ++p) {
        Soldier* s = PostMan(vehicle, p);
        if (!s || !IsFitSoldier(*s)) continue;
        if (PreBattle) s->statusByte = 0;
        PlaceCrewMember(vehicle, s, p, mode, 0);
      }
  }
  const TeamType* type = team ? TeamTypeOf(team->side & 1, team->forceData.teamType) : nullptr;
  const int hull = HullDirection(vehicle);
  for (int p = 0; p < 7; ++p) {
    // Unfit men are included here, unlike in the placing above, so they too keep the vehicle's
    // facing and, when riding, its point.
    Soldier* s = PostMan(vehicle, p);
    if (!s) continue;
    // On a two-mount type posts 0, 2 and 3 are the turret posts, the same split DamageVehicle uses
    // when it picks whom a hit can wound.
    if (vt->mountCount > 1 && (p == 0 || p == 2 || p == 3))
      s->stance = 2;
    else
      s->stance = static_cast<int8_t>(type && type->category == 16 ? 2 : 1);
    s->facing = static_cast<uint8_t>(hull);
    if (riding && OnMap(vehicle)) {
      const MapPoint at{vehicle->position.tile, vehicle->position.subCell};
      // The move target and leg target are set along with the point, so that no older target
      // remains to draw a riding man away from the vehicle.
      s->tile = at.tile;
      s->subCell = at.subCell;
      s->moveTarget = at;
      s->legAction.targetTile = at.tile;
      s->legAction.targetSubCell = at.subCell;
      s->legAction.facing = static_cast<uint8_t>(hull);
    }
    // Comes after stance, facing and point have been set for this man, so his cover is worked out
    // from the new values.
    UpdateSoldierCover(s);
  }
}

// ---- Cover, armour and aspect.

void CrewFanCoverAndProtection(int ownElement, int direction, int tile, int subCell, int32_t& cover,
                               int32_t& protection) {
  // Looks at the sub-cell in the given direction and the two beside it, each stepped from the same
  // start. Cover and protection are maximised separately and may come from different sub-cells.
  // The caller's values are only ever raised, so they must be set before the call.
  int32_t bestCover = 0, bestProtection = 0;
  for (int turn : {0, 1, -1}) {
    int16_t t = static_cast<int16_t>(tile);
    int8_t s = static_cast<int8_t>(subCell);
    if (!IsValidTile(t) || s < 0 || s > 15 || !Step(direction + turn, t, s)) continue;
    int32_t c = 0, p = 0;
    NeighbourCoverAndProtection(ownElement, ElementIndex(t, s), 1, c, p);
    bestCover = std::max(bestCover, c);
    bestProtection = std::max(bestProtection, p);
  }
  cover = std::max(cover, bestCover);
  protection = std::max(protection, bestProtection);
}

void VehicleCoverAndProtection(const Vehicle* vehicle, int tile, int subCell, int facing, int32_t& cover,
                               int32_t& protection) {
  // These values stand when the type or the ground is unknown, or when the vehicle is itself on
  // ground that screens vehicles.
  cover = 1;
  protection = 0;
  const VehicleType* vt = TypeOf(vehicle);
  const ElementType* e = ElementOn(tile, subCell);
  if (!vt || !e || (e->losFlags & kLosScreensVehicles)) return;
  if (facing == kDirSame) {
    // Cover from above is all or nothing: any overhead protection gives 476, none gives 0.
    cover = e->overheadProtection != 0 ? 476 : 0;
    protection = e->overheadProtection;
    return;
  }
  if (facing < 0 || facing > 7) return;
  const Team* team = TeamOf(vehicle);
  const bool riding = team && IsVehicleCrew(*team);
  const int own = ElementIndex(tile, subCell);
  const int hull = HullDirection(vehicle);
  uint8_t blocked = 0;
  int16_t cost = 0;
  // Room is needed both with the present hull and with the team's facing. Without it the
  // surrounding ground gives nothing, though the speed and works adjustments at the end still
  // apply.
  bool standing = VehicleCanStandAt(vehicle, tile, subCell, hull, blocked, cost) &&
                  VehicleCanStandAt(vehicle, tile, subCell, team ? team->facing & 7 : hull, blocked, cost);
  int16_t t = static_cast<int16_t>(tile);
  int8_t s = static_cast<int8_t>(subCell);
  // For a riding crew the search starts outside the vehicle: one step out, or two along the hull's
  // axis for sizes above 2. If that leaves the map, no surrounding cover is counted.
  if (standing && riding) {
    standing = Step(facing, t, s);
    if (standing && vt->sizeClass > 2 && (facing == hull || facing == ReverseDirection(hull)))
      standing = Step(facing, t, s);
  }
  if (standing) {
    // Near cover, then the ground further out counts for less.
    if (riding)
      CrewFanCoverAndProtection(own, facing, t, s, cover, protection);
    else
      NeighbourCoverAndProtection(own, ElementIndex(t, s), 1, cover, protection);
    if (Step(facing, t, s)) CrewFanCoverAndProtection(own, facing, t, s, cover, protection);
    // Further ground is looked at only while cover is still low, and only its cover is scaled
    // down, not its protection. With cover 200 and a next sub-cell worth 400, 400 * 3 / 4 raises
    // cover to 300; that is over 250, so the last step is not taken.
    for (const auto& [limit, part] : {std::pair{350, 3}, std::pair{250, 2}}) {
      if (cover >= limit || !Step(facing, t, s)) break;
      int32_t c = 0, p = 0;
      NeighbourCoverAndProtection(own, ElementIndex(t, s), 1, c, p);
      cover = std::max(cover, c * part / 4);
      protection = std::max(protection, p);
    }
  }
  if (riding) {
    const int moveClass = std::clamp<int>(vt->moveMode, 0, 4);
    // Speed 70 or more earns the full 100 only on ground with a move cost below 5. On dearer
    // ground a fast vehicle falls to the second branch and gets 50.
    if (vehicle->speed >= 70 && e->moveCost[static_cast<size_t>(moveClass)] < 5)
      cover = MoraleAdd(cover, 100);
    else if (vehicle->speed >= 30)
      cover = MoraleAdd(cover, 50);
  }
  // The same works help a team whose type has regularFlag set and harm the others; a vehicle
  // without a known team type loses 50 as well.
  if (e->worksFlags & kWorksConcealing) {
    const TeamType* type = team ? TeamTypeOf(team->side & 1, team->forceData.teamType) : nullptr;
    cover = MoraleAdd(cover, type && type->regularFlag ? 50 : -50);
  }
}

// Aspects run from 0, straight ahead of the mount, to 4, straight behind, with left and right
// treated alike; 5 is from above and 6 is no valid direction. With the mount in direction 2 and
// the hit from 7, the difference is 5, and min(5, 3) gives aspect 3.
int VehicleHitAspect(const Vehicle* vehicle, int mount, int direction) {
  if (direction == kDirSame) return 5;
  if (direction < 0 || direction > 7 || !vehicle || mount < 0 || mount > 1) return 6;
  const int h = AngleToDirection(vehicle->mounts[static_cast<size_t>(mount)].facing);
  const int diff = (direction - h + 8) % 8;
  return std::min(diff, 8 - diff);
}

// With two mounts the weaker of hull and turret counts, each with its own facing, so turning the
// turret can change the result. Direction 255 asks for the thinnest armour of all eight
// directions.
int32_t VehicleArmour(const Vehicle* vehicle, int direction, int elevation) {
  const VehicleType* vt = TypeOf(vehicle);
  if (!vt) return 0;
  const int e = std::clamp(elevation, 0, 2);
  auto armour = [&](int mount, int aspect) { return vt->armour[mount][aspect][e]; };
  if (direction == kDirSame) {
    const int32_t hull = armour(0, 5);
    return Mounts(*vt) == 2 ? std::min(hull, armour(1, 5)) : hull;
  }
  if (direction >= 0 && direction <= 7) {
    const int32_t hull = armour(0, VehicleHitAspect(vehicle, 0, direction));
    return Mounts(*vt) == 2 ? std::min(hull, armour(1, VehicleHitAspect(vehicle, 1, direction))) : hull;
  }
  if (direction == 255) {
    int32_t thinnest = VehicleArmour(vehicle, 0, e);
    for (int d = 1; d < 8; ++d) thinnest = std::min(thinnest, VehicleArmour(vehicle, d, e));
    return thinnest;
  }
  // Any other direction counts as practically impenetrable, whereas a vehicle of unknown type has
  // armour 0.
  return 10000;
}

bool VehicleScreenedInDirection(const Vehicle* vehicle, int direction, int elevation) {
  if (!vehicle || elevation == 2 || direction < 0 || direction >= 8 || !OnMap(vehicle)) return false;
  int16_t t = vehicle->position.tile;
  int8_t s = static_cast<int8_t>(vehicle->position.subCell);
  // Both steps move the same point, so the ground tested is two sub-cells out. A point beyond the
  // map's edge screens nothing.
  if (!Step(direction, t, s) || !Step(direction, t, s)) return false;
  const ElementType* e = ElementOn(t, s);
  return e && (e->losFlags & kLosScreensVehicles);
}

// ---- Standing room.

bool VehicleTerrainOk(const Vehicle* vehicle, int tile, int subCell, int strict) {
  // Strict is meant for ground the vehicle's body rests on: the centre and, from size 2, the cells
  // before and behind it. The lenient form serves the rest of the footprint and the cost checks.
  const VehicleType* vt = TypeOf(vehicle);
  const ElementType* e = ElementOn(tile, subCell);
  if (!vt || !e) return false;
  if (strict && (e->losFlags & kLosScreensVehicles) && (e->losFlags & kLosRaised)) return false;
  const bool passable = e->moveCost[static_cast<size_t>(std::clamp<int>(vt->moveMode, 0, 4))] != 0;
  // In the lenient form a building passes here even with a move cost of 0. In the strict form it
  // is refused, whatever the vehicle's blockedCount.
  if (!passable && (strict || !(e->losFlags & kLosBuilding))) {
    // A vehicle that failed a plan may push through what is neither a building nor a barrier.
    if (vehicle->blockedCount == 0 || (e->losFlags & kLosBuilding) || (e->worksFlags & kWorksVehicleBarrier))
      return false;
  }
  const Team* team = TeamOf(vehicle);
  // Barrier ground with a move cost above 0 is open to other vehicles, but among gun teams only
  // these kinds may use it.
  if ((e->worksFlags & kWorksVehicleBarrier) && team && IsGunTeam(*team))
    return team->kind == 13 || team->kind == 16 || team->kind == 19;
  return true;
}

// Judges one piece of the footprint: 255 is the centre, and 0 to 7 are the neighbours by
// direction. Larger sizes also reach beyond the neighbour. Bad ground out there lowers the cost,
// while leaving the map out there refuses the place. The cost is only reduced, so the caller must
// set it first.
bool VehicleFootprintCellOk(const Vehicle* vehicle, int tile, int subCell, int cell, int direction,
                            int16_t& cost) {
  const VehicleType* vt = TypeOf(vehicle);
  if (!vt || direction < 0 || direction > 7) return false;
  const Team* team = TeamOf(vehicle);
  // A team on the last leg of its move into an exit zone may let its footprint hang over the map's
  // edge or on bad ground. Only the centre is still tested.
  const bool leaving = team && tile == team->destination.tile && IsMoveOrder(team->currentOrder.code) &&
                       TeamInExitZone(team, team->destination.tile) && TeamOnFinalLeg(team);
  const bool gun = team && IsGunTeam(*team);
  const int size = SizeOf(*vt);
  int16_t t = static_cast<int16_t>(tile);
  int8_t s = static_cast<int8_t>(subCell);
  if (!IsValidTile(t) || s < 0 || s > 15) return false;
  if (cell == 255) return VehicleTerrainOk(vehicle, t, s, 1);
  if (cell < 0 || cell > 7) return false;
  if (!Step(cell, t, s)) return leaving;
  const int reverse = ReverseDirection(direction);
  const bool lengthwise = cell == direction || cell == reverse;
  const bool result = VehicleTerrainOk(vehicle, t, s, lengthwise && size >= 2);
  if (leaving) return true;
  auto turned = [](int d, int by) { return (d + by + 8) % 8; };
  if (!lengthwise && !gun) {
    if (cell == turned(direction, 1) || cell == turned(direction, -1) || cell == turned(reverse, 1) ||
        cell == turned(reverse, -1)) {
      // Corner cells extend along the hull's axis. Facing 2 with size 3, cell 3 is followed by two
      // more steps in direction 2, each taking 10 off the cost when its ground fails.
      if (size < 2) return result;
      const int along = cell == turned(direction, 1) || cell == turned(direction, -1) ? direction : reverse;
      if (!Step(along, t, s)) return false;
      TerrainFails(vehicle, t, s, cost, 10);
      if (size < 3) return result;
      if (!Step(along, t, s)) return false;
      TerrainFails(vehicle, t, s, cost, 10);
      return result;
    }
    // What remains are the two cells beside the hull. They are odd when the hull points
    // diagonally, and then nothing beyond them is looked at.
    if (size < 2 || cell % 2 == 1) return result;
    if (!Step(cell, t, s)) return false;
    TerrainFails(vehicle, t, s, cost, 10);
    // The corner next to this side cell is charged again from each side, so blocked corners weigh
    // more than other outlying ground.
    for (int by : {1, -1}) {
      int16_t ct = static_cast<int16_t>(tile);
      int8_t cs = static_cast<int8_t>(subCell);
      if (!Step(turned(cell, by), ct, cs)) return false;
      TerrainFails(vehicle, ct, cs, cost, 10);
    }
    return result;
  }
  if (size <= 1) return result;
  if (!Step(cell, t, s)) return false;
  // Beyond the nose and tail bad ground costs 20, twice the price elsewhere, and a gun team is
  // refused outright. Every cell of a gun team comes this way, not just the lengthwise ones.
  if (TerrainFails(vehicle, t, s, cost, 20) && gun) return false;
  // For sizes above 2 this point only has to be on the map; its ground is not tested.
  if (size > 2 && !Step(cell, t, s)) return false;
  return result;
}

// Combines terrain and spacing from other vehicles. The cost starts at 100 and falls with poor
// ground; after a refusal it covers only the cells tried so far. The vehicle is const, but the
// map's occupancy is changed for the duration of the call.
bool VehicleCanStandAt(const Vehicle* vehicle, int tile, int subCell, int direction, uint8_t& blockedByVehicle,
                       int16_t& cost) {
  blockedByVehicle = 0;
  cost = 100;
  const VehicleType* vt = TypeOf(vehicle);
  if (!vt || !IsValidTile(tile) || subCell < 0 || subCell > 15 || direction < 0 || direction > 7) return false;
  const bool onMap = OnMap(vehicle);
  // Staying put with the same heading is always allowed, even if the ground has since become
  // impassable, so a vehicle is never judged unable to be where it is.
  if (onMap && tile == vehicle->position.tile && subCell == vehicle->position.subCell &&
      direction == HullDirection(vehicle))
    return true;
  // The vehicle's own footprint does not stand in its way.
  const bool lifted = onMap && SubCellOccupancy(vehicle->position.tile, vehicle->position.subCell, -1, -1, 1) == 3;
  // From here on there must be no early return, or the vehicle's footprint would be missing from
  // the map. It is put back after the loop.
  if (lifted) VacateSubCell(vehicle->position.tile, vehicle->position.subCell, 3);
  const int size = SizeOf(*vt);
  bool passed = true;
  for (int c = -1; c < 8 && passed; ++c) {
    const int cell = c < 0 ? 255 : c;
    passed = VehicleFootprintCellOk(vehicle, tile, subCell, cell, direction, cost);
    int16_t near = static_cast<int16_t>(tile);
    int8_t nearSub = static_cast<int8_t>(subCell);
    if (cell != 255 && StepCell(cell, near, nearSub, 0) != 1) continue;
    // The tile's vehicle mask saves searching both rosters where no vehicle is recorded.
    if (!IsValidTile(near) || MapTiles[static_cast<size_t>(near)].vehicleMask == 0 || blockedByVehicle) continue;
    for (const BattleSide& side : Sides) {
      for (int i = 0; i < side.vehicleCount && i < static_cast<int>(side.vehicles.size()) && !blockedByVehicle;
           ++i) {
        const Vehicle& other = side.vehicles[static_cast<size_t>(i)];
        // The address alone would not recognise a copy of the vehicle, so side and index are
        // compared too, provided it has a team.
        const bool self = &other == vehicle || (vehicle->team >= 0 && other.side == vehicle->side &&
                                                other.index == vehicle->index);
        const VehicleType* ot = TypeOf(&other);
        if (self || !ot || other.position.tile != near) continue;
        const int dist = MapDistance(tile, subCell, other.position.tile, PointSub(other.position.subCell), 0);
        // Sizes 2 and 3 need a distance of at least 2 * (2 + 3) = 10.
        if (dist >= 2 * (size + SizeOf(*ot))) continue;
        // Vehicles that already stand too close may move as long as the gap does not shrink;
        // otherwise neither could get free. A vehicle not yet on the map has no such allowance.
        if (!onMap || dist < MapDistance(vehicle->position.tile, vehicle->position.subCell, other.position.tile,
                                         PointSub(other.position.subCell), 0))
          blockedByVehicle = 1;
      }
    }
  }
  if (lifted) OccupySubCell(vehicle->position.tile, vehicle->position.subCell, 3, vehicle->side & 1);
  return passed && blockedByVehicle == 0;
}

// ---- Facings and turning.

void SetVehicleFacing(Vehicle* vehicle, int mount, int angle, int wanted) {
  if (!vehicle || mount < 0 || mount > 1) return;
  Mount& m = vehicle->mounts[static_cast<size_t>(mount)];
  // The turning sense and the angle difference must be taken before the facing is overwritten
  // below, because the turret is turned by them.
  const int sense = AngleTurnSense(m.facing, m.wantedFacing);
  int unused = 0;
  const int diff = StepAngleToward(m.facing, angle, unused);
  const bool changed = m.facing != angle;
  (wanted ? m.wantedFacing : m.facing) = static_cast<int16_t>(angle);
  const VehicleType* vt = TypeOf(vehicle);
  if (mount == 0 && changed && vt && vt->mountCount == 2) {
    Mount& turret = vehicle->mounts[1];
    // In this mode the turret simply takes the hull's angle. Otherwise it turns by the same
    // amount, wrapped to 0..127: 120 turned up by 10 gives 2, and 5 turned down by 10 gives 123. A
    // negative angle means none and is left alone.
    if (vt->turretMode == 1) {
      (wanted ? turret.wantedFacing : turret.facing) = static_cast<int16_t>(angle);
    } else if (!wanted) {
      // The turret keeps its bearing relative to the hull.
      for (int16_t* f : {&turret.facing, &turret.wantedFacing})
        if (*f >= 0) *f = static_cast<int16_t>(((*f + (sense ? diff : -diff)) % 128 + 128) % 128);
    }
  }
  VehicleFacingChanged(vehicle);
}

// A vehicle may drive forwards or backwards, so the cheaper of turning its front or its rear to
// the goal counts.
int VehicleTurnCost(const Vehicle* vehicle, int tile, int subCell) {
  if (!vehicle || !OnMap(vehicle)) return 0;
  const int d = DirectionBetween(vehicle->position.tile, vehicle->position.subCell, tile, PointSub(
                                     static_cast<uint8_t>(subCell)));
  if (d < 0 || d >= 8) return 0;
  const int hull = HullDirection(vehicle);
  int firstDir = 0, firstHalf = 0;
  const int ahead = CountTurnSteps(d, -1, hull, -1, firstDir, firstHalf);
  const int back = CountTurnSteps(ReverseDirection(d), -1, hull, -1, firstDir, firstHalf);
  int cost = 10 * std::min(ahead, back);
  // Turning while a threat lies off the hull's direction costs four times as much, and eight times
  // when the threat targets this team: 20 becomes 80 or 160. A move that needs no turn stays at 0.
  if (vehicle->threatAngle >= 0 && AngleToDirection(vehicle->threatAngle) != hull) {
    cost *= 4;
    if (vehicle->threatTargetsTeam == 1) cost *= 2;
  }
  return cost;
}

bool VehicleWaypointReached(const Vehicle* vehicle, int waypoint) {
  const Team* team = TeamOf(vehicle);
  if (!team || waypoint < 0 || waypoint >= kRouteWaypoints) return false;
  const Waypoint& w = team->route[static_cast<size_t>(waypoint)];
  if (!IsValidTile(w.tile) || !IsValidTile(team->position.tile)) return false;
  // The distance is measured from the team's position, not from the vehicle's own.
  const int dist = MapDistance(team->position.tile, PointSub(team->position.subCell), w.tile, PointSub(w.subCell), 0);
  uint8_t blocked = 0;
  int16_t cost = 0;
  // Where the vehicle cannot stand, near the waypoint is as good as on it.
  if (VehicleCanStandAt(vehicle, w.tile, PointSubCell(PointSub(w.subCell)), HullDirection(vehicle), blocked, cost))
    return dist == 0;
  return dist <= 9;
}

// ---- Ground under the vehicle.

int GroundSample(int vehicleType, int tile, int subCell, int firstDirection, int secondDirection, int& raised,
                 int& lowered) {
  // Walks from the given point one step in secondDirection and then, by size, up to two in
  // firstDirection; 255 skips a direction. The height comes from the last sub-cell reached, the
  // flags from every sub-cell counted.
  raised = lowered = 0;
  if (vehicleType < 0 || vehicleType >= static_cast<int>(VehicleTypes.size()) || !IsValidTile(tile) ||
      subCell < 0 || subCell > 15)
    return 0;
  const VehicleType& vt = VehicleTypes[static_cast<size_t>(vehicleType)];
  int16_t t = static_cast<int16_t>(tile);
  int8_t s = static_cast<int8_t>(subCell);
  uint8_t flags = 0;
  auto count = [&] {
    if (const ElementType* e = ElementOn(t, s)) flags |= e->losFlags;
  };
  // At the map's edge the step fails and the sample is taken from the starting point instead.
  if (secondDirection != 255) Step(secondDirection, t, s);
  count();
  if (vt.sizeClass > 1 && firstDirection != 255) {
    if (Step(firstDirection, t, s)) count();
    if (vt.sizeClass > 2 && Step(firstDirection, t, s)) count();
  }
  int value = MapTiles[static_cast<size_t>(t)].subCellHeight[static_cast<size_t>(s)];
  // Both corrections can apply to one sample, as the flags may come from different sub-cells; they
  // then cancel out in the height, but both marks stay set.
  if (flags & kLosScreensVehicles) {
    raised = 1;
    value += 2;
  }
  if (flags & kLosFoxhole) {
    lowered = 1;
    value -= 2;
  }
  return value;
}

// Fills a grid of three columns by three rows, front to rear, from which the lie of the ground
// under the vehicle can be read. Nothing is written while the vehicle is off the map.
void VehicleGroundProfile(Vehicle* vehicle) {
  if (!TypeOf(vehicle) || !OnMap(vehicle)) return;
  const int type = vehicle->forceData.type;
  const int c = HullDirection(vehicle), r = ReverseDirection(c);
  auto turned = [](int d, int by) { return (d + by + 8) % 8; };
  struct Sample {
    int value = 0, raised = 0, lowered = 0;
  };
  auto sample = [&](int first, int second) {
    Sample s;
    s.value = GroundSample(type, vehicle->position.tile, vehicle->position.subCell, first, second, s.raised,
                           s.lowered);
    return s;
  };
  // Columns left, centre, right as seen from the hull.
  const Sample front[3] = {sample(c, turned(c, -1)), sample(c, c), sample(c, turned(c, 1))};
  Sample middle[3] = {sample(255, turned(c, -1)), sample(255, 255), sample(255, turned(c, 1))};
  // Smooths the middle towards a bump or dip at the front. It runs once against the middle's own
  // marks and once against the rear, so a front raised alone lifts the middle by 2 in all.
  auto adjust = [&](int column, const Sample& against) {
    if (front[column].raised && !against.raised)
      middle[column].value += 1;
    else if (front[column].lowered && !against.lowered)
      middle[column].value -= 1;
  };
  for (int col = 0; col < 3; ++col) adjust(col, middle[col]);
  // The turns have the opposite sign to those at the front because r looks backwards; that keeps
  // column 0 on the hull's left.
  const Sample rear[3] = {sample(r, turned(r, 1)), sample(r, r), sample(r, turned(r, -1))};
  for (int col = 0; col < 3; ++col) adjust(col, rear[col]);
  for (int col = 0; col < 3; ++col) {
    const int values[3] = {front[col].value, middle[col].value, rear[col].value};
    for (int row = 0; row < 3; ++row) vehicle->groundProfile[col][row] = static_cast<uint8_t>(std::clamp(values[row], 0, 255));
  }
}

// ---- Damage and weapons.

bool DamageVehicle(Vehicle* vehicle, int mount, int kind, int quiet) {
  // Kinds 1 and 2 are lighter hits, 8 and above put the vehicle out for good. The kind may change
  // on the way down, so each step sees what the earlier ones made of it.
  Team* team = TeamOf(vehicle);
  const VehicleType* vt = TypeOf(vehicle);
  if (!team || !vt) return false;
  const bool gun = IsGunTeam(*team);
  // A man is wounded with a chance of 1 in f, so a larger f is milder. At 1, the first man the hit
  // can reach is certain to be wounded.
  int f = 1;
  if (kind == 2) {
    // A type without acceleration cannot lose its drive, so the hit goes to a weapon instead. The
    // same happens to gun teams.
    if (vt->acceleration == 0) {
      f = 3;
      kind = 1;
    } else {
      f = 4;
      if (vehicle->state == 1 || vehicle->state == 2) vehicle->state = 0;
      if (gun) kind = 1;
    }
  } else if (kind == 1) {
    f = 3;
  } else if (kind == 8) {
    f = 2;
  }
  // True only for a hit of kind 8 or more on a vehicle not yet destroyed, so a second such hit is
  // not counted again.
  const bool result = vehicle->damage <= 7 && kind >= 8;
  // A burning wreck smokes for the rest of the battle: strength 8 takes no timed slot.
  if (result && kind == 16) AddMapEffect(vehicle->position.tile, vehicle->position.subCell, 1, 8, 0, 0);
  if (vehicle->damage <= 2 && kind > 2 && OnMap(vehicle))
    PlaceVehicleWreck(vehicle->position.tile, vehicle->position.subCell, vehicle->forceData.type,
                      HullDirection(vehicle), 1, vehicle);
  bool hurt = false;
  if (kind == 1) {
    if (mount >= 0 && mount <= 1) WeaponOutOfAction(vehicle->mounts[static_cast<size_t>(mount)].mountWeapon[
        static_cast<size_t>(RandomNumber() % 3)]);
    hurt = true;
    // With no weapon left, a vehicle that cannot move, or any gun, is finished, and the rest of
    // the function treats the hit as kind 8.
    if (!VehicleHasWorkingWeapon(vehicle) && ((vehicle->damage & kDamageImmobilised) || gun)) kind = 8;
  }
  if (kind >= 8) {
    AddTerrainDamage(team->position.tile, team->position.subCell, 3, 1, BattleTime, 1, 0, 0, 0, 0, 1, 0);
    for (const Mount& m : vehicle->mounts)
      for (int16_t w : m.mountWeapon) WeaponOutOfAction(w);
    vehicle->damage |= kDamageImmobilised;
  }
  // Crew wounds: each one makes the next less likely.
  const bool twoMounts = vt->mountCount >= 2;
  // Starting from 3 the chance is 1 in 3, and after one wound 1 in 4. The draw comes before the
  // post is looked at, so men the hit cannot reach use up random numbers too.
  for (int slot = 0; slot < 10; ++slot) {
    Soldier* man = SideSoldier(team->side & 1, team->forceData.member[static_cast<size_t>(slot)]);
    if (!man) continue;
    if (RandomNumber() % f != 0) continue;
    const int p = VehicleCrewPosition(man, vehicle);
    const bool turretPost = twoMounts && (p == 0 || p == 2 || p == 3);
    // A hit on mount 1 reaches only turret posts, one on mount 0 only the others, including a man
    // without any post. Another mount number wounds nobody.
    if (mount == 1 ? !turretPost : mount != 0 || turretPost) continue;
    WoundSoldier(team, man, 2 + RandomNumber() % 3, nullptr);
    ++f;
    hurt = true;
    // A wound in the hull makes a slighter hit stop the vehicle, which the next test acts on.
    if (mount == 0 && kind < 2) kind = 2;
  }
  if ((vehicle->damage & kDamageImmobilised) || kind == 2 || kind > 7) {
    vehicle->speed = 0;
    vehicle->driveState = 2;
  }
  if (!quiet) {
    // A shown hit that did no other harm still wounds one man: the first one found in the order
    // for the part that was struck.
    if (!hurt && (mount == 0 || mount == 1)) {
      static constexpr int kTurretOrder[3] = {3, 0, 2};
      static constexpr int kHullOrder[2] = {4, 1};
      const int* order = mount == 1 ? kTurretOrder : kHullOrder;
      const int n = mount == 1 ? 3 : 2;
      for (int i = 0; i < n; ++i)
        if (Soldier* man = PostMan(vehicle, order[i])) {
          WoundSoldier(team, man, 2, nullptr);
          break;
        }
    }
    VehicleHitShown(vehicle, mount, kind);
  }
  // Only the damage bits a hit can bring; abandoning is AbandonVehicle's.
  vehicle->damage |= static_cast<uint8_t>(kind & 0x7B);
  if (kind == 2) SetTeamControlVehicleValue(team, 0);
  // Comes last, when the damage bits and the crew's wounds are already recorded.
  if (kind >= 8) AbandonVehicle(vehicle);
  return result;
}

// Only the out-of-action mark counts. A jammed weapon or one without ammunition is still a working
// one here.
bool VehicleHasWorkingWeapon(const Vehicle* vehicle) {
  const VehicleType* vt = TypeOf(vehicle);
  if (!vt) return false;
  for (int m = 0; m < Mounts(*vt); ++m)
    for (int16_t w : vehicle->mounts[static_cast<size_t>(m)].mountWeapon)
      if (const WeaponInstance* wi = PoolWeapon(w); wi && !(wi->flags & kWeaponOutOfAction)) return true;
  return false;
}

// The weapon is matched by mount and position alone, so the soldier must be one of this vehicle's
// crew; a man from another vehicle could match as well.
bool SoldierUsingMainGun(const Vehicle* vehicle, const Soldier* soldier) {
  const VehicleType* vt = TypeOf(vehicle);
  if (!vt || !soldier || soldier->weaponSlot < 0 || soldier->weaponSlot > 4) return false;
  const WeaponInstance* w = PoolWeapon(soldier->weapon[static_cast<size_t>(soldier->weaponSlot)]);
  if (!w || w->mount != vt->mainMount || w->position != vt->mainPosition) return false;
  return w->weaponType >= 0 && w->weaponType < static_cast<int>(WeaponTypes.size()) &&
         WeaponTypes[static_cast<size_t>(w->weaponType)].weaponClass == 9;
}

// The main gun decides as long as it can penetrate anything at this distance with ammunition it
// still has. Only when it yields 0 are all fitted weapons compared, so a better secondary weapon
// does not show otherwise.
int VehicleBestPenetration(const Vehicle* vehicle, int distance) {
  const VehicleType* vt = TypeOf(vehicle);
  if (!vt) return 0;
  auto best = [&](int m, int p) {
    int top = 0;
    const int wt = vt->weaponType[m][p];
    if (wt == 255) return 0;
    for (int k = 0; k < kAmmoKinds; ++k)
      if (vehicle->mounts[static_cast<size_t>(m)].mountAmmo[p][k] > 0)
        top = std::max(top, WeaponPenetrationAtRange(wt, k, distance));
    return top;
  };
  int top = vt->mainMount < 2 && vt->mainPosition < 3 ? best(vt->mainMount, vt->mainPosition) : 0;
  if (top == 0)
    for (int m = 0; m < Mounts(*vt); ++m)
      for (int p = 0; p < 3; ++p)
        if (vehicle->mounts[static_cast<size_t>(m)].mountWeapon[static_cast<size_t>(p)] >= 0)
          top = std::max(top, best(m, p));
  return top;
}

// Works from a force record, outside the map: ammunition is the type's full load, not what is
// left, and only weapons marked as lost are left out.
int ForceVehicleFirepower(const ForceVehicleRecord* record, int distance, int targetKind) {
  if (!record || record->type < 0 || record->type >= static_cast<int>(VehicleTypes.size())) return 0;
  const VehicleType& vt = VehicleTypes[static_cast<size_t>(record->type)];
  int top = 0;
  for (int m = 0; m < 2; ++m)
    for (int p = 0; p < 3; ++p) {
      const int wt = vt.weaponType[m][p];
      if (wt >= static_cast<int>(WeaponTypes.size()) || record->weaponLost[m][p] != 0) continue;
      for (int k = 0; k < kAmmoKinds; ++k)
        if (vt.ammo[m][p][k] > 0 && WeaponCanFireAt(wt, -1, k, distance))
          top = std::max(top, WeaponFireValue(WeaponTypes[static_cast<size_t>(wt)], distance, targetKind, k, 1));
    }
  return top;
}

// Picks with equal chances among the side's types of class 6. The search stops below 255 because
// that value is the answer for no type.
int PickExtraVehicleType(int side) {
  std::vector<int> candidates;
  for (int t = 0; t < static_cast<int>(VehicleTypes.size()) && t < 255; ++t)
    if (VehicleTypes[static_cast<size_t>(t)].vehicleClass == 6 &&
        SideOfNation(VehicleTypes[static_cast<size_t>(t)].nation) == side)
      candidates.push_back(t);
  if (candidates.empty()) return 255;
  return candidates[static_cast<size_t>(RandomNumber() % static_cast<int>(candidates.size()))];
}

// Marks the roster slot as unused with -1 or 255 for none. Facings, fitted weapons and damage bits
// are not touched here, so whoever fills the slot must set them.
void ResetVehicle(int index, int side) {
  if (side < 0 || side > 1) return;
  auto& vehicles = Sides[static_cast<size_t>(side)].vehicles;
  if (index < 0 || index >= static_cast<int>(vehicles.size())) return;
  Vehicle& v = vehicles[static_cast<size_t>(index)];
  v.index = static_cast<int8_t>(index);
  v.side = static_cast<int8_t>(side);
  v.team = -1;
  ClearForceVehicleRecord(&v.forceData);
  v.crewPost.fill(-1);
  for (Mount& m : v.mounts) m.fireDirection = -1;
  v.threatAngle = -1;
  v.position.tile = v.nextPoint.tile = -1;
  v.position.subCell = v.nextPoint.subCell = 255;
  v.previousPosition = MapPoint{};
  v.driveState = 2;
  v.speed = 0;
}

void ResetWeaponInstance(int index) {
  if (index < 0 || index >= static_cast<int>(WeaponPool.size())) return;
  WeaponInstance& w = WeaponPool[static_cast<size_t>(index)];
  w.index = static_cast<int16_t>(index);
  w.weaponType = -1;
  w.ownerSoldier = w.droppedTile = w.ownerTeam = -1;
  w.stashSlot = w.mount = w.position = 255;
  // Only these four flags are cleared; any other bit in flags survives the reset.
  w.flags &= ~(kWeaponJammed | kWeaponBroken | kWeaponOutOfAction | kWeaponChambered);
  w.loadedKind = 255;
  w.rounds = 0;
  w.heat = 0;
}

}  // namespace hf4
