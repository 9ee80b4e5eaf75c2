// The battle view's draw list: the items of one frame (sprites, streak
// segments, labels, textured polygons, team markers, icons) kept in depth
// order, drawn in a low pass before the effects and a high pass (depth 150
// and more) after them; and the composition that brings the finished view
// onto the screen.
#pragma once

#include <cstdint>

#include "platform/video/pixels.h"

namespace hf4 {

struct Team;
struct TexturedPolygon;
struct ViewObject;
struct StreakNode;

enum DrawItemKind : int32_t {
  kDrawSprite = 0, kDrawStreak = 1, kDrawText = 2, kDrawPolygon = 3, kDrawMarker = 4, kDrawRemapped = 5,
  kDrawIcon = 6,
};

struct DrawItem {
  int32_t kind = 0;
  TexturedPolygon* polygon = nullptr;
  int32_t spriteSet = 0;
  int16_t spriteIndex = 0;
  int32_t depth = 0;
  int32_t x = 0, y = 0;    // map pixels
  int32_t x2 = 0, y2 = 0;  // a streak's next point
  int32_t pattern = 0;
  int16_t colour = 0;
  int16_t outline = 0;  // 0x8000: none
  char text[40]{};
  int16_t font = 0;
  int16_t markerColour = 0;
  int32_t drawMode = 0;
  int32_t remap = 0;
  plat::Rect box;
  int32_t iconKind = 0;
  DrawItem* next = nullptr;
  DrawItem* previous = nullptr;
};

inline constexpr int kDrawListCapacity = 5000;
// Items of this depth and more are drawn after the effects.
inline constexpr int kHighPassDepth = 150;
inline constexpr int16_t kNoOutline = static_cast<int16_t>(0x8000);

void InitDrawList();
void FreeDrawList();
// Empty at the start and end of every frame.
void EmptyDrawList();
int DrawListCount();
// Items an adder dropped because the list was full, since set-up.
int DrawListDrops();
// The chain in drawing order (depth ascending; among equal depths the item
// added last first).
const DrawItem* DrawListHead();

void AddSpriteItem(int spriteSet, int spriteIndex, int depth, int x, int y, int drawMode, int outline);
void AddRemappedSpriteItem(int spriteSet, int spriteIndex, int depth, int x, int y, int drawMode, int outline,
                           int remap);
void AddStreakItem(const StreakNode& node);
void AddTextItem(int x, int y, const char* text, int font, int colour);
void AddPolygonItem(TexturedPolygon* polygon, const plat::Rect& bounds, int depth, int x, int y, int drawMode);
void AddMarkerItem(int markerColour, int value, int depth, int x, int y);
void AddIconItem(int iconKind, int x, int y, int markerColour);
void QueueViewObject(ViewObject* object);
void AddViewObjectItems(ViewObject* object, int drawMode);
void AddSoldierSpriteItem(ViewObject* object, int drawMode, int remap);

// The colour of a team's marker (no view object) or a soldier's outline;
// peer row -1 gives the pixel value, -2 the palette index by this
// machine's settings, another row the palette index by that peer's kinds.
int MarkerColour(const Team* team, const ViewObject* soldier, int peerRow);
int16_t SoldierOutlineColour(const ViewObject* object);

void DrawListLowPass();
void DrawListHighPass();

// One drawn frame onto the screen: whole, or through the dirty rectangles.
void ComposeBattleFrame();
// Frames a second, as counted by the composition.
int BattleFrameRate();
// The clock's remaining time shown as minutes and seconds (00:00..99:59).
void ClockDigits(int32_t remainingSeconds, int digits[4]);
// A side's gauge image: current force in tenths of the starting force, 0..9.
int ForceGaugeImage(int32_t current, int32_t starting);

}  // namespace hf4
