// The battle view's pools, made once at set-up and freed at teardown: view
// objects (one per soldier, vehicle or other animated thing on the map),
// the animation runs playing on them, shot streaks, keyed markers and the
// victory-location labels; and the per-frame view update that advances them
// and rebuilds the draw list.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace hf4 {

struct Soldier;
struct Vehicle;
struct TexturedPolygon;
struct SpriteSequenceEntry;
struct AnimationRun;

struct RunQueue {
  int16_t count = 0;
  AnimationRun* first = nullptr;
  AnimationRun* last = nullptr;
  uint8_t finished = 0;
  int16_t spare[2]{};
};

// A small record a sprite stage keeps with its object.
struct ViewSample {
  int32_t values[8]{};
};

struct ViewObject {
  int32_t kind = 0;  // 1 when taken; 4 a vehicle
  int16_t value = 0;
  int32_t spriteSet = 0;
  int32_t x = 0, y = 0;
  int32_t stageKept[2]{};  // kept by the sprite stages over a reuse
  uint16_t sprite[3]{};    // current frame and two extra parts
  TexturedPolygon* hull = nullptr;
  TexturedPolygon* turret = nullptr;
  int32_t depth = 0;
  uint8_t facing = 0, facing2 = 0;
  Soldier* soldier = nullptr;
  Vehicle* vehicle = nullptr;
  RunQueue queue1;
  int32_t displayParameter = 0;
  int32_t stageKept2[2]{};
  RunQueue queue2;
  int32_t turretParameter = 0;
  int32_t stageKept3[3]{};
  int32_t flags = 0;  // bit 1: blit mode 1; the upper 16 bits survive a reuse
  int16_t overlayHitCount = 0;
  int32_t overlayHits[10]{};
  int32_t overlayKept = 0;
  int32_t visibility = 0;
  std::unique_ptr<ViewSample> moveSample;
  std::unique_ptr<ViewSample> secondSample;
  std::unique_ptr<uint8_t[]> buffer;
  ViewObject* link = nullptr;
};

struct AnimationRun {
  int32_t animation = 0;
  const SpriteSequenceEntry* record = nullptr;
  int32_t endX = 0, endY = 0, startX = 0, startY = 0;
  int16_t position = 0;
  int16_t step = 1;
  uint8_t facing = 0;
  float startTime = 0, currentTime = 0, endTime = 0;
  int32_t legAction = 0, handAction = 0;
  uint8_t legSlot = 0;
  int32_t started = 0;
  AnimationRun* link = nullptr;
  uint8_t walking = 0;
};

struct StreakNode {
  int32_t x = 0, y = 0, stepX = 0, stepY = 0;
  uint16_t stepCount = 0, stepsDone = 0;
  int32_t pattern = 0, colour = 0;
  StreakNode* link = nullptr;
};

struct KeyedMarker {
  int16_t key = 0, value = 0;
  int32_t set = 0;
  KeyedMarker* link = nullptr;
};

struct VictoryLabel {
  int32_t x = 0, y = 0, owner = 0;
  char name[21]{};
};

// Per side 300 view-object slots by roster index (soldiers, vehicles).
struct ViewObjectTable {
  std::array<std::array<ViewObject*, 300>, 2> slots{};
  std::array<int, 2> counts{};
};

// A view object's frame when its animation names none the sprite set holds:
// nothing is drawn.
inline constexpr uint16_t kNoSpriteFrame = 0xFFFF;
inline constexpr int kStreakPool = 200;
inline constexpr int kKeyedMarkerPool = 625;
inline constexpr int kVictoryLabels = 20;
// At least 1000 each; room for both rosters at their largest (150 soldiers,
// 16 vehicles a side), their wrecks and the lesson arrows, and four queued
// runs per object, so a valid battle never meets the fatal stop.
inline constexpr int kViewObjectPool = 1000;
inline constexpr int kAnimationRunPool = 4 * kViewObjectPool;

// Set-up (from the terrain sprite loader) and teardown.
void InitBattleViewPools();
void ReleaseBattleViewPools();
void FreeViewPools();
void ReleaseViewObjectTable(ViewObjectTable& table);

ViewObject* TakeViewObject();
void ReleaseViewObject(ViewObject* object);
// No free run stops the program (text 30803).
AnimationRun* TakeAnimationRun();
AnimationRun* NewAnimationRun(int spriteSet, int animation);
void AppendRun(ViewObject* object, AnimationRun* run, int queue);
void DropFirstRun(ViewObject* object, int queue);
void DropLastRun(ViewObject* object, int queue);
void ClearRuns(ViewObject* object, int queue);
void AdvanceRun(ViewObject* object, int queue);
void AdvanceViewObject(ViewObject* object);

void StartStreak(int x0, int y0, int x1, int y1, int pattern, int colour, int mode);
const StreakNode* ActiveStreaks();
void SetKeyedMarker(int key, int value);
const KeyedMarker* KeyedMarkers();

uint16_t FreeViewObjectCount();
uint16_t FreeAnimationRunCount();
uint16_t FreeMovingNodeCount();
float GetFrameStepShare();
int ViewFrameCount();

// The per-frame update, then the composition of the frame.
void UpdateBattleView();

}  // namespace hf4
