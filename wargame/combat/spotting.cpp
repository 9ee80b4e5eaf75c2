// Spotting: what each team knows of every enemy team (distance, direction,
// line of sight, whether it is spotted), the side-level armour comparison,
// and the two threat questions built on the rows.
#include "wargame/combat/spotting.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <new>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/battle_data/vehicles.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/combat/trait_checks.h"
#include "wargame/combat/value_scales.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/tasks/team_control.h"

namespace hf4 {

// Keeps one row per team with one cell per enemy team, and answers questions about targets and
// threats from those rows. AllocateSpotting sizes both sides' rows, and UpdateSpotting then
// refreshes one team's row at a time. Side 0 measures distance and line of sight itself, while
// side 1 copies them from side 0's cells, so side 0's teams have to be updated first for side 1 to
// get current figures. The threat and target functions read what the last update left and compute
// firepower and strength afresh. UpdateArmourStatus stands apart from the rows: it compares the
// two sides' working armour and warns a side that has none left.
std::array<std::vector<SpottingRow>, 2> SpottingMatrix;
std::array<int32_t, 2> ArmourStatus{};
std::array<uint8_t, 4> WatchCones{0x00, 0x01, 0x83, 0xC7};

namespace {

constexpr char kNotEnoughMemory[] = "Not enough memory.";
constexpr int kArmourWarningText = 28436;
constexpr int kOrderAttack = 14;
constexpr int kOrderSmoke = 7;
constexpr int kOrderAssault = 16;

// Takes the smaller of the count and the vector's size, so any index below the result is valid in
// teams even when the two disagree.
int UsedTeams(int side) {
  const BattleSide& s = Sides[static_cast<size_t>(side)];
  return std::max(0, std::min<int>(s.teamCount, static_cast<int>(s.teams.size())));
}

// The most teams a side can ever have: every man and every vehicle split off.
int TeamCapacity(int side) {
  const BattleSide& s = Sides[static_cast<size_t>(side)];
  return std::max(0, s.soldierCount + s.vehicleCount);
}

bool InAction(const Team& team) { return TeamInAction(team); }

// Null for a type outside the table, so callers must test the result.
const VehicleType* TypeOfVehicle(const Vehicle& vehicle) {
  const int type = vehicle.forceData.type;
  return type >= 0 && type < static_cast<int>(VehicleTypes.size()) ? &VehicleTypes[static_cast<size_t>(type)] : nullptr;
}

// The cell of team `own` of `side` for enemy team `enemy`, or null.
SpottingCell* CellOf(int side, int own, int enemy) {
  auto& rows = SpottingMatrix[static_cast<size_t>(side & 1)];
  if (own < 0 || own >= static_cast<int>(rows.size())) return nullptr;
  auto& cells = rows[static_cast<size_t>(own)].cells;
  if (enemy < 0 || enemy >= static_cast<int>(cells.size())) return nullptr;
  return &cells[static_cast<size_t>(enemy)];
}

// Distance below which MostThreateningEnemyTeam counts an enemy as relevant without looking at its
// direction. With ableToHurt set, the team's kind no longer matters.
int ThreatRange(int kind, int ableToHurt) {
  if (ableToHurt) return 200;
  switch (kind) {
    case 0: case 3: case 6: return 80;
    case 4: return 400;
    case 5: return 120;
    case 7: case 8: case 9: case 10: return 300;
    case 11: return 600;
    default: return 1000;
  }
}

int Firepower(const Team* team, const Soldier* soldier, const Team* target, int distance, int againstArmour) {
  int combined = 0;
  return TeamFirepowerAgainst(team, soldier, target, distance, againstArmour, -1, 0, combined, -1);
}

// On a megatile outside the map this returns 0 and leaves fireDirections unwritten, so the caller
// must set it beforehand.
int MegatileThreatOf(const Team& team, uint8_t* fireDirections) {
  const int m = MegatileOfTile(team.position.tile);
  if (m < 0 || m >= static_cast<int>(Megatiles.size())) return 0;
  const Megatile& block = Megatiles[static_cast<size_t>(m)];
  if (fireDirections) *fireDirections = block.fireDirections[static_cast<size_t>(team.side & 1)];
  return block.threat[static_cast<size_t>(team.side & 1)];
}

}  // namespace

int AllocateSpotting() {
  if (TeamCapacity(0) == 0 && TeamCapacity(1) == 0) return -1;
  try {
    for (int side = 0; side < 2; ++side) {
      auto& rows = SpottingMatrix[static_cast<size_t>(side)];
      // Rows are sized for the most teams possible, so teams split off during the battle already
      // have a place. With 12 men and vehicles against 8, side 0 gets 12 rows of 8 cells and side
      // 1 gets 8 rows of 12.
      rows.assign(static_cast<size_t>(TeamCapacity(side)), SpottingRow{});
      for (SpottingRow& row : rows) row.cells.assign(static_cast<size_t>(TeamCapacity(side ^ 1)), SpottingCell{});
    }
  } catch (const std::bad_alloc&) {
    COM_ReportError(kNotEnoughMemory);
  }
  ArmourStatus = {0, 0};
  return 1;
}

void FreeSpottingMatrices() {
  SpottingMatrix[0] = {};
  SpottingMatrix[1] = {};
}

// Returns 1 when the row was updated or the team was skipped. When no enemy team in action was
// found it returns 3 for side 0 and 2 for side 1.
int UpdateSpotting(int teamIndex, int side) {
  if (side < 0 || side > 1 || teamIndex < 0 || teamIndex >= UsedTeams(side)) return 1;
  auto& rows = SpottingMatrix[static_cast<size_t>(side)];
  if (teamIndex >= static_cast<int>(rows.size())) return 1;
  Team& team = Sides[static_cast<size_t>(side)].teams[static_cast<size_t>(teamIndex)];
  SpottingRow& row = rows[static_cast<size_t>(teamIndex)];
  const int other = side ^ 1;
  // Cleared before the in-action test, so a team that has dropped out keeps no old directions or
  // threat flag.
  team.spottedEnemyDirs = 0;
  team.inSightEnemyDirs = 0;
  team.threatened = 0;
  if (!InAction(team)) {
    row.nearestEnemy = row.nearestInSight = row.nearestSpotted = -1;
    return 1;
  }
  if (!FirstContact[static_cast<size_t>(side)]) team.contactState = 0;
  // The threat fades by three tenths per update while nobody fires on the team. Truncation brings
  // it down to zero in the end: 25 becomes 17, then 11, then 7.
  if (team.firedOnDirections == 0) team.threatValue = static_cast<int32_t>(team.threatValue * 0.7);
  int nearest = 9999, nearestInSight = 9999, nearestSpotted = 9999;
  int16_t iNearest = -1, iInSight = -1, iSpotted = -1;
  int halfStep = 1;
  const int enemies = std::min(UsedTeams(other), static_cast<int>(row.cells.size()));
  for (int j = 0; j < enemies; ++j) {
    Team& enemy = Sides[static_cast<size_t>(other)].teams[static_cast<size_t>(j)];
    SpottingCell& cell = row.cells[static_cast<size_t>(j)];
    // Only these three fields are reset and the spotted flag keeps its last value, so a reader of
    // the cell must also test that the enemy is in action, as MostThreateningEnemyTeam does.
    if (!InAction(enemy)) {
      cell.inSight = 0;
      cell.distance = 0;
      cell.direction = 0;
    } else {
      // Read before the cell is overwritten. It decides below whether the man-by-man distance is
      // worth its cost, and later shows whether the enemy has moved away.
      const int previous = cell.distance;
      if (side == 0) {
        cell.distance = previous < 40 ? ExactTeamDistance(&team, &enemy)
                                      : MapDistance(team.position.tile, team.position.subCell, enemy.position.tile,
                                                    enemy.position.subCell, 0);
        int16_t firstTile = -1, endTile = -1;
        int8_t firstSub = -1, endSub = -1;
        cell.inSight = TeamLineOfSight(&team, &enemy, -1, cell.distance < 201 ? 1 : 0, 0, -1, -1, firstTile, firstSub,
                                       endTile, endSub, nullptr, cell.obscuration)
                           ? 1
                           : 0;
      } else {
        // The same pair seen from the other side: row j of side 0, cell teamIndex. Copying it
        // saves a second line-of-sight test and keeps both sides in agreement.
        const SpottingCell* mirror = CellOf(0, j, teamIndex);
        cell.inSight = mirror ? mirror->inSight : 0;
        cell.distance = mirror ? mirror->distance : 0;
        cell.obscuration = mirror ? mirror->obscuration : 0;
      }
      const int distance = cell.distance;
      cell.direction = static_cast<uint8_t>(DirectionBetween(team.position.tile, team.position.subCell,
                                                              enemy.position.tile, enemy.position.subCell, halfStep));
      // Stays 0 unless the enemy is spotted now and was spotted at the last update too, so the old
      // flag has to be saved before it is set.
      uint8_t wasSpotted = 0;
      if (enemy.spottedLevel != 0 && cell.inSight) {
        wasSpotted = cell.spotted;
        cell.spotted = 1;
        team.spottedEnemyDirs |= DirectionMask(cell.direction, halfStep);
      } else {
        cell.spotted = 0;
      }
      // Runs for a newly spotted enemy or one farther off than last time. Since threatened was
      // cleared above, an enemy that stays spotted and holds its distance does not set it again.
      if (cell.spotted && (previous < distance || !wasSpotted)) {
        team.stressFlags |= kOrderPassWanted;
        if (Firepower(&enemy, nullptr, &team, distance, 1) != 0) team.threatened = 1;
      }
      if (!cell.inSight) {
        if (team.givenOrder.code == kOrderAttack && team.givenOrder.targetTeam == j) team.stressFlags |= kOrderPassWanted;
      } else {
        team.inSightEnemyDirs |= DirectionMask(cell.direction, halfStep);
        // An enemy in sight but not spotted also has wasSpotted at 0, so it feeds the threat value
        // at every update, while one that stays spotted counts only when first seen.
        if (!wasSpotted) team.threatValue = std::max(team.threatValue, Firepower(&enemy, nullptr, &team, distance, 0));
      }
      if (distance < nearest) {
        nearest = distance;
        iNearest = static_cast<int16_t>(j);
      }
      if (cell.inSight && distance < nearestInSight) {
        nearestInSight = distance;
        iInSight = static_cast<int16_t>(j);
      }
      if (cell.spotted) {
        // The row is rewritten after each enemy, so from the second enemy on, -1 means none
        // spotted so far in this update. Only enemy 0 is tested against the result of the previous
        // update.
        if (row.nearestSpotted == -1) {
          team.stressFlags |= kOrderPassWanted;
          if (team.contactState == 0) team.contactState = 1;
          if (!FirstContact[static_cast<size_t>(side)]) {
            FirstContact[static_cast<size_t>(side)] = 1;
            ReportFirstContact();
          }
        }
        if (distance < nearestSpotted) {
          nearestSpotted = distance;
          iSpotted = static_cast<int16_t>(j);
        }
        if (IsVehicleCrew(enemy) && distance < 31) team.stressFlags |= kOrderPassWanted;
      }
    }
    // Stored before the yield point, so whatever runs there finds the best picks so far.
    row.nearestEnemy = iNearest;
    row.nearestInSight = iInSight;
    row.nearestSpotted = iSpotted;
    SimulationYieldPoint();
  }
  // The row shows the best of this update only, even when no enemy team was walked.
  row.nearestEnemy = iNearest;
  row.nearestInSight = iInSight;
  row.nearestSpotted = iSpotted;
  if (iNearest == -1) return side == 0 ? 3 : 2;
  return 1;
}

// Starts from the distance between the team positions. Below 40, unless both teams are
// vehicle-borne, it takes the least distance over all pairs of men, so the result is never larger
// than the team distance. A null team gives 0.
int16_t ExactTeamDistance(const Team* team, const Team* enemy) {
  if (!team || !enemy) return 0;
  int16_t d = MapDistance(team->position.tile, team->position.subCell, enemy->position.tile, enemy->position.subCell, 1);
  if (d < 40 && (!IsVehicleBorne(*team) || !IsVehicleBorne(*enemy))) {
    uint8_t a = 0;
    while (Soldier* s = NextTeamSoldier(*team, a)) {
      // The inner cursor restarts for each man of the own team, so he is measured against the
      // whole enemy team.
      uint8_t b = 0;
      while (Soldier* e = NextTeamSoldier(*enemy, b))
        d = std::min(d, MapDistance(s->tile, s->subCell, e->tile, e->subCell, 1));
    }
  }
  return d;
}

void UpdateArmourStatus() {
  std::array<int32_t, 2> armour{};
  std::array<int32_t, 2> old{};
  for (int side = 0; side < 2; ++side) {
    // The old status has to be saved before it is overwritten, because the warning below depends
    // on the change.
    old[static_cast<size_t>(side)] = ArmourStatus[static_cast<size_t>(side)];
    ArmourStatus[static_cast<size_t>(side)] = -50;
    const BattleSide& s = Sides[static_cast<size_t>(side)];
    const int vehicles = std::min<int>(s.vehicleCount, static_cast<int>(s.vehicles.size()));
    for (int v = 0; v < vehicles; ++v) {
      const Vehicle& vehicle = s.vehicles[static_cast<size_t>(v)];
      const VehicleType* type = TypeOfVehicle(vehicle);
      // Wrecked or otherwise excluded vehicles add nothing, so a side can still own vehicles and
      // count as having no armour.
      if (!type || vehicle.damage >= 4 || vehicle.state == 4 || type->vehicleClass != 1) continue;
      armour[static_cast<size_t>(side)] += MoraleAdd(type->armour[0][0][1], type->armourBonus);  // hull front, level
    }
  }
  for (int side = 0; side < 2; ++side) {
    // Gives 50 when only the enemy has armour, 20 when the own sum is at least twice the enemy's,
    // and otherwise 0. With 120 against 60 the status is 20, with 120 against 61 it is 0.
    const int32_t own = armour[static_cast<size_t>(side)], enemy = armour[static_cast<size_t>(side ^ 1)];
    int32_t status = 0;
    if (own == 0 && enemy != 0)
      status = 50;
    else if (own != 0 && own / 2 >= enemy)
      status = 20;
    ArmourStatus[static_cast<size_t>(side)] = status;
  }
  for (int side = 0; side < 2; ++side) {
    // With no armour of its own, a side's status can rise only to 50, so the warning comes when
    // that state begins and not at every call. The status is stored during the set-up pass as
    // well, so an imbalance present from the start is not announced later.
    if (old[static_cast<size_t>(side)] >= ArmourStatus[static_cast<size_t>(side)] || armour[static_cast<size_t>(side)] != 0 ||
        BattleSetupPass || UsedTeams(side) == 0)
      continue;
    Team& first = Sides[static_cast<size_t>(side)].teams[0];
    if (InAction(first)) PostBattleMessage(&first, GetResString(kArmourWarningText), 1, 19);
  }
}

// With spottedOnly set, the answer is the mask from the team's last UpdateSpotting. Otherwise
// incoming fire takes precedence: the watch cone, enemy direction and front are estimated only
// when nobody fires on the team.
uint8_t ThreatDirections(const Team* team, const Team* enemy, int spottedOnly) {
  if (!team) return 0;
  if (spottedOnly) return team->spottedEnemyDirs;
  uint8_t mask = 0;
  if (team->firedOnDirections == 0) {
    if (!enemy) {
      mask = RotateDirectionMask(WatchCones[static_cast<size_t>(std::clamp<int32_t>(team->watchLevel, 0, 3))], team->facing);
    } else {
      const SpottingCell* cell = CellOf(team->side, team->index, enemy->index);
      mask = RotateDirectionMask(0x83, cell ? cell->direction : 0);
    }
    int front = 0;
    mask |= FindFrontDirections(team, front);
    // Makes sure the estimate names at least one direction, taken from the other side's map edge.
    // The & 7 keeps the shift inside the byte.
    if (mask == 0) mask = static_cast<uint8_t>(1u << (SideEdgeDirection[static_cast<size_t>((team->side & 1) ^ 1)] & 7));
  }
  mask |= team->firedOnDirections;
  uint8_t fire = 0;
  // A megatile threat of exactly 20 adds nothing; from 21 its fire directions join the mask.
  if (MegatileThreatOf(*team, &fire) > 20) mask |= fire;
  return mask;
}

// With ableToHurt 0 this looks for the best enemy the team or soldier can hurt; otherwise it looks
// for the worst enemy that can hurt the team. Only spotted enemies in action are considered, and
// null means none qualified.
Team* MostThreateningEnemyTeam(const Team* team, const Soldier* soldier, int ableToHurt) {
  if (!team) return nullptr;
  const int side = team->side & 1, other = side ^ 1;
  const SpottingRow* row = TeamSpottingRow(side, team->index);
  if (!row) return nullptr;
  int best = 0;
  Team* result = nullptr;
  // Once one enemy passes the range or direction test, the later ones in the list are no longer
  // tested for it.
  bool relevant = false;
  const Vehicle* ownVehicle = TeamVehicle(*team);
  const int enemies = std::min(UsedTeams(other), static_cast<int>(row->cells.size()));
  for (int j = 0; j < enemies; ++j) {
    const SpottingCell& cell = row->cells[static_cast<size_t>(j)];
    Team& enemy = Sides[static_cast<size_t>(other)].teams[static_cast<size_t>(j)];
    if (!cell.spotted || !InAction(enemy)) continue;
    const int distance = cell.distance;
    const bool enemyVehicle = IsVehicleBorne(enemy);
    int value = TeamStrengthValue(&enemy, 0);
    // The soldier's present target counts half as much again, 30 becoming 45, which makes him less
    // likely to switch between near equals.
    if (soldier && soldier->targetTeam == j && soldier->targetSide == other) value = value * 3 / 2;
    // Distance weighs less on vehicles. At distance 100 a value of 90 becomes 45 for a vehicle
    // (divided by 2) and 22 for a team on foot (divided by 4).
    value /= enemyVehicle ? distance / 64 + 1 : distance / 32 + 1;
    // Keeps the main gun from preferring a lone man. A value of 0 can still be chosen while best
    // is 0, so he remains a target when nothing better turns up.
    if (soldier && enemy.menCount == 1 && enemy.kind != 5 && !enemyVehicle && soldier->weaponSlot == 0 &&
        SoldierUsingMainGun(ownVehicle, soldier))
      value = 0;
    if (!relevant) {
      const int direction = DirectionBetween(team->position.tile, team->position.subCell, enemy.position.tile,
                                             enemy.position.subCell);
      // Direction 8 passes outright, and the test below 8 keeps the shift within the eight
      // direction bits.
      if (distance < ThreatRange(team->kind, ableToHurt) || direction == 8 || direction == team->facing ||
          (direction < 8 && (team->firedOnDirections >> direction) & 1))
        relevant = true;
      else
        continue;
    }
    if (!ableToHurt) {
      // A vehicle replaces the present choice on a tie, but a team on foot needs twice its value.
      // With best at 20, a vehicle wins at 20 and infantry only from 40.
      if (Firepower(team, soldier, &enemy, distance, 1) != 0 && value >= best && (enemyVehicle || value >= 2 * best)) {
        result = &enemy;
        best = value;
      }
    } else if (Firepower(&enemy, nullptr, team, distance, 1) != 0 && (value > best || distance < 11)) {
      result = &enemy;
      best = value;
    }
  }
  return result;
}

// An enemy team named in the current order comes first, provided it is still in action. Otherwise
// the spotting row decides, except for the orders singled out below.
Team* TeamTargetOrThreat(const Team* team) {
  if (!team) return nullptr;
  const OrderRecord& order = team->currentOrder;
  const int side = team->side & 1;
  Team* named = nullptr;
  const int targetSide = order.targetSide & 1;
  if (order.targetTeam >= 0 && order.targetTeam < UsedTeams(targetSide)) {
    Team& target = Sides[static_cast<size_t>(targetSide)].teams[static_cast<size_t>(order.targetTeam)];
    if (InAction(target)) named = &target;
  }
  if (named && targetSide != side) return named;
  // Attack or smoke without a target team, and any assault, never fall back on the nearest threat.
  // They yield null, or the named team of the own side in the case of an assault.
  if (((order.code == kOrderAttack || order.code == kOrderSmoke) && order.targetTeam == -1) ||
      order.code == kOrderAssault)
    return named && targetSide == side ? named : nullptr;
  return MostThreateningEnemyTeam(team, nullptr, 0);
}

// Returns 255 when there is no team to ask about. A settings block, when given, must hold at least
// 10 bytes, since byte 8 or 9 is read.
uint8_t TeamVisibilityToEnemy(const uint8_t* settingsBlock, const TeamControl* control) {
  if (!control || !control->team) return 255;
  const Team& team = *control->team;
  // Byte 8 holds side 1's see-enemy aid, byte 9 side 0's: the other side's
  // byte lies at 8 + the team's own side.
  if (settingsBlock && settingsBlock[8 + (team.side & 1)]) return 4;
  return team.spottedLevel;
}

std::string NearestEnemiesText(const Team& team) {
  static constexpr std::array<const char*, 8> kDirections = {" N", "NE", " E", "SE", " S", "SW", " W", "NW"};
  const int other = (team.side & 1) ^ 1;
  const SpottingRow* row = TeamSpottingRow(team.side & 1, team.index);
  std::string text;
  const std::array<int16_t, 3> picks = {row ? row->nearestEnemy : int16_t{-1}, row ? row->nearestInSight : int16_t{-1},
                                        row ? row->nearestSpotted : int16_t{-1}};
  for (size_t k = 0; k < picks.size(); ++k) {
    const int j = picks[k];
    const bool last = k + 1 == picks.size();
    // Without a row every pick is -1, so the first test ends the condition before row is
    // dereferenced.
    if (j < 0 || j >= UsedTeams(other) || j >= static_cast<int>(row->cells.size())) {
      text += last ? "<None>              " : "<None> - ";
      continue;
    }
    const Team& enemy = Sides[static_cast<size_t>(other)].teams[static_cast<size_t>(j)];
    const SpottingCell& cell = row->cells[static_cast<size_t>(j)];
    char piece[96];
    // The precision limits the name to 25 characters, which keeps the piece well within the
    // buffer.
    std::snprintf(piece, sizeof piece, "%.25s-%d %ldm to ", enemy.forceData.name.data(), j, long{cell.distance});
    text += piece;
    if (cell.direction < 8) text += kDirections[cell.direction];
    text += "  ";
    text += last ? "    " : " - ";
  }
  return text;
}

}  // namespace hf4
