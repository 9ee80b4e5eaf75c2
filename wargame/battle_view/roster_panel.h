// The roster: a floating panel over the battle view listing the selected
// team's vehicle and men, one row each (weapon, ammunition, condition,
// state). It starts docked in the view's lower right corner, can be dragged
// anywhere inside the view, and follows the selected team. Rows keep the
// values they last drew so only changed pictures are drawn again; while the
// view tracks dirty rectangles the panel drops those that lie wholly under
// it, and redraws straight onto the screen when nothing overlaps it in part.
// Window thread only.
#pragma once

#include <cstdint>

#include "platform/video/pixels.h"

namespace hf4 {

struct Gadget;
struct Team;

// Gadget images of the rows.
enum RosterImage : int {
  kImageRosterMan = 181, kImageRosterVehicle = 282, kImageRosterCondition = 182, kImageRosterWeapon = 216,
  kImageRosterNoWeapon = 363, kImageRosterAmmoKind = 49, kImageRosterNoAmmo = 1,
};
// Placement: where the player dragged it, docked to the view's bottom,
// docked to its bottom-right corner.
enum RosterPlacement : int { kRosterFree = 0, kRosterDockedBottom = 1, kRosterDockedCorner = 2 };

// Battle set-up: the list box, the player's side remembered, mode 2.
void CreateRosterList();
void FreeRosterList();
void LayoutTeamRoster();
void PlaceRosterPanel(int width, int height);
void RosterFollowCursor(int x, int y);
void RedrawSelectedTeamPanel();
void RedrawRosterPanel(bool direct);
// Fills `list` with the rows of `team` (only a team of the remembered side).
void FillRosterList(Team* team, Gadget* list);
// A right press inside the shown panel with the roster switched on starts
// the press that may become its drag; true when it took the press.
bool RosterRightClick(int x, int y, uint16_t modifiers, uint32_t time);
void EraseTeamHighlight();
bool DropDirtyRectsInsideRoster();
void DropRosterDuplicates();

// Tests and the frame: the panel's state.
int RosterPlacementMode();
plat::Rect RosterPanelRect();
bool IsRosterPanelShown();
plat::Rect RosterLastDrawnRect();
Gadget* RosterList();
// Role image of a soldier's role value on a side.
int RosterRoleImage(int role, int side);
// Rows drawn by the last redraw (tests count them).
int RosterRowsDrawnLastPass();

}  // namespace hf4
