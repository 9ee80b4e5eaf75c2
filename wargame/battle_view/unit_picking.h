// Which unit lies under the mouse: the soldier (pixel-exact on his sprite)
// or vehicle (by its hull's box) under a map point, the unit hovered from
// frame to frame with its team's blinking name label, and the markers of
// queued orders (target markers, waypoints, defend and hide icons) with
// their hit test. Window thread only.
#pragma once

#include <cstdint>

namespace hf4 {

struct PlayerOrder;
struct Soldier;
struct Team;
struct ViewObject;

// The view object of the team under the map point, or null; the team by
// record, or by side and index when the record is null (index -1: none).
ViewObject* PickUnitAt(int x, int y, int side, int teamIndex, const Team* team);
// 1 when the map point lies on a drawn pixel of the object's current sprite.
int RleHitTestViewObject(const ViewObject* object, int x, int y);
// The team of a soldier's or vehicle's view object (null for none).
Team* ViewObjectTeam(const ViewObject* object);
Soldier* ViewObjectSoldier(const ViewObject* object);

// Per frame: the object under the cursor becomes the hovered one; the
// hover-change handler runs when it differs from last frame's.
void UpdateHoverPick();
const ViewObject* HoveredObject();
// The screen point's unit: the previously hovered team first, then the
// player's side, then the other side; nothing is remembered.
bool PickUnitAtScreenPoint(int x, int y, ViewObject** object);
Team* GetHoveredTeam();
void DrawHoverLabel();
// The handler run when the hovered object changes (the selection's; tests
// count it). Null restores.
void SetHoverChangeHandler(void (*handler)(const ViewObject* previous, const ViewObject* now));

// Markers: the offset of the i-th fire order at one target team.
void FireMarkerOffset(int i, int* dx, int* dy);
bool PickOrderMarkerAt(int x, int y, PlayerOrder** order);
void PlaceOrderMarker(PlayerOrder* order);
void DrawOrderMarkers();
// Forgets the pick state (battle set-up).
void ResetPickState();

}  // namespace hf4
