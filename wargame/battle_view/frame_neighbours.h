// What the battle screen's frame, panels and picking call of the battle
// screen's other parts: the selection sets, the input states after a press,
// the order menus, the team bars and unit info panel, the map panels and
// boot camp. Each not yet built has a marked least body in
// standins_battle_frame.cpp.
#pragma once

#include <cstdint>

namespace hf4 {

struct Gadget;
struct MessageLogEntry;
struct PlayerOrder;
struct Team;
struct ViewObject;

// Selection sets: a click on a team (true when it is taken), the current
// selection cleared.
bool ClickTeam(Team* team, uint16_t modifiers);
void ClearCurrentSelection();
// A click on a log message's team: an own team is clicked into the
// selection, another selected; the view centres on it.
void SelectLogEntryTeam(const MessageLogEntry* entry);
// Input states: boot camp and a pending interface action may take a press
// in the view; the map press, the line-of-sight pick.
bool BattleClickConsumed(int x, int y, uint16_t modifiers);
void BeginMapPress(int x, int y, uint16_t modifiers, uint32_t time, ViewObject* object, Team* team);
void BeginLineOfSightPick(Team* team);
// The program-wide byte the order menus read: the last press on a team was
// a right press.
void SetLastPressWasRight(bool right);
bool LastPressWasRight();
// Order menus: a click on a marker, a team's order line, its order menu, a
// hotkey's order.
void ClickOrderMarker(PlayerOrder* order);
void ShowOrderLine(Team* team);
void OpenOrderMenuForTeam(Team* team, ViewObject* object, int x, int y);
void StartHotkeyOrder(Team* team, int hotkeyOrder, bool mapViewShown);
// The order of the targeting states 11 and 12 whose waypoints are drawn.
PlayerOrder* PickedOrderForMarkers();
// Team bars and the unit info panel.
void TeamBarClick(int x, int y, uint16_t modifiers);
bool UnitInfoChanged(const Team* team);
void DrawUnitInfoPanel(const Team* team, int x, int y);
// Map panels.
void SetMapViewPanelShown(bool shown);
// The mini-map and the roster panel dragged by the right button.
void MiniMapFollowCursor(int x, int y);
void RosterFollowCursor(int x, int y);
// The map view panel: a screen point's tile and sub-cell (false off the
// panel), the team shown where it is dragged, a team's point on the panel
// and the team at a point.
bool MapViewPanelPointToTile(int x, int y, int* tile, int* subCell);
void MapViewPanelSetDraggedTeam(Team* team, int tile, int subCell);
void MapViewPanelClearDraggedTeam();
bool MapViewPanelTeamPoint(const Team* team, int* x, int* y);
Team* MapViewPanelTeamAt(int x, int y);
// The defend (set 0) or hide (set 1) facing marker at a team's map point.
void DrawFacingMarker(int set, const Team* team, int x, int y, int facing);
// Boot camp: the lesson's check of a fire-support point, its filter of the
// order menu's rows.
bool BootCampCheckTargetPoint(int x, int y);
void BootCampFilterOrderMenu(Gadget* menu, const Team* team);
ViewObject* MapPanelObjectAt(int x, int y);
bool FacingMarkerHit(int set, int x, int y, int parameter, int px, int py);
bool TeamHasMoveTask(const Team* team);

}  // namespace hf4
