// Map sprites and ground marks: the things that stay on the map once placed
// (trees and other terrain element sprites, wrecks, shell craters and other
// marks, victory flags with their names, field-works marks) are painted into
// the map surface instead of being drawn every frame. Each is a command in
// one list ordered by layer; a command is repainted only when marked
// changed, and a command of a higher layer that overlaps a moving soldier or
// vehicle joins the frame's draw list so that it covers the moving thing (a
// tree over a soldier). The marks and effects of hits are placed here too.
#pragma once

#include <cstdint>

#include "platform/video/pixels.h"

namespace hf4 {

struct ViewObject;
struct TexturedPolygon;

// Sprite arguments with a meaning of their own: a textured polygon (a wreck
// hull) and a text label.
inline constexpr int32_t kPolygonCommand = -4747;
inline constexpr int32_t kTextCommand = -7474;
// The layer of the terrain element sprites (trees), hidden by "ShowTrees".
inline constexpr int32_t kTreeLayer = 9;
// Ground marks lie at this layer; replacements are used from layer -5 up.
inline constexpr int32_t kGroundMarkLayer = -4;
inline constexpr int kMapDrawCommandCapacity = 6000;
// Colour of a command no remap table was chosen for: drawn untinted.
inline constexpr int32_t kUntintedCommand = 56;
inline constexpr int32_t kLabelColour = 211;

enum MapRedrawState : int16_t {
  kMapSpriteClean = 0, kMapSpriteRepaint = 1, kMapSpriteCovering = 2, kMapSpriteBoth = 3,
};

struct MapDrawCommand {
  int32_t spriteSet = 0;  // for a text label its text size
  int32_t x = 0, y = 0;   // map pixels
  int16_t spriteIndex = 0;
  int32_t spriteArgument = 0;
  plat::Rect box;  // map pixels
  int16_t redraw = kMapSpriteClean;
  int32_t layer = 0;
  int32_t inView = 1;
  const char* text = nullptr;
  int32_t colour = kUntintedCommand;
  TexturedPolygon* polygon = nullptr;  // of a kPolygonCommand
  ViewObject* object = nullptr;        // of a set-0 command
  MapDrawCommand* next = nullptr;
  int32_t viewSlot = -1;  // its place among the in-view commands
};

// The next free command: a caller that adds a polygon or a set-0 command
// stores its object here first. Null when the array is full.
MapDrawCommand* NextMapDrawCommand();
// Fills the next command (state 1, in view, untinted), takes its box,
// marks what it changes and links it into the chain by layer. A full array
// drops the command (null).
MapDrawCommand* AddMapDrawCommand(int spriteSet, int spriteArgument, int layer, int x, int y);
// Every command dropped (battle view teardown).
void ClearMapDrawCommands();
int MapDrawCommandCount();
const MapDrawCommand* MapDrawCommandHead();

// The first frame of image `image` of the terrain sprite set (its first
// step); -1 when the set holds no such image.
int TerrainImageFirstFrame(int image);

void MarkMapSpritesInRect(int left, int top, int right, int bottom);
void MarkTreeSprites();
void MarkRevealedMapSprites();
// A moving soldier or vehicle: the commands of a higher layer over it join
// the draw list.
void CoverMovingObject(ViewObject* object);
void CoverMapSprite(MapDrawCommand* command);

// What a hit shows: effect group (-1 none), sound (-1 none) and mark image
// (-1 none). Every look-up advances the rotating sound counter and the
// alternating group flag.
struct HitLook {
  int group = -1;
  int sound = -1;
  int mark = -1;
};
HitLook LookUpHit(int hitType);
// The mark image a hit leaves for a mark kind; -1 for none.
int HitMarkImage(const HitLook& look, int markKind);
void ShowHit(int hitType, int x, int y, int markKind, int soundFlag);
// Area-effect entry `index` (smoke or fire of the weapon rules) played.
void ShowAreaEffect(int index);
// The hit look-up's counters back to their start (tests).
void ResetHitCounters();

}  // namespace hf4
