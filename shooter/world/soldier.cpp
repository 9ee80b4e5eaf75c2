// The two person classes: the computer soldier (`ai_org1`) and a player's
// person (`ai_plyr`).
#include <cstdlib>

#include "shooter/world/anim.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/game.h"
#include "shooter/world/mission.h"
#include "shooter/world/script.h"
#include "shooter/world/soldier.h"
#include "shooter/world/soldier_shared.h"
#include "shooter/world/standins_behaviour.h"
#include "shooter/world/update.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"

namespace ks2 {

using namespace soldier;

namespace {

// On the host, each think of a computer soldier takes one step: die, continue a burst, search for
// a target, or engage the one it has. Searching and Engaging hand over through AiState: Engage
// sets the target, and losing it or finding it dead leads back to searching on a later think. Each
// step ends by setting the wait until the next. Sightings and fights are reported to the mission
// script, and a player's person reports the path nodes it reaches.
constexpr uint32_t kDeathFlags = kDcbDestroyed | kPersonSetAnimation | kDcbChanged;
// The transient hit marks a player's person carries for one think.
constexpr uint32_t kHitMarks = 1u << 15 | 1u << 16 | 1u << 20 | 1u << 25 | 1u << 28;
constexpr int32_t kSightInterval = 187;
constexpr int32_t kPhraseInterval = 496;

bool Coin() { return math_Random() < 0x8000; }
bool HasPath(const AiState& ai) { return ai.pathMode == 1 && ai.pathIndex != 0; }
bool Silent(const AiState& ai) { return ai.flags & kAiSilent; }

// The death animation chosen once and held in `speed`.
void StartDeath(DCB* p, uint32_t flags) {
  // A code already in `life` is kept, so the choice is made once even if this runs again.
  if (p->life == 0) p->life = ai_ActionCode(p, 0, 0, 1);
  dcb_SetAnimation(p, p->life, 0);
  p->flags |= flags;
  p->speed = p->life;
}

// The search interval by the distance to the nearest player.
int32_t SearchInterval(const AiState& ai, int32_t far) {
  // At 50 units the interval is 124; beyond 100 it is the caller's value, 248 when alerted and 372
  // when calm. The distance is the one from the last search that found a target.
  return ai.nearestPlayer < 32 * kUnit ? 62 : ai.nearestPlayer < 100 * kUnit ? 124 : far;
}

// A due search: the target found when the chance comes up, else null.
DCB* Search(DCB* p, int32_t far) {
  AiState& ai = *p->ai;
  if (ai.searchTime < SearchInterval(ai, far)) return nullptr;
  // The timer restarts before the outcome is known, so a failed roll costs a full interval.
  ai.searchTime = 0;
  int32_t chance = 0, nearest = 0;
  DCB* found = ai_FindTarget(p, &chance, &nearest);
  if (!found) return nullptr;
  ai.nearestPlayer = nearest;
  return math_Random() < chance ? found : nullptr;
}

void Engage(DCB* p, DCB* target) {
  AiState& ai = *p->ai;
  ai.target = target;
  // Without this, ai_org1 would send the soldier back to Searching because of the previous
  // target's death.
  ai.flags &= ~kAiTargetDead;
  ai.mode = 2;
  ai.modeTime = 0;
}

// Covering talk or the news of the target's death to team-mates nearby.
void PhraseIfDue(DCB* p) {
  AiState& ai = *p->ai;
  // Silent soldiers leave before ai_ShareTarget, so they neither speak nor pass their target on
  // from here.
  if (ai.phraseTime <= kPhraseInterval || Silent(ai)) return;
  // The random start of 0 to 63 keeps soldiers from falling into step with each other.
  ai.phraseTime = math_Random() & 63;
  const int told = ai_ShareTarget(p);
  if (told == 1 || told == 3) Say(p, kPhraseCovering);
  if (told == 2) Say(p, kPhraseTargetDown);
}

void Searching(DCB* p) {
  AiState& ai = *p->ai;
  ai.nearFlag = 0;
  if (ai.alert == 2) {
    PhraseIfDue(p);
    if (DCB* t = Search(p, 248)) {
      // Engagement is not reported here, unlike in the calm case; Engaging reports it on the next
      // think.
      aware_Sees(p->group, t->group);
      Engage(p, t);
      return ai_Wait(p, 8);
    }
    if (HasPath(ai)) return ai_FollowPath(p);
    ai_CheckEnemyBoxes(p);
    p->action = ai_StandAction(p);
    return ai_Wait(p, 64);
  }
  // The boxes can raise the alert, in which case this think ends early and the next one takes the
  // alerted branch.
  ai_CheckAlertBoxes(p);
  if (ai.alert == 2) {
    if (!Silent(ai)) Say(p, kPhraseAlerted);
    return ai_Wait(p, 16);
  }
  if (DCB* t = Search(p, 372)) {
    if (!Silent(ai)) Say(p, kPhraseSpotted);
    aware_Sees(p->group, t->group);
    aware_Engages(p->group, t->group);
    Engage(p, t);
    Alert(p);
    return ai_Wait(p, 16);
  }
  if (HasPath(ai)) return ai_FollowPath(p);
  if (p->speed == 0) p->action = ai_StandAction(p);
  ai_Wait(p, 64);
}

void Face(DCB* p) { p->heading = Bearing(*p, p->ai->targetX, p->ai->targetY); }

void MoveOnTarget(DCB* p) {
  p->action = ai_MoveAction(p);
  Face(p);
  p->heading = ai_AvoidObstacle(p);
  ai_Wait(p, 64);
}

void Hold(DCB* p) {
  AiState& ai = *p->ai;
  ai.mode = 2;
  ai.modeTime = 0;
  p->action = ai_StandAction(p);
  Face(p);
  ai_Wait(p, 64);
}

void Engaging(DCB* p) {
  AiState& ai = *p->ai;
  DCB* target = ai.target;
  // The target must not be null, which ai_org1 checks before calling.
  aware_Engages(p->group, target->group);
  if (ai.sightTime >= kSightInterval) {
    ai.sightTime = 0;
    if (Sees(p, target)) {
      ai.flags |= kAiTargetInSight;
      aware_Sees(p->group, target->group);
    } else {
      ai.flags &= ~kAiTargetInSight;
    }
    int32_t chance = 0, nearest = 0;
    DCB* other = ai_FindTarget(p, &chance, &nearest);
    // Another enemy takes over when its chance exceeds a quarter (0x4000 of 0x10000), without the
    // random roll that Search makes.
    if (other && other != target && chance > 0x4000) {
      ai.target = other;
      ai.flags |= kAiTargetInSight;
      return ai_Wait(p, 16);
    }
  }
  const bool seen = ai.flags & kAiTargetInSight;
  if (seen) {
    if (target->flags & kDcbDestroyed) {
      // The target pointer stays, so ai_ShareTarget can still spread the news; the flag makes the
      // next think search.
      ai.flags |= kAiTargetDead;
      if (target->attacker == p) Say(p, kPhraseTargetDown);  // its own kill, silent or not
    }
    // While the target is out of sight these coordinates stay at its last known position, and the
    // soldier faces and approaches that.
    ai.targetX = target->x, ai.targetY = target->y, ai.targetZ = target->z;
  } else if (ai.unseenTime > ai.giveUpTime) {
    ai.target = nullptr;
    return ai_Wait(p, 16);
  }
  const int32_t d = Distance(*p, ai.targetX, ai.targetY, ai.targetZ);
  PhraseIfDue(p);
  // Soldiers that hold their ground are not counted as near, so one with a path keeps walking it
  // during a fight.
  ai.nearFlag = d <= ai.holdRange && !(ai.flags & kAiHoldGround);
  if (HasPath(ai) && !ai.nearFlag) return ai_FollowPath(p);

  // An order restarts the standing time on each think, so the hold time does not run out and the
  // soldier does not advance.
  if (ai.teamOrder != 0) ai.mode = 2, ai.modeTime = 0;
  if (ai.mode == 0) ai.mode = 2;
  if (ai.mode == 1 && ai.modeTime > ai.moveTime && Coin() && ai_SpotIsFree(p)) return Hold(p);
  // Standing gives way to moving by a coin toss once the hold time is over; a visible target
  // within nearRange restarts the time instead.
  if (ai.mode == 2 && !(ai.flags & kAiHoldGround) && ai.modeTime > ai.holdTime) {
    if (d <= ai.nearRange && seen) {
      ai.modeTime = 0;
    } else if (Coin()) {
      ai.mode = 1;
      ai.modeTime = 0;
      return MoveOnTarget(p);
    }
  }
  if (ai.mode == 2) {
    p->action = ai_StandAction(p);
    Face(p);
    const int32_t range = (world_Setup.missionFlags & kMissionAltPlayers ? 128 : 350) * kUnit;
    if (d < range && Coin() && ai.unseenTime <= ai.blindFireTime && !(p->flags & kDcbLifted) &&
        !ai_FriendInLineOfFire(p, d, kUnit) && ai.teamOrder != 1 && ai.seenTime > 64)
      ai_FireAtTarget(p);
    // Closer fights are thought through more often: at 50 units the wait is 32.
    return ai_Wait(p, d < 30 * kUnit ? 16 : d < 70 * kUnit ? 32 : 64);
  }
  // In mode 1 the soldier keeps moving until the target is both seen and within nearRange.
  if (d > ai.nearRange || !seen) return MoveOnTarget(p);
  Hold(p);
}

}  // namespace

void ai_org1(DCB* p, int32_t) {
  AiState* ai = p->ai;
  if (!ai) {
    p->thinkDelay = 1024;
    return;
  }
  // Copied ahead of the host test, so clients have the weapon too.
  p->weapon = ai->weapon;
  if (!game_Setup.isHost) {
    p->thinkDelay = 1024;  // the server sends the soldier's state
    return;
  }
  // StartDeath sets this flag, so the death below, including the organicKilled call, happens once.
  if (p->flags & kDcbDestroyed) return ai_Wait(p, 1024);
  if (p->hitPoints <= 0) {
    StartDeath(p, kDeathFlags);
    ai_Wait(p, 64);
    if (soldier_Services.organicKilled) soldier_Services.organicKilled(p);
    return;
  }
  // A running burst comes before any new decision. Shots follow the weapon's fire delay, at least
  // 1, and after the last one the wait is 16.
  if (ai->burst != 0) {
    ai_FireAtTarget(p);
    const WeaponEntry* w = weapon_Entry(p->weapon);
    return ai_Wait(p, ai->burst != 0 && w ? std::max(w->fireDelay, 1) : 16);
  }
  if (!ai->target || (ai->flags & kAiTargetDead)) return Searching(p);
  Engaging(p);
}

void ai_plyr(DCB* p, int32_t) {
  if (p->flags & kDcbDestroyed) return;
  if (p->hitPoints <= 0) {
    StartDeath(p, kDcbDestroyed | kPersonSetAnimation | kDcbStack);
    if (soldier_Services.playerKilled) soldier_Services.playerKilled(p);
    dcb_DropCarried(p);
  }
  p->flags &= ~kHitMarks;
  if (!game_Setup.isHost) return ai_Wait(p, 64);
  const AiState* ai = p->ai;
  if (ai && ai->pathIndex > 0 && ai->pathIndex < kMissionPaths && (p->team == 1 || p->team == 2)) {
    const MissionPath& path = mission_Data.paths[ai->pathIndex];
    // Every node is tested, not just the next one, so a player can reach them in any order.
    for (int32_t n = 0; n < path.nodeCount && n < kMissionPathNodes; ++n) {
      const int32_t marker = path.nodes[n];
      if (marker < 0 || marker >= kTableSize[kMarkers]) continue;
      const DCB& m = world_Table(kMarkers)[marker];
      const int64_t dx = std::llabs(int64_t{m.x} - p->x), dy = std::llabs(int64_t{m.y} - p->y);
      const int64_t r = m.speed;
      // The distance is the longer side plus half the shorter: with r = 100, offsets 70 and 50
      // give 95 and count, 80 and 60 give 110 and do not. The team number takes the place of the
      // group.
      if (dx <= r && dy <= r && std::max(dx, dy) + std::min(dx, dy) / 2 <= r) aware_NodeReached(p->team, ai->pathIndex, n);
    }
  }
  ai_Wait(p, 64);
}

}  // namespace ks2
