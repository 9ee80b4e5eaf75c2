// What the battle view's update and composition call of the view's later
// parts (sprites, effects, map layer, panels, selection, boot camp, message
// lines). The modal panel, not built, has its least body in
// standins_view_parts.cpp.
#pragma once

#include <cstdint>

namespace hf4 {

struct DrawItem;
struct DrawPort;
struct Team;
struct Soldier;
struct ViewObject;

// Boot camp: the current lesson forbids scrolling; the lesson's arrows are
// queued as view objects.
bool IsLessonScrollLocked();
void RefreshLessonArrows();
// A modal panel covers the battle; it draws itself.
bool IsModalPanelUp();
void DrawModalPanel();
// Sprite stages of the soldiers and vehicles.
void StepAllSoldierSprites();
void StepVehicleDisplayObjects();
void AddSoldierDrawItems();
void AddVehicleDrawItems();
// Map layer: due hits, the map sprites' in-view flags, victory flags, the
// overlay.
void PlaceDueHitMarks();
void MarkMapSpritesInView(int left, int top, int right, int bottom);
void UpdateVictoryFlags();
void UpdateMapOverlay();
// Effects and flame streams.
void StepFlameStreams();
void AddFlameStreamItems();
void StepAndDrawEffects(DrawPort* target, float share);
// Selection sets, hover and order markers.
void PruneSelectionSets();
void UpdateHoverPick();
void DrawOrderMarkers();
void DrawHoverLabel();
void DrawGroupVehicleBoxes();
const Team* TeamUnderPointer();
bool IsTeamSelectedOrBanded(const Team* team);
// Panels: the soldier monitor, the mini-map.
bool IsSoldierMonitorShown();
void DrawSoldierMonitor();
void RefreshSoldierMonitorRows();
void RedrawMiniMapPanel();
// The message lines and the chat input line on the view surface.
void DrawMessageLines();
void DrawChatInputLine();
// The run-length sprite blitters and textured polygons of a draw item at its
// screen position; `clipped` when it reaches past the battle view.
void DrawSpriteItemPixels(const DrawItem& item, int x, int y, bool clipped);
void DrawPolygonItemPixels(const DrawItem& item, int x, int y);
// Effects of a shot: the muzzle flash (effect group by flash number and
// weapon kind) and a flame thrower's stream (angle in radians, length in
// map pixels).
void SpawnWeaponFlash(int x, int y, int flashNumber, int weaponKind);
void StartFlameStream(int x, int y, float angle, int length);
// An effect of a group at a map point (start time and duration -1: the
// group's own).
void SpawnEffect(int group, int x, int y, float start, float duration, int parameter);
// A crewman's action slot changed: his vehicle's picture reacts; -1 when the
// vehicle is not on the map or the crewman has no role.
int VehicleCrewActionChanged(ViewObject* object, Soldier* soldier, Team* team, int32_t start, int slot);
// The map overlay: records which of its chunks the thing stands in (and
// marks them occupied by the side), and whether a chunk the watching side
// does not hold hides it.
void MarkOverlayOccupancy(int side, ViewObject* object);
bool IsHiddenByOverlay(int side, const ViewObject* object);
// Places the view object of the team's vehicle at the vehicle's location.
void UpdateVehicleDisplayObject(Team* team);
// The map view panel (the whole map scaled into the view): whether it is
// shown and its scale; a map point on the screen, through the panel's scale
// while it is shown.
bool IsMapViewPanelShown();
float MapViewPanelScale();
void MapToViewPoint(int x, int y, int* screenX, int* screenY);

}  // namespace hf4

namespace hf4 {

struct TexturedPolygon;
// Textured polygons of the vehicles, freed with their view object.
void FreeTexturedPolygon(TexturedPolygon* polygon);
// The soldier view table and animation table, the vehicle display objects.
void CreateSoldierViewTable();
void FreeSoldierViewTable();
void LoadSoldierAnimationTable();
void ClearVehicleDisplayObjects();
// The horizontal centre of the hull frame of a team's vehicle plus 1, in map
// pixels; false when the team shows no vehicle.
bool TeamVehicleMarkerX(const Team& team, int* x);

}  // namespace hf4
