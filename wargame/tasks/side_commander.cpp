// The side commander's battle: its set-up at battle start, its periodic tick,
// the two sides' tallies and postures, the computer side's calls for air
// strikes and barrages, and its decision to end the battle or withdraw.
// The record keeps "none" (255) as int8 -1, so bytes are compared unsigned.
#include <algorithm>
#include <vector>

#include "wargame/campaign/game_settings.h"
#include "wargame/tasks/commander.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/task_neighbours.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/zones.h"

namespace hf4 {

// Rates both sides from team strength, losses and victory points, and turns the rating into a
// posture, a battle phase and requests to end the battle. StartBattle has to run first, since it
// fixes the sides, the starting tallies and the base postures that later scores are measured
// against. Tick then refreshes the tallies, picks the leading side, and for a computer side
// updates posture and then phase, each step reading what the one before it stored. The strike and
// barrage methods share the target list built from the enemy's teams, and the ready flags that
// Tick raises.
const int8_t kDoctrinePosture[2][6][6] = {
    {{2, 3, 3, 3, 3, 0}, {3, 3, 4, 4, 3, 1}, {0, 1, 3, 1, 1, 0},
     {1, 2, 3, 3, 1, 0}, {1, 1, 3, 1, 1, 0}, {4, 4, 4, 4, 4, 4}},
    {{1, 3, 3, 3, 2, 0}, {1, 2, 4, 3, 2, 0}, {0, 0, 1, 0, 0, 0},
     {1, 1, 3, 1, 1, 0}, {1, 3, 3, 3, 2, 0}, {3, 3, 4, 4, 3, 2}},
};

namespace {

constexpr int kNone = 255;

int Byte(int8_t value) { return static_cast<uint8_t>(value); }
bool IsSide(int side) { return side == 0 || side == 1; }
// Callers check IsSide first: a side of -1 would become a huge index here.
size_t At(int side) { return static_cast<size_t>(side); }

// The class of the side's battle-group definition; a side without one, or a
// class outside the doctrine table, counts as class 0.
int GroupClassOfSide(int side) {
  int32_t groupClass = 0;
  std::array<uint8_t, 4> values{};
  if (!CampaignOps().sideGroupDefinition(side, groupClass, values)) return 0;
  return groupClass >= 0 && groupClass <= 5 ? groupClass : 0;
}

// The side's end request of the current battle.
bool SideAsksToEnd(int side) { return IsSide(side) && CampaignOps().sideAgreesToEnd(side); }

// The other side of `side` has left the battle (end code 4 or 5 against it).
bool OtherSideWithdrew(int side) {
  const int code = CampaignOps().battleEndCode();
  return (side == 0 && code == 5) || (side == 1 && code == 4);
}

// The value of a seen enemy team for off-map fire, weighted by what the
// computer side can answer it with: anti-tank classes count more when it has
// vehicles of its own, vehicles count more otherwise.
int SupportValue(const TeamControl& t, bool ownVehicles) {
  // The greater of the two strengths counts, so a value of 100 becomes 150 for class 15 when the
  // side has vehicles, and 125 for class 12 when it has none.
  const int value = std::max<int>(t.strength, t.effectiveStrength);
  const int c = t.teamClass;
  if (ownVehicles) return c >= 14 && c <= 16 ? value * 3 / 2 : value;
  return (c >= 11 && c <= 13) || c == 19 ? value * 5 / 4 : value;
}

// The team pointer is borrowed from the side's team list, so an entry is meant for use within one
// call and not for keeping.
struct SupportTarget {
  TeamControl* team;
  int value;
};

// The enemy battle teams the side sees, with their values.
std::vector<SupportTarget> SupportTargets(int side, int enemy, const SideTally& own) {
  std::vector<SupportTarget> targets;
  if (!IsSide(side) || !IsSide(enemy)) return targets;
  const bool ownVehicles = own.classGroupTeams[1] > 0;
  // The position test matters to the callers: PixelPoint and the distance loop of TryBarrage
  // dereference it without asking again.
  for (TeamControl* t = TeamControl_FirstOfSide(enemy); t; t = t->nextInSideTeams)
    if (t->commandsTeam && (t->sightFlags & kSightSeen) && t->position)
      targets.push_back({t, SupportValue(*t, ownVehicles)});
  return targets;
}

void PixelPoint(const TeamControl& t, int& x, int& y) {
  BattleDataOps().mapLocationToPixels(TeamControl_GetTileIndex(&t), t.position->subCell, x, y);
}

}  // namespace

// Averages the loss of men and the loss of mean strength, both in percent of the start. From 50
// men and mean strength 300 to 40 men and 225 the losses are 20 and 25, giving 22. A side that
// started with no men or no strength counts as 0, which also avoids dividing by zero; a side that
// has grown gives a negative figure.
int SideLossPercent(const SideTally& start, const SideTally& now) {
  const int32_t startMean = (start.strengthSum + start.effectiveSum) / 2;
  const int32_t nowMean = (now.strengthSum + now.effectiveSum) / 2;
  if (start.men <= 0 || startMean <= 0) return 0;
  const int menLoss = (start.men - now.men) * 100 / start.men;
  const int strengthLoss = static_cast<int>((startMean - nowMean) * 100 / startMean);
  return (strengthLoss + menLoss) / 2;
}

// Counts the side's teams at most once per planner turn; later calls in the same turn return the
// stored cohesion. The sums restart from zero on each recount, so nothing carries over from
// earlier turns.
int32_t SideTally::Refresh() {
  const int16_t turn = PlannerTurn();
  if (stamp == turn) return cohesion;
  stamp = turn;
  men = teams = ableTeams = commandTeams = 0;
  classGroupTeams = {};
  strengthSum = effectiveSum = 0;
  meanAmmo = 0;
  int64_t ammo = 0;
  if (IsSide(side))
    for (const TeamControl* t = TeamControl_FirstOfSide(side); t; t = t->nextInSideTeams) {
      ++teams;
      // Fixed and group-changed teams count in `teams` alone and add no men, strength or
      // ammunition.
      if (t->state & (kControlFixed | kControlGroupChanged)) continue;
      men = static_cast<int16_t>(men + t->menCount);
      if (t->classGroup >= 0 && t->classGroup <= 3) ++classGroupTeams[static_cast<size_t>(t->classGroup)];
      if (t->teamClass >= 17 && t->teamClass <= 19) ++commandTeams;
      // Only teams able to act enter the ammunition mean, which is why it is divided by ableTeams
      // and not by teams.
      if (t->ableToAct == 1) {
        ++ableTeams;
        ammo += t->ammoLevel;
      }
      strengthSum += t->strength;
      effectiveSum += t->effectiveStrength;
    }
  meanAmmo = ableTeams > 0 ? static_cast<int32_t>(ammo / ableTeams) : 0;
  cohesion = IsSide(side) ? BattleDataOps().sideCohesion(side) : 0;
  return cohesion;
}

// Recounts both sides' points once per planner turn. The stamp is set before the sum is checked,
// so a rejected tally keeps the old points until a later turn.
void VictoryPointTally::Refresh() {
  const int16_t turn = PlannerTurn();
  if (stamp == turn) return;
  stamp = turn;
  int32_t now[2] = {0, 0};
  CampaignOps().tallyVictoryLocations(0, now[0], now[1]);
  // A sum that differs from the battle's total is a tally caught mid-change.
  if (now[0] + now[1] != total) return;
  for (size_t s = 0; s < 2; ++s) {
    if (now[s] == currentPoints[s]) continue;
    currentPoints[s] = now[s];
    change[s] = now[s] - startPoints[s];
    // Moves only when a side's points really differ, because WantsBattleEnd measures the
    // standstill from this turn.
    lastChangeTurn = turn;
  }
}

void AICommander::StartBattle() {
  const int16_t turn = PlannerTurn();
  // Side 0 is tested first, so it becomes the commander's side when both are computer controlled.
  aiSide = static_cast<int8_t>(CampaignOps().computerControlled(0) ? 0 : CampaignOps().computerControlled(1) ? 1 : -1);
  // Without a computer side this is 2, which fails IsSide, so requests and target searches for it
  // come back empty.
  otherSide = static_cast<int8_t>(IsSide(aiSide) ? 1 - aiSide : 2);
  leadingSide = -1;

  int32_t points[2] = {0, 0};
  CampaignOps().tallyVictoryLocations(0, points[0], points[1]);
  victoryPoints.Reset();
  for (size_t s = 0; s < 2; ++s) victoryPoints.startPoints[s] = victoryPoints.currentPoints[s] = points[s];
  victoryPoints.total = points[0] + points[1];
  victoryPoints.stamp = victoryPoints.lastChangeTurn = turn;

  // The operation keeps no current-battle flag or role bytes yet: those keep
  // their reset values.
  mapIndex = static_cast<int8_t>(CampaignOps().battleMapIndex());

  for (int s = 0; s < 2; ++s) {
    SideTally& start = startTally[At(s)];
    start.side = static_cast<int8_t>(s);
    // A stamp one turn back makes Refresh count now; a stamp equal to this turn would make it
    // return at once.
    start.stamp = static_cast<int16_t>(turn - 1);
    start.Refresh();
    currentTally[At(s)].CopyFrom(start);
  }

  BuildZoneCells();

  const int classes[2] = {GroupClassOfSide(0), GroupClassOfSide(1)};
  // Indexed by side, own class, then the other side's class. Class 0 on side 0 against class 2 on
  // side 1 gives 3 for side 0 and 0 for side 1.
  for (int s = 0; s < 2; ++s) basePosture[At(s)] = kDoctrinePosture[s][classes[s]][classes[1 - s]];

  planChanged = 0;
  TheSectorTally().Build(IsSide(aiSide) ? aiSide : 0);
  FormGroups();

  const int mode = CampaignOps().gameMode();
  for (int s = 0; s < 2; ++s) {
    std::array<int32_t, 2> contested{-1, -1};
    if (mode == 1 || mode == 4) battleGroupIndex[At(s)] = s;
    else battleGroupIndex[At(s)] = CampaignOps().contestedGroups(contested) ? contested[At(s)] : -1;
    permissions[At(s)].Roll(s);
    // Read as 255 by UpdatePosture just below, which then chooses a first plan instead of
    // reviewing one.
    planKind[At(s)] = -1;
    const int8_t p = static_cast<int8_t>(UpdatePosture(s, true));
    posture[At(s)] = startPosture[At(s)] = lowestPosture[At(s)] = p;
    newBattleFlag = static_cast<int8_t>(CampaignOps().sideNewBattleFlag(s) == 0 ? 1 : 0);
  }

  if (IsSide(aiSide))
    replanPeriod = static_cast<int16_t>(permissions[At(aiSide)].planTempo + 30 - ShellOps().randomNumber() % 7);
  else
    replanPeriod = 1000;

  phase = previousPhase = 0;
  airAvailable = airReady = 0;
  airStamp = turn;
  artilleryAvailable = artilleryReady = 0;
  artilleryStamp = turn;
}

// Tallies come first because the lead, the posture and the phase are all computed from them.
// Without a computer side only the tallies, the lead and the support timers are kept up.
void AICommander::Tick() {
  const int turn = PlannerTurn();
  victoryPoints.Refresh();
  for (SideTally& t : currentTally) t.Refresh();

  int32_t standing[2];
  for (size_t s = 0; s < 2; ++s) {
    standing[s] = currentTally[s].cohesion;
    // The share of victory points is scaled to 512 before it joins cohesion: 30 points of 120 add
    // 128.
    if (victoryPoints.total > 0) standing[s] += victoryPoints.currentPoints[s] * 512 / victoryPoints.total;
  }
  leadingSide = static_cast<int8_t>(standing[0] > standing[1] ? 0 : standing[1] > standing[0] ? 1 : -1);

  // More than ten turns must pass since the stamp: stamped on turn 20, the support is ready from
  // turn 31.
  if (airAvailable == 1 && airReady == 0 && airStamp + 10 < turn) airReady = 1;
  if (artilleryAvailable == 1 && artilleryReady == 0 && artilleryStamp + 10 < turn) artilleryReady = 1;

  if (!IsSide(aiSide)) return;
  posture[At(aiSide)] = static_cast<int8_t>(UpdatePosture(aiSide, false));
  if (reservesReleased[At(aiSide)] == 0 && ShouldReleaseReserves(aiSide)) ReleaseReserves(aiSide);

  UpdatePhase();
  if (WantsBattleEnd()) {
    TryWithdraw();
    // From phase 2 on, the agreement is sent only on the tick that enters it; later ticks find
    // previousPhase at 2 or 3 and stay silent.
    if (Byte(previousPhase) < 2) {
      CombatOps().setSideAgreesToEnd(1, aiSide);
      // State 2: side 0 agrees before side 1; state 1: side 1 agrees while side 0 has not.
      OrderOps().announceCeaseFire(aiSide, aiSide == 0 ? 2 : 1);
    }
  }
  // Must follow the test above: stored earlier, a jump into phase 2 or 3 would look old and the
  // agreement would not be sent.
  previousPhase = phase;

  // A period of 0 (a tempo byte of -30 and a roll of 0) replans every turn.
  const int period = replanPeriod == 0 ? 1 : replanPeriod;
  // Counted on the turn number itself, not from the battle's start: a period of 26 flags on turns
  // 26, 52 and 78.
  if (turn % period == 0) FlagGroupsForReplan();
}

// Sums a score from bias, supply, strength, lead, losses and missing arms, then moves the posture
// by a level; a high score leads to a lower number. The result is returned, not stored, so the
// caller must write it to `posture`. At the start the base posture is loaded first as the level to
// move from.
int AICommander::UpdatePosture(int side, bool atStart) {
  if (!IsSide(side)) return kNone;
  const int other = 1 - side;
  if (atStart) posture[At(side)] = basePosture[At(side)];
  const SideTally& own = currentTally[At(side)];
  const SideTally& enemy = currentTally[At(other)];
  const SideTally& ownStart = startTally[At(side)];
  const SideTally& enemyStart = startTally[At(other)];

  int score = permissions[At(side)].postureBias;
  const int mode = CampaignOps().gameMode();
  int32_t supplyLevel = 0, pool = -1;
  // Modes 1 and 4 get a flat 5. Otherwise a supply level of 3 or more adds by pool fill: 70
  // percent gives 70 / 10 - 2 = 5, and an empty pool costs 2.
  if (mode == 1 || mode == 4) score += 5;
  else if (CampaignOps().battleGroupSupply(battleGroupIndex[At(side)], supplyLevel, pool) && supplyLevel >= 3)
    score += CampaignOps().forcePoolFillPercent(pool) / 10 - 2;

  // Whole-number ratios, each capped at 10; a zero divisor leaves the plain strength. Own strength
  // 900 against effective 300 gives 3, enemy 400 against effective 600 gives 0, so the score rises
  // by 3.
  const int32_t a = enemy.effectiveSum != 0 ? own.strengthSum / enemy.effectiveSum : own.strengthSum;
  const int32_t b = own.effectiveSum != 0 ? enemy.strengthSum / own.effectiveSum : enemy.strengthSum;
  score += static_cast<int>(std::min<int32_t>(a, 10) - std::min<int32_t>(b, 10));

  if (enemy.strengthSum < 3 * own.strengthSum) score += 2;
  else if (own.strengthSum < 3 * enemy.strengthSum) score -= 2;

  if (leadingSide == side) score += 2;
  else if (leadingSide == other) score -= 2;

  // Own losses weigh twice as much as the enemy's: 40 percent lost costs 4 here, while the same
  // enemy loss adds 2.
  score -= SideLossPercent(ownStart, own) / 10;
  score += SideLossPercent(enemyStart, enemy) / 20;

  if (own.commandTeams <= 0) score -= 3;
  // Counts only when the side had such teams at the start, so a force that never had them is not
  // marked down.
  if (own.classGroupTeams[0] == 0 && ownStart.classGroupTeams[0] > 0) score -= 2;
  if (own.classGroupTeams[1] == 0 && ownStart.classGroupTeams[1] > 0) score -= 2;
  const auto armoured = [](const SideTally& t) {
    return t.classGroupTeams[1] + t.classGroupTeams[2] + t.classGroupTeams[3] > 0;
  };
  if (own.classGroupTeams[1] > 0 && !armoured(enemy)) score += 4;
  if (enemy.classGroupTeams[1] > 0 && !armoured(own)) score -= 4;

  // One level per evaluation, with a band of hysteresis around each level.
  const int16_t s = static_cast<int16_t>(score);
  const int before = Byte(posture[At(side)]);
  int result = before;
  // The gaps stop flicker: posture 2 falls to 3 at a score of -5 but returns to 2 only at 0 or
  // more. A posture outside 0 to 4 gives 255.
  switch (before) {
    case 0: result = s <= 5 ? 1 : 0; break;
    case 1: result = s >= 10 ? 0 : s <= 0 ? 2 : 1; break;
    case 2: result = s >= 5 ? 1 : s <= -5 ? 3 : 2; break;
    case 3: result = s >= 0 ? 2 : s <= -10 ? 4 : 3; break;
    case 4: result = s >= -5 ? 3 : 4; break;
    default: result = kNone; break;
  }

  // Roles override the score at the start only: a side with a role does not open at 3 or 4, and a
  // side without one facing a role opens at 3 or above.
  if (atStart) {
    if (Byte(battleRole[At(side)]) != kNone) {
      if (result == 3 || result == 4) result = 2;
    } else if (Byte(battleRole[At(other)]) != kNone && result <= 2) {
      result = 3;
    }
  }

  if (Byte(planKind[At(side)]) == kNone) {
    ChooseFirstPlan(side, other, result);
    planChanged = 0;
  } else if (result != before) {
    ReviewPlan(side, other, result);
    planChanged = 1;
  }
  if (result < Byte(lowestPosture[At(side)])) lowestPosture[At(side)] = static_cast<int8_t>(result);
  return result;
}

bool AICommander::IsOutmatched(int side) const {
  if (!IsSide(side)) return false;
  return currentTally[At(side)].strengthSum < 3 * currentTally[At(1 - side)].strengthSum;
}

// Phases 0 and 1 can swap as points and cohesion change, but nothing here leads from 2 or 3 back
// to them. The other side's withdrawal is tested before the loss of able teams, so it wins when
// both hold.
void AICommander::UpdatePhase() {
  if (!IsSide(aiSide)) return;
  const SideTally& tally = currentTally[At(aiSide)];
  if (OtherSideWithdrew(aiSide)) {
    phase = 2;
    return;
  }
  if (tally.ableTeams <= 0) {
    phase = 3;
    return;
  }
  const int c = tally.cohesion;
  const int share = victoryPoints.total > 0
                        ? static_cast<int16_t>(victoryPoints.currentPoints[At(aiSide)] * 100 / victoryPoints.total)
                        : 0;
  const int p = Byte(posture[At(aiSide)]);
  const bool defensive = p == 3 || p == 4;
  if (phase == 0) {
    // Cohesion 250 with a share of points stays in phase 0 at posture 2, but moves to 1 at posture
    // 3. At 306 or more, a defensive side moves only if it started at posture 2 or lower.
    if (share > 0 && (c < 204 || (defensive && (c < 306 || Byte(startPosture[At(aiSide)]) <= 2)))) phase = 1;
  } else if (phase == 1) {
    if (share <= 0) phase = 0;
    else if (c < 102 || (defensive && c < 204)) phase = 2;
  }
}

// Whether the computer side ends the battle now, from its phase, the other
// side's request, the end options and how long the victory points have
// stood still. Without a computer side, or before battle start, it never does.
bool AICommander::WantsBattleEnd() const {
  if (!IsSide(aiSide) || phase < 0 || phase > 3) return false;
  // Phases 2 and 3 need no request from the other side; phase 1 accepts one at once, and phase 0
  // only under the two conditions below.
  if (phase >= 2) return true;
  if (!SideAsksToEnd(otherSide)) return false;
  if (phase == 1) return true;
  const int turn = PlannerTurn();
  const VictoryPointTally& v = victoryPoints;
  // With the last change on turn 40 this holds from turn 71. A lastChangeTurn of -2 switches the
  // test off.
  const bool settledSingleBattle = !CampaignOps().endOption(kEndTimer) && CampaignOps().gameMode() == 1 &&
                                   v.lastChangeTurn != -2 && turn - v.lastChangeTurn > 30;
  // The division rounds down, so 119 points of 120 give 99 and do not count as all.
  const bool holdsAll = v.total > 0 && static_cast<int16_t>(v.currentPoints[At(aiSide)] * 100 / v.total) >= 100;
  return settledSingleBattle || holdsAll;
}

// Returns whether the side wants to end, even when TryWithdraw did nothing, and unlike Tick it
// sends no agreement.
bool AICommander::ConsiderBattleEnd() {
  if (!WantsBattleEnd()) return false;
  TryWithdraw();
  return true;
}

// Acts only in phase 3, with no able team left, and not when the other side has already left or
// asked to end. True means the withdrawal call was made.
bool AICommander::TryWithdraw() {
  if (!IsSide(aiSide) || CampaignOps().endOption(kEndBattleMorale) || phase != 3) return false;
  if (OtherSideWithdrew(aiSide) || SideAsksToEnd(otherSide)) return false;
  CampaignOps().countOrWithdrawSide(aiSide, 1);
  return true;
}

// Aims at the most valuable seen team, the first found among equals. The ready flag and stamp are
// spent whatever the roll, but airAvailable only when a strike is ordered, so after a failed roll
// Tick can make it ready again.
void AICommander::TryAirStrike() {
  if (!IsSide(aiSide)) return;
  const std::vector<SupportTarget> targets = SupportTargets(aiSide, otherSide, currentTally[At(aiSide)]);
  const SupportTarget* best = nullptr;
  for (const SupportTarget& t : targets)
    if (!best || t.value > best->value) best = &t;
  // The value is the chance out of 250: 100 succeeds on remainders 0 to 99, and 250 or more cannot
  // fail.
  if (best && best->value > 0 && ShellOps().randomNumber() % 250 < best->value) {
    int x = 0, y = 0;
    PixelPoint(*best->team, x, y);
    CombatOps().orderAirStrike(aiSide, x, y);
    airAvailable = 0;
  }
  airReady = 0;
  airStamp = PlannerTurn();
}

void AICommander::TryBarrage() {
  if (!IsSide(aiSide)) return;
  const std::vector<SupportTarget> targets = SupportTargets(aiSide, otherSide, currentTally[At(aiSide)]);
  // A barrage falls on a spot: a team counts with every other within one cell.
  const SupportTarget* best = nullptr;
  int bestScore = 0;
  for (const SupportTarget& t : targets) {
    // A team worth 120 scores 22, and a neighbour worth 80 within one cell adds 18, so the spot
    // scores 40. The flat 10 per team favours clusters over a single strong team.
    int score = t.value / 10 + 10;
    for (const SupportTarget& n : targets)
      if (&n != &t && t.team->position->CellDistance(*n.team->position) <= 1) score += n.value / 10 + 10;
    if (!best || score > bestScore) {
      best = &t;
      bestScore = score;
    }
  }
  // The whole cluster's score sets the chance, while the fire is aimed at the one team in its
  // middle.
  if (best && bestScore > 0 && ShellOps().randomNumber() % 250 < bestScore) {
    int x = 0, y = 0;
    PixelPoint(*best->team, x, y);
    CombatOps().orderBarrage(aiSide, x, y);
    artilleryAvailable = 0;
  }
  // Spent even without a target or after a failed roll, which makes the next try wait for Tick's
  // ten-turn delay.
  artilleryReady = 0;
  artilleryStamp = PlannerTurn();
}

}  // namespace hf4
