// Soldier actions: resting (with the hands' weapon choice), stance changes,
// turning, the stance for a point and one movement step with its local
// choice by cover and speed.
#include "wargame/combat/soldier_actions.h"

#include <algorithm>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/cover_search.h"
#include "wargame/combat/movement_decisions.h"
#include "wargame/combat/soldier_cover.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/terrain_queries.h"

namespace hf4 {

namespace {

// StepSoldier moves one soldier by picking a neighbouring cell, remembering it as his next step,
// and putting any stance change or turn ahead of the movement itself. The functions do not move
// him; they fill an action slot with a code, duration, target and facing, and raise changeCounter
// when a new action begins. SetSoldierStance and TurnSoldier return 1 when they started something
// and 0 when there was nothing to do, so StepSoldier tries stance, then turn, then movement.
// ChooseStance and CheckSideSteps only judge and leave the soldier unchanged. Without a valid
// destination StepSoldier does nothing beyond refreshing rushFlag.
Team* TeamOf(const Soldier& s) {
  auto& teams = Sides[static_cast<size_t>(s.side & 1)].teams;
  return s.team >= 0 && s.team < static_cast<int>(teams.size()) ? &teams[static_cast<size_t>(s.team)] : nullptr;
}

// Null when the point's element index is outside the table, so callers have to test the result.
const ElementType* ElementOf(int tile, int subCell) {
  const int e = ElementAt(tile, subCell);
  return e >= 0 && e < static_cast<int>(ElementTypes.size()) ? &ElementTypes[static_cast<size_t>(e)] : nullptr;
}

uint8_t LosFlags(int tile, int subCell) {
  const ElementType* e = ElementOf(tile, subCell);
  return e ? e->losFlags : 0;
}

// A point without an element allows no stance, so ChooseStance scores nothing there and keeps its
// starting choice.
bool StanceAllowedAt(int tile, int subCell, int stance) {
  const ElementType* e = ElementOf(tile, subCell);
  return e && stance >= 0 && stance < 3 && e->stanceAllowed[static_cast<size_t>(stance)] != 0;
}

// Points outside the megatile table count as no threat.
int MegatileThreat(int tile, int side) {
  const int m = MegatileOfTile(tile);
  return m >= 0 && m < static_cast<int>(Megatiles.size()) ? Megatiles[static_cast<size_t>(m)].threat[static_cast<size_t>(side & 1)]
                                                          : 0;
}

// Null when the slot is outside 0 to 4, the slot is empty or the type is unknown.
const WeaponType* CurrentWeaponType(const Soldier& s) {
  if (s.weaponSlot < 0 || s.weaponSlot > 4) return nullptr;
  const WeaponInstance* w = PoolWeapon(s.weapon[static_cast<size_t>(s.weaponSlot)]);
  if (!w || w->weaponType < 0 || w->weaponType >= static_cast<int>(WeaponTypes.size())) return nullptr;
  return &WeaponTypes[static_cast<size_t>(w->weaponType)];
}

// The slot is not checked; it must be 0 to 4.
bool HoldsWeapon(const Soldier& s, int slot) { return PoolWeapon(s.weapon[static_cast<size_t>(slot)]) != nullptr; }

bool SamePoint(int tileA, int subA, int tileB, int subB) { return tileA == tileB && subA == subB; }

// The prone refinement of the stance choice at a point.
int ProneRefinement(const Team& team, const Soldier& s, int tile, int subCell, int stance) {
  const int order = team.currentOrder.code;
  // Under order 10, or when heavily suppressed or low in morale, the stance passed in stands; the
  // callers here pass 0, prone.
  if (order == 10 || s.suppressionState >= 4 || s.moraleState <= 2) return stance;
  const ElementType* own = ElementOf(tile, subCell);
  // Applies only to the cell he is in now, not to one he is about to enter.
  if (SamePoint(tile, subCell, s.tile, s.subCell) && own && (own->losFlags & kLosFoxhole) && own->elementKind == 1)
    return 1;
  for (int d = 0; d < 8; ++d) {
    // Only directions set in the soldier's flags are looked at, in rising order. A high screen in
    // one raises him to 1, but a later unscreened direction with fire or a spotted enemy puts him
    // back to 0 and ends the search.
    if (!(s.flags & (1u << d))) continue;
    int16_t t = static_cast<int16_t>(tile);
    int8_t sub = static_cast<int8_t>(subCell);
    if (StepCell(d, t, sub, 1) != 1 || !IsValidTile(t)) continue;
    const ElementType* e = ElementOf(t, sub);
    if (e && (e->losFlags & kLosScreensVehicles) && e->obstacleHeight > 1) {
      stance = 1;
    } else if (((team.firedOnDirections | team.spottedEnemyDirs) & (1u << d)) || order == 4) {
      stance = 0;
      break;
    }
  }
  return stance;
}

}  // namespace

// Puts the legs (slot 0) or the hands (any other slot) at rest on his present cell and facing. For
// slot 1 it also picks the weapon again unless the current one is to be kept.
void SetSoldierAction(Soldier* soldier, int slot) {
  if (!soldier) return;
  Soldier& s = *soldier;
  ActionSlot& a = slot == 0 ? s.legAction : s.handAction;
  // Resting again while already at rest renews the duration but does not count as a new action.
  if (a.code != 1) {
    a.progress = 0;
    ++a.changeCounter;
  }
  a.code = 1;
  // With physical 200 this gives 61 to 80: 100 - 20, less a random 0 to 19.
  a.duration = 100 - s.data.physical / 10 - Battle().shell.random() % 20;
  a.targetTile = s.tile;
  a.targetSubCell = s.subCell;
  a.facing = s.facing;
  if (slot == 1) {
    // Fire info 19 keeps the slot whatever it holds; 26 keeps it only while a weapon is really
    // there.
    const bool keep = s.fireInfo == 19 ||
                      (s.weaponSlot >= 0 && s.weaponSlot <= 4 && HoldsWeapon(s, s.weaponSlot) && s.fireInfo == 26);
    if (!keep) {
      const Team* team = TeamOf(s);
      const bool crew = team && IsVehicleCrew(*team);
      const bool borne = team && IsVehicleBorne(*team);
      // The first match wins, from slot 0 to 4. Vehicle crews skip slots 2 and 3, slot 3 goes by
      // ammunition and not by a held weapon, and slot 4 is the fallback for men not borne by a
      // vehicle.
      int chosen = -1;
      if (HoldsWeapon(s, 0))
        chosen = 0;
      else if (HoldsWeapon(s, 1))
        chosen = 1;
      else if (HoldsWeapon(s, 2) && !crew)
        chosen = 2;
      else if (s.ammo[3][1] > 0 && !crew)
        chosen = 3;
      else if (!borne)
        chosen = 4;
      s.weaponSlot = static_cast<int8_t>(chosen);
      // With no slot chosen, the ammunition, fire mode and targets stay as they were; otherwise
      // the old targets are dropped along with the old weapon.
      if (chosen >= 0) {
        const WeaponInstance* w = PoolWeapon(s.weapon[static_cast<size_t>(chosen)]);
        s.ammoKind = w ? w->loadedKind : 255;
        s.fireMode = 0;
        s.targetSoldier = -1;
        s.targetVehicle = -1;
      }
    }
  }
  // Must come after the code was set to 1 above. The next call then sees 2 and counts as a change
  // again.
  if (s.suppressionState == 4) a.code = 2;
}

// Starts a change of stance in the leg slot as code 4, 5 or 6; s.stance itself is not touched
// here.
int SetSoldierStance(Soldier* soldier, int stance) {
  if (!soldier || stance < 0 || stance > 2) return 0;
  Soldier& s = *soldier;
  static constexpr int kExtra[3][2] = {{0, 0}, {0, 10}, {4, 14}};  // [stance][prone now]
  const int code = 4 + stance;
  // Asking again for the stance he has, or is already changing to, must not restart the action.
  if (s.legAction.code == code || s.stance == stance) return 0;
  ActionSlot& a = s.legAction;
  a.code = code;
  ++a.changeCounter;
  // With attrI 256 the first term is 256 >> 7 = 2. Going from prone to stance 2 then takes 2 + 14
  // + 2 = 18, and dropping from stance 2 to prone takes 2 + 0 + 2 = 4.
  a.duration = static_cast<int32_t>((512 - int64_t{s.data.attrI}) >> 7) + kExtra[stance][s.stance == 0 ? 1 : 0] + 2;
  a.targetTile = s.tile;
  a.targetSubCell = s.subCell;
  a.facing = s.facing;
  a.progress = 0;
  return 1;
}

// Keeps the present facing if the mask allows it, then prefers the nearest spotted enemy, even
// outside the mask. Failing both, it turns from the other side's edge direction until the mask
// matches; an empty mask leaves the facing alone.
int ChooseFacing(const Team* team, int facing, uint8_t mask) {
  // Drawn before any return, so each call uses exactly one random number whichever way it ends.
  const int b = Battle().shell.random() % 2;
  if (facing >= 0 && facing < 8 && (mask & (1u << facing))) return facing;
  if (team) {
    const SpottingRow* row = TeamSpottingRow(team->side & 1, team->index);
    if (row && row->nearestSpotted >= 0 && row->nearestSpotted < static_cast<int>(row->cells.size()))
      return row->cells[static_cast<size_t>(row->nearestSpotted)].direction;
  }
  if (mask == 0) return facing;
  int d = SideEdgeDirection[static_cast<size_t>((team ? team->side & 1 : 0) ^ 1)] & 7;
  int half = -1;
  for (int i = 0; i < 8 && !(mask & (1u << d)); ++i) d = TurnDirection(d, half, b);
  return d;
}

// Direction -1 lets the soldier choose: resting hands look where the team is under fire, else by
// his watch mask or the team's facing, while busy hands keep the facing of their action.
int TurnSoldier(Soldier* soldier, int direction) {
  if (!soldier) return 0;
  Soldier& s = *soldier;
  int wanted = direction;
  if (direction == -1) {
    const Team* team = TeamOf(s);
    if (s.handAction.code == 1) {
      if (!team) {
        wanted = s.facing;
      } else if (team->firedOnDirections == 0) {
        const int order = team->givenOrder.code;
        wanted = (s.watchMask == 0 || order == 11 || order == 4) ? team->facing
                                                                  : ChooseFacing(team, s.facing, s.watchMask);
      } else {
        wanted = ChooseFacing(team, s.facing, team->firedOnDirections);
      }
    } else {
      wanted = s.handAction.facing;
    }
  }
  if (wanted < 0 || wanted > 7) return 0;
  // Nothing to do if he already faces that way or his current turn ends there.
  if (wanted == s.facing || (s.legAction.code == 3 && s.legAction.facing == wanted)) return 0;
  int firstDir = 0, firstHalf = 0;
  const int n = CountTurnSteps(s.facing, -1, wanted, -1, firstDir, firstHalf);
  ActionSlot& a = s.legAction;
  a.code = 3;
  a.progress = 0;
  // A turn of a single step takes no time; a longer one takes 5 when prone and 3 otherwise.
  a.duration = n == 1 ? 0 : s.stance == 0 ? 5 : 3;
  a.targetTile = s.tile;
  a.targetSubCell = s.subCell;
  int half = -1;
  // Only the next step of the turn is stored, on the shorter way round, so a wide turn takes
  // several calls.
  a.facing = static_cast<uint8_t>(TurnDirection(s.facing, half, IsClockwiseWithinHalfTurn(s.facing, -1, wanted, -1)));
  ++a.changeCounter;
  return 1;
}

// Works in three stages: find the highest stance m worth considering, score m down to 0 by cover,
// then let orders, threat and fire decide. The final rules on weapons, near enemies and order 14
// can still override that.
int ChooseStance(const Team* teamPtr, const Soldier* soldier, int speed, int tile, int subCell) {
  if (!soldier) return 2;
  const Soldier& s = *soldier;
  if (s.status == 6) return 2;
  // A default team lets the rules below read orders and directions without testing for null each
  // time.
  static const Team kNoTeam{};
  const Team& team = teamPtr ? *teamPtr : kNoTeam;
  const int order = team.currentOrder.code;
  const ElementType* element = ElementOf(tile, subCell);
  int m;
  // Any of these cases limits the scoring to stance 0. The test comes before the one for
  // suppression state 5, so low morale takes this branch even for a man in that state.
  if (((s.moraleState == 2 || s.suppressionState == 4) && s.legMode != 2) ||
      ((order == 10 || order == 4) && s.legMode != 5) ||
      (order != 15 && element && (element->worksFlags & kWorksMine))) {
    m = 0;
  } else if (s.suppressionState == 5) {
    return 0;
  } else if (team.firedOnDirections != 0 && (s.legMode == 4 || speed == 19)) {
    m = 0;
  } else {
    m = teamPtr ? TaskStatus(teamPtr) : 2;
  }
  const int threat = MegatileThreat(s.tile, s.side);
  int result;
  // Speed 21 skips the scoring and the suppression limit of the other branch: 2 if the team is not
  // under fire and the threat is below 10, or the team's state is 2; otherwise 1.
  if (speed == 21) {
    result = (team.firedOnDirections == 0 && threat < 10) || team.state == 2 ? 2 : 1;
  } else {
    int best = 0, choice = m;
    for (int t = m; t >= 0; --t) {
      int64_t g = 0, h = 0;
      for (int d = 0; d < 8; ++d) {
        if (!(s.flags & (1u << d))) continue;
        int32_t c = 0, p = 0;
        SoldierPointCover(&s, s.legAction.code, tile, subCell, t, d, 0, c, p);
        g += c;
        h += p;
      }
      int64_t v = g * h / 512;
      // Keeps a small positive score from vanishing in the division: sums of 10 and 20 give 200 /
      // 512 = 0, which becomes 1.
      if (g > 0 && v < 1) v = 1;
      if (g <= 0 && v < g) v = g;
      if (!StanceAllowedAt(tile, subCell, t)) continue;
      // A change must beat the best so far by more than a sixteenth, so he does not keep switching
      // between near-equal stances. With best at 160 another stance needs over 170, his present
      // one only over 160.
      if ((t != s.stance && v > best + best / 16) || (t == s.stance && v > best)) {
        choice = t;
        best = static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
      }
    }
    if (order == 4 || order == 10) {
      result = ProneRefinement(team, s, tile, subCell, 0);
    } else if (speed == 1) {
      // Speed 1 is the only case where the scored choice decides the result.
      result = choice == 0 ? ProneRefinement(team, s, tile, subCell, 0) : choice;
    } else if (team.firedOnDirections == 0 && threat < 10 && team.spottedEnemyDirs == 0 && speed != 19) {
      // With no fire and no spotted enemy, a threat of 5 gives 2 and a threat of 12 gives 1; from
      // 20 up the screen at the point decides.
      result = 2;
    } else if (team.firedOnDirections == 0 && threat < 20 && team.spottedEnemyDirs == 0) {
      result = 1;
    } else if (element && (element->losFlags & kLosScreensVehicles)) {
      result = 1;
    } else {
      result = ProneRefinement(team, s, tile, subCell, 0);
    }
    // Only suppression state 1 lets a man use stance 2 in this branch.
    if (result == 2 && s.suppressionState != 1) result = 1;
  }
  // The final rules.
  const bool borne = teamPtr && IsVehicleBorne(team);
  // Legs count as free when resting (1) or already changing to stance 1 (code 5), so the rule does
  // not break off a step or another change.
  if (!borne && (s.handAction.code == 11 || s.handAction.code == 12)) {
    const bool legsFree = s.legAction.code == 1 || s.legAction.code == 5;
    if (s.weaponSlot == 0 && s.stance != 0 && legsFree) result = 1;
    const WeaponType* wt = CurrentWeaponType(s);
    // Returns at once, so the two rules below do not apply to this weapon.
    if (wt && (wt->flags & 0x04) && s.stance != 2 && legsFree) return 1;
  }
  // Prone stands only with no enemy within 9 and no cover slot taken; otherwise he comes up to 1.
  if (result == 0) return s.nearEnemyDistance > 9 && !s.tookCoverSlot ? 0 : 1;
  if (result == 2 && order == 14 && s.targetTeam < 0) return 0;
  return result;
}

// Tries the neighbouring tile one turn to each side. A side is open only if the way to that tile
// and the way from it to the destination both score above 0.
void CheckSideSteps(int tile, int subCell, int destTile, int, int direction, bool& clockwiseOpen,
                    bool& anticlockwiseOpen) {
  auto open = [&](int turn) {
    int half = -1;
    const int d = TurnDirection(direction & 7, half, turn);
    int16_t t = static_cast<int16_t>(tile);
    // Sub-cell 5 is a fixed point near the middle of the 4 x 4 grid.
    int8_t sub = 5;
    if (StepCell(d, t, sub, 0) != 1 || !IsValidTile(t)) return false;
    return TileCoverFrom(1, tile, t, subCell, 5) > 0 && TileCoverFrom(1, t, destTile, 5, 5) > 0;
  };
  clockwiseOpen = open(1);
  anticlockwiseOpen = open(0);
}

// Does one round of movement: settle on the destination if he is there, otherwise pick or recheck
// the next cell, then start a stance change, a turn or the step. Returns 1 when the legs have
// something to do and 0 when he waits or finds no way.
int StepSoldier(Soldier* soldier, int speed) {
  if (!soldier) return 0;
  Soldier& s = *soldier;
  Team* team = TeamOf(s);
  // A threat above 20 forces speed 21, except that speed 19 is kept.
  if (MegatileThreat(s.tile, s.side) > 20 && speed != 19) speed = 21;
  s.rushFlag = static_cast<uint8_t>(CheckNearEnemy(&s) != 0);
  // A new order clears the men's destinations; without one there is nowhere to step to.
  if (!IsValidTile(s.moveTarget.tile)) return 0;
  int result = 0;
  bool movePrevious = false;
  // Pushes his present cell into the two remembered ones, which the search below refuses as next
  // steps so that he does not shuttle back and forth.
  auto finish = [&]() {
    if (movePrevious || s.legAction.code == 19 || s.legAction.code == 20 || s.legAction.code == 21) {
      s.previousPoints[1] = s.previousPoints[0];
      s.previousPoints[0] = MapPoint{s.tile, s.subCell};
    }
    return result;
  };
  // At the destination he takes his stance, then his facing, and rests once neither needs a
  // change.
  if (SamePoint(s.tile, s.subCell, s.moveTarget.tile, s.moveTarget.subCell)) {
    s.legMode = 5;
    result = SetSoldierStance(&s, ChooseStance(team, &s, 1, s.tile, s.subCell));
    if (!result) result = TurnSoldier(&s, -1);
    if (!result) {
      SetSoldierAction(&s, 0);
      result = 1;
    }
    movePrevious = true;
    return finish();
  }
  int stepTime = 0;
  if (s.nextStepTile < 0) {
    const bool buildingGoal = LosFlags(s.moveTarget.tile, s.moveTarget.subCell) & kLosBuilding;
    int d = DirectionBetween(s.tile, s.subCell, s.moveTarget.tile, s.moveTarget.subCell) & 7;
    bool cw = false, acw = false;
    CheckSideSteps(s.tile, s.subCell, s.moveTarget.tile, s.moveTarget.subCell, d, cw, acw);
    // The sign sets which side is tried first: the open one, or a random one when both or neither
    // are open.
    int sign;
    if (cw && !acw)
      sign = 1;
    else if (acw && !cw)
      sign = -1;
    else
      sign = Battle().shell.random() % 2 == 0 ? 1 : -1;
    bool haveBest = false, waiting = false;
    int64_t bestScore = -1;
    int16_t bestTile = -1;
    int8_t bestSub = -1;
    int bestDir = 0, bestTime = 0;
    const ElementType* ownElement = ElementOf(s.tile, s.subCell);
    for (int i = 1; i < 8; ++i) {
      int16_t ct = s.tile;
      int8_t cs = static_cast<int8_t>(s.subCell);
      const bool onMap = StepCell(d, ct, cs, 1) == 1 && IsValidTile(ct);
      // After three failed searches the cover test is waived, so a man who is boxed in can still
      // get out.
      if (onMap && (TileCoverFrom(1, s.tile, ct, s.subCell, cs) > 0 || s.stepCount > 2)) {
        int hint = 255;
        int16_t outTile = ct;
        int8_t outSub = cs;
        const int time = StepTime(&s, speed, ct, cs, hint, outTile, outSub);
        int64_t rate = time;
        // Odd directions are diagonals. 45 / 64 is about 1 / 1.41, so a time of 64 counts as 45
        // and the longer step is not held against the cell.
        if (d & 1) rate = rate * 45 / 64;
        const ElementType* e = ElementOf(ct, cs);
        if (e && (e->losFlags & kLosRaised)) rate /= 2;
        const bool isDestination = SamePoint(ct, cs, s.moveTarget.tile, s.moveTarget.subCell);
        if (time == 0) {
          // The destination cannot be entered now, so he waits beside it in leg mode 3 and looks
          // no further.
          if ((hint == s.stance || hint < 0 || hint > 2) && isDestination) {
            s.legMode = 3;
            waiting = true;
            break;
          }
        } else {
          // Halving a time of 1 gives 0, and rate is a divisor below.
          if (rate < 1) rate = 1;
          int64_t value = CoverPointScore(&s, nullptr, s.tile, s.subCell, ct, cs, s.flags,
                                          team ? team->spottedEnemyDirs : 0, 0, 0, 0, 0, 0, s.stance, 0);
          if (buildingGoal && !(e && (e->losFlags & kLosBuilding))) rate *= 4;
          if (e && (e->worksFlags & kWorksMine)) rate *= 8;
          if (e && ownElement && (e->losFlags & kLosFoxhole) && (ownElement->losFlags & kLosFoxhole)) value *= 4;
          if (i == 1) value *= 2;
          if (e && (e->losFlags & kLosRaised)) value *= 2;
          if (s.suppressionState != 1) value *= s.suppressionState + 1;
          auto take = [&] {
            haveBest = true;
            bestTile = ct;
            bestSub = cs;
            bestDir = d;
            bestTime = time;
          };
          // The destination is taken at once, whatever its score and even if he was there before.
          if (isDestination) {
            take();
            break;
          }
          const int64_t score = value / rate;
          const bool previous = SamePoint(ct, cs, s.previousPoints[0].tile, s.previousPoints[0].subCell) ||
                                SamePoint(ct, cs, s.previousPoints[1].tile, s.previousPoints[1].subCell);
          // Starting from -1, bestScore lets even a score of 0 win. From the fourth try on, a cell
          // is taken only if none has been found yet.
          if (score > bestScore && !previous && (!haveBest || i < 4)) {
            take();
            bestScore = score;
          }
          if (i >= 3 && haveBest) break;
        }
      }
      // The growing, alternating offset fans out from the direct line: from direction 0 with sign
      // 1 it tries 0, 1, 7, 2, 6, 3, 5, and never straight back.
      if ((!cw && !acw) || (haveBest && s.stepCount < 3)) {
        d = ((d + sign * i) % 8 + 8) % 8;
        sign = -sign;
      } else {
        // With an open side the search sweeps steadily that way. The extra increment makes i go 1,
        // 3, 5, 7, so a sweep tries four cells at most.
        int half = -1;
        d = TurnDirection(d, half, cw && (sign == 1 || !acw) ? 1 : 0);
        ++i;
      }
    }
    if (waiting) {
      movePrevious = true;
      return finish();
    }
    if (!haveBest) {
      // Counts failed searches; at 3 the cover test above is waived.
      ++s.stepCount;
      // Also when some candidate could be entered but none became the best
      // (each was one of his previous positions): he stays, as for a failed
      // choice.
      return 0;
    }
    s.nextStepTile = bestTile;
    s.nextStepSubCell = static_cast<uint8_t>(bestSub);
    s.nextStepDirection = static_cast<uint8_t>(bestDir);
    stepTime = bestTime;
  } else {
    int hint = 255;
    int16_t outTile = s.nextStepTile;
    int8_t outSub = static_cast<int8_t>(s.nextStepSubCell);
    // The remembered cell is timed again, since it may have become impassable. He gives it up
    // while fewer than three searches have failed; after that he goes ahead with a time of 5.
    stepTime = StepTime(&s, speed, s.nextStepTile, s.nextStepSubCell, hint, outTile, outSub);
    if (stepTime < 1 && s.stepCount < 3) {
      s.nextStepTile = -1;
      s.nextStepSubCell = 255;
      return 0;
    }
    if (stepTime < 1) stepTime = 5;
  }
  const int stepTile = s.nextStepTile, stepSub = s.nextStepSubCell, stepDir = s.nextStepDirection;
  ActionSlot& legs = s.legAction;
  // Compared before the stance call below, which overwrites the leg slot when it starts a change.
  const bool sameStep = legs.code == speed && legs.targetTile == stepTile && legs.targetSubCell == stepSub;
  result = SetSoldierStance(&s, ChooseStance(team, &s, speed, stepTile, stepSub));
  if (!result && !sameStep) {
    result = TurnSoldier(&s, stepDir);
    if (!result) {
      const int hands = s.handAction.code;
      // A prone man under order 14 whose hands are at 11, 12 or 14 rests his legs instead of
      // stepping.
      if (s.stance == 0 && (hands == 11 || hands == 12 || hands == 14) && team && team->currentOrder.code == 14) {
        SetSoldierAction(&s, 0);
      } else {
        // A new speed toward the same cell keeps the progress made; only a start from rest or
        // another cell counts as a new action.
        if (legs.code == 1 || legs.targetTile != stepTile || legs.targetSubCell != stepSub) {
          ++legs.changeCounter;
          legs.progress = 0;
        }
        legs.targetTile = static_cast<int16_t>(stepTile);
        legs.targetSubCell = static_cast<uint8_t>(stepSub);
        legs.code = speed;
        legs.duration = stepTime;
        legs.facing = static_cast<uint8_t>(stepDir);
      }
      result = 1;
    }
  } else if (sameStep) {
    // He is already on this step, so it runs on untouched.
    result = 1;
  }
  return finish();
}

}  // namespace hf4
