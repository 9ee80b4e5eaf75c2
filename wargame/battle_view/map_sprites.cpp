/*
 * Keeps the list of things that lie on the battle map (tree sprites, wrecks, flags, labels, hit
 * marks) and paints them into the map surface. A caller may fill the slot from NextMapDrawCommand,
 * then AddMapDrawCommand takes that slot, works out its box, marks the overlapping commands above
 * it and links it into a chain sorted by layer. RedrawChangedMapSprites walks that chain, paints
 * the marked commands and sets them all clean. For things that move under the map's sprites, the
 * view's movement first sets the in-view flags, and CoverMovingObject then adds overlapping
 * commands to the frame's draw list. The hit functions at the end turn due terrain changes into
 * marks, effects and sounds.
 */
#include "wargame/battle_view/map_sprites.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/Tools/qdText.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/aircraft_wrecks.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/dirty_rects.h"
#include "wargame/battle_view/draw_list.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/battle_view/rle_sprites.h"
#include "wargame/battle_view/soldier_sprites.h"
#include "wargame/battle_view/sprite_store.h"
#include "wargame/battle_view/terrain_store.h"
#include "wargame/battle_view/vehicle_textures.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/shell/media.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/pixel_formats.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/text_primitives.h"
#include "wargame/shell/utilities.h"

namespace hf4 {
namespace {

using plat::Rect;

// One victory location's flag and name label.
struct VictoryLabelRecord {
  // Points into the command pool of the same state, so it holds until ClearMapDrawCommands empties
  // the pool and the labels together.
  MapDrawCommand* flag = nullptr;
  // The image the flag shows now; UpdateVictoryFlags compares against it, so a flag is repainted
  // when its image changes and not on each call.
  int32_t image = 0;
  // Index into the operation's locations, which can differ from the label's own index because
  // locations of value 0 get no label.
  uint8_t location = 0;
  std::array<uint8_t, 32> record{};
  // 20 bytes of the raw record and a terminator. The label's draw command points at this buffer,
  // so it must stay in place as long as the command does.
  char name[21]{};
};

// Commands, chain and labels refer to each other by plain pointers into these arrays, so the state
// must not be moved or copied while in use.
struct MapSpriteState {
  // A pool filled from the front: slots are handed out in order and given back together, so a
  // command's index is also its age.
  std::array<MapDrawCommand, kMapDrawCommandCapacity> commands{};
  int count = 0;
  // Start of the chain in rising layer order, which is the painting order; commands of one layer
  // stand in the order they were added.
  MapDrawCommand* head = nullptr;
  std::array<VictoryLabelRecord, kVictoryLabels> labels{};
  int labelCount = 0;
  // Runs 0, 1, 2 and round again, one step for each LookUpHit call whatever the hit type.
  int hitCounter = 0;
  bool hitAlternate = false;
  // The in-view commands in chain order, made again after a command is
  // added or the view moved: covering tests only these.
  std::vector<MapDrawCommand*> inViewChain;
  // Must be set whenever the chain or an inView flag changes, or covering would test an outdated
  // list.
  bool inViewStale = true;
};

// Made on first use and kept for the rest of the program. The reserved room equals the pool's
// capacity, so filling the in-view list does not reallocate it.
MapSpriteState& State() {
  static const std::unique_ptr<MapSpriteState> state = [] {
    auto made = std::make_unique<MapSpriteState>();
    made->inViewChain.reserve(kMapDrawCommandCapacity);
    return made;
  }();
  return *state;
}

// The in-view list brought up to date; each command's place in it kept.
std::vector<MapDrawCommand*>& InViewChain() {
  MapSpriteState& s = State();
  if (s.inViewStale) {
    s.inViewChain.clear();
    for (MapDrawCommand* c = s.head; c != nullptr; c = c->next) {
      // The slot is the list's size before the push, so it equals the command's index there; -1
      // tells CoverLaterCommands that the command is out of view.
      c->viewSlot = c->inView != 0 ? static_cast<int32_t>(s.inViewChain.size()) : -1;
      if (c->inView != 0) s.inViewChain.push_back(c);
    }
    s.inViewStale = false;
  }
  return s.inViewChain;
}

// Set-3 images drawn from the terrain store, blended, once the store is in.
constexpr std::array<std::array<int16_t, 2>, 31> kReplacements{{
    {11, 70},  {12, 71},  {13, 72},  {14, 73},  {15, 58},  {16, 59},  {17, 60},  {18, 61},  {19, 49},  {20, 50},
    {21, 51},  {22, 52},  {74, 21},  {75, 22},  {76, 23},  {77, 24},  {159, 48}, {160, 47}, {161, 53}, {162, 54},
    {163, 55}, {164, 56}, {165, 46}, {166, 62}, {167, 63}, {168, 64}, {169, 65}, {170, 66}, {171, 67}, {172, 68},
    {173, 69},
}};

// For example image 15 gives 58; -1 means no replacement, and the caller goes on to the ordinary
// sprite.
int ReplacementImage(int image) {
  for (const auto& [from, to] : kReplacements)
    if (from == image) return to;
  return -1;
}

// Both ends are included: RandomIn(-2, 2) takes a remainder by 5 and adds it to -2. Each call uses
// up one number of the program's generator, so added or dropped calls shift the later draws.
int RandomIn(int low, int high) { return low + ProgramRandom().Next() % (high - low + 1); }

bool ShowTrees() { return GetSetting(kSetShowTrees) != 0; }

// The candidate's bottom below the other's top and its top not below the
// other's bottom, its right beyond the other's left and its left not beyond
// the other's right.
bool BoxesMeet(const Rect& candidate, const Rect& other) {
  // The test is not symmetric, so the order of arguments matters. A candidate whose top is 50
  // meets a box whose bottom is 50, but a candidate whose bottom is 50 does not meet a box whose
  // top is 50.
  return candidate.bottom > other.top && candidate.top <= other.bottom && candidate.right > other.left &&
         candidate.left <= other.right;
}

// A frame's rectangle about its hotspot; empty for a frame the set lacks.
Rect FrameBox(int spriteSet, int frame) {
  if (spriteSet < 0 || spriteSet >= kSpriteSlots || frame < 0) return {};
  const SpriteSlot& slot = GetSpriteStore().slots[static_cast<size_t>(spriteSet)];
  if (static_cast<size_t>(frame) >= slot.frames.size()) return {};
  const SpriteFrameHeader h = slot.FrameHeader(frame);
  // The box is relative to the hotspot, so callers shift it by the map point. A frame of 20 x 30
  // with its anchor at (10, 25) gives -10, -25, 10, 5.
  return Rect::XYWH(-h.anchorX, -h.anchorY, h.width, h.rowCount);
}

// The bounds of the tilted form take precedence where there is one; a null polygon gives an empty
// box.
Rect PolygonBox(const TexturedPolygon* polygon) {
  if (polygon == nullptr) return {};
  return polygon->tilt ? polygon->tilt->bounds : polygon->bounds;
}

// A step value of a sequence as a frame (direction sets through the facing).
int SequenceFrame(const SpriteSlot& slot, const SpriteSequenceEntry& sequence, int step, int facing) {
  if (step < 0 || step >= sequence.stepCount) return -1;
  const int value = sequence.Value(step);
  // For kind 2 the value is an index into the direction sets; for other kinds it is the frame
  // itself.
  if (sequence.kind() != 2) return value;
  if (static_cast<size_t>(value) >= slot.directionSets.size()) return -1;
  const DirectionSetEntry& set = slot.directionSets[static_cast<size_t>(value)];
  // A facing beyond the set's count wraps round: facing 9 in a set of 8 takes frame 1. An empty
  // set gives -1, which also avoids a remainder by zero.
  return set.count > 0 ? set.Frame(facing % set.count) : -1;
}

// A fallen soldier's command shows where his last queued animation ends.
int LastQueuedFrame(const ViewObject& object) {
  const AnimationRun* run = object.queue1.last;
  if (run == nullptr || run->record == nullptr || object.spriteSet < 0 || object.spriteSet >= kSpriteSlots)
    return object.sprite[0];
  const SpriteSlot& slot = GetSpriteStore().slots[static_cast<size_t>(object.spriteSet)];
  // A sequence without steps asks for step -1, which SequenceFrame refuses, so the object's
  // current frame is used instead.
  const int frame = SequenceFrame(slot, *run->record, run->record->stepCount - 1, run->facing);
  return frame >= 0 ? frame : object.sprite[0];
}

void SetRedraw(MapDrawCommand& c) { c.redraw = kMapSpriteRepaint; }

// The new command marks the commands of higher layers it lies under, and
// each marked one in turn those it lies under.
void PropagateChange(int newIndex) {
  // Goes through the pool by age, not through the chain, because the new command is not linked
  // yet. Only clean commands on a strictly higher layer get marked, so one already due for
  // painting is left as it is.
  MapSpriteState& s = State();
  for (int i = newIndex; i > 0; --i) {
    const MapDrawCommand& walker = s.commands[static_cast<size_t>(i)];
    if (walker.redraw == kMapSpriteClean) continue;
    bool marked = false;
    for (int j = 0; j < newIndex; ++j) {
      MapDrawCommand& c = s.commands[static_cast<size_t>(j)];
      if (c.redraw != kMapSpriteClean || c.layer <= walker.layer || !BoxesMeet(c.box, walker.box)) continue;
      SetRedraw(c);
      marked = true;
    }
    if (!marked) break;
  }
}

void LinkByLayer(MapDrawCommand* command) {
  MapSpriteState& s = State();
  // The comparison is strict, so a command of the head's own layer goes behind it. With layers
  // -10, -1, 3 in the chain, a new -1 lands between the old -1 and the 3 and is painted after the
  // old one.
  if (s.head == nullptr || s.head->layer > command->layer) {
    command->next = s.head;
    s.head = command;
    return;
  }
  MapDrawCommand* after = s.head;
  while (after->next != nullptr && after->next->layer <= command->layer) after = after->next;
  command->next = after->next;
  after->next = command;
}

// The command joins this frame's draw list to cover what moves under it.
void AddCoveringItem(MapDrawCommand& c) {
  if (c.spriteArgument == kPolygonCommand) {
    const Rect box = PolygonBox(c.polygon);
    // A square about the polygon's point that reaches as far as its farthest edge. A box of -30,
    // -12, 20, 15 has reach 30 and gives -30, -30, 31, 31.
    const int reach = std::max({std::abs(box.left), std::abs(box.right), std::abs(box.top), std::abs(box.bottom)});
    AddPolygonItem(c.polygon, Rect{-reach, -reach, reach + 1, reach + 1}, 2, c.x, c.y, 0);
  } else if (c.spriteArgument == kTextCommand) {
    // In a text command the sprite set field carries the text size, and the position comes from
    // the box, not from x and y.
    if (c.text != nullptr) AddTextItem(c.box.left, c.box.bottom, c.text, c.spriteSet, c.colour);
  } else if (c.spriteSet == kTerrainSpriteSlot) {
    AddSpriteItem(c.spriteSet, c.spriteIndex, c.layer, c.x, c.y, 0, 0);
  } else {
    AddRemappedSpriteItem(c.spriteSet, c.spriteIndex, c.layer, c.x, c.y, 0, 0, c.colour);
  }
  // A repaint still owed is remembered as both, so RedrawChangedMapSprites will paint it. Either
  // new state makes MayCover refuse the command, which keeps it from entering the draw list twice
  // before the states are reset.
  c.redraw = c.redraw == kMapSpriteRepaint ? kMapSpriteBoth : kMapSpriteCovering;
}

// `trees`: the "ShowTrees" setting, read once by the caller.
bool MayCover(const MapDrawCommand& c, int depth, bool trees) {
  // Covering needs a layer strictly above the depth given. Commands in the covering or both state
  // are already in the draw list and are refused here.
  return c.inView != 0 && c.layer > depth && (c.redraw == kMapSpriteClean || c.redraw == kMapSpriteRepaint) &&
         (trees || c.layer != kTreeLayer);
}

// The in-view commands after `command` in the chain (an in-view command
// itself) that it lies under.
void CoverLaterCommands(const std::vector<MapDrawCommand*>& chain, MapDrawCommand* command, bool trees) {
  if (command->viewSlot < 0) return;
  // The list is in layer order, so nothing before the command can lie above it; later commands of
  // its own layer are turned away by MayCover's strict comparison.
  for (size_t i = static_cast<size_t>(command->viewSlot) + 1; i < chain.size(); ++i) {
    MapDrawCommand& c = *chain[i];
    if (MayCover(c, command->layer, trees) && BoxesMeet(c.box, command->box)) AddCoveringItem(c);
  }
}

// The map surface's pixels while locked.
struct MapPixels {
  uint16_t* pixels = nullptr;
  // Counted in 16-bit pixels, while the surface and RleTarget count bytes, hence the division and
  // multiplication by 2 where they meet.
  int pitch = 0;  // pixels
  int width = 0, height = 0;
};

void AddPaintedDirty(const Rect& mapBox) {
  if (!IsTrackingDirtyRects()) return;
  const BattleViewGeometry& g = GetViewGeometry();
  // From map pixels to screen pixels: with the visible part starting at map x 400 and the view at
  // screen x 0, map x 450 becomes 50.
  const Rect onView = mapBox.Offset(g.view.left - g.visible.left, g.view.top - g.visible.top);
  if (!onView.Intersect(g.view).empty()) AddDirtyRect(onView);
}

void PaintLabel(const MapDrawCommand& c, DrawPort* map) {
  if (c.text == nullptr) return;
  const bool locked = map->surface.accessState == kAccessLocked;
  // Text is drawn through a device context rather than the locked pixels, so the lock is given up
  // for the label and taken again at the end, leaving the caller's state as it was.
  if (locked) qd_UnlockPortPixels(map);
  DrawPort* saved = nullptr;
  qd_GetGWorld(&saved);
  qd_SetGWorld(map);
  if (qd_OpenPortDC() != 0) {
    qd_SetTextStyle(2);
    qd_TextSize(c.spriteSet);
    // At least 1, because the copy underneath is drawn one pixel further left and so starts no
    // lower than 0.
    const int x = std::max(c.box.left, 1);
    // The under copy goes one pixel left and one down and must come first, so that the label in
    // its own colour lies on top.
    DrawTextPlain(c.text, x - 1, c.box.bottom + 1, 255);
    DrawTextPlain(c.text, x, c.box.bottom, c.colour);
    if (IsTrackingDirtyRects()) AddTextDirtyRect(TextWidth(c.text), c.spriteSet, MapToViewX(x), MapToViewY(c.box.bottom));
    qd_ClosePortDC();
  }
  qd_SetGWorld(saved);
  if (locked) qd_LockPortPixels(map);
}

// The blended replacement of a set-3 image: true when it took the
// command's place (painted, or left out past the map's right or bottom).
bool PaintReplacement(const MapDrawCommand& c, const MapPixels& m) {
  // Returning false hands the command to PaintSprite. Terrain commands below layer -5, such as a
  // wreck shadow at -10 from this set, keep their plain sprite.
  if (c.spriteSet != kTerrainSpriteSlot || c.layer < -5 || !IsTerrainStoreLoaded()) return false;
  const int image = ReplacementImage(c.spriteArgument);
  if (image < 0) return false;
  const std::optional<TerrainImage> found = GetTerrainImage(image);
  if (!found) return false;
  const Rect place = Rect::XYWH(c.x - found->hotspotX, c.y - found->hotspotY, found->width, found->height);
  // An image sticking out at the left or top goes back to the ordinary sprite, which can be
  // clipped. One sticking out at the right or bottom is dropped: on a map 2400 wide, a 40-wide
  // image at left 2380 would end at 2420 and is not painted.
  if (place.left < 0 || place.top < 0) return false;
  if (place.right > m.width || place.bottom > m.height) return true;
  DrawStoreImagePixels(m.pixels, m.pitch, 0, 0, m.width, m.height, c.x, c.y, *found, IsDisplay555() != 0);
  AddPaintedDirty(place);
  return true;
}

void PaintSprite(const MapDrawCommand& c, const MapPixels& m) {
  if (c.spriteSet < 0 || c.spriteSet >= kSpriteSlots) return;
  const SpriteSlot& slot = GetSpriteStore().slots[static_cast<size_t>(c.spriteSet)];
  RleFrame frame;
  if (!SpriteSlotFrame(slot, c.spriteIndex, &frame)) return;
  const SpriteFrameHeader h = slot.FrameHeader(c.spriteIndex);
  const int left = c.x - h.anchorX, top = c.y - h.anchorY;
  const RleTarget target{m.pixels, m.pitch * 2, m.width, m.height};
  if (c.spriteSet == kTerrainSpriteSlot) {
    // The unclipped routine is chosen only when the whole frame fits in the surface; a frame
    // ending exactly at the width or height still fits.
    const bool inside = left >= 0 && top >= 0 && left + frame.width <= m.width && top + frame.height <= m.height;
    (inside ? DrawRleUnclipped : DrawRleClipped)(frame, left, top, target, kRleNoFill);
  } else if (IsDisplay555()) {
    DrawRleTinted555(frame, left, top, target, kRleNoFill, GetColourRemapTable(c.colour));
  } else {
    DrawRleTinted565(frame, left, top, target, kRleNoFill, GetColourRemapTable(c.colour));
  }
  AddPaintedDirty(Rect::XYWH(left, top, frame.width, frame.height));
}

// Text and polygon commands are recognised by special values in the field that otherwise holds an
// image number, so those tests must come before the image lookup.
void PaintMapDrawCommand(const MapDrawCommand& c, DrawPort* map, const MapPixels& m) {
  if (c.spriteArgument == kTextCommand) {
    PaintLabel(c, map);
  } else if (c.spriteArgument == kPolygonCommand) {
    DrawTexturedPolygon(c.polygon, c.x, c.y, 0, 1);
  } else if (!PaintReplacement(c, m)) {
    PaintSprite(c, m);
  }
}

int FlagImage(int owner, int current) {
  switch (owner) {
    case 0: return 38;
    case 1: return 2;
    case 2: return 41;
    // An owner other than 0, 1 or 2 leaves the flag as it is; PlaceVictoryLabels passes 41 here,
    // the image of owner 2.
    default: return current;
  }
}

// The owner the battle records for location `i`; 2 (nobody) without one.
int RecordedOwner(const Operation& op, int i) {
  const int map = op.battle.map;
  // A map number inside the operation's table uses the owners kept there for that map; any other
  // number falls back on the owners held by the battle itself. The index `i` is not checked, so it
  // must be a valid location.
  if (map >= 0 && map < kOperationMaps) return op.owners[static_cast<size_t>(map)][static_cast<size_t>(i)];
  return op.battle.owners[static_cast<size_t>(i)];
}

}  // namespace

// Shows the next free slot without taking it. A caller stores a polygon, soldier or text there and
// must then call AddMapDrawCommand before anything else is added, or the other command would take
// the slot. Null when the pool is full.
MapDrawCommand* NextMapDrawCommand() {
  MapSpriteState& s = State();
  return s.count < kMapDrawCommandCapacity ? &s.commands[static_cast<size_t>(s.count)] : nullptr;
}

MapDrawCommand* AddMapDrawCommand(int spriteSet, int spriteArgument, int layer, int x, int y) {
  MapSpriteState& s = State();
  MapDrawCommand* command = NextMapDrawCommand();
  if (command == nullptr) return nullptr;
  MapDrawCommand& c = *command;
  // What the caller stored first: a polygon, a soldier, a label's text and
  // box.
  TexturedPolygon* const polygon = spriteArgument == kPolygonCommand ? c.polygon : nullptr;
  ViewObject* const object = spriteArgument != kPolygonCommand && spriteSet == 0 ? c.object : nullptr;
  const char* const text = spriteArgument == kTextCommand ? c.text : nullptr;
  const Rect labelBox = c.box;
  // Clears what the slot held before; the values needed from the caller were copied out above and
  // are put back below.
  c = MapDrawCommand{};
  c.spriteSet = spriteSet;
  c.spriteArgument = spriteArgument;
  c.layer = layer;
  c.x = x;
  c.y = y;
  c.redraw = kMapSpriteRepaint;
  c.polygon = polygon;
  c.object = object;
  c.text = text;
  Rect box;
  if (spriteArgument == kPolygonCommand) {
    box = PolygonBox(polygon).Offset(x, y);
  } else if (spriteArgument == kTextCommand) {
    // The caller's box is already in map pixels, so unlike the other boxes it is not shifted by x
    // and y.
    box = labelBox;
  } else if (spriteSet == kTerrainSpriteSlot) {
    // An image the store lacks gives frame -1 and an empty box, yet the command still takes a
    // slot.
    const int frame = TerrainImageFirstFrame(spriteArgument);
    c.spriteIndex = static_cast<int16_t>(frame);
    box = FrameBox(spriteSet, frame).Offset(x, y);
  } else if (spriteSet == 0 && object != nullptr) {
    c.spriteIndex = static_cast<int16_t>(object->sprite[0]);
    if (object->soldier != nullptr) c.colour = SoldierRemapNumber(*object->soldier);
    // The box comes from the frame the queued animation ends on, while spriteIndex holds the frame
    // shown now.
    box = FrameBox(object->spriteSet, LastQueuedFrame(*object)).Offset(x, y);
  } else {
    c.spriteIndex = static_cast<int16_t>(spriteArgument);
    box = FrameBox(spriteSet, spriteArgument).Offset(x, y);
  }
  c.box = box;
  const int index = s.count++;
  // Needs the layer, box and repaint state set above, since the new command is the first one whose
  // overlaps are followed.
  if (index > 0) PropagateChange(index);
  LinkByLayer(&c);
  s.inViewStale = true;
  return &c;
}

// Pool, chain, labels and in-view list go together because they point into one another. The hit
// counters are kept; ResetHitCounters deals with those.
void ClearMapDrawCommands() {
  MapSpriteState& s = State();
  for (int i = 0; i < s.count; ++i) s.commands[static_cast<size_t>(i)] = MapDrawCommand{};
  s.count = 0;
  s.head = nullptr;
  s.labels = {};
  s.labelCount = 0;
  s.inViewChain.clear();
  s.inViewStale = true;
}

int MapDrawCommandCount() { return State().count; }
const MapDrawCommand* MapDrawCommandHead() { return State().head; }

// Takes the first step of the image's sequence at facing 0; -1 when the image or its frame is not
// in the store.
int TerrainImageFirstFrame(int image) {
  const SpriteSlot& slot = GetSpriteStore().slots[kTerrainSpriteSlot];
  if (image < 0 || static_cast<size_t>(image) >= slot.sequences.size()) return -1;
  const int frame = SequenceFrame(slot, slot.sequences[static_cast<size_t>(image)], 0, 0);
  return frame >= 0 && static_cast<size_t>(frame) < slot.frames.size() ? frame : -1;
}

void RedrawChangedMapSprites(bool all) {
  MapSpriteState& s = State();
  DrawPort* map = BattleMapSurface();
  if (map == nullptr || !map->surface.surface || s.head == nullptr) return;
  // A lock the caller already holds is used and left in place; only a lock taken here is released
  // here.
  const bool lockedHere = map->surface.accessState != kAccessLocked;
  if (lockedHere && !qd_LockPortPixels(map)) return;
  const bool trees = ShowTrees();
  for (MapDrawCommand* c = s.head; c != nullptr; c = c->next) {
    const bool changed = c->redraw == kMapSpriteRepaint || c->redraw == kMapSpriteBoth;
    if (!(all || changed) || (c->layer == kTreeLayer && !trees)) continue;
    // Read afresh for each command, because painting a label unlocks and relocks the surface and
    // the pixels may then lie elsewhere.
    const MapPixels m{map->surface.pixels, map->surface.pitch / 2, map->surface.width, map->surface.height};
    PaintMapDrawCommand(*c, map, m);
  }
  // Hidden trees are set clean too, although they were not painted. Clearing the covering state
  // lets a command enter the draw list again for the next frame.
  for (MapDrawCommand* c = s.head; c != nullptr; c = c->next) c->redraw = kMapSpriteClean;
  // The state is tested again because the relock after a label can fail, and then there is nothing
  // to unlock.
  if (lockedHere && map->surface.accessState == kAccessLocked) qd_UnlockPortPixels(map);
}

// Takes map pixels and only marks; the painting waits for RedrawChangedMapSprites.
void MarkMapSpritesInRect(int left, int top, int right, int bottom) {
  const Rect area{left, top, right, bottom};
  for (MapDrawCommand* c = State().head; c != nullptr; c = c->next)
    if (!c->box.Intersect(area).empty()) SetRedraw(*c);
}

// Has to run after the view moves and after commands are added, since covering goes by these
// flags.
void MarkMapSpritesInView(int left, int top, int right, int bottom) {
  const Rect visible{left, top, right, bottom};
  for (MapDrawCommand* c = State().head; c != nullptr; c = c->next)
    c->inView = c->box.Intersect(visible).empty() ? 0 : 1;
  State().inViewStale = true;
}

void MarkTreeSprites() {
  for (MapDrawCommand* c = State().head; c != nullptr; c = c->next)
    if (c->layer == kTreeLayer) SetRedraw(*c);
  ClearDirtyTracking();
}

void MarkRevealedMapSprites() {
  for (MapDrawCommand* c = State().head; c != nullptr; c = c->next) {
    if (c->object == nullptr || c->object->visibility >= 0) continue;
    // A negative visibility is turned positive, -3 to 3, so the same object is not marked again by
    // the next call.
    c->object->visibility = -c->object->visibility;
    SetRedraw(*c);
  }
  ClearDirtyTracking();
}

void CoverMovingObject(ViewObject* object) {
  if (object == nullptr) return;
  const bool vehicle = object->kind == 4;
  std::array<Rect, 3> boxes{};
  int count = 0;
  if (vehicle) {
    // The hull's box must be the first one, because the test for things hidden under a vehicle
    // uses boxes[0].
    boxes[static_cast<size_t>(count++)] = PolygonBox(object->hull).Offset(object->x, object->y);
    if (object->turret != nullptr)
      boxes[static_cast<size_t>(count++)] = PolygonBox(object->turret).Offset(object->x, object->y);
    if (object->sprite[0] != kNoSpriteFrame)
      boxes[static_cast<size_t>(count++)] = FrameBox(object->spriteSet, object->sprite[0]).Offset(object->x, object->y);
  } else if (object->sprite[0] != kNoSpriteFrame) {
    boxes[static_cast<size_t>(count++)] = FrameBox(object->spriteSet, object->sprite[0]).Offset(object->x, object->y);
  }
  const Rect& visible = GetViewGeometry().visible;
  bool seen = false;
  for (int i = 0; i < count; ++i) seen = seen || !boxes[static_cast<size_t>(i)].Intersect(visible).empty();
  // Also the way out for an object without any box, so boxes[0] is filled whenever the code goes
  // on.
  if (!seen) return;
  const Rect& hull = boxes[0];
  const bool trees = ShowTrees();
  const std::vector<MapDrawCommand*>& chain = InViewChain();
  for (MapDrawCommand* c : chain) {
    if (!MayCover(*c, object->depth, trees)) continue;
    bool over = false;
    for (int i = 0; i < count && !over; ++i) over = BoxesMeet(c->box, boxes[static_cast<size_t>(i)]);
    if (!over) continue;
    // What lies wholly under the hull stays hidden by it, except images
    // 88-91.
    const bool underHull = c->box.left >= hull.left && c->box.top >= hull.top && c->box.right <= hull.right &&
                           c->box.bottom <= hull.bottom;
    // With a hull from 100 to 160 both ways, a sprite from 110 to 150 is skipped, and one reaching
    // to 170 is drawn over the vehicle.
    if (vehicle && underHull && !(c->spriteArgument >= 88 && c->spriteArgument <= 91)) continue;
    AddCoveringItem(*c);
    // A command drawn again over the object would also hide the map sprites above it, so those it
    // lies under are added as well.
    if (!vehicle) CoverLaterCommands(chain, c, trees);
  }
}

void CoverMapSprite(MapDrawCommand* command) {
  if (command == nullptr) return;
  // Must come before the command's viewSlot is read, because bringing the list up to date renews
  // the slots.
  const std::vector<MapDrawCommand*>& chain = InViewChain();
  CoverLaterCommands(chain, command, ShowTrees());
}

void PlaceTileElementSprites() {
  const int tiles = std::min<int>(static_cast<int>(MapTiles.size()), Map.columns * Map.rows);
  for (int tile = 0; tile < tiles; ++tile) {
    const MapTile& t = MapTiles[static_cast<size_t>(tile)];
    for (int sub = 0; sub < 16; ++sub) {
      const int element = t.subCellElement[static_cast<size_t>(sub)];
      if (element < 0 || element >= static_cast<int>(ElementTypes.size())) continue;
      const int sprite = ElementTypes[static_cast<size_t>(element)].viewValue;
      if (sprite == -1) continue;
      int x = 0, y = 0;
      MapLocationToPixels(tile, sub, x, y);
      // The element's view value counts from image 78, so a value of 2 draws image 80; -1 was
      // skipped above as having no picture.
      AddMapDrawCommand(kTerrainSpriteSlot, sprite + 78, kTreeLayer, x, y);
    }
  }
}

void PlaceWreckSprites() {
  const PreplacedWreckList* list = GetPreplacedWreckList();
  for (const PreplacedWreck* w = list != nullptr ? list->first : nullptr; w != nullptr; w = w->next) {
    // Layer -10 puts the shadow beneath the wreck's polygon on layer 3.
    if (w->shadowSlot >= 0 && w->shadowFrame >= 0) AddMapDrawCommand(w->shadowSlot, w->shadowFrame, -10, w->x, w->y);
    if (w->polygon == nullptr) continue;
    MapDrawCommand* next = NextMapDrawCommand();
    if (next == nullptr) return;
    next->polygon = w->polygon;
    AddMapDrawCommand(0, kPolygonCommand, 3, w->x, w->y);
  }
}

void PlaceVictoryLabels() {
  MapSpriteState& s = State();
  const Operation* op = CurrentOperation();
  if (op == nullptr) return;
  DrawPort* view = GetBattleViewPort();
  DrawPort* saved = nullptr;
  qd_GetGWorld(&saved);
  if (view != nullptr) qd_SetGWorld(view);
  // Measuring text needs an open device context. Without one the labels are still made, but their
  // boxes start at the centre and have no width.
  const bool measuring = view != nullptr && qd_OpenPortDC() != 0;
  for (int i = 0; i < static_cast<int>(op->battle.locations.size()) && s.labelCount < kVictoryLabels; ++i) {
    const VictoryLocation& location = op->battle.locations[static_cast<size_t>(i)];
    if (location.value == 0) continue;
    // A location's cell is 120 pixels wide, three tiles of 40, and the flag stands at its centre:
    // column 2 gives 2 * 120 + 60 = 300.
    const int x = location.column * 120 + 60, y = location.row * 120 + 60;
    // A location nobody is recorded to hold flies the flag of nobody.
    const int image = FlagImage(RecordedOwner(*op, i), 41);
    MapDrawCommand* flag = AddMapDrawCommand(kTerrainSpriteSlot, image, -1, x, y);
    if (flag == nullptr) break;
    VictoryLabelRecord& label = s.labels[static_cast<size_t>(s.labelCount++)];
    label.flag = flag;
    label.image = image;
    label.location = static_cast<uint8_t>(i);
    label.record = location.raw;
    std::memcpy(label.name, location.raw.data() + 8, 20);
    label.name[20] = '\0';
    const int size = StyleSizeForValue(location.value);
    int width = 0, left = x;
    if (measuring) {
      qd_SetTextStyle(2);
      qd_TextSize(size);
      width = TextWidth(label.name);
      CenteredTextLeft(label.name, 0, x, &left);
    }
    MapDrawCommand* next = NextMapDrawCommand();
    if (next == nullptr) break;
    // The command keeps this pointer, so it must be the label's stored name and not a local copy.
    next->text = label.name;
    // The text lies just under the flag's point: in row 1 the centre is at 180 and the box runs
    // from 182 to 196.
    next->box = Rect{left, location.row * 120 + 62, left + width, location.row * 120 + 76};
    if (MapDrawCommand* text = AddMapDrawCommand(size, kTextCommand, 0, x, y)) text->colour = kLabelColour;
  }
  if (measuring) qd_ClosePortDC();
  qd_SetGWorld(saved);
}

void UpdateVictoryFlags() {
  MapSpriteState& s = State();
  const Operation* op = CurrentOperation();
  if (op == nullptr) return;
  for (int i = 0; i < s.labelCount; ++i) {
    VictoryLabelRecord& label = s.labels[static_cast<size_t>(i)];
    const int image = FlagImage(RecordedOwner(*op, label.location), label.image);
    if (image == label.image || label.flag == nullptr) continue;
    label.image = image;
    // The existing command is changed in place, so it keeps its position, its layer and the box
    // worked out for its first image.
    label.flag->spriteArgument = image;
    label.flag->spriteIndex = static_cast<int16_t>(TerrainImageFirstFrame(image));
    SetRedraw(*label.flag);
  }
}

HitLook LookUpHit(int hitType) {
  MapSpriteState& s = State();
  const int counter = s.hitCounter;
  const bool alternate = s.hitAlternate;
  // Both counters advance even for an unknown hit type, so this is to be called once per hit; the
  // results below use the values from before the step. Three type 3 hits in a row from counter 0
  // give 46, 47 and 48 as the second value.
  s.hitCounter = (s.hitCounter + 1) % 3;
  s.hitAlternate = !s.hitAlternate;
  const Operation* op = CurrentOperation();
  const bool open = op != nullptr && (op->terrainClass == 3 || op->terrainClass == 4);
  switch (hitType) {
    case 0: return {3, 43, open ? 156 : 4};
    case 1: return {alternate ? 4 : 36, 44, open ? 158 : 6};
    case 2: return {alternate ? 5 : 37, 45, open ? 159 : 7};
    case 3: return {alternate ? 6 : 38, 46 + counter, open ? 160 : 8};
    case 4: return {alternate ? 6 : 38, 49 + counter, open ? 160 : 8};
    default: return {};
  }
}

int HitMarkImage(const HitLook& look, int markKind) {
  // Kind 1 takes the mark that belongs to the hit; kinds 3 to 6 ignore the hit and pick at random,
  // for instance 11 to 14 for kind 3. Other kinds give -1, no mark.
  switch (markKind) {
    case 1: return look.mark;
    case 3: return 11 + RandomIn(0, 3);
    case 4: return 19 + RandomIn(0, 3);
    case 5: return 74 + RandomIn(0, 3);
    case 6: return 161 + RandomIn(0, 2);
    default: return -1;
  }
}

void ShowHit(int hitType, int x, int y, int markKind, int soundFlag) {
  const HitLook look = LookUpHit(hitType);
  const int mark = HitMarkImage(look, markKind);
  int sound = look.sound;
  if (markKind == 2) {
    // Mark kind 2 leaves no mark: effect group 8 with a sound of its own.
    if (hitType != 0) {
      SpawnEffect(8, x, y, -1, -1, 0);
      sound = 53;
    }
  } else {
    // This shift of up to one pixel left and up also moves the effect and the sound; the further
    // spread of two pixels applies to the mark alone.
    x += RandomIn(-1, 0);
    y += RandomIn(-1, 0);
    if (mark >= 0) AddMapDrawCommand(kTerrainSpriteSlot, mark, kGroundMarkLayer, x + RandomIn(-2, 2), y + RandomIn(-2, 2));
    if (look.group >= 0) SpawnEffect(look.group, x, y, -1, -1, 0);
  }
  // Comes last so that it overrides whatever sound was chosen above, 53 included.
  if (soundFlag != 0) sound = 52;
  if (sound >= 0) PlaySoundAt(sound, x, y);
}

void ResetHitCounters() {
  State().hitCounter = 0;
  State().hitAlternate = false;
}

// The pending hits are the combat code's terrain-change records (filled by
// the battle's blasts and by the host's terrain-damage messages).
void PlaceDueHitMarks() {
  for (size_t i = 0; i < TerrainChanges.size(); ++i) {
    // Copied before the record is freed, because its fields are still needed afterwards.
    const TerrainChange hit = TerrainChanges[i];
    // A negative tile marks an unused record; one that is not yet due stays for a later call.
    if (hit.tile < 0 || hit.dueTime > BattleTime) continue;
    FreeTerrainChange(i);
    if (hit.strength >= 0) {
      int x = 0, y = 0;
      MapLocationToPixels(hit.tile, hit.subCell, x, y);
      ShowHit(hit.strength, x, y, hit.resultKind, hit.value);
    }
  }
}

// Uses up the same due records as PlaceDueHitMarks but leaves out effects and sounds, so whichever
// of the two runs first takes a record. A record with a nonzero spreadA is freed without a mark.
void PlaceDueGroundMarks() {
  for (size_t i = 0; i < TerrainChanges.size(); ++i) {
    const TerrainChange hit = TerrainChanges[i];
    if (hit.tile < 0 || hit.dueTime > BattleTime) continue;
    FreeTerrainChange(i);
    if (hit.strength >= 0 && hit.spreadA == 0) {
      const int mark = HitMarkImage(LookUpHit(hit.strength), hit.resultKind);
      int x = 0, y = 0;
      MapLocationToPixels(hit.tile, hit.subCell, x, y);
      if (mark >= 0)
        AddMapDrawCommand(kTerrainSpriteSlot, mark, kGroundMarkLayer, x + RandomIn(-3, 1), y + RandomIn(-3, 1));
    }
  }
}

void ShowAreaEffect(int index) {
  if (index < 0 || index >= kMapEffectSlots || static_cast<size_t>(index) >= MapEffectPool.size()) return;
  const MapEffect& e = MapEffectPool[static_cast<size_t>(index)];
  // A negative tile marks an empty slot.
  if (e.tile < 0) return;
  int x = 0, y = 0;
  MapLocationToPixels(e.tile, e.subCell, x, y);
  // A parameter above 1 makes group 0 play group 1.
  if (e.fire != 0)
    SpawnEffect(2, x, y, static_cast<float>(BattleTime), static_cast<float>(e.total), 0);
  else
    SpawnEffect(0, x, y, static_cast<float>(BattleTime), static_cast<float>(e.total), e.spread);
}

void SpawnWeaponFlash(int x, int y, int flashNumber, int weaponKind) {
  // Kinds 0, 1, 5 and 7 add the low byte to a base: kind 5 with flash number 0x102 gives 11 + 2 =
  // 13. Kind 6 ignores the number, and the remaining kinds use it whole as the effect group.
  const int low = flashNumber & 0xFF;
  int group = flashNumber;
  switch (weaponKind) {
    case 0: case 1: group = 19 + low; break;
    case 5: group = 11 + low; break;
    case 6: group = 35; break;
    case 7: group = 27 + low; break;
    default: break;
  }
  SpawnEffect(group, x, y, -1, -1, 0);
}

}  // namespace hf4
