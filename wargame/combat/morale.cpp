// The soldier-level half of the status pass: morale value, suppression,
// the morale state machine with its throttled messages, and weapon wear.
#include "wargame/combat/morale.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/combat/soldier_cover.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/trait_checks.h"
#include "wargame/combat/value_scales.h"
#include "wargame/shell/utilities.h"

namespace hf4 {

namespace {

// Battle times of the last suppression and the last morale message: each
// kind is posted at most once in 100 units of battle time.
int32_t g_lastSuppressionMessage = 0;
int32_t g_lastMoraleMessage = 0;

// The values are ordered and the code depends on it: a larger suppression state is worse, recovery
// is done by subtracting one, and tests compare against plain numbers.
enum : int8_t { kGood = 1, kSuppressed = 2, kPinned = 3, kCowering = 4, kStunned = 5 };
// Here a larger value means bolder. Code below subtracts 1 or 2 from the state, adds 1 to it and
// compares it with the literals 3 and 4, so the order and spacing must stay: below 4 a man is
// shaken, from 4 up he is steady.
enum : int8_t { kRouted = 1, kPanicky = 2, kBroken = 3, kNormal = 4, kHeroic = 5, kFanatic = 6, kBerserk = 7 };
constexpr int kOrderRoutTo = 2;
constexpr int kOrderBreak = 3;
constexpr int kOrderRunTo = 15;
constexpr int kInCover = 5;

// Gives null for a team index outside the side's roster, which callers use as the sign that the
// soldier has no team. The side is masked to 0 or 1 before it indexes.
Team* TeamOf(const Soldier& soldier) {
  auto& teams = Sides[static_cast<size_t>(soldier.side & 1)].teams;
  if (soldier.team < 0 || soldier.team >= static_cast<int>(teams.size())) return nullptr;
  return &teams[static_cast<size_t>(soldier.team)];
}

const TeamType* TypeOf(const Team& team) {
  const auto& types = TeamTypes[static_cast<size_t>(team.side & 1)];
  const int t = team.forceData.teamType;
  return t >= 0 && t < static_cast<int>(types.size()) ? &types[static_cast<size_t>(t)] : nullptr;
}

// The winter condition: the operation's winter campaign with a winter
// battle, for a team whose type is not used to it.
bool WinterCondition(const Operation& op, const Team& team) {
  // A team whose type index is out of range has no type here and so is not counted as suffering
  // from winter.
  const TeamType* type = TypeOf(team);
  return op.condition == 3 && (op.battleCondition == 3 || op.battleCondition == 4) && type && type->regularFlag == 0;
}

// Terrain code 0 is the bare ground meant here; with no current operation the answer is false.
bool OnBareWinterGround(const Soldier& soldier, const Team& team) {
  const Operation* op = CurrentOperation();
  return op && WinterCondition(*op, team) && SubCellTerrainCode(soldier.tile, soldier.subCell) == 0;
}

bool RidingInside(const Team& team) { return IsVehicleCrew(team); }

const Megatile* BlockOf(int tile) {
  const int m = MegatileOfTile(tile);
  return m >= 0 && m < static_cast<int>(Megatiles.size()) ? &Megatiles[static_cast<size_t>(m)] : nullptr;
}

// One byte holds two countdowns, suppression in the low four bits and morale in the high four. A
// value of 0x73 means suppression 3 and morale 7.
int SuppressionCounter(const Soldier& s) { return s.stateCounters & 0x0F; }
int MoraleCounter(const Soldier& s) { return s.stateCounters >> 4; }
// The clamp to 0..15 keeps a large count from spilling into the other counter's bits, and the mask
// leaves that counter untouched.
void SetSuppressionCounter(Soldier& s, int c) {
  s.stateCounters = static_cast<uint8_t>((s.stateCounters & 0xF0) | (std::clamp(c, 0, 15)));
}
void SetMoraleCounter(Soldier& s, int c) {
  s.stateCounters = static_cast<uint8_t>((s.stateCounters & 0x0F) | (std::clamp(c, 0, 15) << 4));
}

// The team's stressFlags packs several levels above its single-bit flags: bits 28 to 31 hold this
// suppression level, bits 24 to 27 the command loss level, and bits 20 to 22 the loss count tested
// by TeamLossRuns.
uint32_t TeamSuppressionLevel(const Team& t) { return t.stressFlags >> 28; }
// The level is masked, not clamped, so 16 would wrap to 0. Callers here pass 4, 15 or one less
// than a level that is not zero.
void SetTeamSuppressionLevel(Team& t, uint32_t level) {
  t.stressFlags = (t.stressFlags & 0x0FFFFFFFu) | ((level & 15u) << 28);
}
bool TeamLossRuns(const Team& t) { return ((t.stressFlags >> 20) & 7u) != 0; }
uint32_t CommandLossLevel(const Team& t) { return (t.stressFlags >> 24) & 15u; }

// A message that comes too early is dropped, not queued, and leaves the stored time alone. With a
// last post at 300, one at 400 is dropped and one at 401 goes out. As the times start at 0,
// nothing of these kinds is posted up to battle time 100.
void PostThrottled(int32_t& last, Team* team, const char* text, int kind, int cue) {
  if (BattleTime - last <= 100) return;
  last = BattleTime;
  PostBattleMessage(team, text, kind, cue);
}

// The morale texts name the man.
std::string Named(int id, const Soldier& soldier) {
  // The resource text serves as the format with the name as its sole argument, so it may hold one
  // string place at most. A result longer than 599 characters is cut.
  char line[600];
  std::snprintf(line, sizeof line, GetResString(static_cast<uint32_t>(id)), soldier.data.name.data());
  return line;
}

// A negative index stands for an unfilled post and gives null.
Soldier* TeamMember(const Team& team, int16_t index) { return index < 0 ? nullptr : SideSoldier(team.side & 1, index); }

// The surrender test of a shaken man (step 8 of the state machine).
bool SurrenderTest(const Soldier& soldier, Team& team, int& enemy) {
  // The nearest enemy in sight is an index into the other side's teams, and the same number is
  // handed back in enemy on success. On failure enemy is left as it was.
  const SpottingRow* row = TeamSpottingRow(team.side & 1, team.index);
  if (!row || row->nearestInSight < 0 || row->nearestInSight >= static_cast<int>(row->cells.size())) return false;
  const SpottingCell& cell = row->cells[static_cast<size_t>(row->nearestInSight)];
  if (cell.distance >= 20) return false;
  constexpr uint32_t kCornered = 0x7Cu | (3u << 14) | (3u << 18);  // ambushed, outnumbered, encircled, exposed
  if (!(team.stressFlags & kCornered)) return false;
  // The direction from the man to that enemy team picks which of his cover values counts, so good
  // cover on another side does not keep him from giving up.
  const int toward = DirectionBetween(soldier.tile, soldier.subCell,
                                      Sides[static_cast<size_t>((team.side & 1) ^ 1)]
                                          .teams[static_cast<size_t>(row->nearestInSight)]
                                          .position.tile,
                                      Sides[static_cast<size_t>((team.side & 1) ^ 1)]
                                          .teams[static_cast<size_t>(row->nearestInSight)]
                                          .position.subCell);
  // A man in state 3 or better needs cover below 250 toward the enemy to go on; one in state 1 or
  // 2 goes on whatever his cover. TrySurrender is asked last, and just for teams of at most two
  // men.
  if (!(soldier.cover[static_cast<size_t>(std::clamp(toward, 0, 9))] < 250 || soldier.moraleState < 3)) return false;
  if (team.menCount >= 3 || !TrySurrender(&team, team.position.tile, 15)) return false;
  enemy = row->nearestInSight;
  return true;
}

}  // namespace

// If the battle clock starts again from a low value, old times would make the difference in
// PostThrottled negative and hold messages back until the clock had passed them by 100.
void ResetMoraleMessageTimes() {
  g_lastSuppressionMessage = 0;
  g_lastMoraleMessage = 0;
}

bool WinterHalvesCommand(const Operation& operation, const Team& team) { return WinterCondition(operation, team); }

// Runs one status pass for one man. Men with a negative soldier type, health state 3 or more, or
// status 6 to 8 are skipped whole. The order matters: the morale value is rewritten first, the
// suppression step tests against it, and the morale state machine then reads the new suppression
// state.
void SoldierStatusUpdate(Operation* operation, Soldier* soldier) {
  if (!soldier || soldier->data.soldierType < 0 || soldier->healthState >= 3 ||
      (soldier->status >= 6 && soldier->status <= 8))
    return;
  Soldier& s = *soldier;
  Team* team = TeamOf(s);
  const bool moraleFree = operation && operation->moraleFree[static_cast<size_t>(s.side & 1)];
  // With morale switched off for the side, or for soldier index 0, both states are reset to steady
  // on each pass and the strain fields are not touched. Weapon wear and stress still run.
  if (moraleFree || s.index == 0) {
    s.suppressionState = kGood;
    s.moraleState = kNormal;
  } else if (team) {
    SoldierMoraleValue(&s);
    SoldierSuppressionUpdate(&s, 1);
    SoldierMoraleUpdate(&s);
  }
  WeaponWearUpdate(&s);
  // An eighth of the exertion gathered since the last pass becomes stress, so 80 adds 10. Exertion
  // is then cleared so that it is not charged twice.
  s.stress = MoraleAdd(s.stress, s.exertion / 8);
  s.exertion = 0;
  // Rest depends on the highest action recorded since the last pass: 1 takes off 10 stress, 2 to
  // 18 take off 5, anything else nothing. The field then goes back to 1, so a man for whom nothing
  // is recorded gets the full rest next time.
  const int rest = s.topAction == 1 ? -10 : (s.topAction >= 2 && s.topAction <= 18) ? -5 : 0;
  s.stress = MoraleAdd(s.stress, rest);
  s.topAction = 1;
  if (!team) return;
  s.watchMask = ThreatDirections(team, nullptr, 1);
  // A steady, unsuppressed man on foot leaves the cover mode with a chance of one in five per
  // pass. The random number is drawn last, so it is used up just when the other tests hold.
  if (!RidingInside(*team) && s.legMode == kInCover && s.moraleState > 3 && s.suppressionState == kGood &&
      RandomNumber() % 5 == 0)
    s.legMode = 3;
}

int32_t SoldierMoraleValue(const Soldier* soldier) {
  if (!soldier) return 0;
  // The value is kept in the record, as every pass rewrites it.
  Soldier& s = const_cast<Soldier&>(*soldier);
  const Team* team = TeamOf(s);
  // Both checks use the morale left by the previous pass, since it is rewritten further down.
  // Grade 3 is neutral: grade 5 adds 40 to the pressure strain and grade 1 takes 40 off.
  s.pressureStrain = MoraleAdd(s.pressureStrain, 20 * COM_CheckTrait(s.morale, s.suppressionValue) - 60);
  // Stress moves half as fast as pressure, and only half of its strain counts below.
  s.stressStrain = MoraleAdd(s.stressStrain, 10 * COM_CheckTrait(s.morale, s.stress) - 30);
  s.shock = MoraleAdd(s.shock, -5);
  // The value is built anew from the man's base morale, so losses do not pile up from pass to pass
  // except through the strains. Pressure 40, stress strain 20 and shock 10 lower the base by 40 +
  // 10 + 10 = 60.
  s.morale = MoraleAdd(s.data.baseMorale, -s.pressureStrain - s.stressStrain / 2 - s.shock);
  if (team && OnBareWinterGround(s, *team)) s.morale = MoraleAdd(s.morale, -100);
  // This copy is taken after the winter loss but before the command bonus, so it shows the man's
  // morale without his commander.
  s.battleBaseMorale = s.morale;
  s.morale = MoraleAdd(s.morale, 30 * (team ? team->commandValue : 0));
  return s.morale;
}

// Grades the threat on the man's megatile against his morale and moves his suppression state by
// the grade. Returns true when the state changed, in which case his cover has been worked out
// again.
bool SoldierSuppressionUpdate(Soldier* soldier, int refresh) {
  if (!soldier) return false;
  Soldier& s = *soldier;
  Team* teamPtr = TeamOf(s);
  if (!teamPtr) return false;
  Team& team = *teamPtr;
  const int side = s.side & 1;
  const Megatile* block = BlockOf(s.tile);
  int h = block ? block->threat[static_cast<size_t>(side)] : 0;
  // A crewman feels the threat just when his post is below 7 and marked exposed; buttoned up, or
  // without a vehicle, he faces none.
  if (RidingInside(team)) {
    const Vehicle* vehicle = TeamVehicle(team);
    const int post = VehicleCrewPosition(&s, vehicle);
    if (!vehicle || post >= 7 || !vehicle->crewExposed[static_cast<size_t>(post)]) h = 0;
  }
  const int32_t u =
      CoverValue(block ? block->fireDirections[static_cast<size_t>(side)] : 0, s.cover.data(), s.protection.data(), 1);
  // Cover divides the threat in whole steps of 128. A threat of 120 stays 120 for cover up to 255,
  // falls to 60 for cover 300 and to 40 for cover 384.
  const int v = u <= 128 ? h : h / (u / 128);
  if (refresh) s.suppressionValue = team.penaltyValue;
  // A pinned man weighs 1 and a cowering man 2, so a sum equal to the head count means the team is
  // pinned on average. The count n is of men whose leg mode is 1.
  int w = 0, n = 0;
  uint8_t cursor = 0;
  while (Soldier* m = NextTeamSoldier(team, cursor)) {
    if (m->suppressionState == kPinned) w += 1;
    if (m->suppressionState == kCowering) w += 2;
    if (m->legMode == 1) ++n;
  }
  int g = COM_CheckTrait(ScaleByAttribute(s.morale, team.cohesion, 52) / 2, v);
  // Men in a state above kNormal, and men under no threat, get the best grade whatever the check
  // gave.
  if (s.moraleState > 4 || v == 0) g = 0;
  int c = SuppressionCounter(s);
  const int8_t before = s.suppressionState;
  int8_t st = s.suppressionState;
  const bool firedOn = team.firedOnDirections != 0;
  switch (g) {
    // Grades 0 to 2 let the man recover once his counter has run out, grade 3 leaves the state
    // alone, and 4 to 6 set it outright. Grade 4 thus brings a cowering man back to suppressed. A
    // stunned man is not touched by the upper grades.
    case 0:
      if (c == 0) st = kGood;
      break;
    case 1:
      if (st > 1 && c == 0) --st;
      break;
    case 2:
      // The deeper the state, the slower the way out: one chance in two from suppressed, one in
      // three from pinned, one in four from cowering.
      if (st >= 2 && c == 0 && RandomNumber() % st == 0) --st;
      break;
    case 4:
      if (st != kStunned) {
        st = kSuppressed;
        // This makes the counter at least 3, and the decrement below stores 2. With grade 0 from
        // then on, two passes run it down and the third restores the good state.
        c |= 3;
      }
      break;
    case 5:
      if (st != kStunned) {
        if (st != kPinned && team.state != 1 && firedOn && w >= team.menCount) {
          // Level 4 marks the pinned message as given, and the cowering case still reports at
          // levels up to 4, so a team that gets worse is announced again. The level is set even
          // when the throttle swallows the message.
          if (TeamSuppressionLevel(team) == 0)
            PostThrottled(g_lastSuppressionMessage, &team, GetResString(28010), 2, 5);
          SetTeamSuppressionLevel(team, 4);
        }
        st = kPinned;
        c |= 7;
      }
      break;
    case 6:
      if (st != kStunned) {
        if (st != kCowering && team.state != 1 && firedOn && w > team.menCount) {
          if (TeamSuppressionLevel(team) <= 4)
            PostThrottled(g_lastSuppressionMessage, &team, GetResString(28421), 2, 6);
          SetTeamSuppressionLevel(team, 15);
        }
        st = kCowering;
        c |= 15;
      }
      break;
    default:
      break;
  }
  if (c != 0) --c;
  // A stun ends when its counter reaches 0: a crewman is fit at once, a man on foot comes out of
  // it cowering.
  if (c == 0 && st == kStunned) st = RidingInside(team) ? kGood : kCowering;
  s.suppressionState = st;
  SetSuppressionCounter(s, c);
  // The level drops by one for each man updated, not once per team, so a quiet team of several men
  // loses several levels in a pass.
  if (!firedOn && w == 0 && TeamSuppressionLevel(team) != 0) SetTeamSuppressionLevel(team, TeamSuppressionLevel(team) - 1);
  if (n >= team.menCount / 2 && team.menStress > 340 && CommandLossLevel(team) == 0 && team.givenOrder.code == kOrderRunTo)
    team.stressFlags |= kOrderPassWanted;
  if (st != before) {
    UpdateSoldierCover(&s);
    return true;
  }
  return false;
}

// Moves the morale state by graded checks. A first check, helped by the present state and by
// command, decides whether he may improve; if it fails, or he is shaken and his counter still
// runs, a second check without that help decides how far he falls. The variable m keeps the state
// he came in with throughout. Crewmen and stunned men are left alone, counter included.
void SoldierMoraleUpdate(Soldier* soldier) {
  if (!soldier) return;
  Soldier& s = *soldier;
  Team* teamPtr = TeamOf(s);
  if (!teamPtr) return;
  Team& team = *teamPtr;
  if (RidingInside(team) || s.suppressionState == kStunned) return;
  const int m = s.moraleState;
  int M = MoraleCounter(s);
  const int a = MoraleAdd(s.morale, team.cohesion / 2);
  int t = s.suppressionValue;
  if (t > 0 && team.firedOnDirections) t = MoraleAdd(t, 100);
  if (const Megatile* block = BlockOf(s.tile)) t = MoraleAdd(t, 20 * block->count[static_cast<size_t>(s.side & 1)]);
  // The state scales the value by quarters: with 200, state 4 tests at 200, state 2 at 100 and
  // state 6 at 300. The product is capped at 512 before command adds 30 per point.
  const int u = MoraleAdd(std::min(512, m * a / 4), 30 * team.commandValue);
  const bool routing = team.currentOrder.code == kOrderBreak || team.currentOrder.code == kOrderRoutTo;
  bool skipSurrender = false;
  const auto rally = [&] {
    s.moraleState = kNormal;
    M |= 3;
    PostBattleMessage(&team, Named(28429, s).c_str(), 4, 8);
  };
  const auto goBerserk = [&] {
    s.moraleState = kBerserk;
    s.tallies[5] = static_cast<int16_t>(s.tallies[5] + 2);
    s.suppressionState = kGood;
    M = 15;
    team.flags |= 7u;
    PostBattleMessage(&team, Named(28427, s).c_str(), 4, 0);
  };
  bool bad = M != 0 && m < kNormal;  // a shaken man does not improve
  int r = 0, q = 0;
  if (!bad) {
    r = COM_CheckTrait(u, t);
    if ((s.side & 1) == 0 && r == 1 && TeamLossRuns(team) && RandomNumber() % 10 == 0) r = 0;
    q = COM_CheckTrait(s.data.attrI, t);
    const Soldier* leader = TeamMember(team, team.leader);
    // This override comes before the failure test, so a berserk leader, or a poor own check in a
    // team with one of the three low flags set, turns even a failed check into the best grade.
    if ((q > 3 && (team.flags & 7u)) || (leader && leader->moraleState == kBerserk)) r = 0;
    bad = r > 3;
  }
  if (!bad) {
    if (r == 0) {
      if (team.firedOnDirections && !routing && TeamLossRuns(team)) {
        // With the best grade under fire and with losses, experience against morale picks the kind
        // of courage. Grade 0 lifts a man by stages to heroic and then fanatic, 5 may and 6 will
        // send him berserk, and the rest change nothing.
        const int h = COM_CheckTrait(s.data.experience, s.morale);
        if (h == 0) {
          if (m == kHeroic) {
            s.suppressionState = kGood;
            s.moraleState = kFanatic;
            ++s.tallies[5];
            M |= 8;
            PostBattleMessage(&team, Named(28425, s).c_str(), 4, 3);
          } else if (m <= kNormal) {
            s.suppressionState = kGood;
            s.moraleState = kHeroic;
            ++s.tallies[5];
            M |= 5;
            PostBattleMessage(&team, Named(28426, s).c_str(), 4, 2);
          }
        } else if (h == 5) {
          if (m == kHeroic || m == kFanatic || (team.flags & 7u)) goBerserk();
        } else if (h == 6) {
          if (m != kBerserk) goBerserk();
        }
      } else if (m < kNormal && q < 2 && s.suppressionValue > 0 && s.legMode == kInCover && M == 0 && !routing) {
        s.moraleState = kNormal;
        M |= 3;
      }
    } else if (m <= 3 && s.legMode == kInCover && !routing) {
      // Command against suppression decides the size of the recovery. A grade up to 2 brings the
      // man straight to normal; otherwise first-check grade 1 gains him one state, and grades 2
      // and 3 nothing.
      const int check = COM_CheckTrait(60 * team.commandValue, s.suppressionValue);
      if (r == 1) {
        if (check > 2)
          s.moraleState = static_cast<int8_t>(s.moraleState + 1);
        else
          rally();
      } else if (check <= 2) {
        rally();
      }
    }
  } else {
    // This second check leaves out the state scaling and the command bonus. Grades up to 3 do no
    // further harm, and 4 just stops him from improving for a while.
    const int r2 = COM_CheckTrait(a, t);
    if (r2 == 4) {
      M = std::max(M, 3);
    } else if (r2 == 5) {
      // One state is lost, and only if command fails to hold him. The test on m stops this branch
      // at state 2; the drop to routed comes from the worst grade.
      if (m > 2 && COM_CheckTrait(60 * team.commandValue, s.suppressionValue) > 2) {
        s.moraleState = static_cast<int8_t>(m - 1);
        if (m >= kNormal && s.moraleState < kNormal) ++s.tallies[6];
        if (team.commandValue < 2 && m == kNormal)
          PostThrottled(g_lastMoraleMessage, &team, Named(28431, s).c_str(), 4, 9);
      }
      M = std::max(M, 7);
    } else if (r2 == 6) {
      int enemy = -1;
      if (m < 3 && CommandLossLevel(team) >= 2 && team.menCount <= 2 && SurrenderTest(s, team, enemy)) {
        SurrenderTeam(&team, enemy);
        skipSurrender = true;
      } else {
        if (m < 3 && m != kRouted) {
          s.moraleState = COM_RollTrait() <= s.data.experience ? kBroken : kRouted;
          if (s.moraleState == kRouted) {
            s.tallies[6] = static_cast<int16_t>(s.tallies[6] + 2);
            PostThrottled(g_lastMoraleMessage, &team, Named(28432, s).c_str(), 3, 22);
          }
        } else if (m >= 3) {
          // A roll within his experience puts him at 3, otherwise he loses two states: 4 becomes
          // 2, and 3 becomes 1.
          s.moraleState = COM_RollTrait() <= s.data.experience ? static_cast<int8_t>(kBroken) : static_cast<int8_t>(m - 2);
          if (s.moraleState < 3) ++s.tallies[6];
        }
      }
      M = 15;
    }
    // A man still shaken after a failed check may give up here too. The flag keeps a team that has
    // just surrendered above from doing so twice.
    if (!skipSurrender && s.moraleState < kNormal) {
      int enemy = -1;
      if (SurrenderTest(s, team, enemy)) SurrenderTeam(&team, enemy);
    }
  }
  if (M != 0) --M;
  SetMoraleCounter(s, M);
}

// Tests each weapon the man owns for a jam or a break, using its heat, its reliability and the
// experience behind it, and then lets it cool.
void WeaponWearUpdate(Soldier* soldier) {
  if (!soldier) return;
  Soldier& s = *soldier;
  const Team* team = TeamOf(s);
  const bool cold = team && OnBareWinterGround(s, *team);
  int d = 0;
  if (s.moraleState <= 3) {
    const Soldier* assistant = team ? TeamMember(*team, team->assistants[0]) : nullptr;
    // The handicap d is 0 for a steady man. A shaken one adds his distance from state 4, and a
    // shaken assistant adds his own: states 2 and 3 give 8 - 3 - 2 = 3, which is worth 30 heat
    // below.
    if (!assistant)
      d = 4 - s.moraleState;
    else
      d = (assistant->moraleState < 4 ? 8 - assistant->moraleState : 4) - s.moraleState;
  }
  const Soldier* assistant = team ? TeamMember(*team, team->assistants[0]) : nullptr;
  for (int slot = 0; slot < 5; ++slot) {
    WeaponInstance* w = PoolWeapon(s.weapon[static_cast<size_t>(slot)]);
    // The owner test keeps a weapon listed by several men from being checked and cooled more than
    // once in a pass.
    if (!w || !(w->flags & kWeaponChambered) || w->ownerSoldier != s.index) continue;
    if (!(w->heat > 0 || cold)) continue;
    if (w->weaponType < 0 || w->weaponType >= static_cast<int>(WeaponTypes.size())) continue;
    const WeaponType& type = WeaponTypes[static_cast<size_t>(w->weaponType)];
    const int skill = w->ownerTeam >= 0 && assistant ? MoraleAdd(s.data.experience, assistant->data.experience)
                                                     : s.data.experience;
    // In the first 100 units of battle a weapon not yet fired on bare winter ground counts as
    // loaded with 100; later the real heat and the handicap are used.
    const int load = w->heat == 0 && cold && BattleTime < 100 ? 100 : w->heat + 10 * d;
    const int g = COM_CheckTrait(skill, MoraleAdd(512 - type.reliability, load));
    if (g == 6 || g == 5) {
      w->flags |= g == 6 ? kWeaponBroken : kWeaponJammed;
      net_HostSendWeapon(w);
    }
    // Cooling follows the check, so the check sees the heat as firing left it.
    w->heat = std::max(0, w->heat - type.cooling);
  }
}

}  // namespace hf4
