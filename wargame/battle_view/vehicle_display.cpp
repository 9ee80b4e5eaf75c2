/*
 * Keeps the view objects of the battle's vehicles and turns crew actions into smooth driving,
 * turning and firing on the map. CreateVehicleDisplayObjects fills a table with one VehicleView
 * per vehicle, and VehicleCrewActionChanged then queues drive runs or starts turns in the facing
 * trackers. StepVehicleDisplayObjects advances these by the frame's share of a tick, and
 * AddVehicleDrawItems queues what is shown. An object's shadow comes from a sprite slot found by
 * the type's picture name, so the list of shadow names and the sprite store must be filled and
 * cleared together. Aircraft are set up and stepped by functions of their own and have no object
 * in the table.
 */
#include "wargame/battle_view/vehicle_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/battle_view/aircraft_wrecks.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/directions.h"
#include "wargame/battle_view/display_rules.h"
#include "wargame/battle_view/draw_list.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/battle_view/map_sprites.h"
#include "wargame/battle_view/soldier_animation.h"
#include "wargame/battle_view/soldier_sprites.h"
#include "wargame/battle_view/sprite_store.h"
#include "wargame/battle_view/vehicle_textures.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/shell/media.h"
#include "wargame/shell/services_battle.h"

namespace hf4 {

namespace {

constexpr int kActionFire = 12, kActionDrive = 17, kActionVehicleTurn = 18;
constexpr int kGunWeaponClass = 9;
constexpr int kDriveAnimation = 1;
// Bits of ViewObject::flags. The setters further down change one bit each and leave the others
// alone.
constexpr int kSelectedFlag = 1, kTranslucentFlag = 2;

// What the view object of a vehicle keeps beside it.
struct VehicleView {
  // Null for a vehicle that is not shown; users of a view test this before anything else in it.
  ViewObject* object = nullptr;
  FacingTracker hull, turret;
  // Filled when a drive run takes its first step, not when it is queued, so a waiting run cannot
  // overwrite the path still being driven.
  VehiclePath path;
  float hullAngle = 0, turretAngle = 0;
  // Counts draws while driving, to let out one puff of exhaust in every six.
  int32_t exhaustFrame = 0;
};

// Holds up to 300 vehicles a side, the limit CreateVehicleDisplayObjects applies. The counts say
// how many entries the last creation went through, including those left without an object.
struct VehicleTable {
  std::array<std::array<VehicleView, 300>, 2> views{};
  std::array<int, 2> counts{};
};
std::unique_ptr<VehicleTable> g_table;

// The loaded shadow names (13 characters each).
std::vector<std::string> g_shadowNames;

// A negative value means no override, so 0 can be fixed as a real share.
float g_shareForTest = -1.0f;
// The frame's share of a tick (tests may fix it).
float FrameShare() { return g_shareForTest >= 0 ? g_shareForTest : GetFrameStepShare(); }

void DefaultEffectSink(int group, int x, int y) { SpawnEffect(group, x, y, -1.0f, -1.0f, 0); }
VehicleEffectSink g_effectSink = &DefaultEffectSink;

const VehicleType* TypeOf(const Vehicle* vehicle) {
  if (vehicle == nullptr) return nullptr;
  const int type = vehicle->forceData.type;
  return type >= 0 && static_cast<size_t>(type) < VehicleTypes.size() ? &VehicleTypes[static_cast<size_t>(type)]
                                                                        : nullptr;
}

Team* TeamOf(const Vehicle* vehicle) {
  if (vehicle == nullptr || vehicle->side < 0 || vehicle->side > 1) return nullptr;
  auto& teams = Sides[static_cast<size_t>(vehicle->side)].teams;
  return vehicle->team >= 0 && static_cast<size_t>(vehicle->team) < teams.size()
             ? &teams[static_cast<size_t>(vehicle->team)]
             : nullptr;
}

// A non-null result says only that the table has an entry. Its object may still be null, which
// callers test separately.
VehicleView* ViewOf(const Vehicle* vehicle) {
  if (g_table == nullptr || vehicle == nullptr || vehicle->side < 0 || vehicle->side > 1 || vehicle->index < 0)
    return nullptr;
  return &g_table->views[static_cast<size_t>(vehicle->side)][static_cast<size_t>(vehicle->index)];
}

bool OnMap(const FinePoint& p) { return p.tile != -1 && p.subCell != 255; }

// The map pixel of a location with its pixel offsets inside the sub-cell.
void LocationPixels(const FinePoint& p, int& x, int& y) {
  // The fallback to one column prevents a division by zero when no map is loaded.
  const int columns = Map.columns > 0 ? Map.columns : 1;
  // A tile is 40 pixels wide and holds 4 by 4 sub-cells of 10. With 50 columns, tile 103, sub-cell
  // 6 and fine offsets 2 and 3, the result is x = 120 + 20 + 2 = 142 and y = 80 + 10 + 3 = 93.
  x = (p.tile % columns) * 40 + (p.subCell % 4) * 10 + p.fineX;
  y = (p.tile / columns) * 40 + (p.subCell / 4) * 10 + p.fineY;
}

float Now() { return static_cast<float>(BattleTime); }

// Kinds 13 to 21 are left out although they may have a vehicle too; IsVehicleTeamMounted covers
// those.
bool TeamRidesInside(const Team* team) {
  return team != nullptr && (team->kind == 1 || team->kind == 2 || team->kind >= 22) && team->forceData.vehicle >= 0;
}

// Types whose picture names agree in their first 13 characters share one shadow set.
std::string ShadowName(const VehicleType& type) { return type.pictureName.substr(0, 13); }

// The idle run of a piece: animation 0 of the shadow set, standing still.
void AppendIdleRun(ViewObject* object, int queue) {
  AnimationRun* run = NewAnimationRun(object->spriteSet, 0);
  if (run == nullptr) return;
  run->position = 0;
  run->step = 1;
  run->startX = run->endX = object->x;
  run->startY = run->endY = object->y;
  // Start and end are the same moment. StepVehicleRun marks only drive runs as finished, so an
  // idle run stays at the front until VehicleCrewActionChanged drops it for a drive.
  run->startTime = run->currentTime = run->endTime = Now();
  AppendRun(object, run, queue);
}

std::array<int, 9> GroundHeights(const Vehicle& vehicle) {
  std::array<int, 9> h{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) h[static_cast<size_t>(3 * r + c)] = vehicle.groundProfile[r][c];
  return h;
}

// Advances the front run of one queue. Queue 1 moves the object and sets hull facing, shadow and
// tilt, while queue 2 only turns the turret. Queue 1 has to be stepped first, because it also
// hands the hull's tilt on to the turret.
void StepVehicleRun(VehicleView& view, const Vehicle& vehicle, int queue) {
  ViewObject* object = view.object;
  RunQueue& q = queue == 1 ? object->queue1 : object->queue2;
  AnimationRun* run = q.first;
  if (run == nullptr) return;
  float step = FrameShare();
  // The path is built on the run's first step, which then advances the run by only half a share.
  if (run->started == 0) {
    if (run->animation == kDriveAnimation) BuildVehiclePath(run->startX, run->startY, run->endX, run->endY, view.path);
    run->started = 1;
    step /= 2;
  }
  run->currentTime += step;
  // A run whose end already lies behind the battle clock jumps to its end, so a late display
  // catches up.
  if (run->currentTime > run->endTime || run->endTime < Now()) run->currentTime = run->endTime;
  run->position = 0;
  const float share = FrameShare();
  if (queue == 2) {
    view.turret.Advance(share);
    view.turretAngle = FacingAngles[static_cast<size_t>(view.turret.facing & 127)];
    if (object->turret != nullptr && object->turret->tilt && object->hull != nullptr && object->hull->tilt)
      object->turret->tilt->angle = view.turretAngle;
    return;
  }
  view.hull.Advance(share);
  view.hullAngle = FacingAngles[static_cast<size_t>(view.hull.facing & 127)];
  // There are 128 facings but the shadow is asked for by half that number: facing 96 asks for
  // direction 48.
  const int frame = ShadowDirectionFrame(object->spriteSet, (view.hull.facing & 127) / 2);
  object->sprite[0] = frame >= 0 ? static_cast<uint16_t>(frame) : kNoSpriteFrame;
  if (run->animation == kDriveAnimation) {
    const float span = run->endTime - run->startTime;
    // The driven share of the time picks a path point: with 10 points and l = 0.35, floor(3.5)
    // gives index 3. A run without length counts as complete.
    const float l = span > 0 ? (run->currentTime - run->startTime) / span : 1.0f;
    if (l >= 1.0f || view.path.count == 0) {
      // The object lands exactly on the run's end whatever the path's rounding. The flag is read
      // at the next StepVehicleDisplayObjects, so the end position is still drawn.
      q.finished = 1;
      object->x = run->endX;
      object->y = run->endY;
    } else {
      const int i = std::min(static_cast<int>(std::floor(l * static_cast<float>(view.path.count))), view.path.count - 1);
      object->x = view.path.points[static_cast<size_t>(i)][0];
      object->y = view.path.points[static_cast<size_t>(i)][1];
    }
  }
  if (object->hull != nullptr && object->hull->tilt) {
    TiltPolygon& hull = *object->hull->tilt;
    // The hull's variant must be chosen from the ground before it is copied, so that the turret
    // leans as the hull does and sits on its pivot.
    SetTiltVariant(hull, view.hullAngle, GroundHeights(vehicle));
    if (object->turret != nullptr && object->turret->tilt) {
      TiltPolygon& turret = *object->turret->tilt;
      turret.variant = hull.variant;
      turret.bounds = hull.bounds;
      TiltPolygonPivotOffset(hull, &turret.offsetX, &turret.offsetY);
    }
  }
}

// The hull and turret polygons by the team and the type.
void PickVehiclePolygons(ViewObject* object, const Vehicle& vehicle) {
  // A team riding inside gets tilting pieces, a type with swapped pieces gets two flat ones, and
  // the rest a flat hull alone.
  const VehicleType* type = TypeOf(&vehicle);
  const Team* team = TeamOf(&vehicle);
  if (type == nullptr) return;
  const int typeIndex = vehicle.forceData.type;
  const TeamType* teamType = team != nullptr ? TeamTypeOf(vehicle.side, team->forceData.teamType) : nullptr;
  const bool flagged = teamType != nullptr && teamType->regularFlag != 0;
  // The offsets pick a second set of pictures when the team type lacks its flag: the tilting hull
  // is then piece 6 instead of 1 and its turret 8 instead of 3. A vehicle without a team counts as
  // unflagged.
  const int f = flagged ? 0 : 5, g = flagged ? 0 : 7;
  if (TeamRidesInside(team)) {
    object->hull = NewTiltPolygon(typeIndex, 1 + f);
    if (type->turretName != "NONE") object->turret = NewTiltPolygon(typeIndex, 3 + f);
  } else if (type->swappedPieces != 0) {
    object->hull = NewTexturedPolygon(typeIndex, g + 3);
    object->turret = NewTexturedPolygon(typeIndex + 500, g + 5);
  } else {
    object->hull = NewTexturedPolygon(typeIndex, g + 1);
  }
}

void CreateVehicleObject(int side, int index) {
  Vehicle& vehicle = Sides[static_cast<size_t>(side)].vehicles[static_cast<size_t>(index)];
  const VehicleType* type = TypeOf(&vehicle);
  VehicleView& view = g_table->views[static_cast<size_t>(side)][static_cast<size_t>(index)];
  // Overwrites the entry without freeing anything, so an object held here must have been released
  // first, as CreateVehicleDisplayObjects does.
  view = VehicleView{};
  if (type == nullptr || vehicle.team == -1 || !OnMap(vehicle.position)) return;
  // The view's object stays null, so ForEachVehicleView passes over the aircraft.
  if (type->vehicleClass == 6) {
    SetUpAircraft(&vehicle, side);
    return;
  }
  ViewObject* object = TakeViewObject();
  if (object == nullptr) return;  // the pool is spent: the vehicle is not shown
  object->kind = 4;
  object->vehicle = &vehicle;
  // Has to come before the facings and runs below, which ask whether there is a turret.
  PickVehiclePolygons(object, vehicle);
  view.object = object;
  view.hull.facing = vehicle.mounts[0].facing & 127;
  if (object->turret != nullptr) view.turret.facing = vehicle.mounts[1].facing & 127;
  object->depth = 3;
  LocationPixels(vehicle.position, object->x, object->y);
  object->value = static_cast<int16_t>(index);
  // Position and sprite set must stand before the idle run is made, since AppendIdleRun copies
  // them into it.
  object->spriteSet = VehicleShadowSet(vehicle.forceData.type);
  AppendIdleRun(object, 1);
  // One step right away sets the shadow frame, the angle and the tilt, so the object is complete
  // before its first draw.
  StepVehicleRun(view, vehicle, 1);
  if (object->turret != nullptr) {
    AppendIdleRun(object, 2);
    StepVehicleRun(view, vehicle, 2);
  }
}

// Polygons and runs are given back before the object that points to them. Clearing the view at the
// end makes a second call do nothing.
void ReleaseVehicleObject(VehicleView& view) {
  if (view.object == nullptr) return;
  FreeTexturedPolygon(view.object->hull);
  FreeTexturedPolygon(view.object->turret);
  view.object->hull = nullptr;
  view.object->turret = nullptr;
  ClearRuns(view.object, 1);
  ClearRuns(view.object, 2);
  ReleaseViewObject(view.object);
  view = VehicleView{};
}

// Visits side 0, then side 1, and skips entries without an object. The visitor receives references
// into the table and must not rebuild it.
template <typename F>
void ForEachVehicleView(F&& f) {
  if (g_table == nullptr) return;
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < g_table->counts[static_cast<size_t>(side)]; ++i) {
      VehicleView& view = g_table->views[static_cast<size_t>(side)][static_cast<size_t>(i)];
      if (view.object != nullptr && view.object->vehicle != nullptr) f(view, *view.object->vehicle);
    }
}

// Shows one shot of the vehicle's gun: a streak to the target, the weapon's sound and a flash at
// the muzzle. Nothing here changes the battle data.
void VehicleGunFire(VehicleView& view, Vehicle& vehicle, const Soldier& soldier) {
  ViewObject* object = view.object;
  int tx = 0, ty = 0;
  MapLocationToPixels(soldier.targetPoint.tile, soldier.targetPoint.subCell, tx, ty);
  StartStreak(object->x, object->y + 5, tx, ty + 5, 0, 249, 100);
  const int slot = soldier.weaponSlot;
  // The weapon is found in three steps: the soldier's slot, the pool entry, then the weapon type.
  // An index out of range at one of them costs only the sound.
  if (slot >= 0 && slot < static_cast<int>(soldier.weapon.size())) {
    const int instance = soldier.weapon[static_cast<size_t>(slot)];
    if (instance >= 0 && static_cast<size_t>(instance) < WeaponPool.size()) {
      const int weaponType = WeaponPool[static_cast<size_t>(instance)].weaponType;
      if (weaponType >= 0 && static_cast<size_t>(weaponType) < WeaponTypes.size())
        PlaySoundAt(WeaponTypes[static_cast<size_t>(weaponType)].fireSound, object->x, object->y);
    }
  }
  const VehicleType* type = TypeOf(&vehicle);
  // With swapped pieces the gun belongs to the hull piece, so the flash follows the hull's facing.
  // Otherwise it follows the turret's, if there is one.
  const bool turretPiece = object->turret != nullptr && type != nullptr && type->swappedPieces == 0;
  const TexturedPolygon* piece = turretPiece ? object->turret : object->hull;
  if (piece == nullptr) return;
  const plat::Rect bounds = piece->tilt ? piece->tilt->bounds : piece->bounds;
  ScreenPoint muzzle;
  // The muzzle is taken to lie as far from the centre as the piece reaches at its top edge, turned
  // to the present facing. The offset is worked out around (0, 0) and added to the object's
  // position.
  PointAtFacing(0, 0, (turretPiece ? view.turret : view.hull).facing & 127, std::abs(bounds.top), muzzle);
  SpawnWeaponFlash(object->x + muzzle.x, object->y + muzzle.y, type != nullptr ? type->mainMount : 0, 5);
}

}  // namespace

// --- Facing trackers ---

void FacingTracker::StartTurn(int32_t startTick, int32_t endTick, int from, int to, float share) {
  // Several turns may run at once, each in its own slot. When none is free the new turn is
  // dropped, and the facing stays as the earlier turns leave it.
  auto slot = std::find_if(turns.begin(), turns.end(), [](const FacingTurn& t) { return t.active == 0; });
  if (slot == turns.end()) return;
  int next = 0;
  const int distance = StepAngleToward(from & 127, to & 127, next);
  FacingTurn& t = *slot;
  t.active = 1;
  t.direction = AngleTurnSense(from & 127, to & 127) != 0 ? 1.0f : -1.0f;
  // One turn covers at most 8 of the 128 steps. From 10 with a positive direction and a distance
  // of 20, the total is 8 and the end facing 18.
  t.total = t.direction * static_cast<float>(std::min(distance, 8));
  t.startFacing = from;
  t.endFacing = from + static_cast<int>(t.total);
  t.startTime = static_cast<float>(startTick);
  t.duration = static_cast<float>(endTick - startTick);
  t.elapsed = share;
  t.turned = 0;
  ++activeCount;
}

// Adds up the whole steps that each running turn has gained. With total 8, duration 4 and shares
// of 1, the elapsed time starts at 1 and the calls add 4, 2 and 2, so rounding loses nothing.
void FacingTracker::Advance(float share) {
  int sum = 0;
  for (FacingTurn& t : turns) {
    if (t.active == 0) continue;
    t.elapsed += share;
    // Tested before the division below, so a turn without duration ends here and never divides by
    // zero.
    if (t.elapsed >= t.duration) {
      t.active = 0;
      --activeCount;
      sum += static_cast<int>(t.total - t.turned);
      continue;
    }
    const int part = static_cast<int>(t.elapsed / t.duration * t.total - t.turned);
    t.turned += static_cast<float>(part);
    sum += part;
  }
  // The double remainder keeps the facing in 0 to 127 for a negative sum as well: 3 - 5 gives 126.
  facing = ((facing + sum) % 128 + 128) % 128;
}

// --- Paths ---

namespace {

// Directions 0..31 (north to just short of east); the other quadrants are
// these turned by a quarter, a half and three quarters.
constexpr PathTemplate kQuadrant[32] = {
    {10, {{{0, -1}, {0, -2}, {0, -3}, {0, -4}, {0, -5}, {0, -6}, {0, -7}, {0, -8}, {0, -9}, {0, -10}}}},
    {10, {{{0, -1}, {0, -2}, {0, -3}, {0, -4}, {0, -5}, {0, -6}, {0, -7}, {0, -8}, {0, -9}, {0, -10}}}},
    {10, {{{0, -1}, {0, -2}, {0, -3}, {0, -4}, {0, -5}, {1, -6}, {1, -7}, {1, -8}, {1, -9}, {1, -10}}}},
    {10, {{{0, -1}, {0, -2}, {0, -3}, {1, -4}, {1, -5}, {1, -6}, {1, -7}, {1, -8}, {1, -9}, {1, -10}}}},
    {10, {{{0, -1}, {0, -2}, {1, -3}, {1, -4}, {1, -5}, {1, -6}, {1, -7}, {2, -8}, {2, -9}, {2, -10}}}},
    {10, {{{0, -1}, {1, -2}, {1, -3}, {1, -4}, {1, -5}, {2, -6}, {2, -7}, {2, -8}, {2, -9}, {3, -10}}}},
    {10, {{{0, -1}, {1, -2}, {1, -3}, {1, -4}, {2, -5}, {2, -6}, {2, -7}, {2, -8}, {3, -9}, {3, -10}}}},
    {9, {{{0, -1}, {1, -2}, {1, -3}, {1, -4}, {2, -5}, {2, -6}, {3, -7}, {3, -8}, {3, -9}}}},
    {4, {{{1, -3}, {2, -5}, {3, -8}, {4, -10}}}},
    {9, {{{0, -1}, {1, -2}, {1, -3}, {2, -4}, {2, -5}, {3, -6}, {3, -7}, {4, -8}, {4, -9}}}},
    {9, {{{1, -1}, {1, -2}, {2, -3}, {2, -4}, {3, -5}, {3, -6}, {4, -7}, {4, -8}, {5, -9}}}},
    {9, {{{1, -1}, {1, -2}, {2, -3}, {2, -4}, {3, -5}, {4, -6}, {4, -7}, {5, -8}, {5, -9}}}},
    {8, {{{1, -1}, {1, -2}, {2, -3}, {3, -4}, {3, -5}, {4, -6}, {5, -7}, {5, -8}}}},
    {8, {{{1, -1}, {1, -2}, {2, -3}, {3, -4}, {4, -5}, {4, -6}, {5, -7}, {6, -8}}}},
    {8, {{{1, -1}, {2, -2}, {2, -3}, {3, -4}, {4, -5}, {5, -6}, {6, -7}, {7, -8}}}},
    {7, {{{1, -1}, {2, -2}, {3, -3}, {4, -4}, {5, -5}, {5, -6}, {6, -7}}}},
    {6, {{{1, -1}, {2, -2}, {3, -3}, {4, -4}, {5, -5}, {6, -6}}}},
    {7, {{{1, -1}, {2, -2}, {3, -3}, {4, -4}, {5, -5}, {6, -5}, {7, -6}}}},
    {8, {{{1, -1}, {2, -2}, {3, -2}, {4, -3}, {5, -4}, {6, -5}, {7, -6}, {8, -7}}}},
    {8, {{{1, -1}, {2, -1}, {3, -2}, {4, -3}, {5, -4}, {6, -4}, {7, -5}, {8, -6}}}},
    {8, {{{1, -1}, {2, -1}, {3, -2}, {4, -3}, {5, -3}, {6, -4}, {7, -5}, {8, -5}}}},
    {9, {{{1, -1}, {2, -1}, {3, -2}, {4, -2}, {5, -3}, {6, -4}, {7, -4}, {8, -5}, {9, -5}}}},
    {9, {{{1, -1}, {2, -1}, {3, -2}, {4, -2}, {5, -3}, {6, -3}, {7, -4}, {8, -4}, {9, -5}}}},
    {9, {{{1, 0}, {2, -1}, {3, -1}, {4, -2}, {5, -2}, {6, -3}, {7, -3}, {8, -4}, {9, -4}}}},
    {9, {{{1, 0}, {2, -1}, {3, -1}, {4, -2}, {5, -2}, {6, -2}, {7, -3}, {8, -3}, {9, -4}}}},
    {9, {{{1, 0}, {2, -1}, {3, -1}, {4, -1}, {5, -2}, {6, -2}, {7, -3}, {8, -3}, {9, -3}}}},
    {10, {{{1, 0}, {2, -1}, {3, -1}, {4, -1}, {5, -2}, {6, -2}, {7, -2}, {8, -2}, {9, -3}, {10, -3}}}},
    {10, {{{1, 0}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {6, -2}, {7, -2}, {8, -2}, {9, -2}, {10, -3}}}},
    {10, {{{1, 0}, {2, 0}, {3, -1}, {4, -1}, {5, -1}, {6, -1}, {7, -1}, {8, -2}, {9, -2}, {10, -2}}}},
    {10, {{{1, 0}, {2, 0}, {3, 0}, {4, -1}, {5, -1}, {6, -1}, {7, -1}, {8, -1}, {9, -1}, {10, -1}}}},
    {10, {{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, -1}, {7, -1}, {8, -1}, {9, -1}, {10, -1}}}},
    {10, {{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, -1}}}},
};

// Expands the first quadrant to all 128 directions by turning every point q times. Direction 40 is
// entry 8 turned once, so its first point (1, -3) becomes (3, 1).
std::array<PathTemplate, 128> MakeTemplates() {
  std::array<PathTemplate, 128> all{};
  for (int q = 0; q < 4; ++q)
    for (int i = 0; i < 32; ++i) {
      const PathTemplate& base = kQuadrant[i];
      PathTemplate& t = all[static_cast<size_t>(32 * q + i)];
      t.count = base.count;
      for (int k = 0; k < base.count; ++k) {
        int x = base.offsets[static_cast<size_t>(k)][0], y = base.offsets[static_cast<size_t>(k)][1];
        for (int turn = 0; turn < q; ++turn) {
          const int nx = -y, ny = x;  // a quarter turn clockwise
          x = nx, y = ny;
        }
        t.offsets[static_cast<size_t>(k)] = {static_cast<int8_t>(x), static_cast<int8_t>(y)};
      }
    }
  return all;
}
const std::array<PathTemplate, 128> kTemplates = MakeTemplates();

}  // namespace

const PathTemplate& VehiclePathTemplate(int direction) { return kTemplates[static_cast<size_t>(direction & 127)]; }

// Lays the direction's template from the start point and cuts it at the destination: going 5
// pixels due north uses five points. The result is never empty. As a template holds up to 10
// points and one may be added, path.points needs room for 11.
void BuildVehiclePath(int x0, int y0, int x1, int y1, VehiclePath& path) {
  path.count = 0;
  const int dx = x1 - x0, dy = y1 - y0;
  // The squared length is kept in 64 bits so that large map distances cannot overflow.
  const int64_t reach = static_cast<int64_t>(dx) * dx + static_cast<int64_t>(dy) * dy;
  if (reach > 0) {
    const PathTemplate& t = VehiclePathTemplate(FacingFromDelta(dx, dy));
    for (int k = 0; k < t.count; ++k) {
      const int px = x0 + t.offsets[static_cast<size_t>(k)][0], py = y0 + t.offsets[static_cast<size_t>(k)][1];
      path.points[static_cast<size_t>(path.count++)] = {px, py};
      // The first point at the end, or past it along the way, ends the list.
      const int64_t along = static_cast<int64_t>(px - x0) * dx + static_cast<int64_t>(py - y0) * dy;
      if ((px == x1 && py == y1) || along >= reach) break;
    }
  }
  // The list must end exactly at the destination. A move without length skips the template and
  // gets this single point.
  if (path.count == 0 || path.points[static_cast<size_t>(path.count - 1)] != std::array<int32_t, 2>{x1, y1})
    path.points[static_cast<size_t>(path.count++)] = {x1, y1};
}

// --- The table ---

// The battle view's pools are made again: a fresh table.
void ClearVehicleDisplayObjects() { InitVehicleViewTable(); }

// The old objects go back to the pool before the new table replaces the only pointers to them.
void InitVehicleViewTable() {
  FreeVehicleDisplayObjects();
  g_table = std::make_unique<VehicleTable>();
}

void FreeVehicleDisplayObjects() {
  if (g_table == nullptr) return;
  // Goes through all entries, not just the counted ones; entries without an object are skipped in
  // the release.
  for (auto& side : g_table->views)
    for (VehicleView& view : side) ReleaseVehicleObject(view);
  g_table.reset();
}

void CreateVehicleDisplayObjects() {
  if (g_table == nullptr) g_table = std::make_unique<VehicleTable>();
  for (int side = 0; side < 2; ++side) {
    const BattleSide& s = Sides[static_cast<size_t>(side)];
    const int count = std::min<int>({s.vehicleCount, static_cast<int>(s.vehicles.size()), 300});
    // Releases by the old count before the new one is stored, or objects beyond a smaller count
    // would never return to the pool.
    for (int i = 0; i < g_table->counts[static_cast<size_t>(side)]; ++i)
      ReleaseVehicleObject(g_table->views[static_cast<size_t>(side)][static_cast<size_t>(i)]);
    g_table->counts[static_cast<size_t>(side)] = count;
    for (int i = 0; i < count; ++i) CreateVehicleObject(side, i);
  }
}

// Null also for aircraft, for vehicles off the map when the objects were created and when the
// object pool was spent.
ViewObject* GetVehicleViewObject(const Vehicle* vehicle) {
  const VehicleView* view = ViewOf(vehicle);
  return view != nullptr ? view->object : nullptr;
}

// Piece 0 is the hull and any other value the turret, whose tracker is returned even when the
// vehicle has none. The pointer lasts only as long as the table.
FacingTracker* VehicleTracker(const Vehicle* vehicle, int piece) {
  VehicleView* view = ViewOf(vehicle);
  if (view == nullptr || view->object == nullptr) return nullptr;
  return piece == 0 ? &view->hull : &view->turret;
}

// Holds the points of the last drive begun, also after it has ended.
const VehiclePath* VehicleDrivePath(const Vehicle* vehicle) {
  const VehicleView* view = ViewOf(vehicle);
  return view != nullptr && view->object != nullptr ? &view->path : nullptr;
}

void StepVehicleDisplayObjects() {
  const int viewer = GetGameSettingsRecord() != nullptr ? GetGameSettingsRecord()->playerSide & 1 : 0;
  ForEachVehicleView([&](VehicleView& view, Vehicle& vehicle) {
    ViewObject* object = view.object;
    for (int queue = 1; queue <= (object->turret != nullptr ? 2 : 1); ++queue) {
      RunQueue& q = queue == 1 ? object->queue1 : object->queue2;
      // A finished run is dropped a step after it reached its end, and an idle run fills the queue
      // if nothing else waits, so the vehicle keeps its shadow and facing while it stands.
      if (q.finished == 1) {
        DropFirstRun(object, queue);
        q.finished = 0;
      }
      if (q.first == nullptr) AppendIdleRun(object, queue);
    }
    StepVehicleRun(view, vehicle, 1);
    if (object->turret != nullptr) StepVehicleRun(view, vehicle, 2);
    // The occupancy is marked after the step, from the position the object has now.
    MarkOverlayOccupancy(viewer, object);
  });
  StepAircraft(0);
  StepAircraft(1);
}

// Sets the display to the vehicle's recorded position and facings at once, without movement. Fresh
// trackers also discard turns still running, which would otherwise be added to the new facing. The
// queued runs are left as they are.
void UpdateVehicleDisplayObject(Team* team) {
  Vehicle* vehicle = team != nullptr ? TeamVehicle(*team) : nullptr;
  VehicleView* view = ViewOf(vehicle);
  if (view == nullptr || view->object == nullptr) return;
  if (OnMap(vehicle->position)) LocationPixels(vehicle->position, view->object->x, view->object->y);
  view->hull = FacingTracker{};
  view->hull.facing = vehicle->mounts[0].facing & 127;
  view->hullAngle = FacingAngles[static_cast<size_t>(view->hull.facing)];
  if (view->object->turret != nullptr) {
    view->turret = FacingTracker{};
    view->turret.facing = vehicle->mounts[1].facing & 127;
    view->turretAngle = FacingAngles[static_cast<size_t>(view->turret.facing)];
  }
}

// Starts the display of a crew member's new action. It returns 0 when the action belongs to the
// vehicle, even if nothing had to be started, and -1 when there is no shown vehicle or the man
// holds no post on it.
int VehicleCrewActionChanged(ViewObject*, Soldier* soldier, Team* team, int32_t start, int slot) {
  if (soldier == nullptr || team == nullptr) return -1;
  Vehicle* vehicle = TeamVehicle(*team);
  VehicleView* view = ViewOf(vehicle);
  const VehicleType* type = TypeOf(vehicle);
  if (view == nullptr || view->object == nullptr || type == nullptr || !OnMap(vehicle->position)) return -1;
  const ActionSlot& action = slot == 0 ? soldier->legAction : soldier->handAction;
  // A duration of at least one tick keeps every run and turn from having zero length.
  const int32_t end = start + std::max(action.duration, 1);
  const float share = FrameShare();
  const int hullFacing = vehicle->mounts[0].facing & 127, hullTarget = vehicle->mounts[0].wantedFacing & 127;
  const bool swapped = type->swappedPieces != 0;
  ViewObject* object = view->object;
  // Handled before the crew role is looked up, so with swapped pieces a turn by any man of the
  // team moves the hull.
  if (swapped && action.code == kActionVehicleTurn) {
    view->hull.StartTurn(start, end, hullFacing, hullTarget, share);
    return 0;
  }
  // Roles 0..6 are crew posts; 7 is a man who holds none.
  const int role = VehicleCrewRole(soldier, vehicle);
  if (role < 0 || role >= 7) return -1;
  if (action.code == kActionFire) {
    // Only the man in role 2 with a weapon of the gun class fires the vehicle's gun. Any other
    // shot is shown as a soldier's fire at the vehicle's object.
    if (role == 2 && SoldierWeaponClass(*soldier) == kGunWeaponClass)
      VehicleGunFire(*view, *vehicle, *soldier);
    else
      StartSoldierFireAnimation(object, *soldier);
    return 0;
  }
  auto turnHull = [&] {
    view->hull.StartTurn(start, end, hullFacing, hullTarget, share);
    // The turret receives the same turn as the hull, so it keeps its bearing relative to it.
    if (object->turret != nullptr && !swapped) view->turret.StartTurn(start, end, hullFacing, hullTarget, share);
  };
  if (role == 1) {
    if (action.code == kActionDrive) {
      AnimationRun* run = NewAnimationRun(object->spriteSet, kDriveAnimation);
      if (run == nullptr) return 0;
      run->animation = kDriveAnimation;
      LocationPixels(vehicle->position, run->startX, run->startY);
      // Without a next point the run ends where it starts, and the vehicle stands still for the
      // action's duration.
      if (OnMap(vehicle->nextPoint))
        LocationPixels(vehicle->nextPoint, run->endX, run->endY);
      else
        run->endX = run->startX, run->endY = run->startY;
      run->startTime = run->currentTime = static_cast<float>(start);
      run->endTime = static_cast<float>(end);
      // Tells StepVehicleRun to build the path when this run's turn comes.
      run->started = 0;
      // An idle run never finishes by itself and would block the drive behind it. A drive still
      // under way is kept, and the new one follows it.
      if (object->queue1.first != nullptr && object->queue1.first->animation == 0) DropFirstRun(object, 1);
      AppendRun(object, run, 1);
    } else if (action.code == kActionVehicleTurn) {
      turnHull();
    }
    return 0;
  }
  if (action.code == kActionVehicleTurn) {
    // The turret turns alone only when both aiming modes are 2 and there is a turret; otherwise
    // the whole vehicle swings round.
    if (type->aimingMode[0] == 2 && type->aimingMode[1] == 2 && object->turret != nullptr)
      view->turret.StartTurn(start, end, vehicle->mounts[1].facing & 127, vehicle->mounts[1].wantedFacing & 127, share);
    else
      turnHull();
  }
  return 0;
}

void ShowVehicleHitEffect(Vehicle* vehicle, int, int hitKind, int hitLevel) {
  const ViewObject* object = GetVehicleViewObject(vehicle);
  // Hits below level 8 show nothing. Both values are read as unsigned bytes, so -1 counts as 255.
  if (object == nullptr || static_cast<uint8_t>(hitLevel) < 8) return;
  g_effectSink(static_cast<uint8_t>(hitKind) < 8 ? 7 : 5, object->x, object->y);
}

// Several flags may be set, and the first match in this order names the status: 0x24 gives 297
// because 0x20 is tested before 0x04. The order is not by bit value, as 0x10 comes before 0x20.
int VehicleDamageStatusText(const Vehicle* vehicle, int flags) {
  if (flags & 0x40) return 295;
  if (flags & 0x10) return 296;
  if (flags & 0x20) return 297;
  if (flags & 0x08) return 298;
  if (flags & 0x04) return 299;
  if (!(flags & 0x02)) return 301;
  const Team* team = TeamOf(vehicle);
  const bool mounted = team != nullptr && team->kind >= 13 && team->kind <= 21 && team->forceData.vehicle >= 0;
  return mounted ? 301 : 300;
}

// Compares the new flags with those still stored in the vehicle, so it must be called before they
// are written there. Equal flags post no message.
void ReportVehicleDamageStatus(Vehicle* vehicle, int flags) {
  if (vehicle == nullptr || static_cast<uint8_t>(flags) == vehicle->damage) return;
  Team* team = TeamOf(vehicle);
  if (team == nullptr) return;
  const std::unique_ptr<char[]> format = LoadStringCopy(31395);
  const std::unique_ptr<char[]> status = LoadStringCopy(static_cast<uint32_t>(VehicleDamageStatusText(vehicle, flags)));
  char line[256];
  // The format holds a number and a text, and nothing else a peer could vary.
  std::snprintf(line, sizeof line, "Team %d: %s", team->index + 1, status ? status.get() : "");
  if (format) {
    const char* f = format.get();
    // The loaded text is used only if its first percent sign starts %d, its second starts %s and
    // there is no third, to match the arguments passed. A text with %s before %d is refused, and
    // the fixed line above stays.
    const char* d = std::strstr(f, "%d");
    const char* s = std::strstr(f, "%s");
    if (d != nullptr && s != nullptr && d < s && std::strchr(f, '%') == d && std::strchr(d + 2, '%') == s &&
        std::strchr(s + 2, '%') == nullptr)
      std::snprintf(line, sizeof line, f, team->index + 1, status ? status.get() : "");
  }
  PostTeamLogMessage(team, line, 0);
}

void SetVehicleFrameShareForTest(float share) { g_shareForTest = share; }

void SetVehicleEffectSinkForTest(VehicleEffectSink sink) { g_effectSink = sink != nullptr ? sink : &DefaultEffectSink; }

void ClearVehicleSelectedFlags() {
  ForEachVehicleView([](VehicleView& view, Vehicle&) { view.object->flags &= ~kSelectedFlag; });
}

// Only sets the flag. When the selection changes, ClearVehicleSelectedFlags has to run first, or
// the old vehicle keeps its marker.
void SetTeamVehicleSelected(const Team* team) {
  if (ViewObject* object = team != nullptr ? GetVehicleViewObject(TeamVehicle(*team)) : nullptr)
    object->flags |= kSelectedFlag;
}

// Only the lowest bit of the argument counts, so 2 switches the translucent marker off.
void SetTeamVehicleTranslucent(const Team* team, int flag) {
  if (ViewObject* object = team != nullptr ? GetVehicleViewObject(TeamVehicle(*team)) : nullptr)
    object->flags = (object->flags & ~kTranslucentFlag) | ((flag & 1) ? kTranslucentFlag : 0);
}

// The hull's pivot stands at the object's point: its centre is there.
bool TeamVehicleMarkerX(const Team& team, int* x) {
  const ViewObject* object = GetVehicleViewObject(TeamVehicle(team));
  if (object == nullptr || object->hull == nullptr) return false;
  *x = object->x + 1;
  return true;
}

bool IsVehicleTeamMounted(const Vehicle* vehicle) {
  const Team* team = TeamOf(vehicle);
  return team != nullptr && team->kind >= 13 && team->kind <= 21 && team->forceData.vehicle >= 0;
}

bool HasSwappedPieces(const Vehicle* vehicle) {
  const VehicleType* type = TypeOf(vehicle);
  return type != nullptr && type->swappedPieces != 0;
}

void VehicleExhaustPoint(const ViewObject* object, int* x, int* y) {
  *x = 0, *y = 0;
  if (object == nullptr || object->vehicle == nullptr || HasSwappedPieces(object->vehicle)) return;
  const VehicleView* view = ViewOf(object->vehicle);
  const plat::Rect bounds = TexturedPolygonBounds(*object);
  ScreenPoint p;
  // Adding 64 of the 128 steps faces backwards: from 100 it gives 164, wrapped to 36. The point
  // lies 2 pixels behind the hull's lower edge.
  PointAtFacing(object->x, object->y, ((view != nullptr ? view->hull.facing : 0) + 64) & 127,
                std::abs(bounds.bottom) + 2, p);
  *x = p.x, *y = p.y;
}

// Queues the shadow, the two polygon pieces and now and then a puff of exhaust. The angles come
// from the view, so the object must have been stepped or updated before.
void AddVehicleObjectItems(ViewObject* object, int drawMode) {
  if (object == nullptr || object->vehicle == nullptr) return;
  VehicleView* view = ViewOf(object->vehicle);
  if (view == nullptr) return;
  // The shadow lies under everything that moves.
  if (object->sprite[0] != kNoSpriteFrame && ShadowDirectionFrame(object->spriteSet, 0) >= 0)
    AddSpriteItem(object->spriteSet, object->sprite[0], 0, object->x, object->y, 0, kNoOutline);
  const bool swapped = HasSwappedPieces(object->vehicle);
  auto add = [&](TexturedPolygon* piece, float angle, int depth) {
    if (piece == nullptr) return;
    piece->angle = angle;
    if (piece->tilt) piece->tilt->angle = angle;
    // A square turned by an eighth reaches about 1.42 times its half side, and the factor 3 / 2
    // plus 2 covers that: a largest bound of 20 gives a reach of 32.
    const plat::Rect bounds = piece->tilt ? piece->tilt->bounds : piece->bounds;
    // The picking square of a long hull may be narrower than its diagonal:
    // the item's box is widened so that any facing stays inside it.
    const int reach = std::max({std::abs(bounds.left), std::abs(bounds.right), std::abs(bounds.top),
                                std::abs(bounds.bottom)}) * 3 / 2 + 2;
    AddPolygonItem(piece, plat::Rect{-reach, -reach, reach, reach}, depth, object->x, object->y, drawMode);
  };
  // With swapped pieces the turret is queued before the hull, and each piece keeps its own angle.
  TexturedPolygon* first = swapped ? object->turret : object->hull;
  TexturedPolygon* second = swapped ? object->hull : object->turret;
  add(first, swapped ? view->turretAngle : view->hullAngle, object->depth);
  add(second, swapped ? view->hullAngle : view->turretAngle, object->depth);
  // Exhaust smoke while driving.
  if (object->queue1.first != nullptr && object->queue1.first->animation == kDriveAnimation && !swapped &&
      !IsVehicleTeamMounted(object->vehicle) && (view->exhaustFrame++ % 6) == 0) {
    int x = 0, y = 0;
    VehicleExhaustPoint(object, &x, &y);
    g_effectSink(kExhaustEffectGroup, x, y);
  }
}

void AddVehicleDrawItems() {
  const int player = GetGameSettingsRecord() != nullptr ? GetGameSettingsRecord()->playerSide & 1 : 0;
  ForEachVehicleView([&](VehicleView& view, Vehicle& vehicle) {
    const Team* team = TeamOf(&vehicle);
    // Teams of other kinds, and vehicles without a team, skip the TeamShown test and are hidden
    // only by the overlay.
    const bool crewed = team != nullptr && (team->kind == 1 || team->kind == 2 || team->kind >= 13) &&
                        team->forceData.vehicle >= 0;
    if (crewed && !TeamShown(team)) return;
    ViewObject* object = view.object;
    if (IsHiddenByOverlay(player, object)) return;
    QueueViewObject(object);
    CoverMovingObject(object);
    // The marker is a separate item at depth 9, while the vehicle's own object has depth 3.
    if (object->flags & kSelectedFlag)
      AddSpriteItem(kTerrainSpriteSlot, 63, 9, object->x, object->y, (object->flags & kTranslucentFlag) ? 1 : 0,
                    kNoOutline);
  });
}

// Frames the player's selected vehicles directly on the view's port, and only for teams in state
// 0.
void ShowSelectedVehiclesOnMap() {
  const int player = GetGameSettingsRecord() != nullptr ? GetGameSettingsRecord()->playerSide & 1 : 0;
  DrawPort* port = GetBattleViewPort();
  ForEachVehicleView([&](VehicleView& view, Vehicle& vehicle) {
    const Team* team = TeamOf(&vehicle);
    if (vehicle.side != player || team == nullptr || team->state != 0 || !IsTeamSelectedOrBanded(team)) return;
    int left = 0, top = 0, right = 0, bottom = 0;
    // Both corners are mapped separately, so the box follows the view's scale. One pixel is added
    // later because right and bottom are exclusive.
    MapToViewPoint(view.object->x - 4, view.object->y - 4, &left, &top);
    MapToViewPoint(view.object->x + 4, view.object->y + 4, &right, &bottom);
    const plat::Rect box = plat::Rect{left, top, right + 1, bottom + 1};
    if (box.Intersect(GetViewGeometry().view) != box) return;  // clipped away rather than drawn past the view
    FrameRectangle(box, 56, port);
  });
}

// --- Shadow names and the sprite store ---

void ResetShadowNames() { g_shadowNames.clear(); }
void ClearShadowNames() { g_shadowNames.clear(); }
int ShadowNameCount() { return static_cast<int>(g_shadowNames.size()); }

// A name's place in the list stands for a slot of the store, so neither may be cleared without the
// other.
void ClearVehicleDisplayTables() {
  ClearSpriteStore(GetSpriteStore());
  ResetShadowNames();
}

// Returns true when the slot was already assigned and false when it has just been given to this
// name. Entry i of the list belongs to slot kFirstShadowSlot + i, so names may only be added at
// the end.
bool FindShadowSpriteSlot(const Vehicle& vehicle, int* slot, int) {
  const VehicleType* type = TypeOf(&vehicle);
  const std::string name = type != nullptr ? ShadowName(*type) : std::string();
  const auto found = std::find(g_shadowNames.begin(), g_shadowNames.end(), name);
  if (found != g_shadowNames.end()) {
    *slot = static_cast<int>(found - g_shadowNames.begin()) + kFirstShadowSlot;
    return true;
  }
  // A full table (past the vehicle shadows' slots) shares the first set.
  if (kFirstShadowSlot + static_cast<int>(g_shadowNames.size()) > kLastVehicleShadowSlot) {
    *slot = kFirstShadowSlot;
    return true;
  }
  *slot = static_cast<int>(g_shadowNames.size()) + kFirstShadowSlot;
  g_shadowNames.push_back(name);
  return false;
}

// Looks up without adding, unlike FindShadowSpriteSlot. A name not in the list gets the first set,
// which is also what a full table hands out.
int VehicleShadowSet(int vehicleType) {
  if (vehicleType < 0 || static_cast<size_t>(vehicleType) >= VehicleTypes.size()) return kFirstShadowSlot;
  const std::string name = ShadowName(VehicleTypes[static_cast<size_t>(vehicleType)]);
  const auto found = std::find(g_shadowNames.begin(), g_shadowNames.end(), name);
  return found != g_shadowNames.end() ? static_cast<int>(found - g_shadowNames.begin()) + kFirstShadowSlot
                                      : kFirstShadowSlot;
}

int ShadowDirectionFrame(int spriteSet, int direction) {
  if (spriteSet < 0 || spriteSet >= kSpriteSlots) return -1;
  const SpriteSlot& slot = GetSpriteStore().slots[static_cast<size_t>(spriteSet)];
  if (!slot.loaded()) return -1;
  // The first value of sequence 0 names the direction set to use; without such a sequence it is
  // set 0.
  const size_t table = slot.sequences.empty() || slot.sequences[0].stepCount == 0 ? 0 : slot.sequences[0].Value(0);
  if (table >= slot.directionSets.size()) return -1;
  const DirectionSetEntry& set = slot.directionSets[table];
  if (set.count == 0) return -1;
  // The direction wraps at the set's own count. A frame past the loaded ones gives -1, which
  // StepVehicleRun turns into an object without a shadow.
  const int frame = set.Frame(direction % set.count);
  return frame < static_cast<int>(slot.frames.size()) ? frame : -1;
}

void ReleaseBattleSpriteStore() {
  SpriteStore& store = GetSpriteStore();
  // Each slot is freed before the store is cleared. The names go last, so that no later lookup
  // finds a slot that has been emptied.
  for (SpriteSlot& slot : store.slots) FreeSpriteSlot(slot);
  ClearSpriteStore(store);
  ClearShadowNames();
}

}  // namespace hf4
