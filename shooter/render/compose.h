// One frame of the mission view: which world objects are drawn and in
// which list, the terrain, object, water, weapon, tracer, fog,
// precipitation and underwater passes in their fixed order, and the
// full-screen effects the frame's composition applies around the HUD (the
// red damage flash, night vision, name tags, waypoint posts). Also the
// table from an object's sound set and slot to a sound id, and the hand-over
// of a finished frame to the display.
//
// Two display paths: in software (drivers 0 and 1) everything is drawn into
// the frame's colour and depth planes; in hardware (driver 2) the sky, the
// terrain and the 2D layer are drawn so too, the planes are copied to the
// hardware library's surfaces, and the polygon objects are then drawn by the
// library (`view_RenderHardware`), depth-tested against the copied depth.
#pragma once

#include <array>
#include <cstdint>

#include "shooter/render/view.h"

namespace ks2 {

struct DCB;
struct VirtualScreen;

// One entry of a draw list.
struct DrawEntry {
  DCB* dcb;  // null: removed by the culling
  int32_t unused;
  int32_t projectedRadius;  // 16.16 pixels
  int32_t clipFlags;
  int16_t screenX, screenY;  // whole pixels (far and people lists)
  int32_t depth;             // view space, 16.16 (far and people lists)
};

// Every object the world tables hold, and the rounds.
inline constexpr int kDrawListSize = 256 + 1024 + 1024 + 1024 + 512;

struct DrawList {
  std::array<DrawEntry, kDrawListSize> entries;
  int32_t count;
};
// Near: large (over 100 pixels) and near (under 300 units) objects that are
// not people; far: the other objects that are not people, and the rounds;
// people: item kind 3.
extern DrawList view_NearList, view_FarList, view_PeopleList;

inline constexpr int32_t kNearListRadius = 0x640000;  // 100.0 pixels
inline constexpr int32_t kNearListDepth = 0x12C0000;  // 300.0 units
inline constexpr int32_t kGatherRangeClear = 0xFF00000;  // without fog: 4080 units

// The 3D pass (software display; in the hardware display it stops after the
// terrain and the culling). `view` is the one `view_Setup` built for the
// mesh pipeline's `view_Main`.
void view_Render(int32_t terrainFlags, float factor1, float factor2, float factor3, ViewRecord* view,
                 int32_t drawOwnWeapon);
// The object pass of the hardware display; nothing in the software display.
void view_RenderHardware(int32_t terrainFlags, float factor1, float factor2, float factor3, ViewRecord* view,
                         int32_t drawOwnWeapon);
// 1 while the display is the hardware one (driver 2).
int view_HardwareDisplay();

void view_GatherObjects();
void view_GatherTable(DCB* table, int32_t count);
// The gathering range of the current fog (without the 256 units' margin).
int32_t view_GatherRange();
void view_CullHidden();
// 1 when some of the entry's top row may show above the terrain.
int view_IsAboveHorizon(const DrawEntry& entry);
void view_DrawNearObjects();
void view_DrawFarObjects();

// 1 when the camera of the view is at or below the water level.
int view_UnderWater(const ViewRecord& view);
void view_ApplyFog(const ViewRecord& view);
void view_TintUnderwater(const ViewRecord& view, uint32_t colour, int32_t weight);
void view_TintUnderwaterHardware(const ViewRecord& view, uint32_t colour);
// Rows first..end-1, colour 0xAARRGGBB: every byte of every pixel times the
// colour's byte / 256 (hardware: a blended rectangle).
void view_TintRows(const VirtualScreen* screen, int32_t first, int32_t end, uint32_t colour);
void view_TintRowsSoftware(const VirtualScreen* screen, int32_t first, int32_t end, uint32_t colour);
void view_TintRowsHardware(const VirtualScreen* screen, int32_t first, int32_t end, uint32_t colour);

// Night vision inside the ellipse over the last view's viewport.
void view_NightVision();
void view_NightVisionHardware();
// The half widths of the 2n + 1 rows of the ellipse (n = width x 100 / 640
// of the mission screen), rebuilt when the screen's size changes.
void view_BuildVisionEllipse();
struct VisionEllipse {
  int32_t n;
  int32_t width, height;  // of the screen it was built for
  std::array<int16_t, 2 * 1024 + 1> halfWidth;
};
const VisionEllipse& view_Ellipse();

// Name tags of the local player's team (mode of `input_State.nameTags`).
void view_DrawNameTags();
// A mission load that is not a restart puts the names over team mates.
void game_ShowNameLabels();
void view_DrawNameTag(DCB* dcb, int32_t projectedRadius);
void view_DrawWaypointMarkers();

// The red flash of the view when the local player's person is hurt: 120
// more a hit, at most 255; the local player lets it decay.
extern int32_t view_DamageFlash;
void view_AddDamageFlash();
// The flash over the viewport rows, when there is one.
void view_ApplyDamageFlash(const VirtualScreen* screen);

// The binoculars' aim offset (heading, pitch; binary angles).
extern int32_t view_AimOffset[2];
void view_PickAimOffset();

// The sound id of an object's sound set and slot; 0 plays nothing.
int32_t dcb_SoundId(const DCB* object, int slot);
void dcb_PlaySound(DCB* object, int slot);

// The hardware display: the finished colour planes (blended towards the
// fog by depth when there is fog) and the viewport's depth rows copied to
// the library's surfaces.
void game_ComposeHardwareFrame();
void game_PresentFrame();

}  // namespace ks2
