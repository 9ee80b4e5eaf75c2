/*
 * Gives soldiers on the map a view object and keeps its sprite in step with what the soldier does.
 * The table has to be emptied first, then filled from the two rosters, with the animation table
 * already loaded because the starting poses come from it. Action changes then queue animation runs
 * on the object, the stepping pass moves time, position and frame along the first run, and the
 * drawing pass turns the objects into draw items. A finished run stays in the queue until the next
 * step, which drops it and goes on to its successor. Hits replace the queue with a fall and a
 * lying pose, which later action changes leave alone.
 */
#include "wargame/battle_view/soldier_sprites.h"

#include <algorithm>
#include <array>

#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_view/directions.h"
#include "wargame/battle_view/display_rules.h"
#include "wargame/battle_view/draw_list.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/battle_view/map_sprites.h"
#include "wargame/battle_view/soldier_animation.h"
#include "wargame/battle_view/sprite_store.h"
#include "wargame/battle_view/vehicle_display.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/media.h"
#include "wargame/shell/sprite_files.h"
#include "wargame/shell/utilities.h"

namespace hf4 {

namespace {

// View objects by side and roster index. A null slot is normal, so a reader must test for it;
// RosterCount keeps the loops within the 300 slots of a side.
ViewObjectTable g_table;
// Falls of both sides together; it picks out the falls that get a voice in place of the ordinary
// sound.
int32_t g_fallCount = 0;
bool g_reloadAsked = false;
// The soldier the interface has picked (his selection mark is drawn).
const ViewObject* g_picked = nullptr;

// Actions of the action slots the sprites react to.
constexpr int kActionRest = 1, kActionTurn = 3, kActionFire = 12, kActionSurrender = 13;
constexpr int kWeaponClassFlameThrower = 5;
constexpr int kStreakColour = 88;
constexpr int kSelectionMarkFrame = 63;
constexpr int kSoldierDepth = 2;
// Run lengths in battle ticks. The lying time is so long that the pose stays the current run until
// something clears the queue.
constexpr int32_t kIdleRunTicks = 5, kFallTicks = 20, kLyingTicks = 99999;

// Null for a bad side or index. The count is the smaller of the stated roster size and the array's
// real size, so a large stated count cannot lead past the array.
Soldier* RosterSoldier(int side, int index) {
  if (side < 0 || side > 1 || index < 0) return nullptr;
  auto& soldiers = Sides[static_cast<size_t>(side)].soldiers;
  const int count = std::min<int>(Sides[static_cast<size_t>(side)].soldierCount, static_cast<int>(soldiers.size()));
  return index < count ? &soldiers[static_cast<size_t>(index)] : nullptr;
}

// `side` must be 0 or 1; it is not checked here.
int RosterCount(int side) {
  const BattleSide& s = Sides[static_cast<size_t>(side)];
  return std::min<int>({s.soldierCount, static_cast<int>(s.soldiers.size()), 300});
}

// Calls `f(object, soldier)` for each soldier of the team with a view object.
template <class F>
void ForTeamSoldiers(const Team* team, F f) {
  // Member entries that are negative or beyond the roster are skipped, because
  // GetSoldierViewObject returns null for them.
  if (team == nullptr || team->side < 0 || team->side > 1) return;
  for (int16_t index : team->forceData.member) {
    ViewObject* object = GetSoldierViewObject(index, team->side);
    if (object != nullptr && object->soldier != nullptr) f(object, object->soldier);
  }
}

// A run walks when its maker said so or when the art's own record does. Code that treats walks
// specially must ask here and not read `walking` alone.
bool IsWalkingRun(const AnimationRun& run) {
  return run.walking != 0 || (run.record != nullptr && run.record->walking());
}

int CurrentTick() { return BattleTime; }

void PlaceAtSoldier(ViewObject* object, const Soldier& soldier) {
  MapLocationToPixels(soldier.tile, soldier.subCell, object->x, object->y);
}

// The soldier's table animation from where he stands, five ticks long.
void RestartTableAnimation(ViewObject* object, const Soldier& soldier) {
  // Appends to the queue without clearing it, so callers clear an object that already has runs.
  // The object's position must be set before, since the run starts there. The step at the end
  // starts the run at once; when no table row matches, no run is added.
  const int32_t now = CurrentTick();
  if (AnimationRun* run = MakeSoldierAnimationRun(soldier, FindSoldierAnimation(soldier), object->x, object->y, now,
                                                  now + kIdleRunTicks, false, false))
    AppendRun(object, run, 1);
  StepSoldierSprite(object);
}

void DropLapsedWalkingRuns(ViewObject* object) {
  // Looks at the front of the queue only and stops at the first run that is not a walk or has not
  // run out. Runs behind such a run are kept even when their time is over.
  while (object->queue1.first != nullptr && IsWalkingRun(*object->queue1.first) &&
         object->queue1.first->endTime < static_cast<float>(CurrentTick()))
    DropFirstRun(object, 1);
}

// Puts the object exactly on the run's end and marks the run finished. The run itself stays
// queued, so there is still a picture to draw until StepSoldierSprite drops it.
void FinishRunAt(ViewObject* object, const AnimationRun& run) {
  object->queue1.finished = 1;
  object->x = run.endX;
  object->y = run.endY;
}

// Walks the soldier along the run's line; his frame advances with the
// distance walked, one frame per half pixel at most.
void MoveSoldierAlongRun(ViewObject* object, AnimationRun& run) {
  // A walk without distance has no direction to face; it holds its frame and waits for its time to
  // run out.
  if (run.startX == run.endX && run.startY == run.endY) {
    if (run.currentTime >= run.endTime) FinishRunAt(object, run);
    return;
  }
  const int dx = run.endX - run.startX, dy = run.endY - run.startY;
  run.facing = static_cast<uint8_t>(FacingFromAngle(AngleToPoint(dx, dy)));
  object->facing = run.facing;
  const float span = run.endTime - run.startTime;
  // The share of the run's time that has passed: with start 200, end 210 and current time 205 it
  // is 0.5. A run without length counts as complete, which also avoids a division by zero.
  const float m = span > 0 ? (run.currentTime - run.startTime) / span : 1.0f;
  if (m >= 1.0f) {
    FinishRunAt(object, run);
    return;
  }
  int16_t ox = 0, oy = 0;
  ScaleVector(dx, dy, m, ox, oy);
  object->x = run.startX + ox;
  object->y = run.startY + oy;
  // The walked distance of the last frame step, kept in the view object.
  const float walked = VectorLength(ox, oy);
  // Stored in 1/256 pixel, so 3.5 pixels is kept as 896. The frame moves on once half a pixel has
  // been added since the last change, which ties the legs to the ground covered and not to the
  // frame rate.
  const float last = static_cast<float>(object->stageKept[0]) / 256.0f;
  if (walked - last < 0.5f) return;
  object->stageKept[0] = static_cast<int32_t>(walked * 256.0f);
  AdvanceRun(object, 1);
}

// The queue must not be empty; StepSoldierSprite checks that.
void AdvanceSoldierRun(ViewObject* object) {
  AnimationRun& run = *object->queue1.first;
  float step = GetFrameStepShare();
  // The first step of a run counts half.
  if (run.started == 0) {
    step /= 2;
    run.started = 1;
  }
  run.currentTime += step;
  // Also jumps to the end when the battle clock has already passed the run's end, so a sprite that
  // lags behind catches up with its soldier.
  if (run.currentTime > run.endTime || run.endTime < static_cast<float>(CurrentTick())) run.currentTime = run.endTime;
  if (IsWalkingRun(run))
    MoveSoldierAlongRun(object, run);
  else
    AdvanceRun(object, 1);
  // Ends a run of either sort once its time is up: animations on the spot finish here, and for
  // walks it repeats the same result.
  if (run.currentTime >= run.endTime) {
    FinishRunAt(object, run);
    object->facing = run.facing;
    // Cleared for the next walk, which measures from its own start. With an old distance left
    // here, its frames would stand still until it had gone further than the last one.
    object->stageKept[0] = 0;
  }
}

}  // namespace

// Overwrites the slots without handing their objects back. Objects still in the table have to be
// released with FreeSoldierViewTable first.
void CreateSoldierViewTable() {
  g_table = {};
  g_picked = nullptr;
}

void CreateSoldierViewObjects() {
  for (int side = 0; side < 2; ++side) {
    g_table.counts[static_cast<size_t>(side)] = 0;
    for (int index = 0; index < RosterCount(side); ++index) {
      Soldier& soldier = Sides[static_cast<size_t>(side)].soldiers[static_cast<size_t>(index)];
      ViewObject*& entry = g_table.slots[static_cast<size_t>(side)][static_cast<size_t>(index)];
      // Roster entries with status -1 get no object, and slots already filled are kept, so a
      // second call adds only what is missing.
      if (soldier.status == -1 || entry != nullptr) continue;
      ViewObject* object = TakeViewObject();
      // With no view object to be had the whole job stops; the remaining soldiers keep null slots,
      // which the loops over the table allow for.
      if (object == nullptr) return;
      object->soldier = &soldier;
      object->spriteSet = kSoldierSpriteSlot;
      object->depth = kSoldierDepth;
      object->facing = soldier.facing;
      object->value = static_cast<int16_t>(index);
      PlaceAtSoldier(object, soldier);
      RestartTableAnimation(object, soldier);
      entry = object;
      ++g_table.counts[static_cast<size_t>(side)];
    }
  }
}

void UpdateTeamSoldierSprites(Team* team) {
  ForTeamSoldiers(team, [](ViewObject* object, Soldier* soldier) {
    // From health state 3 on the object may hold a fall or a lying pose, which clearing the runs
    // would turn back into a table animation.
    if (soldier->healthState >= 3) return;
    // The place comes first because the restarted animation takes its starting point from the
    // object.
    PlaceAtSoldier(object, *soldier);
    ClearRuns(object, 1);
    RestartTableAnimation(object, *soldier);
  });
}

ViewObject* GetSoldierViewObject(int index, int side) {
  if (RosterSoldier(side, index) == nullptr || index >= 300) return nullptr;
  return g_table.slots[static_cast<size_t>(side)][static_cast<size_t>(index)];
}

void ClearSoldierSelectedFlags() {
  for (int side = 0; side < 2; ++side)
    for (int index = 0; index < RosterCount(side); ++index)
      if (ViewObject* object = g_table.slots[static_cast<size_t>(side)][static_cast<size_t>(index)])
        object->flags &= ~kSoldierSelectedFlag;
}

void SetTeamSoldiersSelected(const Team* team) {
  // Adds the mark without touching other teams; for a new selection call ClearSoldierSelectedFlags
  // before it.
  ForTeamSoldiers(team, [](ViewObject* object, Soldier*) { object->flags |= kSoldierSelectedFlag; });
}

void SetTeamSoldiersTranslucent(const Team* team, int flag) {
  ForTeamSoldiers(team, [flag](ViewObject* object, Soldier*) {
    // Only the lowest bit of `flag` counts: 1 switches translucency on, 0 and 2 switch it off.
    object->flags = (object->flags & ~kSoldierTranslucentFlag) | ((flag & 1) != 0 ? kSoldierTranslucentFlag : 0);
  });
}

void FreeSoldierViewTable() {
  // The picked pointer refers to an object of the table, so it must not outlive the release. The
  // animation table goes too and has to be loaded again before new objects are made.
  g_picked = nullptr;
  ReleaseViewObjectTable(g_table);
  FreeSoldierAnimationTable();
}

// Returns null for a negative animation, as when no table row matched, or when no run can be had;
// callers test for it before appending. Both action codes are stored with the run so that
// UpdateSoldierSprite can later compare them with the soldier's new action.
AnimationRun* MakeSoldierAnimationRun(const Soldier& soldier, int animation, int x, int y, int32_t start,
                                      int32_t end, bool walking, bool legSlot) {
  if (animation < 0) return nullptr;
  AnimationRun* run = NewAnimationRun(kSoldierSpriteSlot, animation);
  if (run == nullptr) return nullptr;
  run->legSlot = legSlot ? 1 : 0;
  run->walking = walking ? 1 : 0;
  run->legAction = soldier.legAction.code;
  run->handAction = soldier.handAction.code;
  run->position = 0;
  run->step = 1;
  run->started = 0;
  // A looping animation starts anywhere in its cycle, so that a squad does
  // not move in step; the cosmetic generator keeps the battle's own intact.
  if (run->record != nullptr && run->record->endRule() == 2 && run->record->stepCount > 0)
    run->position = static_cast<int16_t>(ProgramRandom().Next() % run->record->stepCount);
  run->facing = soldier.facing;
  run->startX = x;
  run->startY = y;
  if (walking || IsWalkingRun(*run)) {
    // A walk ends at the leg action's target, or where the soldier stands if that target is
    // negative. Since the art's record can make a run a walk, this also happens for callers that
    // passed `walking` as false.
    const bool going = soldier.legAction.targetTile >= 0;
    MapLocationToPixels(going ? soldier.legAction.targetTile : soldier.tile,
                        going ? soldier.legAction.targetSubCell : soldier.subCell, run->endX, run->endY);
  } else {
    MapLocationToPixels(soldier.tile, soldier.subCell, run->endX, run->endY);
  }
  run->startTime = run->currentTime = static_cast<float>(start);
  run->endTime = static_cast<float>(end);
  return run;
}

void StepSoldierSprite(ViewObject* object) {
  if (object == nullptr || object->queue1.first == nullptr) return;
  // The run that finished in the last step is taken off now, before the next one is advanced.
  if (object->queue1.finished != 0) {
    if (object->queue1.count < 2) {
      DropFirstRun(object, 1);
    } else {
      // Read before the drop, as the first run is gone afterwards.
      const int16_t position = object->queue1.first->position;
      const int32_t animation = object->queue1.first->animation;
      DropFirstRun(object, 1);
      // A looping cycle carries on where it was.
      if (object->queue1.first != nullptr && object->queue1.first->animation == animation)
        object->queue1.first->position = position;
    }
    object->queue1.finished = 0;
  }
  DropLapsedWalkingRuns(object);
  if (object->queue1.first != nullptr) AdvanceSoldierRun(object);
}

namespace {

// Team kinds whose crews serve a vehicle.
bool ServesVehicle(const Team& team) {
  // A wider set than RidesInsideVehicle: kinds 13 to 21 report their actions to the vehicle but
  // are still drawn as men of their own. A team of kind 15 with vehicle 3 serves it without riding
  // inside.
  return (team.kind == 1 || team.kind == 2 || team.kind >= 13) && team.forceData.vehicle >= 0;
}

// Makes the same range checks as SoldierWeaponClass but returns the instance, whose type and mount
// the callers need. Null means no usable weapon.
const WeaponInstance* WeaponInHand(const Soldier& soldier) {
  const int slot = soldier.weaponSlot;
  if (slot < 0 || slot >= static_cast<int>(soldier.weapon.size())) return nullptr;
  const int instance = soldier.weapon[static_cast<size_t>(slot)];
  if (instance < 0 || instance >= static_cast<int>(WeaponPool.size())) return nullptr;
  return &WeaponPool[static_cast<size_t>(instance)];
}

Team* TeamOfSoldier(const Soldier& soldier) {
  if (soldier.side < 0 || soldier.side > 1) return nullptr;
  auto& teams = Sides[static_cast<size_t>(soldier.side)].teams;
  return soldier.team >= 0 && soldier.team < static_cast<int>(teams.size()) ? &teams[static_cast<size_t>(soldier.team)]
                                                                            : nullptr;
}

int ViewerSide() {
  // Side 0 stands in when there are no settings.
  const GameSettingsRecord* settings = GetGameSettingsRecord();
  return settings != nullptr && settings->playerSide == 1 ? 1 : 0;
}

// Whether the player may see this man's shots: his own men's always, an
// enemy's with the see-enemy aid once the battle runs or once he is spotted.
bool ShooterSeen(const Soldier& soldier, bool withAid) {
  if ((soldier.side & 1) == ViewerSide()) return true;
  const GameSettingsRecord* settings = GetGameSettingsRecord();
  if (withAid && settings != nullptr && settings->battleStarted != 0 && settings->Aid(kAidSeeEnemy, ViewerSide()) != 0)
    return true;
  const Team* team = TeamOfSoldier(soldier);
  // Read as a signed byte, so 255 counts as -1 and means not spotted.
  return team != nullptr && static_cast<int8_t>(team->spottedLevel) > 0;
}

}  // namespace

// The fields are flash kind, streak pattern and flame, with -1 for no such effect. Picture 3
// flashes without a streak, and an unknown number draws a streak without a flash.
FirePicture FirePictureFor(int picture, int weaponClass) {
  FirePicture p;
  switch (picture) {
    case 0: p = {0, 3}; break;
    case 1: p = {1, 3}; break;
    case 2: p = {7, 3}; break;
    case 3: p = {6, -1}; break;
    default: p = {-1, 3}; break;
  }
  // A flame thrower's stream is its whole picture, whatever the field says.
  if (weaponClass == kWeaponClassFlameThrower) p = {-1, -1, true};
  return p;
}

// The angle, the flame's length and the streak use the map places of shooter and target, while
// flash, flame and sound start at the object's own position, which can differ while he walks.
// Nothing happens without a usable weapon.
void StartSoldierFireAnimation(ViewObject* object, const Soldier& soldier) {
  if (object == nullptr) return;
  const WeaponInstance* weapon = WeaponInHand(soldier);
  if (weapon == nullptr || weapon->weaponType < 0 || weapon->weaponType >= static_cast<int>(WeaponTypes.size()))
    return;
  const WeaponType& type = WeaponTypes[static_cast<size_t>(weapon->weaponType)];
  const FirePicture picture = FirePictureFor(type.firePicture, SoldierWeaponClass(soldier));
  int shooterX = 0, shooterY = 0, targetX = 0, targetY = 0;
  MapLocationToPixels(soldier.tile, soldier.subCell, shooterX, shooterY);
  MapLocationToPixels(soldier.targetPoint.tile, soldier.targetPoint.subCell, targetX, targetY);
  const float angle = AngleToPoint(targetX - shooterX, targetY - shooterY);
  const int facing = FacingFromAngle(angle);
  if (picture.flame) {
    StartFlameStream(object->x, object->y, angle, PointDistance(shooterX, shooterY, targetX, targetY));
  } else {
    // The flash needs a man of the player's side or a spotted team; the see-enemy aid is not
    // counted here, though it is for the streak below.
    if (picture.flashKind >= 0 && ShooterSeen(soldier, false))
      SpawnWeaponFlash(object->x, object->y, facing, picture.flashKind);
    // Drawn for an unseen shooter too, but with 300 in place of 0 as its last argument.
    if (picture.streakPattern >= 0)
      StartStreak(shooterX, shooterY, targetX, targetY, picture.streakPattern, kStreakColour,
                  ShooterSeen(soldier, true) ? 0 : 300);
  }
  // Outside the conditions above, so a shot is heard even when its shooter is not seen.
  PlaySoundAt(type.fireSound, object->x, object->y);
}

// Fits the sprite to a changed action, where slot 0 is the legs and 1 the hands. The new action is
// compared with the last queued run, which is then kept, lengthened, replaced or followed by a new
// run.
void UpdateSoldierSprite(int index, int side, int32_t start, int slot) {
  ViewObject* object = GetSoldierViewObject(index, side);
  if (object == nullptr || object->soldier == nullptr || (slot != 0 && slot != 1)) return;
  Soldier& soldier = *object->soldier;
  // Falls and lying poses belong to PlaySoldierHitAnimation and must not be replaced by an action
  // that arrives late.
  if (soldier.healthState >= 3) return;
  const ActionSlot& action = slot == 0 ? soldier.legAction : soldier.handAction;
  if (Team* team = TeamOfSoldier(soldier); team != nullptr && ServesVehicle(*team)) {
    // The vehicle has to hear of the action before the return below, which ends the work for crews
    // riding inside.
    if (action.code != kActionRest) VehicleCrewActionChanged(object, &soldier, team, start, slot);
    if (RidesInsideVehicle(*team)) return;
    // A mounted weapon fires from the vehicle's picture.
    const WeaponInstance* weapon = WeaponInHand(soldier);
    if (weapon != nullptr && weapon->mount != 255 && slot == 1 && action.code == kActionFire) return;
  }
  const int animation = FindSoldierAnimation(soldier);
  const int32_t end = start + action.duration;
  // Covers action 3 alone. For the move actions 19 to 21 the run counts as a walk through its art
  // record, as IsWalkingRun tests.
  const bool walking = slot == 0 && action.code == kActionTurn;
  const bool legSlot = slot == 0;

  // New work is judged against the last run, not the one playing, because it would follow at the
  // end of the queue.
  AnimationRun* last = object->queue1.last;
  const bool lastMoving = last != nullptr && last->legSlot != 0 &&
                          (last->legAction == kActionTurn || (last->legAction >= 19 && last->legAction <= 21));
  // A run behind a walk starts where the walk ends.
  const int x = lastMoving ? last->endX : object->x, y = lastMoving ? last->endY : object->y;
  // True means a new run is appended below. It stays false when a different leg action comes
  // behind a moving run, which is left to play to its end.
  bool restart = false;
  if (last == nullptr) {
    restart = true;
  } else if (object->queue1.count == 1 && object->queue1.finished != 0) {
    // A lone finished run has nothing more to show, so it is taken out and the new run starts at
    // once.
    DropLastRun(object, 1);
    restart = true;
  } else if (slot == 1) {
    // A hand action does not interrupt a walk: a soldier who aims while moving keeps his walking
    // picture. Surrender is the exception and replaces the run.
    if (action.code == last->handAction || (lastMoving && action.code != kActionSurrender)) {
      restart = false;
    } else {
      DropLastRun(object, 1);
      restart = true;
    }
  } else if (action.code == last->legAction) {
    // The same move again means a further stretch of the path, queued behind the current one. The
    // same action on the spot only has its end put later, so its frames do not jump back.
    if (lastMoving)
      restart = true;
    else
      last->endTime = static_cast<float>(end);
  } else if (!lastMoving) {
    DropLastRun(object, 1);
    restart = true;
  }
  // Comes before the return so that a second shot under the same action code still gets its flash,
  // streak and sound although the running animation is kept.
  if (slot == 1 && action.code == kActionFire) StartSoldierFireAnimation(object, soldier);
  if (!restart) return;
  if (AnimationRun* run = MakeSoldierAnimationRun(soldier, animation, x, y, start, end, walking, legSlot)) {
    // Safe for the new run's start, because x and y were taken from the last run before any run is
    // dropped here.
    DropLapsedWalkingRuns(object);
    AppendRun(object, run, 1);
  }
}

void RequestSoldierSpriteReload() { g_reloadAsked = true; }
bool SoldierSpritesNeedReload() { return g_reloadAsked; }

void LoadSoldierSpriteSets() {
  // Taken back before loading, so one request leads to one reload. The sprites are restarted even
  // when the graphics folder is not found.
  g_reloadAsked = false;
  if (const FolderId* graphics = GetProgramFolder(ProgramFolder::Graphics))
    LoadSpriteFile(*graphics, "Soldier", GetSpriteStore(), kSoldierSpriteSlot);
  RestartAllSoldierSprites();
}

void RestartAllSoldierSprites() {
  for (int side = 0; side < 2; ++side)
    for (int index = 0; index < RosterCount(side); ++index) {
      ViewObject* object = g_table.slots[static_cast<size_t>(side)][static_cast<size_t>(index)];
      if (object == nullptr || object->soldier == nullptr) continue;
      const Soldier& soldier = *object->soldier;
      // The runs point into the old image: only their animation numbers are kept.
      const int playing = object->queue1.first != nullptr ? object->queue1.first->animation : -1;
      ClearRuns(object, 1);
      PlaceAtSoldier(object, soldier);
      // Only a man in health state 3 or more who was showing a fall or lying animation goes on
      // lying; the others get a fresh table animation.
      if (soldier.healthState < 3 || playing < kFirstFallAnimation || playing > kLastLyingAnimation) {
        RestartTableAnimation(object, soldier);
        continue;
      }
      // A man caught in mid-fall goes straight to the pose that fall ends in, and one already
      // lying keeps his.
      const int lying = playing <= kLastFallAnimation ? LyingPoseAfterFall(playing, soldier.healthState) : playing;
      const int32_t now = CurrentTick();
      if (AnimationRun* run =
              MakeSoldierAnimationRun(soldier, lying, object->x, object->y, now, now + kLyingTicks, false, false))
        AppendRun(object, run, 1);
      StepSoldierSprite(object);
    }
}

// Condition 4 chooses the pose of a dead man: fall 85 ends in 90 for him and in 94 for others.
// Fall 88 has one pose for both. An unlisted fall is treated like 86.
int LyingPoseAfterFall(int fall, int condition) {
  const bool killed = condition == 4;
  switch (fall) {
    case 88: return 89;
    case 85: return killed ? 90 : 94;
    case 87: return killed ? 92 : 95;
    default: return killed ? 91 : 93;
  }
}

// The soldier's health state must be updated before the call, since it decides the lying pose
// queued behind the fall. A level outside 0 to 2 clears the runs and plays a sound without a fall.
void PlaySoldierHitAnimation(Soldier* soldier, int level, int32_t start, int kind) {
  if (soldier == nullptr) return;
  ViewObject* object = GetSoldierViewObject(soldier->index, soldier->side);
  if (object == nullptr) return;
  ClearRuns(object, 1);
  if (level >= 0 && level <= 2) {
    const int fall = kind == 1 ? 85 : kind == 2 ? 88 : kind == 3 ? 87 : 86;
    if (AnimationRun* run = MakeSoldierAnimationRun(*soldier, fall, object->x, object->y, start, start + kFallTicks,
                                                    false, false))
      AppendRun(object, run, 1);
    // Given the same start as the fall but queued behind it, so it shows when the fall finishes.
    // Its late end keeps it from counting as over by then.
    if (AnimationRun* run = MakeSoldierAnimationRun(*soldier, LyingPoseAfterFall(fall, soldier->healthState),
                                                    object->x, object->y, start, start + kLyingTicks, false, false))
      AppendRun(object, run, 1);
    // Lying soldiers are drawn under the others.
    object->depth = 0;
    // Falls 17, 34, 51 and so on call out with one of the voices 82 to 87 and return, which skips
    // the ordinary sound; the others get one of the sounds 55 to 72.
    if (++g_fallCount % 17 == 0) {
      PlayBattleVoiceAt(82 + ProgramRandom().Next() % 6, soldier->side, object->x, object->y);
      return;
    }
  }
  PlaySoundAt(55 + ProgramRandom().Next() % 18, object->x, object->y);
}

int32_t SoldierFallCount() { return g_fallCount; }
void SetSoldierFallCountForTest(int32_t count) { g_fallCount = count; }

void StepAllSoldierSprites() {
  for (int side = 0; side < 2; ++side)
    for (int index = 0; index < RosterCount(side); ++index) {
      ViewObject* object = g_table.slots[static_cast<size_t>(side)][static_cast<size_t>(index)];
      // Soldiers with a status outside 0 to 6 keep their last frame and place, as their runs are
      // not advanced.
      if (object != nullptr && object->soldier != nullptr && object->soldier->status >= 0 &&
          object->soldier->status <= 6)
        StepSoldierSprite(object);
    }
}

}  // namespace hf4

namespace hf4 {

int SoldierRemapNumber(const Soldier& soldier) {
  // Team types do not carry their uniform class yet: every soldier wears class 0 of the first art set.
  return RemapNumberFor(0, SoldierWeaponClass(soldier), false);
}

bool RidesInsideVehicle(const Team& team) {
  return (team.kind == 1 || team.kind == 2 || team.kind >= 22) && team.forceData.vehicle >= 0;
}

// The higher the grade, the lower the frame number. Grades above 5 share frame 45 and those below
// 3 share 48, so no value falls outside the four marks.
int LeaderMarkFrame(int grade) { return grade >= 5 ? 45 : grade == 4 ? 46 : grade == 3 ? 47 : 48; }

// Keeps the pointer without owning it. It is compared by address with the table's objects, and
// both creating and freeing the table reset it to null.
void SetPickedSoldierObject(const ViewObject* object) { g_picked = object; }
const ViewObject* PickedSoldierObject() { return g_picked; }

// Walks both rosters and adds, for each man who passes the tests, his marks first and then his
// sprite. The tests stand before the marks so that a mark does not give away a man who is not
// drawn.
void AddSoldierDrawItems() {
  const GameSettingsRecord* settings = GetGameSettingsRecord();
  const int player = ViewerSide();
  const bool started = settings != nullptr && settings->battleStarted != 0;
  for (int side = 0; side < 2; ++side) {
    // Before the battle starts only the player's own men are drawn.
    if (!started && side != player) continue;
    for (int index = 0; index < RosterCount(side); ++index) {
      ViewObject* object = g_table.slots[static_cast<size_t>(side)][static_cast<size_t>(index)];
      if (object == nullptr || object->soldier == nullptr) continue;
      const Soldier& soldier = *object->soldier;
      const Team* team = TeamOfSoldier(soldier);
      // A crew inside its vehicle is drawn with the vehicle.
      if (team != nullptr && RidesInsideVehicle(*team)) continue;
      if (!SoldierShown(&soldier, object) || IsHiddenByOverlay(side, object)) continue;
      // Set again on each pass so that it follows the stance: prone men (0) get 1 and the others
      // 2, which puts the prone ones underneath.
      object->depth = soldier.stance != 0 ? 2 : 1;
      // Needs both the selected flag and the pick, so at most one man carries this mark even when
      // his whole team is selected.
      if ((object->flags & kSoldierSelectedFlag) != 0 && object == g_picked)
        AddSpriteItem(kTerrainSpriteSlot, kSelectionMarkFrame, 9, object->x, object->y, 0, kNoOutline);
      if (team != nullptr && side == player && team->leader == index) {
        // The team's grade is its leader's rank.
        AddSpriteItem(kTerrainSpriteSlot, LeaderMarkFrame(soldier.data.rank), 0, object->x, object->y, 0, kNoOutline);
      }
      const int mode = (object->flags & kSoldierTranslucentFlag) != 0 ? 1 : 0;
      AddSoldierSpriteItem(object, mode, SoldierRemapNumber(soldier));
      CoverMovingObject(object);
    }
  }
}

void RefreshUnitOverlayVisibility(int enable) {
  // Zero leaves the marks as they are; it does not clear them.
  if (enable == 0) return;
  for (int side = 0; side < 2; ++side) {
    const BattleSide& s = Sides[static_cast<size_t>(side)];
    const int teams = std::min<int>(s.teamCount, static_cast<int>(s.teams.size()));
    for (int t = 0; t < teams; ++t) {
      const Team& team = s.teams[static_cast<size_t>(t)];
      // Unused entries (kind -1) and teams in state 4 mark nothing.
      if (team.kind == -1 || team.state == 4) continue;
      // Comes before the skip below, so that a vehicle marks its place even though the crew inside
      // it is passed over.
      if (const Vehicle* vehicle = TeamVehicle(team)) MarkOverlayOccupancy(side, GetVehicleViewObject(vehicle));
      if (RidesInsideVehicle(team)) continue;
      ForTeamSoldiers(&team, [side](ViewObject* object, Soldier* soldier) {
        // Men of status 7 or 8 do not count as occupying their place.
        if (soldier->status != 7 && soldier->status != 8) MarkOverlayOccupancy(side, object);
      });
    }
  }
}

}  // namespace hf4
