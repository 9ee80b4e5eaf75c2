// The mission view's passes, draw lists and culling, and the hand-over of a
// finished frame. The full-screen effects are in compose_effects.cpp.
#include "shooter/render/compose.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "shooter/menus/settings.h"
#include "shooter/render/mesh.h"
#include "shooter/render/model.h"
#include "shooter/render/rast.h"
#include "shooter/render/scan.h"
#include "shooter/render/render_modules.h"
#include "shooter/render/terrain.h"
#include "shooter/render/terrain_render.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/ambient.h"
#include "shooter/system/app.h"
#include "shooter/system/diag.h"
#include "shooter/system/rastmill.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/round.h"
#include "shooter/world/world_modules.h"
#include "shooter/world/world.h"

namespace ks2 {

// Sorts the world's objects and live rounds into three draw lists and draws them with the terrain,
// water, own weapon, tracers and weather in a fixed order. view_Render refills the lists through
// view_GatherObjects, and the terrain pass then supplies the depths by which view_CullHidden
// blanks far and people entries. In software the same call goes on to draw the objects; in
// hardware it stops there, game_ComposeHardwareFrame copies the planes to the library, and
// view_RenderHardware draws from the lists left behind, so it needs a view_Render of the same
// frame before it. Gathering and culling read view_Main, not the view passed in.
DrawList view_NearList{}, view_FarList{}, view_PeopleList{};

namespace {

constexpr int32_t kPersonKind = 3;
constexpr int32_t kRangeMargin = 0x1000000;  // 256 units beyond the range
constexpr int32_t kRoundReach = 4080;        // whole units from the camera
constexpr int32_t kMinVisibleDepth = 4096;   // 1/16 unit

// Sections of the profiler.
enum : int { kProfTerrain = 1, kProfSky = 3, kProfWater = 4, kProfScan = 5, kProfFog = 6, kProfOther = 7,
             kProfFrame = 8, kProfEnd = 15 };

// A full list drops the object silently. The entry is cleared first because the lists are reused
// from frame to frame; with `placed` false, position and depth therefore stay 0, which suits the
// near list, as view_CullHidden doesn't read it.
void Append(DrawList* list, DCB* dcb, int32_t radius, int32_t clip, const Vec3& screen, int32_t depth,
            bool placed) {
  if (list->count >= kDrawListSize) return;
  DrawEntry& e = list->entries[size_t(list->count++)];
  e = DrawEntry{};
  e.dcb = dcb;
  e.projectedRadius = radius;
  e.clipFlags = clip;
  if (placed) {
    // 16.16 pixels become whole ones, clamped because a sphere partly off the view can have a
    // centre beyond the 16-bit range, where a bare cast would wrap to the wrong side.
    e.screenX = int16_t(std::clamp(screen.x >> 16, -32768, 32767));
    e.screenY = int16_t(std::clamp(screen.y >> 16, -32768, 32767));
    e.depth = depth;
  }
}

// Widened to 64 bits before subtracting: two coordinates at opposite ends of the 32-bit range
// would overflow an int32_t difference.
int64_t Distance(int32_t a, int32_t b) { return std::llabs(int64_t{a} - b); }

// The view-space centre of an object and its sphere test against the view;
// `screen` then holds the screen position (the viewport's centre for a
// sphere round the eye).
struct Tested {
  int32_t clip;
  int32_t depth;
  Vec3 screen;
};
// The test also leaves the sphere's size in view->projectedRadius, so callers must read that
// before testing another object.
Tested TestObject(ViewRecord* view, int32_t x, int32_t y, int32_t z, int32_t radius) {
  Vec3 point;
  mat_TransformPoint(view->matrix, Vec3{x, y, z}, &point);
  Tested t{};
  t.depth = point.x;
  // view_TestSphere works on a copy, since it overwrites the point with the screen position, while
  // the depth must remain the view-space one.
  Vec3 tested = point;
  t.clip = view_TestSphere(view, &tested, radius);
  t.screen = t.clip == kClipInside ? Vec3{view->centreX16, view->centreY16, point.x} : tested;
  return t;
}

}  // namespace

int view_HardwareDisplay() { return ModeTable.currentDriver == 2 ? 1 : 0; }

int32_t view_GatherRange() {
  int32_t level = 0;
  uint32_t colour = 0;
  terrain_GetFog(&level, &colour);
  // The range ends about where view_ApplyFog reaches its densest, since that shifts depth by level
  // + 8 and saturates at 255. Level 8 gives 1 << 24, or 256 units, where depth >> 16 is 256. The
  // cap at 30 keeps the result a positive int32_t.
  return level > 0 ? int32_t(1u << std::min(level + 16, 30)) : kGatherRangeClear;
}

void view_GatherTable(DCB* table, int32_t count) {
  ViewRecord* view = &view_Main;
  const int64_t range = view_GatherRange();
  for (int32_t i = 0; i < count; ++i) {
    DCB& d = table[i];
    if (!d.itemIndex || (d.flags & kDcbOutOfWorld) || !d.model) continue;
    // A cheap box test on x and y that spares distant objects the matrix transform; the finer
    // depth and sphere tests follow.
    if (Distance(d.x, view->x) > range + kRangeMargin || Distance(d.y, view->y) > range + kRangeMargin) continue;
    if (d.itemDef && d.itemDef->type == kPersonKind) {
      // People are tested with a fixed sphere of 1 unit and 2 units of depth slack instead of
      // their model's radius, and go to their own list whatever their size or distance.
      const Tested t = TestObject(view, d.x, d.y, d.z, 0x10000);
      if (std::llabs(int64_t{t.depth}) >= range + 0x20000 || t.clip == kClipCulled) continue;
      d.weaponItem = player_WeaponItem(&d);
      Append(&view_PeopleList, &d, view->projectedRadius, t.clip, t.screen, t.depth, true);
      continue;
    }
    const int32_t radius = d.model->header.radius;
    const Tested t = TestObject(view, d.x, d.y, d.z, radius);
    if (std::llabs(int64_t{t.depth}) >= range + radius || t.clip == kClipCulled) continue;
    const int32_t projected = view->projectedRadius;
    // Both limits must hold: 150 pixels at 200 units is near, but 150 pixels at 400 units, or 80
    // pixels at 200, goes to the far list and can be culled.
    if (projected > kNearListRadius && t.depth < kNearListDepth)
      Append(&view_NearList, &d, projected, t.clip, t.screen, t.depth, false);
    else
      Append(&view_FarList, &d, projected, t.clip, t.screen, t.depth, true);
  }
}

void view_GatherObjects() {
  view_NearList.count = view_FarList.count = view_PeopleList.count = 0;
  ViewRecord* view = &view_Main;
  view_GatherTable(world_Table(kOrganics), world_Tables.count[kOrganics]);
  view_GatherTable(world_Table(kItems), world_Tables.count[kItems]);
  // Temps are scanned to the table's full size, not up to a count; unused entries fall out by
  // their zero itemIndex.
  view_GatherTable(world_Table(kTemps), kTableSize[kTemps]);
  view_GatherTable(world_Table(kDecorations), world_Tables.count[kDecorations]);
  for (DCB& r : round_Ring.rounds) {
    if (!r.itemIndex || r.life <= 0 || !r.model) continue;
    // Rounds use a fixed reach that ignores the fog. The shift binds before the comparison, so
    // whole units are compared. Even a close round goes to the far list.
    if (Distance(r.x, view->x) >> 16 > kRoundReach || Distance(r.y, view->y) >> 16 > kRoundReach) continue;
    const Tested t = TestObject(view, r.x, r.y, r.z, r.model->header.radius);
    if (std::llabs(int64_t{t.depth}) >> 16 >= kRoundReach || t.clip == kClipCulled) continue;
    Append(&view_FarList, &r, view->projectedRadius, t.clip, t.screen, t.depth, true);
  }
}

// Tests a single row, the top of the object's square, against the terrain's depths, and answers 1
// where it has no depth to compare. With screenY 100 and a radius of 20 pixels it looks at row 80;
// a lifted object uses 80 pixels instead, so row 20 and a wider span of columns.
int view_IsAboveHorizon(const DrawEntry& e) {
  const ViewRecord* view = &view_Main;
  if (!view->depthPlane || !e.dcb) return 1;
  int32_t h = e.projectedRadius >> 16;
  if (e.dcb->flags & kDcbLifted) h *= 4;  // tall objects
  const int32_t top = std::max(e.screenY - h, view->y1);
  if (top > view->y2 || top >= kViewMaxRows) return 0;
  // At or beyond the terrain's bound for this row the object is hidden, without looking at single
  // pixels.
  if (e.depth >= terrain_Render.rowBound[top]) return 0;
  const int32_t first = std::max(e.screenX - h, view->x1), last = std::min(e.screenX + h, view->x2);
  if (first > last) return 0;
  // This must come before the loop: a zero or negative depth, for a centre beside or behind the
  // eye, would turn into a huge unsigned value there and count as hidden.
  if (e.depth <= kMinVisibleDepth) return 1;
  const auto* row = reinterpret_cast<const uint32_t*>(view->depthRows[top]);
  if (!row) return 1;
  for (int32_t c = first; c <= last; ++c)
    if (row[c] >= uint32_t(e.depth)) return 1;
  return 0;
}

// Needs the depth rows and row bounds of this frame's terrain, so it runs after terrain_DrawBands.
// Entries are blanked, not removed, so whoever walks these lists has to skip a null dcb.
void view_CullHidden() {
  for (DrawList* list : {&view_FarList, &view_PeopleList})
    for (int32_t i = 0; i < list->count; ++i) {
      DrawEntry& e = list->entries[size_t(i)];
      if (e.dcb && !view_IsAboveHorizon(e)) e.dcb = nullptr;
    }
}

void view_DrawNearObjects() {
  for (int32_t i = 0; i < view_NearList.count; ++i) {
    const DrawEntry& e = view_NearList.entries[size_t(i)];
    if (e.dcb) model_DrawObject(e.dcb, e.projectedRadius, e.clipFlags);
  }
}

void view_DrawFarObjects() {
  for (const DrawList* list : {&view_FarList, &view_PeopleList})
    for (int32_t i = 0; i < list->count; ++i) {
      const DrawEntry& e = list->entries[size_t(i)];
      if (e.dcb) model_DrawObject(e.dcb, e.projectedRadius, e.clipFlags);
    }
}

int view_UnderWater(const ViewRecord& view) {
  // A water height of 0 means no water, whatever the camera's height.
  return terrain_Def.waterHeight != 0 && view.z <= terrain_Def.waterHeight ? 1 : 0;
}

void view_Render(int32_t terrainFlags, float factor1, float factor2, float factor3, ViewRecord* view,
                 int32_t drawOwnWeapon) {
  if (!view) return;
  const bool hardware = view_HardwareDisplay() != 0;
  prof_Mark(kProfOther);
  rast_BeginFrame(view, 0x10000, 0, 0, 0);
  scan_BeginFrame(view);
  terrain_BeginView(terrainFlags, factor1, factor2, factor3, view, game_StepCount, game_Options.turbo ? 4 : 6);
  mesh_SetCountOnly(0);
  // Light from (-0.7071, 0, 0.7071), ambient 0.55, diffuse 0.5.
  mesh_BeginFrame(Vec3{-46340, 0, 46340}, 36044, 0x8000);
  mesh_ClearAnimSlots();
  view_GatherObjects();
  if (!hardware) {
    // The near objects' opaque polygons wait for the scan converter.
    prof_Mark(kProfScan);
    // Defer mode must be switched off again after the near objects, or later objects would be
    // deferred too, after the flush that follows the terrain.
    mesh_SetDefer(1);
    view_DrawNearObjects();
    mesh_SetDefer(0);
  }
  prof_Mark(kProfSky);
  terrain_DrawSky();
  prof_Mark(kProfTerrain);
  terrain_DrawBands();
  prof_Mark(kProfOther);
  view_CullHidden();
  // The lists stay filled on this return, because view_RenderHardware draws from them later.
  if (hardware) {
    prof_Mark(kProfEnd);
    return;
  }
  prof_Mark(kProfScan);
  mesh_FlushDeferred();
  prof_Mark(kProfOther);
  view_DrawFarObjects();
  prof_Mark(kProfWater);
  terrain_DrawWater(0);
  prof_Mark(kProfOther);
  if (drawOwnWeapon) player_DrawOwnWeapon();
  mesh_FlushSorted();
  prof_Mark(kProfWater);
  terrain_DrawWater(1);
  prof_Mark(kProfOther);
  round_DrawTracers(*view);
  prof_Mark(kProfFog);
  // Fog recolours finished pixels by their depth, so objects, water and tracers have to be in the
  // frame already; weather comes after and is not fogged.
  view_ApplyFog(*view);
  weather_Draw();
  mesh_FlushSorted();
  if (view_UnderWater(*view)) {
    prof_Mark(kProfWater);
    // Last, so that it covers the weather as well. Weight 128 keeps 127/256 of each channel: 200
    // under a water channel of 100 becomes 99 + 50 = 149.
    view_TintUnderwater(*view, terrain_State.waterColour, 128);
  }
  prof_Mark(kProfEnd);
}

void view_RenderHardware(int32_t, float, float, float, ViewRecord* view, int32_t drawOwnWeapon) {
  if (!view_HardwareDisplay() || !view) return;
  // Each path from here must reach the matching call with 0, so the early return stands above it.
  rast_SetHardwarePass(1);
  prof_Mark(kProfOther);
  view_DrawFarObjects();
  // Near objects are drawn at once here, since no deferred flush follows in this pass.
  mesh_SetDefer(0);
  view_DrawNearObjects();
  prof_Mark(kProfWater);
  terrain_DrawWaterHardware(0);
  prof_Mark(kProfOther);
  if (drawOwnWeapon) player_DrawOwnWeapon();
  mesh_FlushSorted();
  prof_Mark(kProfWater);
  terrain_DrawWaterHardware(1);
  prof_Mark(kProfOther);
  round_DrawTracers(*view);
  prof_Mark(kProfFog);
  weather_Draw();
  mesh_FlushSorted();
  if (view_UnderWater(*view)) {
    prof_Mark(kProfWater);
    view_TintUnderwaterHardware(*view, terrain_State.waterColour);
  }
  rast_SetHardwarePass(0);
  prof_Mark(kProfEnd);
}

void game_ComposeHardwareFrame() {
  RastmillDescriptor* lib = rast_Library;
  if (!view_HardwareDisplay() || !lib) return;
  const int previous = prof_Mark(kProfFrame);
  const VirtualScreen& screen = game_Screen;
  if (screen.colour && lib->lockColour) {
    RastmillSurface surface{};
    // A lock result of 0 means success. The smaller of the two heights is copied, so neither
    // surface is overrun.
    if (lib->lockColour(&surface) == 0 && surface.pixels) {
      const int32_t rows = std::min(screen.height, surface.height);
      int32_t level = 0;
      uint32_t colour = 0;
      terrain_GetFog(&level, &colour);
      auto* destination = static_cast<uint8_t*>(surface.pixels);
      const auto* source = reinterpret_cast<const uint8_t*>(screen.colour);
      // In hardware view_Render returns before view_ApplyFog, so the colour planes get their fog
      // during this copy; the map screen is copied plain.
      if (level == 0 || game_MapScreen)
        app_CopyFrameRows(source, destination, surface.pitchBytes, 0, rows);
      else
        game_BlendFogRows(source, destination, surface.pitchBytes);
      if (lib->unlockColour) lib->unlockColour();
    }
  }
  const ViewRecord* view = &view_Main;
  if (view->depthPlane && lib->lockDepth) {
    RastmillSurface surface{};
    if (lib->lockDepth(&surface) == 0 && surface.pixels) {
      const int32_t top = std::max(view->y1, 0);
      // One past the last row: a viewport ending at row 479 gives 480 if the surfaces and the row
      // table reach that far.
      const int32_t bottom = std::min({view->y2 + 1, view->surfaceHeight, surface.height, kViewMaxRows});
      // Four bytes a pixel over the narrower surface; the floor of 0 stops a negative width from
      // becoming a huge size_t. Rows are copied singly because the library's pitch may differ from
      // the width.
      const size_t bytes = size_t(std::max(0, std::min(view->surfaceWidth, surface.width))) * 4;
      for (int32_t row = top; row < bottom; ++row)
        std::memcpy(static_cast<uint8_t*>(surface.pixels) + size_t(row) * size_t(surface.pitchBytes),
                    view->depthRows[row], bytes);
      if (lib->unlockDepth) lib->unlockDepth();
    }
  }
  // prof_Mark returned the section that was running, and it is resumed here so that the caller's
  // timing goes on.
  prof_Mark(previous);
}

void game_PresentFrame() {
  const int previous = prof_Mark(kProfFrame);
  if (view_HardwareDisplay()) {
    if (rast_Library && rast_Library->present) rast_Library->present();
  } else {
    app_PresentFrame();
  }
  prof_Mark(previous);
}

}  // namespace ks2
