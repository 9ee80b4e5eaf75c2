// Cover and protection of a man, the time of his steps, his ammunition and
// firepower, surrender and leaving the battle, and the panels' small
// queries. Dropping and picking up weapons live in weapon_handling.cpp.
#include "wargame/combat/soldier_cover.h"

#include <algorithm>
#include <limits>
#include <string>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/shell_links.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/battle_data/weapon_rules.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/combat/soldier_actions.h"
#include "wargame/combat/team_routes.h"
#include "wargame/combat/value_scales.h"

namespace hf4 {

namespace {

// Rates a man's cover in ten directions, prices his steps in time, tells which weapons he can
// still use and how strong they are, and changes the records when he surrenders or leaves.
// UpdateSoldierCover fills his cover and protection arrays from his vehicle or his ground, and
// SoldierFacingCover reads those stored values, so they must be refreshed after he moves.
// Questions about the rounds he holds pass through SlotWeapon and HoldsAmmo. Surrender sets status
// 6 and stores the captor in lastTargetTeam; leaving the battle and the exit-zone tests depend on
// that status. The work is done directly on the shared Sides tables.
constexpr int kMsgNoSoldierAtPoint = 28754;  // filled with "tile-sub-cell"

// Sums are built in 64 bits and pinned to the 32-bit limits here, so an extreme value saturates
// instead of wrapping to the other sign.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Null means the man's team index is outside his side's table. Callers must handle that, as
// several rules give a man without a team a fallback value.
Team* TeamOf(const Soldier& s) {
  auto& teams = Sides[static_cast<size_t>(s.side & 1)].teams;
  if (s.team < 0 || s.team >= static_cast<int>(teams.size())) return nullptr;
  return &teams[static_cast<size_t>(s.team)];
}

// A bad tile, a sub-cell outside 0..15 and an element number outside the table all give null, so
// callers need to test the pointer only.
const ElementType* ElementTypeAt(int tile, int subCell) {
  if (!IsValidTile(tile) || subCell < 0 || subCell > 15) return nullptr;
  const int e = MapTiles[static_cast<size_t>(tile)].subCellElement[static_cast<size_t>(subCell)];
  if (e < 0 || e >= static_cast<int>(ElementTypes.size())) return nullptr;
  return &ElementTypes[static_cast<size_t>(e)];
}

// A negative soldier type marks a record that is not counted as a man.
bool HasSoldierType(const Soldier& s) { return s.data.soldierType >= 0; }

// Status 6 is set by surrender and 7 or 8 by leaving the battle, so those three values take a man
// out of play, as does a health state above 2.
bool InPlay(const Soldier& s) {
  return HasSoldierType(s) && s.healthState <= 2 && (s.status < 6 || s.status > 8);
}

const WeaponType* TypeOf(const WeaponInstance& w) {
  if (w.weaponType < 0 || w.weaponType >= static_cast<int>(WeaponTypes.size())) return nullptr;
  return &WeaponTypes[static_cast<size_t>(w.weaponType)];
}

// The weapon in one of his slots 0..3 that may be considered (not out of
// action), or null.
const WeaponInstance* SlotWeapon(const Soldier& s, int slot) {
  const WeaponInstance* w = PoolWeapon(s.weapon[static_cast<size_t>(slot)]);
  // The type is checked here too, which is why callers may dereference TypeOf(*w) for a weapon
  // returned by this function without testing it again.
  if (!w || (w->flags & kWeaponOutOfAction) || !TypeOf(*w)) return nullptr;
  return w;
}

// Whether the weapon in slot r holds ammunition of kind k: his own row for a
// carried weapon, the mount's stock for a mounted one, or what is loaded.
bool HoldsAmmo(const Soldier& s, int r, const WeaponInstance& w, int k, bool chamberedOnly) {
  // A vehicle of -1 means the man carries the weapon himself. For a mounted weapon the stock is
  // looked up by mount and position, and it is skipped when only a loaded round should count.
  if (w.vehicle == -1) {
    if (s.ammo[r][k] > 0) return true;
  } else if (!chamberedOnly) {
    const auto& vehicles = Sides[static_cast<size_t>(s.side & 1)].vehicles;
    if (w.vehicle >= 0 && w.vehicle < static_cast<int>(vehicles.size()) && w.mount < 2 && w.position < 3 &&
        vehicles[static_cast<size_t>(w.vehicle)].mounts[w.mount].mountAmmo[w.position][k] > 0)
      return true;
  }
  // What is loaded counts for its own kind only. A chambered round is always enough; other loaded
  // rounds are not when chamberedOnly is set.
  if (w.loadedKind != k) return false;
  if (w.flags & kWeaponChambered) return true;
  return !chamberedOnly && w.rounds > 0;
}

// The two directions one turn step either side of d (whole steps).
void Neighbours(int d, int& anticlockwise, int& clockwise) {
  int half = -1;
  anticlockwise = TurnDirection(d, half, 0);
  clockwise = TurnDirection(d, half, 1);
}

// An experience of 340 leaves the value unchanged: 200 at experience 170 becomes 200 * 170 / 340 =
// 100. The product is taken in 64 bits before dividing.
int Scaled(int32_t value, int32_t experience) { return Clamp32(int64_t{value} * experience / 340); }

}  // namespace

// Rewrites all ten entries of both arrays. A man borne by a vehicle gets the values of his crew
// position, anyone else those of the point and stance he is in; the diagonals are then raised in
// both cases.
void UpdateSoldierCover(Soldier* soldier) {
  if (!soldier) return;
  Soldier& s = *soldier;
  const Team* team = TeamOf(s);
  const bool riding = team && IsVehicleBorne(*team);
  if (riding) {
    for (int i = 0; i < 10; ++i)
      CrewPositionCover(&s, i, s.cover[static_cast<size_t>(i)], s.protection[static_cast<size_t>(i)]);
  } else {
    // The eight compass directions in one pass, then the point itself and direction 9.
    std::array<int32_t, 8> c{}, p{};
    SoldierPointCoverFan(&s, s.tile, s.subCell, s.stance, c, p);
    std::copy(c.begin(), c.end(), s.cover.begin());
    std::copy(p.begin(), p.end(), s.protection.begin());
    for (int i = 8; i < 10; ++i)
      SoldierPointCover(&s, s.legAction.code, s.tile, s.subCell, s.stance, i, 0, s.cover[static_cast<size_t>(i)],
                        s.protection[static_cast<size_t>(i)]);
  }
  // A diagonal is never worth much less than the two sides beside it.
  for (auto* values : {&s.cover, &s.protection}) {
    const std::array<int32_t, 10> before = *values;
    // Odd directions are the diagonals, and the modulo makes direction 0 the second neighbour of
    // 7. With 100 toward 0, 30 toward 1 and 50 toward 2, direction 1 becomes max(30, 80, 40) = 80.
    for (int k = 1; k < 8; k += 2) {
      const auto side = [&](int d) { return static_cast<int32_t>(0.8 * before[static_cast<size_t>(d)]); };
      (*values)[static_cast<size_t>(k)] = std::max({before[static_cast<size_t>(k)], side(k - 1), side((k + 1) % 8)});
    }
  }
}

// Protection comes from the armour of the side that is hit, cover from how far the man is exposed.
// Both stay 0 without a vehicle of a known type or with a direction outside 0..9.
void CrewPositionCover(const Soldier* soldier, int direction, int32_t& cover, int32_t& protection) {
  cover = protection = 0;
  if (!soldier || direction < 0 || direction > 9) return;
  const Team* team = TeamOf(*soldier);
  const Vehicle* v = team ? TeamVehicle(*team) : nullptr;
  if (!v || v->forceData.type < 0 || v->forceData.type >= static_cast<int>(VehicleTypes.size())) return;
  const VehicleType& type = VehicleTypes[static_cast<size_t>(v->forceData.type)];
  int aspect = VehicleHitAspect(v, 0, direction);
  const int position = VehicleCrewPosition(soldier, v);
  int mount = 0;
  // Crew positions 0, 2 and 3 are rated by the second mount when the vehicle type has one. The
  // aspect must then be asked again for that mount, because it may face another way than mount 0.
  if ((position == 0 || position == 2 || position == 3) && type.mountCount > 1) {
    aspect = VehicleHitAspect(v, 1, direction);
    mount = 1;
  }
  // The aspect indexes the armour and crew tables, so one outside 0..6 ends the work with both
  // results still 0.
  if (aspect < 0 || aspect > 6) return;
  int32_t p = type.armour[mount][aspect][0];
  const bool exposed = position >= 0 && position < 7 && v->crewExposed[static_cast<size_t>(position)];
  // A man who is not exposed gets the flat cover of 511; only an exposed one depends on the type's
  // crew protection for this aspect.
  int32_t c = exposed ? type.crewProtection[mount][aspect] : 511;
  protection = MoraleAdd(p, v->protection[static_cast<size_t>(direction)]);
  cover = MoraleAdd(c, v->cover[static_cast<size_t>(direction)]);
}

namespace {

// What a man's own state adds to a point's cover toward a compass direction:
// suppression, hiding, his prone watch toward his facing, experience,
// morale and the near cover of his stance.
struct ManCoverTerms {
  // Held by reference, so the terms must not outlive the man's record. The watched mask is
  // computed once in the constructor and does not follow a later change of facing or stance.
  const Soldier& s;
  uint8_t watched = 0;  // the facing and the directions either side, when he lies watching

  explicit ManCoverTerms(const Soldier& man) : s(man) {
    if (s.stance == 0 && s.legAction.code == 1) {
      int a = 0, b = 0;
      Neighbours(s.facing, a, b);
      // Only directions 0..7 may set a bit, since the mask is one byte. Facing 0 with neighbours 7
      // and 1 gives 0x83.
      for (int d : {static_cast<int>(s.facing), a, b})
        if (d >= 0 && d < 8) watched |= static_cast<uint8_t>(1u << d);
    }
  }
  void Apply(int direction, int near, int32_t& c, int32_t& p) const {
    // Each suppression state adds 30, so a man who is kept down is also harder to see: state 4
    // adds 120.
    c = MoraleAdd(c, 30 * s.suppressionState);
    // The value 15 is the one ReactToMorale writes when the hands of a broken man rest.
    if (s.fireInfo == 15) c = MoraleAdd(c, 150);
    if (watched & (1u << direction)) c = MoraleAdd(c, 100);
    // Experience 256 is neutral: 340 adds 170 - 128 = 42, while 100 takes off 78.
    c = MoraleAdd(c, (s.data.experience >> 1) - 128);
    // Morale counts only above state 4: state 5 adds 102 and state 7 adds 306.
    if (s.moraleState > 4) c = MoraleAdd(c, 102 * (s.moraleState - 4));
    // The lower his present stance, the more the near cover is worth: with near = 1, stance 0 adds
    // 600 and stance 2 adds 200.
    c = MoraleAdd(c, (3 - s.stance) * near * 200);
    p = Clamp32(int64_t{p} + near * 50);
  }
};

// Works that hide the men in them: what they add to the cover, by the team's type.
int32_t WorksConcealment(const Soldier& s) {
  const Team* team = TeamOf(s);
  const TeamType* tt = team ? TeamTypeOf(team->side & 1, team->forceData.teamType) : nullptr;
  // Concealing works help teams of a regular type only: a worksConcealment of 4 adds 100. Other
  // teams, and a man without a team, lose 50.
  return tt && tt->regularFlag ? 25 * tt->worksConcealment : -50;
}

// The point's element when the man can take the stance there, else null.
const ElementType* StandingElement(int tile, int subCell, int stance) {
  if (stance < 0 || stance > 2) return nullptr;
  const ElementType* e = ElementTypeAt(tile, subCell);
  return e && e->stanceAllowed[static_cast<size_t>(stance)] != 0 ? e : nullptr;
}

}  // namespace

// Both results are 0 when the element does not allow the stance. The man's own terms are added for
// directions 0..7 only, so 8 and 9 carry just the point's values and any concealment.
void SoldierPointCover(const Soldier* soldier, int, int tile, int subCell, int stance, int direction, int,
                       int32_t& cover, int32_t& protection) {
  cover = protection = 0;
  if (!soldier) return;
  const Soldier& s = *soldier;
  const ElementType* e = StandingElement(tile, subCell, stance);
  if (!e) return;
  int32_t c = 0, p = 0;
  const int near = PointCoverAndProtection(tile, subCell, stance, direction, s.side & 1, c, p);
  if (e->worksFlags & kWorksConcealing) c = MoraleAdd(c, WorksConcealment(s));
  if (direction >= 0 && direction < 8) ManCoverTerms(s).Apply(direction, near, c, p);
  cover = c;
  protection = p;
}

// The additions must follow the same order as in SoldierPointCover, with concealment before the
// man's own terms, so that both give the same values for a direction.
void SoldierPointCoverFan(const Soldier* soldier, int tile, int subCell, int stance, std::array<int32_t, 8>& cover,
                          std::array<int32_t, 8>& protection) {
  cover.fill(0);
  protection.fill(0);
  if (!soldier) return;
  const Soldier& s = *soldier;
  const ElementType* e = StandingElement(tile, subCell, stance);
  if (!e) return;
  PointCoverValues point;
  PointCoverFan(tile, subCell, stance, s.side & 1, point);
  const bool concealing = (e->worksFlags & kWorksConcealing) != 0;
  // Concealment and the man's terms do not depend on the point's direction, so they are prepared
  // once ahead of the loop.
  const int32_t concealment = concealing ? WorksConcealment(s) : 0;
  const ManCoverTerms terms(s);
  for (size_t d = 0; d < 8; ++d) {
    int32_t c = point.cover[d], p = point.protection[d];
    if (concealing) c = MoraleAdd(c, concealment);
    terms.Apply(static_cast<int>(d), point.near[d], c, p);
    cover[d] = c;
    protection[d] = p;
  }
}

// Returns the time of one step to the given point, or 0 when the step cannot be made. The point is
// always echoed in tileOut and subCellOut. stanceHint stays 255 unless the man's stance is what
// stops him.
int StepTime(Soldier* soldier, int action, int tile, int subCell, int& stanceHint, int16_t& tileOut,
             int8_t& subCellOut) {
  tileOut = static_cast<int16_t>(tile);
  subCellOut = static_cast<int8_t>(subCell);
  stanceHint = 255;
  if (!soldier || !IsValidTile(tile) || subCell < 0 || subCell > 15) return 0;
  Soldier& s = *soldier;
  int half = -1;
  const int d = DirectionBetween(s.tile, s.subCell, tile, subCell, half);
  // Bit 0x10 marks a burning tile. A man will not step into fire from a tile that does not burn,
  // but one already in it may cross further burning tiles, or he could not get out.
  if ((MapTiles[static_cast<size_t>(tile)].effectLevel & 0x10) &&
      !(IsValidTile(s.tile) && (MapTiles[static_cast<size_t>(s.tile)].effectLevel & 0x10)))
    return 0;
  const int o = SubCellOccupancy(tile, subCell, s.tile, s.subCell, 0);
  if (o == 2) return 0;
  // Occupancy 2 blocks any step. Values 1 and 3 block only the point he wants to end on, so he may
  // still pass through; 3 then triples the time below.
  if ((o == 1 || o == 3) && tile == s.moveTarget.tile && subCell == s.moveTarget.subCell) return 0;
  const ElementType* e = ElementTypeAt(tile, subCell);
  if (!e || s.stance < 0 || s.stance > 2) return 0;
  // The stance table doubles as the base time of the step: 0 forbids the stance, any other value
  // is the cost. When it forbids, the hint prefers stance 1, then 0, then 2.
  int64_t v = e->stanceAllowed[static_cast<size_t>(s.stance)];
  if (v == 0) {
    stanceHint = e->stanceAllowed[1] ? 1 : e->stanceAllowed[0] ? 0 : e->stanceAllowed[2] ? 2 : 255;
    return 0;
  }
  if (d == 1 || d == 3 || d == 5 || d == 7) {
    // A diagonal step is longer by about the square root of two: a cost of 10 becomes 14.
    v = static_cast<int64_t>(static_cast<double>(v) * 1.412);
    if (v == 0) return 0;
  }
  if (o == 3) v *= 3;
  if (s.stance == 0 && (e->worksFlags & kWorksMine)) v *= 4;
  if (!(e->losFlags & kLosRaised)) {
    const int to = PointHeight(tile, subCell), from = PointHeight(s.tile, s.subCell);
    // Climbing adds half the cost per unit of height, going down an eighth. With v = 10 and a
    // difference of 2, uphill costs 20 and downhill 12.
    if (from < to) v += ((to - from) * v) >> 1;
    if (from > to) v += ((from - to) * v) >> 3;
  }
  // Poorer physical condition adds time: 256 adds (512 - 256) >> 6 = 4. The random draw adds 0 or
  // 1, so asking twice about the same step can give different answers.
  int64_t c = ((512 - int64_t{s.data.physical}) >> 6) + v + (Battle().shell.random() % 2) + 5;
  if (s.healthState != 1) c = 3 * c / 2;
  const int32_t c32 = Clamp32(c);
  // Takes half the plain time plus half of what the load adds. A time of 40 that encumbrance
  // raises to 60 gives 20 + 10 = 30.
  int64_t result = c32 / 2 + (int64_t{ApplyEncumbrance(&s, c32)} - c32) / 2;
  const Team* team = TeamOf(s);
  if (action == 21) {
    // Running takes a third of the time, or a quarter once the team has been fired on or the man
    // is routed: 60 becomes 20 or 15. It never falls below 3.
    result = (team && team->firedOnDirections) || s.moraleState == 1 ? result / 4 : result / 3;
    return Clamp32(std::max<int64_t>(result, 3));
  }
  // In a team of two or more, a quick step is slowed to 10 unless the man's way to the team's
  // position points the same way as the team's way to its destination. Those who trail behind may
  // thus catch up.
  if (result < 10 && team && team->menCount > 1) {
    int shared = -1;
    const int toDestination = DirectionBetween(team->position.tile, team->position.subCell,
                                               team->destination.tile, team->destination.subCell, shared);
    const int toTeam = DirectionBetween(s.tile, s.subCell, team->position.tile, team->position.subCell, shared);
    if (toDestination != toTeam) result = 10;
  }
  return Clamp32(result);
}

bool SoldierHasAmmo(const Soldier* soldier, int slot) {
  if (!soldier) return false;
  // A slot outside 0..3 asks about all four slots. Kind 3, the one SoldierCanFireSmoke looks for,
  // does not count, so a man with nothing but smoke is out of ammunition.
  const int from = slot >= 0 && slot < 4 ? slot : 0, to = slot >= 0 && slot < 4 ? slot : 3;
  for (int r = from; r <= to; ++r) {
    const WeaponInstance* w = SlotWeapon(*soldier, r);
    if (!w) continue;
    for (int k = 0; k < kAmmoKinds; ++k)
      if (k != 3 && HoldsAmmo(*soldier, r, *w, k, false)) return true;
  }
  return false;
}

bool SoldierCanFireSmoke(const Soldier* soldier, int slot, int targetTile) {
  if (!soldier) return false;
  const Soldier& s = *soldier;
  const bool one = slot >= 0 && slot < 4;
  const Team* team = TeamOf(s);
  const bool inside = team && IsVehicleCrew(*team);
  for (int r = one ? slot : 0; r <= (one ? slot : 3); ++r) {
    const WeaponInstance* w = SlotWeapon(s, r);
    if (!w) continue;
    // When all slots are searched, a vehicle's crew may use mounted weapons only. Asking for one
    // slot by number skips this rule.
    if (!one && inside && w->vehicle == -1) continue;
    // A mounted weapon asked for by slot must have the smoke round chambered; in a general search
    // the mount's stock is enough.
    if (!HoldsAmmo(s, r, *w, 3, one && w->vehicle != -1)) continue;
    // Without a target the weapon's own minimum smoke range is tested, which asks whether it could
    // fire smoke at all rather than at a certain place.
    const int distance =
        targetTile == -1 ? TypeOf(*w)->minRange[3] : MapDistance(s.tile, s.subCell, targetTile, 5, 0);
    if (WeaponCanFireAt(w->weaponType, -1, 3, distance)) return true;
  }
  return false;
}

int SoldierReadyArms(const Soldier* soldier, SoldierArm* arms) {
  // A man whose morale is below 4 adds nothing, whatever he carries.
  if (!soldier || soldier->moraleState < 4) return 0;
  const Soldier& s = *soldier;
  // Adds at most one entry per slot and ammunition kind, which is why the caller's array needs
  // room for kSoldierArms entries.
  int count = 0;
  for (int r = 0; r < 4; ++r) {
    const WeaponInstance* w = SlotWeapon(s, r);
    if (!w) continue;
    for (int k = 0; k < kAmmoKinds; ++k)
      if (HoldsAmmo(s, r, *w, k, false)) arms[count++] = {TypeOf(*w), w->weaponType, k};
  }
  return count;
}

int SoldierArmsFirepower(const Soldier& soldier, const SoldierArm* arms, int count, int distance, int targetKind) {
  int best = 0;
  for (int i = 0; i < count; ++i) {
    const SoldierArm& a = arms[i];
    if (!WeaponCanFireAt(a.weaponType, -1, a.kind, distance)) continue;
    // The best single weapon and kind counts, not the sum, as he fires one at a time. A value of
    // 400 at experience 170 gives 200, and suppression state 4 then cuts it to 50.
    best = std::max(best, Scaled(WeaponFireValue(*a.type, distance, targetKind, a.kind, 1), soldier.data.experience));
  }
  if (best == 0) return 0;
  return best / std::max<int>(soldier.suppressionState, 1);
}

int SoldierFirepowerAtRange(const Soldier* soldier, int distance, int targetKind) {
  SoldierArm arms[kSoldierArms];
  const int count = SoldierReadyArms(soldier, arms);
  return count == 0 ? 0 : SoldierArmsFirepower(*soldier, arms, count, distance, targetKind);
}

// Rates a man by what his type is issued, not by what he still holds, so spent rounds, morale and
// suppression play no part.
int SoldierTypeFirepower(const SoldierData* data, int distance, int targetKind) {
  if (!data || data->soldierType < 0 || data->soldierType >= static_cast<int>(SoldierTypes.size())) return 0;
  const SoldierType& type = SoldierTypes[static_cast<size_t>(data->soldierType)];
  int best = 0;
  for (int r = 0; r < kAllowanceRows && r < 4; ++r) {
    const int wt = type.weaponType[static_cast<size_t>(r)];
    // A weapon type of 255 marks an empty row of the soldier type.
    if (wt == 255 || wt >= static_cast<int>(WeaponTypes.size())) continue;
    for (int k = 0; k < kAmmoKinds; ++k) {
      if (type.ammoAllowance[r][k] <= 0 || !WeaponCanFireAt(wt, -1, k, distance)) continue;
      best = std::max(best, Scaled(WeaponFireValue(WeaponTypes[static_cast<size_t>(wt)], distance, targetKind, k, 1),
                                   data->experience));
    }
  }
  return best;
}

void SurrenderSoldier(Soldier* soldier, int captorTeam, int leaveTeam) {
  if (!soldier) return;
  Soldier& s = *soldier;
  // A man who has surrendered is no longer in play, so a second call changes nothing and the
  // tallies are not raised twice.
  if (!InPlay(s)) return;
  for (int slot = 0; slot < 4; ++slot)
    if (WeaponInstance* w = PoolWeapon(s.weapon[static_cast<size_t>(slot)])) DropWeapon(&s, w, slot, 0);
  s.status = 6;
  s.stance = 2;
  SetSoldierAction(&s, 1);
  SetSoldierAction(&s, 0);
  s.tallies[6] = static_cast<int16_t>(s.tallies[6] + 2);
  s.weaponSlot = -1;
  // Must come after SetSoldierAction for slot 1, so that code 13 is what remains in the hands.
  s.handAction.code = 13;
  // For a prisoner this field holds the captor's team index; a negative value means that nobody
  // guards him.
  s.lastTargetTeam = static_cast<int16_t>(captorTeam);
  if (captorTeam >= 0) {
    const int enemySide = COM_OtherSide(s.side & 1);
    auto& enemyTeams = Sides[static_cast<size_t>(enemySide)].teams;
    if (captorTeam < static_cast<int>(enemyTeams.size()))
      if (Soldier* leader = SideSoldier(enemySide, enemyTeams[static_cast<size_t>(captorTeam)].leader))
        leader->tallies[5] = static_cast<int16_t>(leader->tallies[5] + 1);
  }
  Team* team = TeamOf(s);
  // Zero is the value that takes him out of his team. The last man sets the team's state to 2
  // instead of being split off.
  if (leaveTeam == 0 && team) {
    if (team->menCount <= 1)
      team->state = 2;
    else
      SplitSoldierFromTeam(team, &s);
    // Command loss is raised to 4 but never lowered. The pointer was read before the split, so the
    // shock falls on the team he came from.
    if (((team->stressFlags & kCommandLossMask) >> 24) < 4)
      team->stressFlags = (team->stressFlags & ~kCommandLossMask) | (4u << 24);
    team->stressFlags |= 0x1Fu << 18;
    PlayCombatSoundCue(10, team);
  }
  SoldierActionChanged(s.index, s.side, BattleTime, 1);
}

// Marks how the man left, takes him off the team's count and closes the team when nobody remains.
// The count drops on each call, so call it once per man.
void SoldierLeavesBattle(Soldier* soldier) {
  if (!soldier) return;
  Soldier& s = *soldier;
  if (InPlay(s)) {
    s.status = 7;
    VacateSubCell(s.tile, s.subCell, 1);
  } else if (HasSoldierType(s) && s.status == 6 && s.healthState <= 2) {
    // A living prisoner leaves with status 8 when he has a captor and with 7 when he has none, the
    // same value as a man who leaves freely.
    s.status = s.lastTargetTeam < 0 ? 7 : 8;
    VacateSubCell(s.tile, s.subCell, 1);
  }
  Team* team = TeamOf(s);
  if (!team) return;
  const int side = team->side & 1;
  team->menCount = static_cast<int16_t>(std::max(team->menCount - 1, 0));
  if (team->menCount == 0) {
    // An emptied team looks for the first former member who is in play with another team and draws
    // on that team. Status, position and route are then worked out again, and one transfer is
    // enough.
    for (int16_t former : team->formerMember) {
      const Soldier* f = SideSoldier(side, former);
      Team* from = f && InPlay(*f) ? TeamOf(*f) : nullptr;
      if (!from || from == team) continue;
      TransferFirstSoldier(team, from);
      UpdateTeamStatus(team);
      UpdateTeamPosition(team);
      PlanTeamRoute(team, team->destination.tile);
      break;
    }
  }
  for (int16_t member : team->forceData.member) {
    const Soldier* m = SideSoldier(side, member);
    // One member in play, or one living prisoner still on the map, keeps the team from being
    // closed.
    if (m && (InPlay(*m) || (HasSoldierType(*m) && m->status == 6 && m->healthState < 3))) return;
  }
  team->state = 4;
  ReportTeamTaskEvent(team, 11);
  team->control = nullptr;
  net_HostSendTeam(team);
}

bool SoldierInExitZone(const Soldier* soldier, int tile) {
  if (!soldier) return false;
  const Soldier& s = *soldier;
  if (!(s.healthState > 2 || s.moraleState == 1 || s.status == 6)) return false;
  return TileInSoldiersExitZone(soldier, tile);
}

bool TileInSoldiersExitZone(const Soldier* soldier, int tile) {
  if (!soldier || !IsValidTile(tile) || Map.columns <= 0) return false;
  const Soldier& s = *soldier;
  const Operation* op = CurrentOperation();
  if (!op) return false;
  const int side = s.status == 6 ? COM_OtherSide(s.side & 1) : (s.side & 1);
  const EntryZone& z = op->entryZones[static_cast<size_t>(side)];
  // Tiles are numbered row by row: with 40 columns, tile 125 is column 5, row 3. The zone's limits
  // are inclusive, and the column check above prevents a division by zero.
  const int column = tile % Map.columns, row = tile / Map.columns;
  return column >= z.xFrom && column <= z.xTo && row >= z.yFrom && row <= z.yTo;
}

// Searches side 0 first and accepts the dead as well as the living. A miss also sets the error
// text, so this is not a silent test for an empty point.
Soldier* SoldierAtPoint(int tile, int subCell) {
  for (int side = 0; side < 2; ++side)
    for (Soldier& s : Sides[static_cast<size_t>(side)].soldiers)
      if (HasSoldierType(s) && s.tile == tile && s.subCell == subCell) return &s;
  SetErrorText(FormatResText(kMsgNoSoldierAtPoint, std::to_string(tile) + "-" + std::to_string(subCell)));
  return nullptr;
}

int WoundFactor(const Soldier* soldier) {
  if (!soldier) return 0;
  // Out of 512: a man in state 2 counts for about 55 percent, one in state 3 for about 22 percent.
  switch (soldier->healthState) {
    case 1: return 512;
    case 2: return 283;
    case 3: return 114;
    default: return 0;
  }
}

// Averages the cover toward the team's facing, its two neighbours and the directions the team was
// fired on from. Facing 2 with fire from 6 averages directions 1, 2, 3 and 6.
int SoldierFacingCover(const Soldier* soldier) {
  if (!soldier) return 0;
  const Soldier& s = *soldier;
  const Team* team = TeamOf(s);
  const int facing = team ? team->facing : s.facing;
  const uint8_t mask = team ? team->firedOnDirections : 0;
  int a = 0, b = 0;
  Neighbours(facing, a, b);
  int64_t sum = 0;
  int count = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((mask >> i) & 1) && i != facing && i != a && i != b) continue;
    sum += CombineCoverProtection(s.protection[static_cast<size_t>(i)], s.cover[static_cast<size_t>(i)]);
    ++count;
  }
  return Clamp32(count < 2 ? sum : sum / count);
}

int SoldierDisplayState(const Soldier* soldier) {
  if (!soldier) return 0;
  const Soldier& s = *soldier;
  if (s.healthState == 3 || s.healthState == 4) return s.healthState;
  // The order of the tests sets what the panel shows. Morale other than 4 gives codes 9 to 15,
  // unless suppression is 5, which wins and gives 8 on the next line.
  if (s.moraleState != 4 && s.suppressionState != 5) return s.moraleState + 8;
  if (s.suppressionState != 1) return s.suppressionState + 3;
  if (s.stress > 340) return 16;
  // Stress up to 170 shows 1 and from 171 to 340 shows 17; a man in health state 2 shows 2 in that
  // whole range.
  if (s.healthState != 2) return s.stress <= 170 ? 1 : 17;
  return 2;
}

}  // namespace hf4
