/*
 * Flies each side's aircraft over the battle map and keeps a list of textured wrecks placed on it.
 * SetUpAircraft prepares the picture, StartAircraftRun finds a starting point off the map, and
 * each StepAircraft call then moves the aircraft, sets off the air strike when its countdown ends
 * and draws the result. The two aircraft have a slot each but share one pending-sound flag. The
 * wreck list owns its nodes and their polygons, which last until the list is freed or initialised
 * again.
 */
#include "wargame/battle_view/aircraft_wrecks.h"

#include <array>
#include <cmath>
#include <string>

#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/directions.h"
#include "wargame/battle_view/draw_list.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/battle_view/sprite_store.h"
#include "wargame/battle_view/vehicle_display.h"
#include "wargame/battle_view/vehicle_textures.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/offmap_fire.h"
#include "wargame/shell/media.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/sprite_files.h"

namespace hf4 {

namespace {

// The program's angle step of 128 facings (not 2 pi / 128).
constexpr float kAngleStep = 0.0489375f;

std::array<AircraftSlot, 2> g_aircraft{};
bool g_soundPending = false;
PreplacedWreckList g_wrecks;

AircraftSlot& Slot(int side) { return g_aircraft[static_cast<size_t>(side & 1)]; }

bool InsideMap(float x, float y) {
  const BattleViewGeometry& g = GetViewGeometry();
  return x > 0 && x < static_cast<float>(g.mapWidth) && y > 0 && y < static_cast<float>(g.mapHeight);
}

}  // namespace

void SetUpAircraft(Vehicle* vehicle, int side) {
  AircraftSlot& slot = Slot(side);
  // The old polygon goes first, since the assignment below drops the only pointer the slot has to
  // it. Only the picture is reset; a run in progress keeps its state.
  FreeTexturedPolygon(slot.picture.hull);
  slot.picture = AircraftPicture{};
  if (vehicle == nullptr) return;
  const int type = vehicle->forceData.type;
  slot.picture.vehicleType = type;
  slot.picture.hull = NewTexturedPolygon(type, 15);
  slot.picture.shadowSet = VehicleShadowSet(type);
  slot.picture.firstShadowFrame = ShadowDirectionFrame(slot.picture.shadowSet, 0);
  slot.sound = type == 50 || type == 54 ? 103 : type == 55 || type == 56 ? 101 : 102;
}

void StartAircraftRun(int targetX, int targetY, int side, int facing) {
  AircraftSlot& slot = Slot(side);
  slot.targetX = targetX;
  slot.targetY = targetY;
  // During a run a second call only moves the target, which decides where the sound is played; the
  // flight path stays as it was.
  if (slot.active != 0) return;
  slot.startTick = BattleTime;
  slot.active = 1;
  slot.visible = 1;
  // Half a turn is added to the facing, so the start lies behind the target. Facing 0 gives 7.83
  // radians, a start at larger y, and the flight angle below is 4.698 radians, a step of 0 in x
  // and -49 in y.
  const float a = static_cast<float>(((facing + 64) % 128) + 96) * kAngleStep;
  float x = static_cast<float>(targetX) + 450.0f * std::cos(a), y = static_cast<float>(targetY) + 450.0f * std::sin(a);
  const float outX = 50.0f * std::cos(a), outY = 50.0f * std::sin(a);
  slot.runCounter = 0;
  // Out along the approach until the point has left the map, and one step more.
  while (InsideMap(x, y) && slot.runCounter < 10000) {
    ++slot.runCounter;
    x += outX, y += outY;
  }
  ++slot.runCounter;
  x += outX, y += outY;
  slot.x = x, slot.y = y;
  slot.ix = static_cast<int32_t>(x), slot.iy = static_cast<int32_t>(y);
  slot.facing = static_cast<float>(facing);
  const float b = static_cast<float>(facing + 96) * kAngleStep;
  slot.stepX = std::trunc(50.0f * std::cos(b));
  slot.stepY = std::trunc(50.0f * std::sin(b));
  slot.picture.x = slot.ix, slot.picture.y = slot.iy;
}

void StepAircraft(int side) {
  AircraftSlot& slot = Slot(side);
  if (slot.active == 0) return;
  // For the first 30 ticks the aircraft waits at its start, and the sound is marked as due.
  if (BattleTime - slot.startTick < 30) {
    g_soundPending = true;
    return;
  }
  if (IsGameSuspended() || !(IsBattleClockRunning() || IsBattleSingleStep())) return;
  slot.x += slot.stepX, slot.y += slot.stepY;
  slot.ix = static_cast<int32_t>(slot.x), slot.iy = static_cast<int32_t>(slot.y);
  slot.picture.x = slot.ix, slot.picture.y = slot.iy;
  const BattleViewGeometry& g = GetViewGeometry();
  // The margin of 100 leaves room for the start, which lies at most two 50-pixel steps past the
  // last point on the map.
  if (slot.x < -100 || slot.y < -100 || slot.x > static_cast<float>(g.mapWidth + 100) ||
      slot.y > static_cast<float>(g.mapHeight + 100)) {
    slot.active = 0;
    slot.visible = 0;
  }
  const plat::Rect& v = g.visible;
  if (g_soundPending && slot.x - static_cast<float>(v.left) > -50 && slot.x - static_cast<float>(v.right) < 50 &&
      slot.y - static_cast<float>(v.top) > -50 && slot.y - static_cast<float>(v.bottom) < 50) {
    PlaySoundAt(slot.sound, slot.targetX, slot.targetY);
    g_soundPending = false;
  }
  // Testing for exactly 0 calls the strike once per run; the counter goes on below 0 while the
  // aircraft flies out.
  if (--slot.runCounter == 0) AirStrikeRun(side & 1, slot.ix, slot.iy);
  DrawAircraft(side);
}

void DrawAircraft(int side) {
  AircraftSlot& slot = Slot(side);
  if (slot.visible == 0) return;
  const int facing = static_cast<int>(slot.facing) & 127;
  // A set without a loaded sprite gives no shadow.
  const int frame = ShadowDirectionFrame(slot.picture.shadowSet, facing / 2);
  if (slot.picture.firstShadowFrame >= 0 && frame >= 0)
    AddSpriteItem(slot.picture.shadowSet, frame, 2, slot.ix, slot.iy, 0, 8);
  if (slot.picture.hull != nullptr) {
    slot.picture.angle = FacingAngles[static_cast<size_t>(facing)];
    slot.picture.hull->angle = slot.picture.angle;
    AddPolygonItem(slot.picture.hull, plat::Rect{-200, -200, 200, 200}, 200, slot.ix, slot.iy, 0);
  }
}

void FreeAircraft() {
  for (AircraftSlot& slot : g_aircraft) {
    FreeTexturedPolygon(slot.picture.hull);
    slot = AircraftSlot{};
  }
  g_soundPending = false;
}

const AircraftSlot& GetAircraftSlot(int side) { return Slot(side); }
bool AircraftSoundPending() { return g_soundPending; }

void InitPreplacedWrecks(PreplacedWreckList* list) {
  if (list == nullptr) return;
  // Nodes are freed before the list is overwritten, or they would be lost. The list must therefore
  // already hold a valid or null first pointer.
  FreePreplacedWrecks(list);
  *list = PreplacedWreckList{};
}

void AddPreplacedWreck(PreplacedWreckList* list, int vehicleType, int tile, int subCell, int direction) {
  if (list == nullptr || vehicleType < 0 || static_cast<size_t>(vehicleType) >= VehicleTypes.size()) return;
  auto* node = new PreplacedWreck;
  node->vehicleType = vehicleType;
  MapLocationToPixels(tile, subCell, node->x, node->y);
  node->angle = DirectionAngle(direction & 7);
  node->polygon = NewTexturedPolygon(vehicleType + 700, 14);
  node->polygon->angle = node->angle;
  // Wrecks of one type share a shadow sprite and differ only in frame: three wrecks of one type
  // and one of another load two sprites.
  for (const PreplacedWreck* other = list->first; other != nullptr; other = other->next)
    if (other->vehicleType == vehicleType) {
      node->shadowSlot = other->shadowSlot;
      break;
    }
  if (node->shadowSlot < 0 && list->nextShadowSlot < kSpriteSlots) {
    // Past the store's last slot a further wreck type has no shadow.
    node->shadowSlot = list->nextShadowSlot++;
    LoadShadowSprite(VehicleTypes[static_cast<size_t>(vehicleType)].pictureName + "_norm_sh.spr", GetSpriteStore(),
                     node->shadowSlot);
  }
  node->shadowFrame = node->shadowSlot >= 0 ? ShadowDirectionFrame(node->shadowSlot, direction & 7) : -1;
  node->next = list->first;
  list->first = node;
}

// Each node is unlinked before it is deleted, because its next pointer is gone afterwards. The
// shadow slot counter is not reset here; InitPreplacedWrecks does that.
void FreePreplacedWrecks(PreplacedWreckList* list) {
  if (list == nullptr) return;
  while (PreplacedWreck* node = list->first) {
    list->first = node->next;
    FreeTexturedPolygon(node->polygon);
    delete node;
  }
}

void InitPreplacedWrecks() { InitPreplacedWrecks(&g_wrecks); }
void FreePreplacedWrecks() { FreePreplacedWrecks(&g_wrecks); }
PreplacedWreckList* GetPreplacedWreckList() { return &g_wrecks; }

}  // namespace hf4
