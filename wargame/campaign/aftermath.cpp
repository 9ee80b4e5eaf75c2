/*
 * Turns the state of a finished battle into scores, surviving forces and the next state of the
 * operation. ApplyBattleResults drives the end of a battle: it settles morale and control, scores
 * losses and locations, rewards soldiers, then writes the survivors into a copy of the operation
 * and saves that copy. Losses are read from the shared Sides records and credited to the opposing
 * side's counters, while location ownership gives percentages that become a signed result level,
 * positive for side 0. AdvanceOperationPhase moves the operation clock and resupplies the battle
 * groups. The remaining functions produce result texts, withdraw a side or look up victory
 * locations.
 */
#include "wargame/campaign/aftermath.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "wargame/battle_data/battle_files.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/battle_rosters.h"
#include "wargame/battle_data/force_teams.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/shell_links.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/vehicles.h"
#include "wargame/campaign/battle_groups.h"
#include "wargame/campaign/operation_files.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/shell/services_net.h"

namespace hf4 {
namespace {

// Null means the game's own generator; a test can put a predictable sequence here.
int (*g_random)() = nullptr;
int Draw() { return g_random ? g_random() : RandomNumber(); }

// Side 1's scheduled percentage by campaign turn, start turn included: 22 at index 0, a peak of 79
// at index 7, then a decline to 49.
constexpr std::array<int, 16> kCampaignCurve = {22, 35, 40, 52, 55, 68, 74, 79, 76, 68, 68, 65, 60, 54, 49, 49};

bool IsSide(int side) { return side == 0 || side == 1; }
// The definition's kind decides whether a battle counts towards the operation scores and is saved.
// The game mode tested below is a separate setting that decides whether the turn manager is
// updated.
bool IsOperationKind(const Operation& op) { return op.definition.kind == 2 || op.definition.kind == 3; }
bool IsOperationMode(const Operation& op) { return op.settings.gameMode == 2 || op.settings.gameMode == 3; }
// Without a turn manager the operation counts as still running.
bool OperationOver() {
  const OperationTurnManager* manager = GetOperationTurnManager();
  return manager && manager->operationOver;
}

// A missing string becomes an empty one, because callers build a std::string from the result and
// that must not receive null.
const char* Text(int id) {
  const char* text = GetResString(static_cast<uint32_t>(id));
  return text ? text : "";
}
// The text goes through "%s" so that percent signs in it stay literal. Text that is too long is
// cut to fit and still terminated.
void Put(char* out, size_t size, const std::string& text) {
  if (!out || size == 0) return;
  std::snprintf(out, size, "%s", text.c_str());
}

// Both sides' percentages of a score; 0 for both when nothing is worth a point.
std::array<int32_t, 2> Percentages(const std::array<int32_t, 2>& score, int32_t sum) {
  // Division drops the fraction and the sum includes unowned locations, so the two shares need not
  // add up to 100: scores 3 and 1 out of 6 give 50 and 16.
  if (sum <= 0) return {0, 0};
  return {score[0] * 100 / sum, score[1] * 100 / sum};
}

// The side must already be 0 or 1; only the team index is checked, and one outside the list gives
// null.
Team* TeamAt(int side, int index) {
  std::vector<Team>& teams = Sides[static_cast<size_t>(side)].teams;
  return index >= 0 && index < static_cast<int>(teams.size()) ? &teams[static_cast<size_t>(index)] : nullptr;
}

// Whether the enemy's control mark lies on the megatile of the tile.
bool EnemyHolds(int tile, int enemy) {
  const int m = MegatileOfTile(tile);
  return m >= 0 && m < static_cast<int>(Megatiles.size()) &&
         Megatiles[static_cast<size_t>(m)].controlFlag[static_cast<size_t>(enemy)] == 1;
}

// The enemy team that takes a crew's surrender: one in action on the crew's
// megatile, else the first in action, else none.
int CaptorFor(int tile, int enemy) {
  const int m = MegatileOfTile(tile);
  int first = -1;
  const BattleSide& bs = Sides[static_cast<size_t>(enemy)];
  for (int i = 0; i < bs.teamCount && i < static_cast<int>(bs.teams.size()); ++i) {
    const Team& t = bs.teams[static_cast<size_t>(i)];
    // Empty team slots and teams whose state is not 0 cannot take prisoners.
    if (t.forceData.teamType < 0 || t.state != 0) continue;
    if (MegatileOfTile(t.position.tile) == m) return i;
    if (first < 0) first = i;
  }
  return first;
}

// The men of a vehicle left on the enemy's ground give themselves up: the
// crew that left it (the team standing by it names them as its parent).
void SurrenderCrew(const Vehicle& v, int side) {
  Team* team = TeamAt(side, v.team);
  // v.team may be the team standing by the vehicle, so one step up to its parent reaches the crew
  // that actually surrenders.
  if (team && team->parentTeam >= 0) team = TeamAt(side, team->parentTeam);
  if (team) SurrenderTeam(team, CaptorFor(v.position.tile, side ^ 1));
}

// The flag is set here as well, so the vehicle carries it whatever AbandonVehicle does with the
// damage bits.
void Abandon(Vehicle& v) {
  AbandonVehicle(&v);
  v.damage |= kDamageAbandoned;
}

bool IsCrewPost(int32_t post) { return post == 1 || post == 3 || post == 4 || post == 5; }

}  // namespace

void SetAftermathRandomForTest(int (*random)()) { g_random = random; }

// Maps the lead in percentage points to 0 for a tie, 1 up to 25, 2 up to 75, 3 up to 99 and 4 for
// 100, negative when side 1 leads. For example 50 against 16 is a lead of 34, level 2, while 0
// against 100 gives -4.
int ResultLevel(int32_t percent0, int32_t percent1) {
  const int32_t d = percent0 - percent1;
  const int32_t a = d < 0 ? -d : d;
  const int level = a == 0 ? 0 : a <= 25 ? 1 : a <= 75 ? 2 : a <= 99 ? 3 : 4;
  return d < 0 ? -level : level;
}

// Point values other than 200, 100 and 50 weigh nothing, so such a location changes neither a
// side's score nor the sum.
int LocationValue(int32_t points) { return points == 200 ? 3 : points == 100 ? 2 : points == 50 ? 1 : 0; }

int CampaignCurve(int turnIndex) {
  // The operation's last turn reaches index 16 (start turn + turn count may
  // be 16): it keeps the share of the table's last turn.
  return kCampaignCurve[static_cast<size_t>(std::clamp(turnIndex, 0, static_cast<int>(kCampaignCurve.size()) - 1))];
}

// Puts each vehicle of the side in at most one loss counter of the enemy: 8 and 9 for guns, 3 to 5
// for vehicle class 1, 6 and 7 for the others. With apply 0 it only counts; otherwise damaged or
// abandoned vehicles on enemy-held megatiles are really lost, which changes vehicles and teams.
void ScoreSideVehicles(Operation* operation, int side, int apply) {
  if (!operation || !IsSide(side)) return;
  const int enemy = side ^ 1;
  auto& c = operation->battleScores[static_cast<size_t>(enemy)].counters;
  BattleSide& bs = Sides[static_cast<size_t>(side)];
  const int count = std::min<int>(bs.vehicleCount, static_cast<int>(bs.vehicles.size()));
  for (int i = 0; i < count; ++i) {
    Vehicle& v = bs.vehicles[static_cast<size_t>(i)];
    // The cast makes a negative type large and positive (-1 becomes 255), so the single
    // upper-bound check covers both ends.
    const int type = static_cast<uint8_t>(v.forceData.type);
    if (type >= static_cast<int>(VehicleTypes.size())) continue;
    const Team* team = TeamAt(side, v.team);
    // Guns are recognised by their team's kind, not by vehicle type, so this test has to come
    // before the vehicle class is looked at.
    const bool gun = team && team->kind >= 13 && team->kind <= 21 && team->forceData.vehicle >= 0;
    // Damage is read both as a number and as flags. This is taken before Abandon can add a flag,
    // and a knocked-out vehicle never reaches the capture branches.
    const bool knockedOut = v.damage >= 8;
    if (gun) {
      if (knockedOut) {
        ++c[8];
      } else if ((v.damage & kDamageAbandoned) && apply && EnemyHolds(v.position.tile, enemy)) {
        SurrenderCrew(v, side);
        ++c[9];
      }
    } else if (VehicleTypes[static_cast<size_t>(type)].vehicleClass == 1) {
      if (knockedOut) {
        ++c[3];
      } else if (v.damage & (kDamageMinor | kDamageImmobilised)) {
        if (apply && EnemyHolds(v.position.tile, enemy)) {
          Abandon(v);
          ++c[5];
        } else if (!(v.damage & kDamageAbandoned)) {
          // A damaged vehicle that is not captured counts here, unless it was already abandoned.
          ++c[4];
        }
      }
    } else if (knockedOut) {
      ++c[6];
    } else if ((v.damage & (kDamageMinor | kDamageImmobilised | kDamageAbandoned)) && apply &&
               EnemyHolds(v.position.tile, enemy)) {
      // Unlike class 1 above, these vehicles also give up their crew when they are captured.
      Abandon(v);
      SurrenderCrew(v, side);
      ++c[7];
    }
  }
}

// Adds the side's losses to the enemy's counters: 0 to 2 for ordinary soldiers, 10 to 12 for men
// at a crew post. Within each group the order is health state 4, health state 3, captured.
void ScoreSideSoldiers(Operation* operation, int side) {
  if (!operation || !IsSide(side)) return;
  auto& c = operation->battleScores[static_cast<size_t>(side ^ 1)].counters;
  BattleSide& bs = Sides[static_cast<size_t>(side)];
  const int count = std::min<int>(bs.soldierCount, static_cast<int>(bs.soldiers.size()));
  for (int i = 0; i < count; ++i) {
    const Soldier& s = bs.soldiers[static_cast<size_t>(i)];
    if (s.data.soldierType == -1) continue;
    const size_t base = IsCrewPost(s.data.post) ? 10 : 0;
    if (s.healthState == 4) ++c[base];
    if (s.healthState == 3) ++c[base + 1];
    // The target team separates prisoners from men who withdrew: CountOrWithdrawSide also sets
    // status 6 but stores -1 there, so its soldiers are not counted as captured.
    const bool captured = (s.status == 6 || s.status == 8) && s.lastTargetTeam != -1;
    if (captured) {
      ++c[base + 2];
      // A captured man in health state 3 moves from one counter to the other instead of counting
      // twice. A crewman in that state raises counter 11, then 12, and 11 drops back.
      if (s.healthState == 3) --c[base + 1];
    }
  }
}

// Starts from cleared scores, so calling it again does not pile up losses. The side loop must
// follow the clearing, because each side writes into the other side's score.
void ScoreBattle(Operation* operation, int apply, int recordOwners) {
  if (!operation) return;
  for (SideScore& score : operation->battleScores) ClearSideScore(&score);
  for (int side = 0; side < 2; ++side) {
    ScoreSideVehicles(operation, side, apply);
    ScoreSideSoldiers(operation, side);
  }
  int32_t side0 = 0, side1 = 0;
  TallyVictoryLocations(operation, recordOwners, side0, side1);
}

// Run this after ScoreBattle, which clears the battle scores, and once per battle, since they are
// added to the operation's running scores at the end.
void ScoreBattleLocations(Operation* operation) {
  if (!operation) return;
  Operation& op = *operation;
  std::array<int32_t, 2> score{};
  int32_t sum = 0;
  const int map = op.battle.map;
  for (int i = 0; i < kVictoryLocations; ++i) {
    const int value = LocationValue(op.battle.locations[static_cast<size_t>(i)].value);
    // A battle map outside the operation's range makes every location unowned: its value still
    // enters the sum but goes to neither side.
    const int owner = map >= 0 && map < kOperationMaps ? op.owners[static_cast<size_t>(map)][static_cast<size_t>(i)] : 2;
    if (IsSide(owner)) score[static_cast<size_t>(owner)] += value;
    sum += value;
  }
  const std::array<int32_t, 2> percent = Percentages(score, sum);
  const int level = ResultLevel(percent[0], percent[1]);
  for (int s = 0; s < 2; ++s) {
    op.battleScores[static_cast<size_t>(s)].locationScore = score[static_cast<size_t>(s)];
    op.battleScores[static_cast<size_t>(s)].resultLevel = level;
  }
  if (!IsOperationKind(op)) return;
  for (int s = 0; s < 2; ++s)
    AddSideScore(&op.operationScores[static_cast<size_t>(s)], &op.battleScores[static_cast<size_t>(s)]);
  // Must follow the additions, because it sets the operation's location score and level afresh
  // from all maps instead of accumulating them.
  ScoreOperation(operation);
}

void ScoreOperation(Operation* operation) {
  if (!operation) return;
  Operation& op = *operation;
  std::array<int32_t, 2> score{};
  int32_t sum = 0;
  for (int map = 0; map < kOperationMaps; ++map) {
    // Maps in state -1 take no part, neither in the scores nor in the sum.
    if (op.definition.mapState[static_cast<size_t>(map)] == -1) continue;
    for (int i = 0; i < kVictoryLocations; ++i) {
      const int value = LocationValue(op.locationPoints[static_cast<size_t>(map)][static_cast<size_t>(i)]);
      const int owner = op.owners[static_cast<size_t>(map)][static_cast<size_t>(i)];
      if (IsSide(owner)) score[static_cast<size_t>(owner)] += value;
      sum += value;
    }
  }
  std::array<int32_t, 2> percent = Percentages(score, sum);
  // In the campaign the computer's side follows a scheduled share until the end.
  if (op.campaignFlag && !OperationOver()) {
    // Only the computer's share is replaced; the player's stays real. With the player on side 0
    // holding 60 percent at turn index 3, side 1 is given 52, so the lead is 8 and the level 1.
    const int curve = CampaignCurve(op.settings.turn + op.definition.startTurn);
    if (op.settings.playerSide == 1)
      percent[0] = 100 - curve;
    else
      percent[1] = curve;
  }
  const int level = ResultLevel(percent[0], percent[1]);
  for (int s = 0; s < 2; ++s) {
    op.operationScores[static_cast<size_t>(s)].locationScore = score[static_cast<size_t>(s)];
    op.operationScores[static_cast<size_t>(s)].resultLevel = level;
  }
}

// All three buffers share one size and are emptied first, so a null operation leaves valid empty
// strings. While the operation runs, the stored level is used; once it is over, the scores are
// computed again.
void GetOperationResultTexts(Operation* operation, char* title, char* text, char* spare, size_t size) {
  Put(spare, size, "");
  Put(title, size, "");
  Put(text, size, "");
  if (!operation) return;
  Operation& op = *operation;
  const bool campaign = op.campaignFlag != 0;
  const int playerSide = op.settings.playerSide == 1 ? 1 : 0;
  if (OperationOver()) {
    // The stored level may still contain the campaign's scheduled share, which no longer applies
    // once the operation is over.
    ScoreOperation(operation);
    const int level = op.operationScores[0].resultLevel;
    // The result is 2 when side 0 holds everything, 1 when side 1 does, and 3 otherwise. It also
    // picks the title: level -4 in a campaign gives result 1 and title 28813.
    op.result = level == 4 ? 2 : level == -4 ? 1 : 3;
    static constexpr int kTitles[2][3] = {{28800, 28801, 28799}, {28813, 28814, 28812}};
    Put(title, size, Text(kTitles[campaign][op.result - 1]));
    const bool ahead = (level > 0 && playerSide == 0) || (level < 0 && playerSide == 1);
    // The offsets are 0 for the player ahead, 1 for behind and 2 for level, as in the campaign
    // branch further down.
    const int which = level == 0 ? 2 : ahead ? 0 : 1;
    Put(text, size, Text((campaign ? 28815 : 28818) + which));
    return;
  }
  const int level = op.operationScores[0].resultLevel;
  const int first = campaign ? 28821 : op.settings.gameMode == 2 ? 28802 : 28828;
  const int turnsLeft = op.settings.turnCount - op.settings.turn;
  Put(title, size, std::string(Text(first)) + " " + std::to_string(turnsLeft) + " " + Text(28803));
  int id = 0;
  if (campaign) {
    const int ahead = playerSide == 0 ? level > 0 : level < 0;
    id = (playerSide == 0 ? 28822 : 28825) + (level == 0 ? 2 : ahead ? 0 : 1);
  } else {
    // Outside the campaign the texts name the side ahead: side 1, side 0, neither.
    const int base = op.settings.gameMode == 2 ? 28809 : 28829;
    id = level > 0 ? base + 1 : level < 0 ? base : base + 2;
  }
  Put(text, size, Text(id));
}

// Returns 1 on success, or the first other code a step gives, which also stops the work on the
// remaining side. Sides without a valid current group are skipped. Split teams are reunited before
// anything is stored.
int StoreBattleSurvivors(Operation* operation) {
  if (!operation) return 1;
  Operation& op = *operation;
  for (int side = 0; side < 2; ++side) {
    const int group = op.battleGroups.current[static_cast<size_t>(side)];
    if (group < 0 || group >= op.battleGroups.count()) continue;
    ForceBlock* force = &op.battleGroups.groups[static_cast<size_t>(group)].force;
    int rc = ReuniteTeamMembers(side);
    if (rc == 1) rc = StoreSurvivingSoldiers(side, force);
    if (rc == 1) rc = StoreSurvivingVehicles(side, force, op.battle.map, operation);
    if (rc == 1) rc = StoreSurvivingTeams(side, force);
    if (rc != 1) return rc;
    SortForceTeams(force);
  }
  return 1;
}

// Returns 0 once an operation battle has been handled, even if the save failed and only a warning
// was shown. It returns 1 when there is no operation, its kind does not carry on after a battle,
// or it is over; nothing is saved then.
int ApplyBattleResults(Operation* operation, std::string_view path) {
  if (!operation) return 1;
  Operation& op = *operation;
  OperationTurnManager* manager = GetOperationTurnManager();
  const bool operationMode = IsOperationMode(op);

  SettleForceMoraleCollapse(operation);
  SettleMapControl(operation);
  SettleMapControl(operation);

  // Control is settled before this call because EnemyHolds reads the control marks to decide which
  // vehicles and crews are captured.
  ScoreBattle(operation, 1, 1);
  ScoreBattleLocations(operation);

  // A clear win earns the winners experience.
  const int level = op.battleScores[0].resultLevel;
  // Levels 2, 3 and 4 earn 1, 2 and 3; a narrow win earns nothing. Level -3 gives side 1 an award
  // of 2 and side 0 none.
  const std::array<int, 2> award = {level >= 2 ? level - 1 : 0, level <= -2 ? -level - 1 : 0};
  for (int side = 0; side < 2; ++side) {
    BattleSide& bs = Sides[static_cast<size_t>(side)];
    const int count = std::min<int>(bs.soldierCount, static_cast<int>(bs.soldiers.size()));
    for (int i = 0; i < count; ++i) {
      Soldier& s = bs.soldiers[static_cast<size_t>(i)];
      if (s.data.soldierType == -1) continue;
      AwardSoldierExperience(&s, award[static_cast<size_t>(side)]);
      // Changed on the battle's soldiers before the survivors are stored, so the new value can
      // travel with them into the force.
      s.data.penaltyLevel = static_cast<int16_t>(s.data.penaltyLevel + 1);
    }
  }

  if (operationMode && manager)
    for (size_t s = 0; s < 2; ++s) {
      // A strike counts as used only when both its time and its ready value are down to 0.
      const bool air = op.airStrikeTime[s] == 0 && op.airStrikeReady[s] == 0;
      const bool artillery = op.artilleryTime[s] == 0 && op.artilleryReady[s] == 0;
      if (op.battleGroups.current[s] >= 0) manager->ConsumeSupport(op.battleGroups.current[s], air, artillery);
    }

  for (OwnedFortifications& works : op.fortifications)
    if (FortificationList* list = works.get()) {
      // Each list has to report before it is destroyed, and both happen before the operation is
      // copied below.
      list->ReportToOperation();
      works.reset();
    }

  // The survivors go into a copy, so the operation in play is untouched
  // until the file holds the whole result.
  Operation after;
  after = op;
  for (size_t s = 0; s < 2; ++s) {
    const int group = after.battleGroups.current[s];
    // The old force is reset first, so the group ends up with the survivors rather than a mixture
    // of both.
    if (group >= 0 && group < after.battleGroups.count())
      InitForceBlock(static_cast<int>(s), &after.battleGroups.groups[static_cast<size_t>(group)].force);
  }
  StoreBattleSurvivors(&after);
  for (size_t s = 0; s < 2; ++s) {
    const int group = after.battleGroups.current[s];
    if (group < 0 || group >= after.battleGroups.count()) continue;
    ForceBlock& force = after.battleGroups.groups[static_cast<size_t>(group)].force;
    // Roles are assigned in a second pass, when the force's teams have been stored and sorted.
    for (int team = 0; team < static_cast<int>(force.teams.size()); ++team) AssignForceTeamRoles(team, &force);
  }

  if (operationMode && manager) {
    const int map = op.battle.map;
    // True when the side holds no location worth points on this map, or when the map is out of
    // range.
    auto ownsNone = [&](int side) {
      if (map < 0 || map >= kOperationMaps) return true;
      for (int i = 0; i < kVictoryLocations; ++i)
        if (op.battle.locations[static_cast<size_t>(i)].value > 0 &&
            op.owners[static_cast<size_t>(map)][static_cast<size_t>(i)] == side)
          return false;
      return true;
    };
    int leaving = -1;
    // At most one group leaves per battle, and side 0 is tested first: if neither side owns a
    // location and the end code is not 2, side 0 is still the one removed. The removal is made in
    // the copy.
    if (op.endCode == 2 || ownsNone(0))
      leaving = 0;
    else if (op.endCode == 3 || ownsNone(1))
      leaving = 1;
    if (leaving >= 0) manager->RemoveGroup(after.battleGroups.current[static_cast<size_t>(leaving)], 1, &after);
  }

  if (!IsOperationKind(op)) return 1;
  if (manager && manager->operationOver) return 1;
  if (operationMode && manager) manager->RecordBattle();
  if (SaveOperation(&after, path) != 1) ShowWarning(FormatResPath(kMsgResultsNotSaved, path));
  return 0;
}

void AdvanceOperationPhase(Operation* operation) {
  if (!operation) return;
  Operation& op = *operation;
  OperationTurnManager* manager = GetOperationTurnManager();
  const bool client = net_IsClient();
  // A turn has two phases, 0 and 1; stepping past 1 starts the next turn at phase 0.
  if (++op.settings.phase >= 2) {
    ++op.settings.turn;
    op.settings.phase = 0;
    if (!client) {
      const int turn = op.settings.turn + op.definition.startTurn;
      for (int side = 0; side < 2; ++side)
        op.forcePools.RefillSide(side, op.settings.strength[static_cast<size_t>(side)], turn);
      if (manager) op.weather = manager->Weather(turn);
    }
  }
  // A network client only moves the clock; reinforcements, weather and resupply are left to the
  // other end.
  if (client) return;
  std::vector<int> draw(op.battleGroups.groups.size());
  // The draws put the groups in random order: higher numbers go first and ties keep list order.
  // Draws of 2, 5 and 2 handle group 1, then 0, then 2.
  for (int& d : draw) d = Draw() % 6;
  for (int level = 5; level >= 0; --level)
    for (size_t g = 0; g < draw.size() && g < op.battleGroups.groups.size(); ++g) {
      if (draw[g] != level) continue;
      if (!op.battleGroups.groups[g].RepairAndResupply() && manager)
        manager->RemoveGroup(static_cast<int>(g), 1, operation);
    }
}

// Counts the soldiers still able to fight, and with apply also withdraws them. A second applied
// call counts 0, because status 6 excludes them. Before the battle no soldier is counted or
// changed, yet apply still sets the end code.
int16_t CountOrWithdrawSide(Operation* operation, int side, int apply) {
  if (!operation || !IsSide(side)) return 0;
  int16_t count = 0;
  if (!PreBattle) {
    BattleSide& bs = Sides[static_cast<size_t>(side)];
    const int soldiers = std::min<int>(bs.soldierCount, static_cast<int>(bs.soldiers.size()));
    for (int i = 0; i < soldiers; ++i) {
      Soldier& s = bs.soldiers[static_cast<size_t>(i)];
      if (s.data.soldierType == -1 || s.healthState > 2 || (s.status >= 6 && s.status <= 8)) continue;
      ++count;
      if (apply) {
        s.status = 6;
        s.lastTargetTeam = -1;
      }
    }
    if (apply)
      for (Team& t : bs.teams)
        if ((t.kind == 1 || t.kind == 2 || t.kind >= 13) && t.forceData.vehicle >= 0) t.state = 2;
  }
  if (apply) operation->endCode = static_cast<uint8_t>(side == 0 ? 4 : 5);
  return count;
}

// Returns kVictoryLocations, one past the last index, when nothing matches, so callers must test
// for it before indexing.
int LocationIndexAtMegatile(int megatile, const Operation* operation) {
  if (!operation) return kVictoryLocations;
  // The battle marks a location by setting its row byte's top bit; a
  // marked location still lies on its megatile.
  const int perRow = operation->battle.summary.columns / 3;
  for (int i = 0; i < kVictoryLocations; ++i) {
    const VictoryLocation& l = operation->battle.locations[static_cast<size_t>(i)];
    if (l.value > 0 && l.column + perRow * (l.row & 0x7F) == megatile) return i;
  }
  return kVictoryLocations;
}

int LocationIndexAtMegatile(int megatile) { return LocationIndexAtMegatile(megatile, CurrentOperation()); }

// False when there is no current operation, no location on the megatile, or no valid battle map.
bool LocationOwnedBy(int megatile, int side) {
  const Operation* op = CurrentOperation();
  const int index = LocationIndexAtMegatile(megatile);
  if (!op || index >= kVictoryLocations || op->battle.map < 0 || op->battle.map >= kOperationMaps) return false;
  return op->owners[static_cast<size_t>(op->battle.map)][static_cast<size_t>(index)] == side;
}

}  // namespace hf4
