/*
 * Lends out view objects, animation runs, shot streaks and keyed markers from fixed pools, and
 * runs the frame update that advances them and composes the battle view. Runs, streaks and markers
 * use one link field both for the free list and for the queue or active list they are in, so a
 * record may sit in only one chain at a time. The update steps sprites and streaks first, then
 * fills the draw list, then draws map, sprites, effects and panels. The pools must be allocated
 * before anything is taken, and freeing them invalidates pointers still held.
 */
#include "wargame/battle_view/view_pools.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_view/battle_clock.h"
#include "wargame/battle_view/battle_lifecycle.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/dirty_rects.h"
#include "wargame/battle_view/draw_list.h"
#include "wargame/battle_view/map_panels.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/battle_view/map_sprites.h"
#include "wargame/battle_view/sprite_store.h"
#include "wargame/battle_view/view_centring.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/map_pictures.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/utilities.h"

namespace hf4 {

namespace {

constexpr uint32_t kTextNoAnimationRun = 30803;
constexpr int kSettingBarType = 8;
constexpr int kBootCampGameMode = 4;

// A fixed array of records chained into a free list through their links.
template <class T>
class Pool {
 public:
  void Allocate(int capacity) {
    // The records start value-initialised. A second call drops the former array, so pointers taken
    // from it dangle.
    records_ = std::make_unique<T[]>(static_cast<size_t>(capacity));
    capacity_ = capacity;
    Rechain();
  }
  void Free() {
    records_.reset();
    capacity_ = 0;
    free_ = nullptr;
    freeCount_ = 0;
  }
  // Walks from the last record down so that record 0 is handed out first: with capacity 3 the list
  // reads 0, 1, 2. Records still in use become free as well, so their holders must forget them.
  void Rechain() {
    free_ = nullptr;
    for (int i = capacity_; i-- > 0;) {
      records_[static_cast<size_t>(i)].link = free_;
      free_ = &records_[static_cast<size_t>(i)];
    }
    // The count is 16 bits wide, so a pool can hold at most 65535 records.
    freeCount_ = static_cast<uint16_t>(capacity_);
  }
  // Gives null when the pool is empty. Only the link is reset; the other fields keep what the last
  // user left, so the caller has to clear or overwrite them.
  T* Take() {
    T* record = free_;
    if (record == nullptr) return nullptr;
    free_ = record->link;
    record->link = nullptr;
    --freeCount_;
    return record;
  }
  // There is no check for null or for a record that is already free; giving one back twice would
  // tie the list into a loop. The record given last is the next one taken.
  void Give(T* record) {
    record->link = free_;
    free_ = record;
    ++freeCount_;
  }
  uint16_t freeCount() const { return freeCount_; }

 private:
  std::unique_ptr<T[]> records_;
  T* free_ = nullptr;
  int capacity_ = 0;
  uint16_t freeCount_ = 0;
};

struct ViewPools {
  Pool<ViewObject> objects;
  Pool<AnimationRun> runs;
  Pool<StreakNode> streaks;
  Pool<KeyedMarker> markers;
  StreakNode* activeStreaks = nullptr;
  int activeStreakCount = 0;
  KeyedMarker* keyed = nullptr;
  std::array<VictoryLabel, kVictoryLabels> labels{};
  int labelCount = 0;
  int frameCount = 0;
  float frameShare = 0;
  // No view rectangle on the map equals this, so the first update after set-up marks the map
  // sprites.
  plat::Rect lastVisible{-1, -1, -1, -1};
};
ViewPools g_pools;

// Any number other than 2 selects queue 1.
RunQueue& Queue(ViewObject* object, int queue) { return queue == 2 ? object->queue2 : object->queue1; }

// Cleared for a new use; the sprite stages' own fields, the upper 16 bits
// of the flags and the overlay's last word survive.
void ClearTakenObject(ViewObject& o) {
  o.moveSample.reset();
  o.secondSample.reset();
  o.buffer.reset();
  o.kind = 1;
  o.value = 0;
  o.spriteSet = 0;
  o.x = o.y = 0;
  std::fill(std::begin(o.sprite), std::end(o.sprite), uint16_t{0});
  o.hull = o.turret = nullptr;
  o.depth = 0;
  o.facing = o.facing2 = 0;
  o.soldier = nullptr;
  o.vehicle = nullptr;
  o.queue1 = {};
  o.displayParameter = 0;
  o.queue2 = {};
  o.turretParameter = 0;
  // Flags 0x00050003 become 0x00050000.
  o.flags &= static_cast<int32_t>(0xFFFF0000u);
  o.overlayHitCount = 0;
  std::fill(std::begin(o.overlayHits), std::end(o.overlayHits), 0);
  o.visibility = 0;
}

// Drops the list heads without returning the records, so it belongs beside a rechain, a new
// allocation or a free; on its own it would lose the records to the pool.
void ForgetActiveLists() {
  g_pools.activeStreaks = nullptr;
  g_pools.activeStreakCount = 0;
  g_pools.keyed = nullptr;
}

float ComputeFrameShare() {
  BattleClock* clock = GetBattleClock();
  const bool singleStep = IsBattleSingleStep();
  // A stopped clock gives 0 unless a single step is being made; a suspended game gives 0 in either
  // case.
  if (clock == nullptr || IsGameSuspended() || !(IsBattleClockRunning() || singleStep)) return 0.0f;
  const GameSettingsRecord* settings = GetGameSettingsRecord();
  // Before the battle has started, and in a single step, a frame counts as one whole step.
  if (settings == nullptr || settings->battleStarted == 0 || singleStep) return 1.0f;
  return clock->FrameShareOfStep();
}

void AdvanceStreaks() {
  // `at` is the address of the link that leads to the current node, so the head unlinks in the
  // same way as a later node.
  StreakNode** at = &g_pools.activeStreaks;
  while (StreakNode* node = *at) {
    // A streak of 10 steps moves on nine calls and is freed on the tenth.
    if (node->stepsDone + 1 < node->stepCount) {
      ++node->stepsDone;
      node->x += node->stepX;
      node->y += node->stepY;
      at = &node->link;
    } else {
      *at = node->link;
      // Give overwrites the node's link, so the node had to be cut out of the list first. `at`
      // stays where it is, since it already leads to the next node.
      g_pools.streaks.Give(node);
      --g_pools.activeStreakCount;
    }
  }
}

// The player's teams still on the map get their status markers.
void AddTeamMarkers() {
  if (GetSetting(kSettingBarType) == 0) return;
  const GameSettingsRecord* settings = GetGameSettingsRecord();
  if (settings == nullptr) return;
  const int mapRight = GetViewGeometry().mapWidth, mapBottom = GetViewGeometry().mapHeight;
  const bool client = net_IsClient();
  for (const Team& team : Sides[static_cast<size_t>(settings->playerSide & 1)].teams) {
    // Kind -1 ends the roster, while the tests after it skip just the one team.
    if (team.kind == -1) break;
    if (team.state == 4 || team.state == 5 || team.position.tile < 0) continue;
    int x = 0, y = 0;
    MapLocationToPixels(team.position.tile, team.position.subCell, x, y);
    const bool crew = team.kind == 1 || team.kind == 2 || team.kind >= 13;
    int hullX = 0;
    if (crew && team.forceData.vehicle >= 0 && TeamVehicleMarkerX(team, &hullX)) x = hullX;
    // The box is placed 16 left of and 36 above the point, then pushed back onto the map. On a map
    // 2400 wide, x 2395 gives 2379, whose right side would be 2409, so it becomes 2369.
    x = std::max(x - 16, 0);
    y = std::max(y - 36, 0);
    if (x + 30 > mapRight) x = mapRight - 31;
    if (y + 6 > mapBottom) y = mapBottom - 7;
    const int colour = client ? team.markerColour : MarkerColour(&team, nullptr, -2);
    AddMarkerItem(colour, 255, 9, x, y);
  }
}

}  // namespace

void InitBattleViewPools() {
  ViewPools& p = g_pools;
  ForgetActiveLists();
  p.frameShare = 0;
  p.lastVisible = {-1, -1, -1, -1};
  ClearMapDrawCommands();
  CreateSoldierViewTable();
  ClearVehicleDisplayObjects();
  p.objects.Allocate(kViewObjectPool);
  p.runs.Allocate(kAnimationRunPool);
  p.streaks.Allocate(kStreakPool);
  p.markers.Allocate(kKeyedMarkerPool);
  LoadSoldierAnimationTable();
  p.labels = {};
  p.labelCount = 0;
  p.frameCount = 0;
}

void ReleaseBattleViewPools() {
  ViewPools& p = g_pools;
  FreeSoldierViewTable();
  FreeVehicleDisplayObjects();
  // Every run, streak and marker goes back to its pool at once.
  p.runs.Rechain();
  // Records given back one by one must be returned before the rechain; a later Give would put a
  // record that is already free into the list a second time.
  p.streaks.Rechain();
  p.markers.Rechain();
  ForgetActiveLists();
  p.labelCount = 0;
  ClearMapDrawCommands();
}

void FreeViewPools() {
  g_pools.objects.Free();
  g_pools.runs.Free();
  g_pools.streaks.Free();
  g_pools.markers.Free();
  ForgetActiveLists();
}

void ReleaseViewObjectTable(ViewObjectTable& table) {
  for (auto& side : table.slots)
    for (ViewObject*& object : side) {
      if (object == nullptr) continue;
      // The runs go back before the object does. Taking the object again merely blanks its queues,
      // and runs still on them would be lost to the pool.
      ClearRuns(object, 1);
      ClearRuns(object, 2);
      FreeTexturedPolygon(object->hull);
      FreeTexturedPolygon(object->turret);
      // An object waiting in the pool must not keep pointers to freed polygons.
      object->hull = object->turret = nullptr;
      ReleaseViewObject(object);
      object = nullptr;
    }
  table.counts = {};
}

ViewObject* TakeViewObject() {
  ViewObject* object = g_pools.objects.Take();
  if (object != nullptr) ClearTakenObject(*object);
  return object;
}

// Does not return the object's animation runs, so both queues have to be cleared beforehand. The
// samples and the buffer are freed now instead of waiting for the next take.
void ReleaseViewObject(ViewObject* object) {
  if (object == nullptr) return;
  object->moveSample.reset();
  object->secondSample.reset();
  object->buffer.reset();
  g_pools.objects.Give(object);
}

AnimationRun* TakeAnimationRun() {
  AnimationRun* run = g_pools.runs.Take();
  if (run == nullptr) {
    const char* text = GetResString(kTextNoAnimationRun);
    // The code below relies on this call not returning, as it goes on to use the run.
    FatalErrorExit(text != nullptr ? text : "The battle view has no animation run left.");
  }
  // The start time left by the record's previous use is carried over the reset.
  const float startTime = run->startTime;
  *run = AnimationRun{};
  run->startTime = startTime;
  run->step = 1;
  return run;
}

AnimationRun* NewAnimationRun(int spriteSet, int animation) {
  AnimationRun* run = TakeAnimationRun();
  run->animation = animation;
  // A sprite set or animation out of range leaves the record null. AdvanceRun then sees a run with
  // no steps and ends it on its first advance.
  if (spriteSet >= 0 && spriteSet < kSpriteSlots) {
    // The run will point into this table, so the sequences must stay in place as long as the run
    // is in use.
    const auto& sequences = GetSpriteStore().slots[static_cast<size_t>(spriteSet)].sequences;
    if (animation >= 0 && static_cast<size_t>(animation) < sequences.size())
      run->record = &sequences[static_cast<size_t>(animation)];
  }
  return run;
}

void AppendRun(ViewObject* object, AnimationRun* run, int queue) {
  if (object == nullptr || run == nullptr) return;
  RunQueue& q = Queue(object, queue);
  // The run becomes the tail, so it must not lead on to anything. From here the queue holds it
  // until a drop or clear returns it to the pool.
  run->link = nullptr;
  if (q.last != nullptr)
    q.last->link = run;
  else
    q.first = run;
  q.last = run;
  ++q.count;
}

void DropFirstRun(ViewObject* object, int queue) {
  if (object == nullptr) return;
  RunQueue& q = Queue(object, queue);
  AnimationRun* run = q.first;
  if (run == nullptr) return;
  q.first = run->link;
  if (q.first == nullptr) q.last = nullptr;
  g_pools.runs.Give(run);
  // The flag spoke of the dropped run. Left set, it would keep AdvanceViewObject from stepping the
  // next one.
  q.finished = 0;
  --q.count;
}

void DropLastRun(ViewObject* object, int queue) {
  if (object == nullptr) return;
  RunQueue& q = Queue(object, queue);
  if (q.last == nullptr) return;
  AnimationRun* before = nullptr;
  // The queue is linked one way, so the run before the last is found by walking from the front.
  // With a single run the loop body is skipped and `before` stays null.
  for (AnimationRun* run = q.first; run != q.last; run = run->link) before = run;
  g_pools.runs.Give(q.last);
  q.last = before;
  if (before != nullptr) {
    before->link = nullptr;
  } else {
    // The finished flag told of the run just dropped, not of the next one.
    q.first = nullptr;
    q.finished = 0;
  }
  --q.count;
}

void ClearRuns(ViewObject* object, int queue) {
  if (object == nullptr) return;
  RunQueue& q = Queue(object, queue);
  for (AnimationRun* run = q.first; run != nullptr;) {
    // Read before Give, which reuses the link for the free list.
    AnimationRun* next = run->link;
    g_pools.runs.Give(run);
    run = next;
  }
  q.count = 0;
  q.first = q.last = nullptr;
  q.finished = 0;
}

void AdvanceRun(ViewObject* object, int queue) {
  if (object == nullptr) return;
  AnimationRun* run = Queue(object, queue).first;
  if (run == nullptr) return;
  run->position = static_cast<int16_t>(run->position + run->step);
  object->facing = run->facing;
  const SpriteSequenceEntry* record = run->record;
  const int count = record != nullptr ? record->stepCount : 0;
  // Reaching 0 counts as an end too, which is what lets a run that steps backwards turn round.
  if (run->position >= count || run->position <= 0) {
    switch (record != nullptr ? record->endRule() : 1) {
      case 2: run->position = 0; break;
      case 3:
        // Back from the turning frame, so it is not shown twice.
        run->step = static_cast<int16_t>(-run->step);
        // With 5 steps the position reaches 5, the step becomes -1 and 5 - 2 = 3 follows frame 4.
        // On the way down 0 turns into 2, which follows 1. The clamp holds a one-step sequence at
        // 0.
        run->position = static_cast<int16_t>(std::clamp(run->position + 2 * run->step, 0, std::max(count - 1, 0)));
        break;
      default:
        run->position = static_cast<int16_t>(std::max(count - 1, 0));
        object->queue1.finished = 1;
        break;
    }
  }
  if (record == nullptr) return;
  const uint16_t entry = record->Value(run->position);
  // For kind 2 the entry names a direction set and the facing picks the frame within it; for other
  // kinds the entry is the frame itself.
  if (record->kind() == 2 && object->spriteSet >= 0 && object->spriteSet < kSpriteSlots) {
    const auto& sets = GetSpriteStore().slots[static_cast<size_t>(object->spriteSet)].directionSets;
    // A set number or facing outside the file's tables shows no frame.
    object->sprite[0] = entry < sets.size() && object->facing < sets[entry].count ? sets[entry].Frame(object->facing)
                                                                                  : kNoSpriteFrame;
  } else {
    object->sprite[0] = entry;
  }
}

void AdvanceViewObject(ViewObject* object) {
  if (object != nullptr && object->queue1.finished == 0) AdvanceRun(object, 1);
}

void StartStreak(int x0, int y0, int x1, int y1, int pattern, int colour, int mode) {
  if (g_pools.activeStreakCount >= kStreakPool) return;
  int steps = 10;
  if (mode != 200) {
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    // The length is estimated as the longer side plus half the shorter. For 300 by 100 that is 350
    // / 42 = 8 steps of 37 and 12 pixels. The lower bound of 1 also keeps the divisions below
    // valid.
    steps = std::clamp((std::max(dx, dy) + std::min(dx, dy) / 2) / 42, 1, 10);
  }
  StreakNode* node = g_pools.streaks.Take();
  if (node == nullptr) return;
  node->stepCount = static_cast<uint16_t>(steps);
  node->stepsDone = 0;
  node->stepX = (x1 - x0) / steps;
  node->stepY = (y1 - y0) / steps;
  node->x = x0;
  node->y = y0;
  node->pattern = pattern;
  node->colour = colour;
  if (mode == 300) {
    // A cosmetic draw: the battle's own generator must not move for it.
    const int ahead = ProgramRandom().Next() % 4;
    // Mode 300 may begin up to 3 steps along its path; a streak too short for the drawn number
    // starts at its beginning.
    if (ahead < steps) {
      node->stepsDone = static_cast<uint16_t>(ahead);
      node->x += ahead * node->stepX;
      node->y += ahead * node->stepY;
    }
  }
  node->link = g_pools.activeStreaks;
  g_pools.activeStreaks = node;
  ++g_pools.activeStreakCount;
}

const StreakNode* ActiveStreaks() { return g_pools.activeStreaks; }

void SetKeyedMarker(int key, int value) {
  // Keys are compared as 16 bits, so 1 and 65537 name the same marker.
  const auto key16 = static_cast<int16_t>(key);
  for (KeyedMarker** at = &g_pools.keyed; *at != nullptr; at = &(*at)->link) {
    KeyedMarker* entry = *at;
    if (entry->key != key16) continue;
    // For a key already listed, 0 takes its marker off and another value replaces the old one in
    // place, so a key occurs only once in the list.
    if (value != 0) {
      entry->value = static_cast<int16_t>(value);
      entry->set = 1;
    } else {
      *at = entry->link;
      g_pools.markers.Give(entry);
    }
    return;
  }
  KeyedMarker* entry = g_pools.markers.Take();
  if (entry == nullptr) return;
  entry->key = key16;
  entry->value = static_cast<int16_t>(value);
  entry->set = 1;
  entry->link = g_pools.keyed;
  g_pools.keyed = entry;
}

const KeyedMarker* KeyedMarkers() { return g_pools.keyed; }

uint16_t FreeViewObjectCount() { return g_pools.objects.freeCount(); }
uint16_t FreeAnimationRunCount() { return g_pools.runs.freeCount(); }
uint16_t FreeMovingNodeCount() { return g_pools.streaks.freeCount(); }
float GetFrameStepShare() { return g_pools.frameShare; }
int ViewFrameCount() { return g_pools.frameCount; }

void UpdateBattleView() {
  ViewPools& p = g_pools;
  EmptyDrawList();
  // 1.
  p.frameShare = ComputeFrameShare();
  ++p.frameCount;
  // 2-5.
  StepAllSoldierSprites();
  StepVehicleDisplayObjects();
  PlaceDueHitMarks();
  AdvanceStreaks();
  StepFlameStreams();
  // 6.
  const plat::Rect visible = GetViewGeometry().visible;
  if (visible != p.lastVisible) {
    MarkMapSpritesInView(visible.left, visible.top, visible.right, visible.bottom);
    p.lastVisible = visible;
  }
  // 7.
  PruneSelectionSets();
  UpdateHoverPick();
  UpdateVictoryFlags();
  UpdateMapOverlay();
  AddSoldierDrawItems();
  DrawOrderMarkers();
  AddVehicleDrawItems();
  AddTeamMarkers();
  // 8.
  for (const StreakNode* node = p.activeStreaks; node != nullptr; node = node->link) AddStreakItem(*node);
  const GameSettingsRecord* settings = GetGameSettingsRecord();
  if (settings != nullptr && settings->gameMode == kBootCampGameMode) RefreshLessonArrows();
  AddFlameStreamItems();
  DrawHoverLabel();
  RedrawChangedMapSprites(false);
  // 9.
  CaptureFrameSurfaces();
  // The open map view panel takes the view's place: the map and the draw
  // list stay off the view surface and the panel draws instead.
  const bool mapView = IsMapViewPanelShown();
  const bool modal = IsModalPanelUp() || mapView;
  if (!modal) {
    // Only what was drawn over the map last frame has to be restored. Without such a list the
    // whole visible map is copied.
    if (IsTrackingDirtyRects() && !LastFrameDirtyRects().empty())
      CopyDirtyMapToView(LastFrameDirtyRects());
    else
      CopyMapToView();
  }
  // 10.
  if (!modal) {
    // The order of these calls is the stacking order: low sprites, effects, vehicle boxes and
    // panels, then high sprites over them.
    DrawListLowPass();
    StepAndDrawEffects(GetBattleViewPort(), p.frameShare);
    DrawGroupVehicleBoxes();
    if (GetSetting(kSetSoldierMon) != 0 && IsSoldierMonitorShown()) DrawSoldierMonitor();
    RedrawMiniMapPanel();
    DrawListHighPass();
  } else {
    // Under a cover the effects still receive the frame's share, but no port to draw on.
    StepAndDrawEffects(nullptr, p.frameShare);
    if (mapView && !IsModalPanelUp()) RedrawMapViewPanel();
  }
  // 11.
  EmptyDrawList();
  // The circles come after both passes and so lie on top, yet before the release, which unlocks
  // the view surface.
  if (!modal) DrawCommandCircles();
  ReleaseFrameSurfaces();
}

}  // namespace hf4
