// The team half of the status pass: recount, the pressure on a team, its
// morale check (hold, take cover, fall back, break, surrender), a crew's
// bail-out, a vehicle's threat picture, and how well the enemy knows the
// team and its men.
#include "wargame/combat/team_status.h"

#include <algorithm>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_ratings.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/combat_records.h"
#include "wargame/combat/crew_roles.h"
#include "wargame/combat/damage.h"
#include "wargame/combat/movement.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/team_routes.h"
#include "wargame/combat/trait_checks.h"
#include "wargame/combat/value_scales.h"
#include "wargame/shell/utilities.h"

namespace hf4 {

namespace {

// Keeps a team's nerve and its visibility up to date. TeamStatusUpdate recounts the team, lets
// TeamSituationPressure sum enemy strength, recent shocks and losses into penaltyValue, and has
// TeamMoraleCheck test cohesion and leadership against it, which may replace the order being
// executed. TeamAlertUpdate separately turns exposure into spottedLevel, which scales the next
// penalty. Small counters and the loss level share the bits of stressFlags. VehicleThreatUpdate
// comes last, so the morale and abandon checks work with threat values from an earlier call.
enum : int { kOrderRoutTo = 2, kOrderBreak = 3, kOrderHideAt = 4, kOrderTakeCover = 5, kOrderSmoke = 7,
             kOrderDefend = 11, kOrderMoveTo = 13, kOrderAttack = 14, kOrderAssault = 16 };

// A small counter of stressFlags: `width` bits from `shift`.
uint32_t Field(uint32_t flags, int shift, int width) { return (flags >> shift) & ((1u << width) - 1u); }
// Replaces one counter and leaves its neighbours in the word alone; bits of value beyond the width
// are cut off. Shift 4 and width 3 touch bits 4 to 6, mask 0x70.
void SetField(uint32_t& flags, int shift, int width, uint32_t value) {
  const uint32_t mask = ((1u << width) - 1u) << shift;
  flags = (flags & ~mask) | ((value << shift) & mask);
}
// The loss level runs from 0 to 15. It records how badly the team's morale has failed; zero means
// that it is steady.
uint32_t LossLevel(const Team& t) { return Field(t.stressFlags, 24, 4); }
void SetLossLevel(Team& t, uint32_t level) { SetField(t.stressFlags, 24, 4, level); }

// Clamped to the array as well as to zero, so callers can index teams up to the result.
int UsedTeams(int side) {
  const BattleSide& s = Sides[static_cast<size_t>(side & 1)];
  return std::max(0, std::min<int>(s.teamCount, static_cast<int>(s.teams.size())));
}
Team& SideTeam(int side, int index) { return Sides[static_cast<size_t>(side & 1)].teams[static_cast<size_t>(index)]; }

const TeamType* TypeOf(const Team& team) {
  const auto& types = TeamTypes[static_cast<size_t>(team.side & 1)];
  const int t = team.forceData.teamType;
  return t >= 0 && t < static_cast<int>(types.size()) ? &types[static_cast<size_t>(t)] : nullptr;
}

const VehicleType* TypeOfVehicle(const Vehicle* vehicle) {
  if (!vehicle) return nullptr;
  const int type = vehicle->forceData.type;
  return type >= 0 && type < static_cast<int>(VehicleTypes.size()) ? &VehicleTypes[static_cast<size_t>(type)] : nullptr;
}

// A position outside the megatile grid counts as threat 0.
int MegatileThreat(const Team& team) {
  const int m = MegatileOfTile(team.position.tile);
  return m >= 0 && m < static_cast<int>(Megatiles.size()) ? Megatiles[static_cast<size_t>(m)].threat[static_cast<size_t>(team.side & 1)] : 0;
}

bool MoraleFree(const Operation* op, int side) { return op && op->moraleFree[static_cast<size_t>(side & 1)]; }

// The row holds what this team knows of the enemy, one cell to an enemy team. An index of -1, as
// when nobody is in sight, gives null.
const SpottingCell* CellFor(const Team& team, int enemy) {
  const SpottingRow* row = TeamSpottingRow(team.side & 1, team.index);
  if (!row || enemy < 0 || enemy >= static_cast<int>(row->cells.size())) return nullptr;
  return &row->cells[static_cast<size_t>(enemy)];
}

// The distance of the nearest enemy team of the row's index `pick`, or `none`.
int RowDistance(const Team& team, int16_t SpottingRow::*pick, int none) {
  const SpottingRow* row = TeamSpottingRow(team.side & 1, team.index);
  if (!row) return none;
  const SpottingCell* cell = CellFor(team, row->*pick);
  return cell ? cell->distance : none;
}

// Raises men to at least the level and never lowers one. The men passed over are those that the
// final count in TeamAlertUpdate also leaves out.
void PromoteMen(Team& team, uint8_t level) {
  for (int16_t index : team.forceData.member) {
    Soldier* s = index < 0 ? nullptr : SideSoldier(team.side & 1, index);
    if (!s || s->data.soldierType < 0 || s->healthState >= 3 || (s->status >= 6 && s->status <= 8)) continue;
    if (s->statusByte < level) s->statusByte = level;
  }
}

// moraleOrder marks the order as coming from the morale check. The serial is not touched here;
// TeamMoraleCheck raises it once at its end.
void IssueOrder(Team& team, int code, int tile, int subCell) {
  team.executingOrder.code = code;
  team.executingOrder.tile = static_cast<int16_t>(tile);
  team.executingOrder.subCell = static_cast<uint8_t>(subCell);
  team.executingOrder.targetTeam = -1;
  team.moraleOrder = 1;
}

}  // namespace

// The recount comes first because the later steps use its figures, and the pressure has to be
// summed before the morale check reads it.
void TeamStatusUpdate(Operation* operation, Team* team) {
  if (!team) return;
  Team& t = *team;
  if (TeamInAction(t)) {
    UpdateTeamStatus(&t);
    SpreadCrewWeaponLoad(&t);
    SyncTeamControl(&t);
    UpdateTeamCommand(&t);
    if (IsVehicleBorne(t)) ReassignVehicleCrew(&t);
    TeamFirepowerByRange(&t, 0, t.firepower[0]);
    TeamFirepowerByRange(&t, 1, t.firepower[1]);
    // A side freed from morale has its loss level wiped and skips the pressure, morale and abandon
    // checks.
    if (MoraleFree(operation, t.side)) {
      SetLossLevel(t, 0);
    } else {
      TeamSituationPressure(&t);
      TeamMoraleCheck(operation ? operation->moraleFree.data() : nullptr, &t);
      if (IsVehicleCrew(t)) VehicleAbandonCheck(&t);
    }
    // Comes after the morale steps, so they still see the directions of fire. A team last fired on
    // at 1000 keeps them through 1050 and loses them at 1051, provided the threat around it is
    // below 10.
    if (MegatileThreat(t) < 10 && t.lastFiredOnTime + 50 < BattleTime) {
      t.firedOnDirections = 0;
      t.alerted = 0;
    }
    net_HostSendTeam(&t);
    UpdateLocationControl(operation, &t);
  }
  // Stands outside the test above, so a vehicle's threat picture is refreshed even when its team
  // is not in action.
  if (IsVehicleBorne(t)) VehicleThreatUpdate(&t);
}

// Weight falls with distance: eight men of experience 256 count 8, and at distance 100 the divisor
// is 100 / 64 + 1 = 2, which leaves 4. The added 1 keeps the divisor above zero.
int16_t TeamThreatWeight(const Team* team, const Team* other) {
  if (!team || !other) return 0;
  const int16_t d = static_cast<int16_t>((MapDistance(team->position.tile, team->position.subCell, other->position.tile,
                                                      other->position.subCell, 1) >> 6) + 1);
  const int e = other->menCount * other->menExperience / 256;
  if (IsVehicleBorne(*other)) return static_cast<int16_t>((e + team->forceData.value + 5) / d);
  return static_cast<int16_t>(e / d);
}

// Builds the pressure in e from the balance of strength and the running counters, eases the
// current order if the pressure is low, then adds losses and stores the scaled sum in
// penaltyValue.
void TeamSituationPressure(Team* team) {
  if (!team) return;
  Team& t = *team;
  const int side = t.side & 1;
  // a sums the own side, this team included, and b the enemy. Both start at 1, so neither sum is
  // zero when no team is in action.
  int a = 1, b = 1;
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < UsedTeams(s); ++i) {
      const Team& q = SideTeam(s, i);
      if (!TeamInAction(q)) continue;
      (s == side ? a : b) += TeamThreatWeight(&t, &q);
    }
  uint32_t& f = t.stressFlags;
  int e = 0;
  const int command = t.commandValue;
  // Strength of 10 against 4 is better than double and fills the confidence counter in bits 8 to
  // 10 with 7; 10 against 7 gives it 3. The mirrored cases fill the counter of being outnumbered
  // in bits 4 to 6. A balance such as 10 against 9 sets neither, and both run down.
  if (a * 0.5 > b) {
    SetField(f, 4, 3, 0);
    SetField(f, 8, 3, 7);
  } else if (a < b * 0.5) {
    SetField(f, 8, 3, 0);
    SetField(f, 4, 3, 7);
    // Weak leadership makes heavy odds worse at once: command 0 adds 300, 1 adds 200, 2 adds 100,
    // and higher values nothing.
    e = command <= 2 ? 300 - 100 * command : 0;
  } else if (b < a * 0.75) {
    SetField(f, 4, 3, 0);
    SetField(f, 8, 3, 3);
  } else if (a < b * 0.75) {
    SetField(f, 8, 3, 0);
    SetField(f, 4, 3, 3);
    e = command <= 2 ? 150 - 50 * command : 0;
  }
  for (int i = 0; i < 8; ++i) {
    if (!((t.firedOnDirections >> i) & 1)) continue;
    // Looks for fire from the three directions roughly opposite: fire from 0 together with 3, 4 or
    // 5 counts as crossfire.
    if (t.firedOnDirections & RotateDirectionMask(7, (i + 3) % 8)) {
      SetField(f, 14, 2, 3);
      break;
    }
  }
  const bool riding = IsVehicleCrew(t);
  // Each running counter adds its weight and runs down by one.
  const auto count = [&](int shift, int width, int weight) {
    const uint32_t c = Field(f, shift, width);
    if (c == 0) return;
    e = MoraleAdd(e, weight);
    SetField(f, shift, width, c - 1);
  };
  count(2, 2, 300);
  count(4, 3, 100);
  // Crossfire sets this counter to 3, so it weighs on the team for three passes, counting the one
  // that found it.
  count(14, 2, 300);
  count(0, 2, 50);
  count(11, 3, (t.kind == 5 || t.kind > 15) ? (riding ? 50 : 100) : 200);
  if (!riding) count(18, 2, 150);
  // On foot, field 18 has just run down by one, so a last count of 1 already reads 0 here and the
  // weight is 150, not 250. A crew does not run it down, so the order of these two lines matters.
  count(20, 3, Field(f, 18, 2) ? 250 : riding ? 100 : 150);
  if (riding) {
    if (const Vehicle* v = TeamVehicle(t)) {
      if ((v->damage & kDamageImmobilised) && v->watchMask) e = MoraleAdd(e, 200);
      if (v->damage & kDamageMinor) e = MoraleAdd(e, 100);
      if (v->state != 0) e = MoraleAdd(e, 50 * v->state);
    }
  }
  if (t.kind == 3) e = MoraleAdd(e, 200);
  count(16, 2, -150);
  count(8, 3, -100);
  // Does the same as count, but for counters kept in Team::flags.
  const auto relief = [&](int shift, int width, int weight) {
    const uint32_t c = Field(t.flags, shift, width);
    if (c == 0) return;
    e = MoraleAdd(e, weight);
    SetField(t.flags, shift, width, c - 1);
  };
  relief(3, 3, -200);
  relief(6, 2, -100);
  // Once the pressure is low a rout ends: a team on foot stops to hide only if its cover toward
  // the enemy's edge exceeds 350, while a vehicle takes cover. Hiding eases to taking cover unless
  // hiding was the order given.
  if (e < 50) {
    if (t.currentOrder.code == kOrderRoutTo) {
      const int toward = SideEdgeDirection[static_cast<size_t>(side ^ 1)] & 7;
      if (!IsVehicleBorne(t) && t.cover[static_cast<size_t>(toward)] > 350)
        t.currentOrder.code = kOrderHideAt;
      else if (IsVehicleBorne(t))
        t.currentOrder.code = kOrderTakeCover;
    } else if (t.currentOrder.code == kOrderHideAt && t.givenOrder.code != kOrderHideAt) {
      t.currentOrder.code = kOrderTakeCover;
    }
  }
  int l = MoraleAdd(e, ArmourStatus[static_cast<size_t>(side)]);
  const int n = t.menCount;
  // Losses are shared out over the men left, so they weigh more on a small team, and an empty team
  // skips the division. With four men, one at health state 3 adds 12, one at state 4 adds 24, and
  // one at morale state 1 adds 36.
  if (n > 0) {
    for (size_t k = 0; k < 10; ++k) {
      if (t.formerMember[k] >= 0) l = MoraleAdd(l, 50 / n);
      const int16_t index = t.forceData.member[k];
      const Soldier* s = index < 0 ? nullptr : SideSoldier(side, index);
      if (!s) continue;
      if (s->healthState >= 3) {
        l = MoraleAdd(l, 50 / n);
        if (s->healthState >= 4) l = MoraleAdd(l, 50 / n);
      }
      if (s->moraleState < 3) l = MoraleAdd(l, (50 / n) * (4 - s->moraleState));
      if (s->suppressionState != 1) l = MoraleAdd(l, 20 / n);
    }
  }
  // The pressure counts in proportion to how well the enemy knows the team: a fifth at level 0, in
  // full at level 4. A sum of 300 at level 1 gives 120.
  t.penaltyValue = l * (t.spottedLevel + 1) / 5;
}

// Grades the team's nerve and acts on grades 3 to 6, the highest being the worst. The flags may be
// null, which means that neither side is freed from morale.
void TeamMoraleCheck(const uint8_t* moraleFreeFlags, Team* team) {
  if (!team) return;
  Team& t = *team;
  const int side = t.side & 1;
  UpdateTeamCohesion(&t);
  const bool free = moraleFreeFlags && moraleFreeFlags[side];
  if (LossLevel(t) == 0 || free) {
    t.moraleOrder = 0;
    SetLossLevel(t, 0);
  }
  if (free) return;
  // No enemy in sight counts as one at 500, so nearness then adds nothing.
  const int c = std::min(500, RowDistance(t, &SpottingRow::nearestInSight, 500));
  // An enemy at 100 adds 400 / 8 = 50, and experience 120 takes off 30, so the difficulty rises by
  // 20.
  int d = MoraleAdd(t.penaltyValue, ((500 - c) >> 3) - (t.menExperience >> 2));
  if (t.spottedLevel == 0) d = MoraleAdd(d, -100);
  if (t.firedOnDirections == 0) d = MoraleAdd(d, -50);
  if (IsVehicleBorne(t)) d = MoraleAdd(d, -100);
  if (IsGunTeam(t) && c < 30) d = MoraleAdd(d, 100);
  const int g = MoraleAdd(t.cohesion, 30 * t.commandValue);
  int h = COM_CheckTrait(MoraleAdd(g, t.forceData.meanMorale / 8), d);
  const int cap = TeamMoraleCap(t);
  // A cohesive team can keep its nerve above the worst: if the grade is over the cap, a roll
  // against five quarters of its cohesion brings it down to the cap. Cohesion 80 rolls against
  // 100.
  if (cap < h && t.cohesion * 5 / 4 >= COM_RollTrait()) h = cap;
  const int threat = MegatileThreat(t);
  const bool canSpeak = t.state == 0;
  const bool gun = IsGunTeam(t);
  bool issued = false;
  // Unless forced, a message goes out only while the loss level is still 0. The cases below
  // therefore speak before they raise the level, or the first report would be lost.
  const auto say = [&](int text, int cue, bool always) {
    if (canSpeak && (always || LossLevel(t) == 0)) PostBattleMessage(&t, GetResString(static_cast<uint32_t>(text)), 2, cue);
  };
  // A team that must give up its vehicle takes its destination tile.
  const auto abandonFor = [&](bool abandon) {
    // Asking for the tile already carries out the bail-out; the vehicle is given up before the
    // surrender test that follows.
    Vehicle* v = TeamVehicle(t);
    if (abandon && v) {
      AbandonVehicle(v);
      return static_cast<int>(t.destination.tile);
    }
    return RetreatPoint(&t);
  };
  // A team that may give itself up to the nearest enemy in sight does.
  const auto surrenders = [&](int tile) {
    if (!TrySurrender(&t, tile, c)) return false;
    const SpottingRow* row = TeamSpottingRow(side, t.index);
    SurrenderTeam(&t, row ? row->nearestInSight : -1);
    return true;
  };
  switch (h) {
    case 3:
      // Grade 3 only halts an ordered assault, and only where the threat is above 20: the team
      // defends the ground it has reached.
      if (t.givenOrder.code == kOrderAssault && threat > 20) {
        IssueOrder(t, kOrderDefend, t.position.tile, t.position.subCell);
        ReportTeamTaskEvent(&t, 6);
        say(28424, 29, true);
        // Levels are combined by OR so that a milder failure cannot undo a worse one: 7 with 3
        // stays 7, while 5 with 3 becomes 7.
        SetLossLevel(t, LossLevel(t) | 3);
        issued = true;
      }
      break;
    case 4:
      if (t.currentOrder.code != kOrderBreak && t.currentOrder.code != kOrderHideAt &&
          t.currentOrder.code != kOrderTakeCover && (threat > 20 || t.firedOnDirections)) {
        // A gun team keeps its own tile, so the test below issues it no order; other teams look
        // for a better tile close by.
        const int tile = gun ? t.position.tile : FallBackPoint(&t, t.position.tile, t.spottedEnemyDirs);
        if (tile != t.position.tile) {
          say(28423, 4, false);
          IssueOrder(t, kOrderTakeCover, tile, 5);
          ReportTeamTaskEvent(&t, 6);
          SetLossLevel(t, LossLevel(t) | 5);
          issued = true;
        }
      }
      break;
    case 5:
      if (t.currentOrder.code != kOrderBreak && t.currentOrder.code != kOrderHideAt &&
          (threat > 10 || t.firedOnDirections)) {
        const Vehicle* v = TeamVehicle(t);
        // A gun is given up outright; another vehicle only when it cannot move, is under fire and
        // faces a threat rating above 1.
        const bool abandon =
            (gun && v) || (v && (v->damage & kDamageImmobilised) && t.firedOnDirections && v->threatRating > 1);
        const int tile = abandonFor(abandon);
        if (!surrenders(tile)) {
          say(28009, 34, false);
          // A team already sent to this tile settles there. Otherwise it moves, and the route has
          // to be planned from the new tile.
          if (tile == t.executingOrder.tile) {
            IssueOrder(t, IsVehicleBorne(t) ? kOrderTakeCover : kOrderHideAt, tile, 5);
          } else {
            IssueOrder(t, kOrderMoveTo, tile, 5);
            PlanTeamRoute(&t, tile);
          }
          ReportTeamTaskEvent(&t, 6);
          issued = true;
        }
        SetLossLevel(t, LossLevel(t) | 7);
      }
      break;
    case 6: {
      const Vehicle* v = TeamVehicle(t);
      // Breaking lowers the bar for leaving a vehicle: minor damage is enough when the threat
      // rating is above 20, and fire on the team is no longer required.
      const bool abandon = (gun && v) || (v && (v->damage & (kDamageMinor | kDamageImmobilised)) &&
                                          (v->threatRating > 20 || ((v->damage & kDamageImmobilised) && v->threatRating > 1)));
      const int tile = abandonFor(abandon);
      // Surrender is tested first, so a team already broken can still give itself up, while the
      // break order is not issued a second time.
      if (!surrenders(tile) && t.currentOrder.code != kOrderBreak) {
        say(28420, 34, false);
        IssueOrder(t, kOrderBreak, tile, 5);
        PlanTeamRoute(&t, tile);
        ReportTeamTaskEvent(&t, 5);
        issued = true;
      }
      SetLossLevel(t, LossLevel(t) | 15);
      break;
    }
    default:
      if (LossLevel(t) == 0) t.moraleOrder = 0;
      break;
  }
  if (h >= 3) t.bestCommandValue = t.commandValue;
  // The team recovers one step at a time, and only while it has no directions of fire recorded. It
  // must be within 20 of its destination unless a single step is left.
  if (LossLevel(t) != 0 && t.firedOnDirections == 0) {
    const bool near = MapDistance(t.position.tile, t.position.subCell, t.destination.tile, t.destination.subCell, 0) < 21;
    if (near || LossLevel(t) == 1) {
      bool drop = false;
      // Command 3 recovers on 3 of 9 rolls. If that fails, a morale rating of 4 gives one chance
      // in 3; the lower bound of 1 keeps a high rating from dividing by zero.
      if (RandomNumber() % 9 < t.commandValue) {
        drop = true;
      } else {
        const int w = AttributeRating(t.forceData.meanMorale);
        drop = RandomNumber() % std::max(1, 7 - w) == 0;
      }
      if (drop) SetLossLevel(t, LossLevel(t) - 1);
    }
  }
  // Raised once for whichever case issued an order, which marks the order as new.
  if (issued) ++t.executingOrder.serial;
}

// Gives a damaged vehicle's crew its own reason to bail out, apart from the team's morale grade. A
// vehicle already abandoned is left out, so this does not repeat.
void VehicleAbandonCheck(Team* team) {
  if (!team) return;
  Team& t = *team;
  Vehicle* v = TeamVehicle(t);
  if (!v || !(v->damage & (kDamageMinor | kDamageImmobilised)) || (v->damage & kDamageAbandoned)) return;
  // Only the worst grade, 6, lets the crew consider leaving at all.
  if (COM_CheckTrait(t.forceData.meanMorale, t.penaltyValue) != 6) return;
  const bool immobilised = v->damage & kDamageImmobilised;
  // The grounds are being stuck under fire, being the target of a strong threat while damaged,
  // being stuck with no working weapon, or having no ammunition.
  if ((immobilised && t.firedOnDirections && v->threatRating > 1) ||
      (v->threatTargetsTeam == 1 && v->threatRating > 20 && v->damage != 0) ||
      (immobilised && !VehicleHasWorkingWeapon(v)) || t.ammoLevel == 0)
    AbandonVehicle(v);
}

void VehicleThreatUpdate(Team* team) {
  if (!team) return;
  Team& t = *team;
  Vehicle* v = TeamVehicle(t);
  if (!v) return;
  const int16_t oldAngle = v->threatAngle;
  // Cleared before the scan, so an enemy that is no longer spotted leaves no stale threat; the old
  // angle is kept for the comparison below.
  v->threatAngle = -1;
  v->threatRating = 0;
  const int other = (t.side & 1) ^ 1;
  for (int j = 0; j < UsedTeams(other); ++j) {
    const Team& e = SideTeam(other, j);
    const SpottingCell* cell = CellFor(t, j);
    if (!cell || !cell->spotted || !TeamInAction(e)) continue;
    int combined = 0;
    // An enemy that cannot hurt this team at the known distance is no threat.
    if (TeamFirepowerAgainst(&e, nullptr, &t, cell->distance, 1, -1, 0, combined, -1) <= 0) continue;
    const TeamType* type = TypeOf(e);
    const bool targetsUs = e.currentOrder.targetTeam == t.index && (e.currentOrder.targetSide & 1) == (t.side & 1);
    int f = type ? type->threatWeight : 0;
    // An enemy aiming at this team counts double: a weight of 12 becomes 24 and outranks another's
    // 20. Equal ratings keep the one found first.
    if (targetsUs) f *= 2;
    if (f > v->threatRating) {
      v->threatRating = f;
      v->threatAngle = static_cast<int16_t>(FacingBetweenPoints(v->position.tile, v->position.subCell, v->position.fineX,
                                                                v->position.fineY, e.position.tile, e.position.subCell, 5, 5));
      v->threatTargetsTeam = targetsUs ? 1 : 0;
    }
  }
  // With no spotted threat the angle comes from the middle of the directions of fire, at 16 units
  // to a direction, so direction 5 gives 80.
  if (v->threatAngle == -1 && t.firedOnDirections)
    v->threatAngle = static_cast<int16_t>(CentralDirectionOfMask(t.firedOnDirections, t.side & 1) * 16);
  // Smoke laid against the old bearing no longer screens the new one, so it may be laid again.
  if (v->threatAngle != oldAngle) v->smokeLaid = 0;
  v->watchMask = ThreatDirections(&t, nullptr, 1);
  v->watchMask2 = ThreatDirections(&t, nullptr, 0);
  // With nothing to aim at, the mounts drop their fire direction, unless an attack or smoke order
  // still needs it.
  if (!TeamTargetOrThreat(&t) && t.currentOrder.code != kOrderAttack && t.currentOrder.code != kOrderSmoke)
    for (Mount& mount : v->mounts) mount.fireDirection = -1;
  // Damage bit 0x10 alone, without 0x08 or 0x20, gives one chance in 100 on each call of further
  // damage and an explosion.
  if ((v->damage & 0x10) && !(v->damage & 0x28) && RandomNumber() % 100 == 1) {
    DamageVehicle(v, 0, 32, 1);
    const VehicleType* type = TypeOfVehicle(v);
    WeaponInstance* weapon = nullptr;
    // The blast uses the vehicle's own main weapon if the type has no armour bonus and the weapon
    // has a blast radius; otherwise pool weapon 1 stands in.
    if (type && type->armourBonus == 0 && type->mainMount < 2 && type->mainPosition < 3) {
      weapon = PoolWeapon(v->mounts[type->mainMount].mountWeapon[type->mainPosition]);
      const int wt = weapon ? weapon->weaponType : -1;
      if (wt < 0 || wt >= static_cast<int>(WeaponTypes.size()) || WeaponTypes[static_cast<size_t>(wt)].blastRadius[1] <= 0)
        weapon = nullptr;
    }
    if (!weapon) weapon = PoolWeapon(1);
    int hits = 0;
    Explode(weapon, 0, 1, 9, t.position.tile, t.position.subCell, 2, nullptr, hits, BattleTime, 0);
  }
  // One chance in 10000 per call; bit 0x10 is exchanged for 0x40, so neither roll applies to this
  // vehicle again while 0x10 stays clear.
  if ((v->damage & 0x10) && RandomNumber() % 10000 == 1) {
    v->damage = static_cast<uint8_t>((v->damage & ~0x10) | 0x40);
    DamageVehicle(v, 0, 64, 1);
  }
}

// Finds the enemy team best placed to notice this one, turns that into exposure for the team and
// its men, and moves their levels between 0 and 4 step by step. With no enemy in a position to
// notice, the levels fade by chance. A team not in action counts as fully known.
void TeamAlertUpdate(Team* team) {
  if (!team) return;
  Team& t = *team;
  if (!TeamInAction(t)) {
    t.spottedLevel = 4;
    return;
  }
  const int side = t.side & 1, other = side ^ 1;
  int e = 0;
  const int element = ElementAt(t.position.tile, t.position.subCell);
  const ElementType* ground =
      element >= 0 && element < static_cast<int>(ElementTypes.size()) ? &ElementTypes[static_cast<size_t>(element)] : nullptr;
  // In concealing works a regular team gets its type's value, where a positive one hides it.
  // Others get -3, which adds 150 to their visibility below.
  if (ground && (ground->worksFlags & kWorksConcealing)) {
    const TeamType* type = TypeOf(t);
    e = type && type->regularFlag ? type->worksConcealment : -3;
  }
  const bool riding = IsVehicleCrew(t);
  const bool onFoot = !IsVehicleBorne(t);
  const Vehicle* vehicle = TeamVehicle(t);
  const int nearestDistance = RowDistance(t, &SpottingRow::nearestEnemy, -1);
  // A crewed vehicle with an enemy closer than 80 can be noticed without a line of sight, unless
  // its driveState is 2.
  const bool nearFlag = riding && vehicle && vehicle->driveState != 2 && nearestDistance >= 0 && nearestDistance < 80;
  const SpottingRow* row = TeamSpottingRow(side, t.index);
  const bool inSight = row && row->nearestInSight >= 0;
  if (inSight || nearFlag) {
    int best = 0;
    int smallestC = 1 << 20;
    for (int j = 0; j < UsedTeams(other) && best < 512; ++j) {
      const Team& en = SideTeam(other, j);
      const SpottingCell* cell = CellFor(t, j);
      if (!TeamInAction(en) || !cell) continue;
      if (!(cell->inSight || (nearFlag && cell->distance < 80))) continue;
      int u = MoraleAdd(MoraleAdd(256, 10 * en.menCount), 10 * t.menCount);
      if (!nearFlag) u = MoraleAdd(MoraleAdd(u, -cell->obscuration), -50 * e);
      const int n = DirectionBetween(en.position.tile, en.position.subCell, t.position.tile, t.position.subCell);
      int firstDir = 0, firstHalf = 0;
      // The further the enemy is turned away from the team, the less it notices: each step of turn
      // costs 20, or 50 if it has fire recorded from the team's direction.
      const int k = CountTurnSteps(en.facing, -1, n, -1, firstDir, firstHalf);
      const int back = ReverseDirection(n);
      const bool facingFire = en.firedOnDirections && back >= 0 && back < 8 && ((en.firedOnDirections >> back) & 1);
      u = MoraleAdd(u, (facingFire ? -50 : -20) * k);
      const int w = cell->distance;
      int16_t slope = 0;
      if (onFoot) {
        const int el = ElementAt(t.position.tile, t.position.subCell);
        const int heightUnits =
            el >= 0 && el < static_cast<int>(ElementTypes.size()) ? ElementTypes[static_cast<size_t>(el)].heightUnits : 0;
        const uint8_t eye = static_cast<uint8_t>(heightUnits * 12 + t.stance * 2 + PointHeight(t.position.tile, t.position.subCell));
        HeightAdvantageModifier(eye, en.position.tile, en.stance, en.position.subCell, w, slope);
      }
      // Distance counts in steps of 16, and the slope can at most double them. A distance of 160
      // with slope 4 gives 14, which takes 280 off the visibility.
      const int c = std::max(0, w / 16 + std::min(w / 16, static_cast<int>(slope)));
      smallestC = std::min(smallestC, c);
      int v = MoraleAdd(u, -20 * c);
      // Men inside a vehicle see much less, and a crew of one or two in certain categories less
      // still.
      if (IsVehicleCrew(en)) {
        v = MoraleAdd(v, -400);
        const TeamType* type = TypeOf(en);
        const int category = type ? type->category : 0;
        if (en.menCount <= 2 && (category == 9 || category == 11 || category == 12 || category == 13 || category == 19))
          v = MoraleAdd(v, -200);
      }
      if (en.kind == 6) v = MoraleAdd(v, 100);
      if (LossLevel(en) != 0) v = MoraleAdd(v, -100);
      if (!onFoot) {
        const VehicleType* vt = TypeOfVehicle(vehicle);
        if (vt) v = MoraleAdd(v, 10 * vt->alertValue);
      }
      const int toward = back >= 0 && back < 10 ? back : 9;
      // Too little cover means plain sight. With v at 200 and c at 10 the limit is 250, so cover
      // 240 lifts the value to the full 512, which also ends the search; at c 0 cover does not
      // help.
      if (t.cover[static_cast<size_t>(toward)] < v + 100 - 5 * c || c == 0) v = 512;
      best = std::max(best, v);
    }
    best = std::min(best, 512);
    // Turns visibility into a divisor from 1 for plain sight to 19 for none; 242 gives 11.
    const int o = (512 - best) / 27 + 1;
    // Exposure doubles at divisor 1, holds at 2 and shrinks above that, so lasting plain sight
    // builds up quickly.
    t.exposure = t.exposure * 2 / o;
    bool anySeen = false;
    for (int16_t index : t.forceData.member) {
      Soldier* s = index < 0 ? nullptr : SideSoldier(side, index);
      if (!s) continue;
      s->exposure /= o;
      int sb = s->statusByte;
      // A man at level 1 rises one level above exposure 100 and two above 200. The bound on
      // two-step rises keeps the level from passing 4.
      if (s->exposure > 50 * sb + 50) {
        if (s->exposure > 100 * sb + 100 && sb < 3)
          sb += 2;
        else if (sb < 4)
          sb += 1;
      } else if (s->exposure < 10 && sb > 0 && RandomNumber() % std::max(1, 20 - o) == 0) {
        --sb;
      }
      s->statusByte = static_cast<uint8_t>(sb);
      if (sb > 0) anySeen = true;
    }
    int level = t.spottedLevel;
    // The same ladder with lower limits for the team: from level 1, above 80 for one step and
    // above 160 for two.
    if (t.exposure > 40 * level + 40) {
      if (t.exposure > 80 * level + 80 && level < 3)
        level += 2;
      else if (level < 4)
        level += 1;
    }
    if (anySeen && level == 0) level = 1;
    if (!anySeen) {
      if (level == 1 && t.exposure == 0 && o > 4)
        level = 0;
      else if (level >= 2 && onFoot)
        --level;
    }
    // Those who share a vehicle are seen with it, so they take at least the team's level.
    if (!onFoot) PromoteMen(t, static_cast<uint8_t>(level));
    if (level == 0) {
      const bool computerOpponent = [&] {
        const Operation* op = CurrentOperation();
        return op && op->settings.playerSide != other;
      }();
      // A team that would stay unseen is still raised to 2 if it rides, fires a gun on an attack
      // order, stands exposed or is very close. An attacker can also be noticed at exposure above
      // 20 when the enemy side is not the player's.
      if (riding || (IsGunTeam(t) && t.currentOrder.code == kOrderAttack) || (TeamExposedToThreat(&t) && o < 15) ||
          smallestC < 1 || o == 1 || (computerOpponent && t.currentOrder.code == kOrderAttack && t.exposure > 20)) {
        level = 2;
        PromoteMen(t, 2);
      }
    }
    // Fighting gives the team away completely, whatever the levels worked out so far.
    if (TeamHasMenEngaging(&t)) {
      level = 4;
      PromoteMen(t, 4);
    } else if (level == 1) {
      level = 2;
      PromoteMen(t, 2);
    }
    t.spottedLevel = static_cast<uint8_t>(level);
  } else {
    // The chance to fade is e + d in 20 and grows with distance. On foot at 40, d is 10, an even
    // chance when e is 0; a vehicle at 80 gets 5, one in four. With no enemy known, d is 20.
    const int d = nearestDistance < 0 ? 20 : onFoot ? nearestDistance >> 2 : nearestDistance >> 4;
    if (RandomNumber() % 20 < e + d) {
      t.exposure = 0;
      // An immobile team keeps its own level here, though its men's levels still fade.
      if (t.spottedLevel > 0 && !TeamIsImmobile(&t)) t.spottedLevel = static_cast<uint8_t>(t.spottedLevel - 1);
      for (int16_t index : t.forceData.member) {
        Soldier* s = index < 0 ? nullptr : SideSoldier(side, index);
        if (!s) continue;
        s->exposure = 0;
        if (s->statusByte > 0) --s->statusByte;
      }
    }
  }
  // The team ends up as well known as its best known fit man. A raise therefore lasts only if it
  // reaches the men, which is why the cases above go through PromoteMen.
  uint8_t highest = 0;
  for (int16_t index : t.forceData.member) {
    const Soldier* s = index < 0 ? nullptr : SideSoldier(side, index);
    if (!s || s->data.soldierType < 0 || s->healthState >= 3 || (s->status >= 6 && s->status <= 8)) continue;
    highest = std::max(highest, s->statusByte);
  }
  t.spottedLevel = highest;
}

}  // namespace hf4
