// The interface state machine: the one action a press on the battle screen
// started (a held gadget, a press waiting to become a menu or a band, a team
// dragged during deployment, a popup menu, a target pick, a facing choice, a
// band, an air strike or barrage being aimed), moved on by the tick, the
// button events and Escape; every action can also be finished at once.
#include "wargame/battle_view/interface_state.h"

#include <algorithm>
#include <cstdio>

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/Tools/qdText.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/aircraft_wrecks.h"
#include "wargame/battle_view/battle_panels.h"
#include "wargame/battle_view/battle_screen.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/directions.h"
#include "wargame/battle_view/dirty_rects.h"
#include "wargame/battle_view/draw_list.h"
#include "wargame/battle_view/frame_neighbours.h"
#include "wargame/battle_view/interface_data.h"
#include "wargame/battle_view/map_panels.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/battle_view/order_menus.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/battle_view/selection_sets.h"
#include "wargame/battle_view/soldier_sprites.h"
#include "wargame/battle_view/unit_picking.h"
#include "wargame/battle_view/vehicle_display.h"
#include "wargame/battle_view/view_centring.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/offmap_fire.h"
#include "wargame/combat/value_scales.h"
#include "wargame/shell/cursors.h"
#include "wargame/shell/gadget_port.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/media.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/system_glue.h"
#include "wargame/shell/text_primitives.h"
#include "wargame/shell/utilities.h"
#include "wargame/shell/window.h"

namespace hf4 {

using plat::Rect;

namespace {

// The one record every function here works on. The starters fill it, the tick and the input
// handlers move it on, and the endings set the state back to idle. The picked point, team and menu
// choice are left in it after an ending, so a callback can still read them through the accessors.
InterfaceData g;

constexpr uint16_t kModShift = 0x200, kModRight = 0x800;
constexpr int kSoundPick = 73, kSoundDone = 75, kSoundSent = 77;
// Sprites of sprite set 3 at the cursor while fire support is aimed.
constexpr int kAimSpriteSet = 3, kAirStrikeCursorSprite = 467, kBarrageCursorSprite = 466, kAimDepth = 360;
// Cursor shapes.
constexpr int kCursorArrow = 0, kCursorAimEnded = 9;

int PlayerSide() {
  // The mask keeps the result 0 or 1, so callers can index the per-side arrays with it; with no
  // settings record it is side 0.
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game != nullptr ? game->playerSide & 1 : 0;
}
bool BattleBegun() {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game != nullptr && game->battleStarted != 0;
}
bool InBootCamp() {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game != nullptr && game->gameMode == kGameModeBootCamp;
}
std::function<void(int)> g_soundHook;
void PlaySound(int sound) { PlayInterfaceSound(sound); }
const Rect& ViewRect() { return GetViewGeometry().view; }

void BeginPress(int state, Gadget* gadget) {
  // The rectangle and the callback are copied at the press, and the later inside test and release
  // use these copies rather than the gadget's own fields. A press while any action is under way is
  // ignored.
  if (g.state != kInterfaceIdle || gadget == nullptr) return;
  g.pickedOrder = nullptr;
  g.state = state;
  g.pressed = gadget;
  g.pressedRect = gadget->rect;
  g.pressTimeMs = ClockMs();
  g.gadgetCallback = gadget->callback;
}

// Common to every Begin: only from idle, with the flags of the last action
// cleared.
bool BeginAction(int state) {
  // A starter must set its callback after this call, because the callback is cleared here. When it
  // returns false nothing has been changed and the running action goes on.
  if (g.state != kInterfaceIdle) return false;
  g.pickedOrder = nullptr;
  g.cancelled = g.released = false;
  g.callback = nullptr;
  g.state = state;
  return true;
}

// Draws the gadget in its present look on its own port; a front-end screen
// shows the change at once.
void DrawInPlace(Gadget* gadget) {
  if (gadget->port == nullptr) return;
  {
    // The inner block ends the scoped port before the screen is presented.
    ScopedCurrentPort current(gadget->port);
    DrawGadget(gadget);
  }
  if (gadget->port == GetScreenPort()) PresentScreen();
}

void SetPressedLook(Gadget* gadget, bool pressed) {
  const bool was = (gadget->flags & kGadgetPressed) != 0;
  // The tick calls this every frame, so the gadget is redrawn only when the cursor crosses its
  // edge.
  if (was == pressed) return;
  if (pressed) gadget->flags |= kGadgetPressed;
  else gadget->flags &= ~kGadgetPressed;
  DrawInPlace(gadget);
}

void Cursor(int* x, int* y) {
  int32_t cx = 0, cy = 0;
  GetCursorPosition(&cx, &cy);
  *x = cx;
  *y = cy;
}

bool CursorInsidePressedRect() {
  int x = 0, y = 0;
  Cursor(&x, &y);
  return g.pressedRect.Contains(x, y);
}

// The end of a held gadget's press, as its button came up with the cursor
// inside or outside it.
void ReleaseHeldGadget(bool inside) {
  Gadget* gadget = g.pressed;
  // Read before the state goes idle below, since the state alone tells a toggle from a push
  // gadget.
  const bool toggle = g.state == kInterfaceToggleHeld;
  gadget->flags &= ~kGadgetPressed;
  if (toggle && inside) gadget->flags ^= kGadgetChecked;
  DrawInPlace(gadget);
  PlayGadgetSound(kSoundRelease);
  const GadgetCallback callback = g.gadgetCallback;
  // Idle must be set before the callback runs, because every Begin function refuses to start from
  // another state.
  g.state = kInterfaceIdle;
  // The callback may start another action, switch the screen or delete the
  // gadget; the pressed gadget is answered while it runs.
  if (callback != nullptr) callback(gadget, inside);
  // The gadget may be gone by now, so its pointer is only compared, not followed. It is forgotten
  // unless the callback began another action or pressed another gadget.
  if (g.state == kInterfaceIdle && g.pressed == gadget) g.pressed = nullptr;
}

// One frame of a held gadget: the look follows the cursor, the repeat
// routine runs after its delay, and the release ends the press.
void TickHeldGadget() {
  Gadget* gadget = g.pressed;
  const bool inside = CursorInsidePressedRect();
  if (IsMouseButtonDown()) {
    SetPressedLook(gadget, inside);
    // The press time is not moved on, so once the delay has passed the repeat routine runs on
    // every tick with the cursor inside.
    if (inside && gadget->hold != nullptr && ClockMs() - g.pressTimeMs > kGadgetRepeatDelayMs) gadget->hold(gadget);
    return;
  }
  ReleaseHeldGadget(inside);
}

// ------------------------------------------------------------- placement

bool IsVehicleTeam(const Team* team) {
  // Kinds 1, 2 and those from 22 up count as vehicle teams, but only with a vehicle index of 0 or
  // more; otherwise the team is handled through its soldiers.
  return (team->kind == 1 || team->kind == 2 || team->kind >= 22) && team->forceData.vehicle >= 0;
}

void SetTeamDrawnTranslucent(Team* team, int flag) {
  if (team == nullptr) return;
  if (IsVehicleTeam(team)) SetTeamVehicleTranslucent(team, flag);
  else SetTeamSoldiersTranslucent(team, flag);
}

// The cursor's map point for a drag in the view: kept 20 pixels above the
// view's bottom so that the dragged unit stays in sight.
void DragMapPoint(int* mapX, int* mapY) {
  int x = 0, y = 0;
  Cursor(&x, &y);
  const Rect& view = ViewRect();
  // The inner max keeps the upper bound from falling below the lower one in an empty view, which
  // std::clamp does not allow. With a view from 0 to 480 the lowest y is 459.
  x = std::clamp(x, view.left, std::max(view.left, view.right - 1));
  y = std::clamp(y, view.top, std::max(view.top, view.bottom - 21));
  ViewToMapPoint(x, y, mapX, mapY);
}

// The dragged team put down at a map point, with its group after it.
void DropDraggedTeam(int mapX, int mapY) {
  Team* team = g.pickingTeam;
  if (team == nullptr) return;
  // Taken before the placement changes the team's position: the rest of the selection is placed
  // with the lead team's old location as reference.
  const int oldTile = team->position.tile, oldSubCell = team->position.subCell;
  if (TryPlaceTeam(team, mapX, mapY)) {
    if (net_IsClient()) MapPointToTile(mapX, mapY, &g.lastPlacedTile, &g.lastPlacedSubCell);
    PlaySound(kSoundDone);
    if (TeamSelectionSets* sets = GetTeamSelectionSets()) sets->PlaceRestOfSelection(team, oldTile, oldSubCell);
  } else {
    PlaySound(kSoundRefused);
  }
}

void EndPlacementDrag() {
  Team* team = g.pickingTeam;
  // The normal look is put back before the drop. The cancelled flag is not read here, so Escape,
  // Delete and a forced finish also put the team down at the cursor, if its side controls that
  // ground.
  SetTeamDrawnTranslucent(team, 0);
  int x = 0, y = 0;
  DragMapPoint(&x, &y);
  DropDraggedTeam(x, y);
  EndInterfaceAction(true);
}

void EndPanelPlacementDrag() {
  // A picked x of -1 means the cursor was never over a tile of the panel during this drag, and the
  // team then stays where it was.
  if (g.pickedX >= 0) DropDraggedTeam(g.pickedX, g.pickedY);
  MapViewPanelClearDraggedTeam();
  EndInterfaceAction(true);
}

void TickPlacementDrag() {
  // These keys only mark the drag as released; the same tick then ends it like a button that came
  // up.
  if (IsDeleteKeyDown() || IsEscapeKeyDown()) g.released = true;
  if (g.released || !IsMouseButtonDown()) {
    EndPlacementDrag();
    return;
  }
  int x = 0, y = 0;
  DragMapPoint(&x, &y);
  const ViewObject* object = g.dragObject;
  // The drag may have been started without a view object. It then goes on with nothing drawn at
  // the cursor.
  if (object == nullptr) return;
  if (object->vehicle != nullptr) {
    // The vehicle is shown by its marker box at the drop point.
    int sx = 0, sy = 0;
    MapToViewPoint(x, y, &sx, &sy);
    FrameRectangle({sx - 8, sy - 8, sx + 9, sy + 9}, 56, GetBattleViewPort());
  } else {
    AddSpriteItem(object->spriteSet, object->sprite[0], kAimDepth, x, y, 0, kNoOutline);
  }
}

void TickPanelPlacementDrag() {
  if (IsDeleteKeyDown() || IsEscapeKeyDown()) g.released = true;
  if (g.released || !IsMouseButtonDown()) {
    EndPanelPlacementDrag();
    return;
  }
  int x = 0, y = 0, tile = 0, subCell = 0;
  Cursor(&x, &y);
  // Off the panel the last valid point is kept, so letting go there drops the team on the last
  // tile it was shown at.
  if (MapViewPanelPointToTile(x, y, &tile, &subCell)) {
    MapViewPanelSetDraggedTeam(g.pickingTeam, tile, subCell);
    MapLocationToPixels(tile, subCell, g.pickedX, g.pickedY);
  }
}

// ------------------------------------------------------------ popup menu

void EndPopupMenu(bool choose) {
  Gadget* menu = GetOrderMenuGadget();
  // The choice is cleared first, so a cancelled menu, or one closed without choosing, answers -1.
  // The callback is told true only for a row of 0 or more and reads the row with GetMenuChoice.
  g.menuChoice = -1;
  if (choose && !g.cancelled && menu != nullptr) g.menuChoice = GetMenuSelection(menu);
  Rect anchor;
  GetMenuAnchor(&anchor);
  // The menu's area with 8 pixels round it is marked dirty so that the view is redrawn there. This
  // needs the old anchor, so it comes before the anchor is emptied.
  if (!anchor.empty()) AddDirtyRect({anchor.left - 8, anchor.top - 8, anchor.right + 8, anchor.bottom + 8});
  SetMenuAnchor({});
  if (g.menuChoice >= 0) PlaySound(kSoundDone);
  EndInterfaceAction(g.menuChoice >= 0);
}

void TrackPopupMenu(int x, int y) {
  Gadget* menu = GetOrderMenuGadget();
  DrawPort* port = GetBattleViewPort();
  if (menu == nullptr || port == nullptr) return;
  MenuMouseRequest request;
  request.gadget = menu;
  request.port = port;
  request.bounds = ViewRect();
  // The anchor stays at the point where the menu was opened while the mouse point changes with
  // each call, so the menu does not travel with the cursor.
  request.anchorX = g.anchorX;
  request.anchorY = g.anchorY;
  request.mouseX = x;
  request.mouseY = y;
  // A menu opened by a right press stays open with no button down until a
  // click chooses: the press-and-hold rule, which shows a menu only while a
  // button is held, would hide it for all that time.
  const bool hold = IsMenuPressAndHold();
  if (g.menuAfterRight) SetMenuPressAndHold(false);
  RunMenuMouse(request);
  // The rule is a setting shared with other menus, so the saved value goes back right after this
  // one call.
  SetMenuPressAndHold(hold);
}

void TickPopupMenu() {
  int x = 0, y = 0;
  Cursor(&x, &y);
  // A menu opened by a left press lives while the button is held; one
  // opened by a right press until a click.
  if (!g.menuAfterRight && !IsMouseButtonDown()) g.released = true;
  if (!g.released) {
    TrackPopupMenu(x, y);
    return;
  }
  // Escape also arrives here through the released flag. It sets the cancelled flag as well, and
  // EndPopupMenu then takes no row in spite of the true passed to it.
  EndPopupMenu(true);
}

// ---------------------------------------------------------- facing choice

int TeamFacing8(const Team* team) {
  // A vehicle team faces the way its drawn vehicle does. The object's facing is cut to eight
  // directions by dividing by 16, so 40 gives 2. Without a valid side, vehicle or view object the
  // team's own facing is used.
  if ((team->kind == 1 || team->kind == 2 || team->kind > 21) && team->forceData.vehicle >= 0 && team->side >= 0 &&
      team->side <= 1) {
    const std::vector<Vehicle>& vehicles = Sides[size_t(team->side)].vehicles;
    if (size_t(team->forceData.vehicle) < vehicles.size())
      if (const ViewObject* object = GetVehicleViewObject(&vehicles[size_t(team->forceData.vehicle)]))
        return (object->facing / 16) & 7;
  }
  return team->facing & 7;
}

void TickFacingChoice() {
  // The marker is only drawn when the starter asked for it; the choice itself works without it.
  if (!g.facing.active || !g.facing.draw || g.facing.order == nullptr) return;
  int x = 0, y = 0, mx = 0, my = 0;
  Cursor(&x, &y);
  ViewToMapPoint(x, y, &mx, &my);
  // The direction is that of the cursor seen from the team's map point stored at the start, not
  // from the team's present place. FinishFacingChoice measures it the same way, so the marker
  // shows what a click would choose.
  const int facing = FacingFromPoint(mx - g.facing.x, my - g.facing.y) & 7;
  const int set = g.facing.order->kind == kOrderDefend ? 0 : 1;
  DrawFacingMarker(set, g.facing.team, g.facing.x, g.facing.y, facing);
}

// ---------------------------------------------------------- fire support

void EndFireSupportAim(int cursorShape) {
  SetCursorShape(cursorShape);
  // Pairs with the hiding in BeginFireSupportAim; each way out of aiming has to show the cursor
  // once.
  ShowCursorCount(true);
  EndInterfaceAction(true);
}

void CursorMapPoint(int* mapX, int* mapY) {
  int x = 0, y = 0;
  Cursor(&x, &y);
  ViewToMapPoint(x, y, mapX, mapY);
}

// ------------------------------------------------------ terrain read-out

// The direction (0 north, clockwise) the enemy of a side comes from: each
// side's own edge lies opposite the other's, the first side's enemy coming
// from the east.
int EnemyApproachDirection(int side) { return side == 0 ? 2 : 6; }

void TickTerrainReadout() {
  int x = 0, y = 0;
  Cursor(&x, &y);
  const Rect& view = ViewRect();
  // The text is worked out again only when the cursor has moved to another point of the view.
  // Outside the view the last text stays, and it is drawn anew each tick.
  if (view.Contains(x, y) && (x != g.readoutX || y != g.readoutY)) {
    g.readoutX = x;
    g.readoutY = y;
    g.readout = TerrainReadoutText(x, y);
  }
  if (g.readout.empty()) return;
  DrawViewText(g.readout.c_str(), view.left + 2, view.bottom - 2, kFontDefault, 12, kStyleBold, 56, true);
}

}  // namespace

InterfaceData& Interface() { return g; }

// A test can set the hook to receive the sound numbers; nothing is played then.
void PlayInterfaceSound(int sound) {
  if (g_soundHook) g_soundHook(sound);
  else PlaySoundEffect(sound, 0);
}
void SetInterfaceSoundHookForTest(std::function<void(int)> hook) { g_soundHook = std::move(hook); }

void EndInterfaceAction(bool accepted) {
  // The callback and the order are copied and the state is made idle before the call, so the
  // callback may begin a new action at once. Without this the new action would be refused, or its
  // callback wiped afterwards.
  const InterfaceCallback callback = g.callback;
  PlayerOrder* order = g.pickedOrder;
  g.callback = nullptr;
  g.state = kInterfaceIdle;
  if (callback != nullptr) callback(accepted);
  // The callback queued or deleted the order: the queue must not take it
  // for one still being picked. A callback that started a new pick keeps its own.
  if (g.state == kInterfaceIdle && g.pickedOrder == order) g.pickedOrder = nullptr;
}

void DrawViewText(const char* text, int x, int y, int font, int size, int style, int colour, bool outlined) {
  DrawPort* port = GetBattleViewPort();
  // Nothing is drawn while the surface is locked for pixel access, so callers must draw text
  // outside the lock.
  if (port == nullptr || text == nullptr || port->surface.accessState == kAccessLocked) return;
  DrawPort* saved = nullptr;
  qd_GetGWorld(&saved);
  qd_SetGWorld(port);
  if (qd_OpenPortDC() != 0) {
    qd_SetFont(font, size, style);
    // The width can only be measured once the font is set, and it gives the right edge of the
    // dirty rectangle. For size 12 at y 100 that rectangle runs from 84 to 104 vertically.
    const int width = TextWidth(text);
    if (outlined) DrawOutlinedText(text, x, y, colour);
    else DrawShadowedTextColour(text, x, y, colour);
    qd_ClosePortDC();
    AddDirtyRect({x - 2, y - size - 4, x + width + 3, y + 4});
  }
  // The caller's port is put back even when the device context could not be opened.
  qd_SetGWorld(saved);
}

// ------------------------------------------------------------- starters

void BeginGadgetPress(Gadget* gadget, int, int) { BeginPress(kInterfacePushHeld, gadget); }
// The state begun here makes a release inside flip the checked flag. The repeat routine does not
// depend on it: TickHeldGadget runs one for both held states if the gadget has it.
void BeginGadgetRepeatPress(Gadget* gadget, int, int) { BeginPress(kInterfaceToggleHeld, gadget); }

void BeginMapPress(int x, int y, uint16_t modifiers, uint32_t time, ViewObject* object, Team* team) {
  // Only records the press. PressAndHoldTimer later turns it into an order menu, a band, a drag or
  // the read-out, depending on the button, the place and how long it is held.
  if (!BeginAction(kInterfaceMapPress)) return;
  g.mapPress = {};
  g.mapPress.x = x;
  g.mapPress.y = y;
  g.mapPress.modifiers = modifiers;
  g.mapPress.time = time;
  g.mapPress.left = (modifiers & kModRight) == 0;
  g.mapPress.object = object;
  g.mapPress.team = team;
  g.anchorX = g.currentX = x;
  g.anchorY = g.currentY = y;
}

void BeginPlacementDrag(Team* team, ViewObject* object, int x, int y, InterfaceCallback callback) {
  // The state is tested before the sound and the translucent look, so that a refused start leaves
  // no trace. BeginAction tests it again but cannot fail here.
  if (team == nullptr || g.state != kInterfaceIdle) return;
  PlaySound(kSoundPick);
  SetTeamDrawnTranslucent(team, 1);
  BeginAction(kInterfacePlacementDrag);
  g.pickingTeam = team;
  g.dragObject = object;
  g.anchorX = g.currentX = x;
  g.anchorY = g.currentY = y;
  g.callback = callback;
}

void BeginPanelPlacementDrag(Team* team, int x, int y, InterfaceCallback callback) {
  if (team == nullptr || g.state != kInterfaceIdle) return;
  PlaySound(kSoundPick);
  BeginAction(kInterfacePanelPlacementDrag);
  g.pickingTeam = team;
  // No drop point yet: it is set by the first tick that finds the cursor on a tile of the panel.
  g.pickedX = g.pickedY = -1;
  MapViewPanelSetDraggedTeam(team, team->position.tile, team->position.subCell);
  g.anchorX = g.currentX = x;
  g.anchorY = g.currentY = y;
  g.callback = callback;
}

void BeginPopupMenu(Team* team, int x, int y, int pickMode, InterfaceCallback callback) {
  if (!BeginAction(kInterfacePopupMenu)) return;
  g.menuChoice = -1;
  g.pickingTeam = team;
  g.pickMode = pickMode;
  // Read once at the opening, as it decides how the menu lives: a left-opened one ends when the
  // button comes up, a right-opened one waits for a click.
  g.menuAfterRight = LastPressWasRight();
  g.anchorX = g.currentX = x;
  g.anchorY = g.currentY = y;
  g.callback = callback;
  // The place and selection of the previous menu are wiped. InterfaceMouseDown takes an empty
  // anchor to mean that there is no menu to choose from yet.
  SetMenuAnchor({});
  if (Gadget* menu = GetOrderMenuGadget()) SetMenuSelection(menu, -1);
}

void BeginFacingChoice(Team* team, PlayerOrder* order, bool draw) {
  // BeginAction stands last so that a null team or order leaves the state alone. Once the start
  // succeeds the order belongs to this action: FinishFacingChoice queues or deletes it, and the
  // two resets delete it. After a refused start it is still the caller's.
  if (team == nullptr || order == nullptr || !BeginAction(kInterfaceFacingChoice)) return;
  g.facing = {};
  g.facing.active = true;
  g.facing.order = order;
  g.facing.draw = draw;
  g.facing.team = team;
  g.pickingTeam = team;
  MapLocationToPixels(team->position.tile, team->position.subCell, g.facing.x, g.facing.y);
}

void BeginBandSelection(int x, int y) {
  if (!BeginAction(kInterfaceBand)) return;
  g.band = std::make_unique<BandSelection>(x, y);
  g.anchorX = g.currentX = x;
  g.anchorY = g.currentY = y;
}

namespace {
void BeginFireSupportAim(int state) {
  if (!BeginAction(state)) return;
  int x = 0, y = 0;
  Cursor(&x, &y);
  const Rect& view = ViewRect();
  WarpCursorTo(std::clamp(x, view.left, std::max(view.left, view.right - 1)), view.bottom - 12);
  ShowCursorCount(false);
  // HandleBattleMouseState ignores a left button event until the guard time after this moment has
  // passed, so the click that chose the weapon does not fire it too.
  g.fireSupportStart = BattleTime;
}
}  // namespace

void BeginAirStrikeTarget() { BeginFireSupportAim(kInterfaceAirStrikeAim); }
void BeginBarrageTarget() { BeginFireSupportAim(kInterfaceBarrageAim); }

// ------------------------------------------------------------------ tick

void InterfaceTick() {
  // Gadget callbacks, menus and picks called below may lead back into this function; the flag
  // makes such a nested tick do nothing.
  if (g.tickBusy) return;
  g.tickBusy = true;
  switch (g.state) {
    case kInterfacePushHeld:
    case kInterfaceToggleHeld:
      if (g.pressed != nullptr) TickHeldGadget();
      break;
    case kInterfaceTerrainReadout: TickTerrainReadout(); break;
    case kInterfaceMiniMapDrag:
    case kInterfaceRosterDrag: {
      int x = 0, y = 0;
      Cursor(&x, &y);
      if (g.state == kInterfaceMiniMapDrag) MiniMapFollowCursor(x, y);
      else RosterFollowCursor(x, y);
      break;
    }
    case kInterfacePlacementDrag: TickPlacementDrag(); break;
    case kInterfacePopupMenu: TickPopupMenu(); break;
    case kInterfacePanelPlacementDrag: TickPanelPlacementDrag(); break;
    case kInterfaceOrderPick:
      // A click or key only sets the released flag; the pick is finished here, on the next tick.
      if (g.released || TrackOrderPick()) FinishOrderPick();
      break;
    case kInterfacePanelOrderPick:
      if (g.released || TrackPanelOrderPick()) FinishPanelOrderPick();
      break;
    case kInterfaceFacingChoice: TickFacingChoice(); break;
    case kInterfaceBand:
      if (g.band != nullptr) g.band->Draw();
      break;
    case kInterfaceAirStrikeAim:
    case kInterfaceBarrageAim: {
      int x = 0, y = 0;
      CursorMapPoint(&x, &y);
      const int sprite = g.state == kInterfaceAirStrikeAim ? kAirStrikeCursorSprite : kBarrageCursorSprite;
      AddSpriteItem(kAimSpriteSet, sprite, kAimDepth, x, y, 0, kNoOutline);
      break;
    }
    default: break;
  }
  g.tickBusy = false;
}

bool IsInterfaceTickBusy() { return g.tickBusy; }

void PressAndHoldTimer(uint32_t now) {
  if (g.state != kInterfaceMapPress) return;
  // A reference into the shared record. Setting the state to idle does not clear the press, so its
  // fields can still be read below.
  const auto& press = g.mapPress;
  // The button's live state: an up event lost to a popup leaves no press
  // waiting forever.
  if (!IsMouseButtonDown()) {
    g.state = kInterfaceIdle;
    return;
  }
  // The unsigned difference stays right when the clock wraps round: a press at 4294967291 looked
  // at when the clock shows 5 has been held for 10.
  const uint32_t held = now - press.time;
  if (press.left) {
    if (held < kLeftHoldMs) return;
    // The press has to end first, or the menu or band started next would be refused.
    g.state = kInterfaceIdle;
    if (press.team != nullptr) OpenOrderMenuForTeam(press.team, press.object, press.x, press.y);
    else BeginBandSelection(press.x, press.y);
    return;
  }
  // While the map view panel is shown, a right press is dropped at once and leads to no drag or
  // read-out.
  if (IsMapViewPanelShown()) {
    g.state = kInterfaceIdle;
    return;
  }
  if (held < kRightHoldMs) return;
  ViewObject* object = nullptr;
  const BattlePanel* roster = FindBattlePanel(kPanelRoster);
  const Team* selected = GetSelectedBattleTeam();
  // A unit found at the point takes precedence over the mini-map, and the press then falls through
  // to the roster test and the read-out. The state is set directly, as BeginAction would refuse to
  // start from a waiting press.
  if (MiniMapContains(press.x, press.y) &&
      !(PickUnitAtScreenPoint(press.x, press.y, &object) && object != nullptr)) {
    g.state = kInterfaceMiniMapDrag;
  } else if (roster != nullptr && roster->shown != 0 && roster->rect.Contains(press.x, press.y) &&
             GetSetting(kSetSoldierMon) != 0 && selected != nullptr && selected->side == PlayerSide()) {
    g.state = kInterfaceRosterDrag;
  } else {
    g.state = kInterfaceTerrainReadout;
    // The point and its text are stored together because the tick makes a new text only when the
    // cursor moves away from the stored point.
    g.readoutX = press.x;
    g.readoutY = press.y;
    g.readout = TerrainReadoutText(press.x, press.y);
  }
}

// ---------------------------------------------------------------- input

bool InterfaceMouseDown(int x, int y, uint16_t modifiers) {
  const bool right = (modifiers & kModRight) != 0;
  const int state = g.state;
  // A right press calls off any action from the popup menu to the band, which relies on the order
  // of the state constants. The flags are set before the endings run because these read them.
  if (right && state >= kInterfacePopupMenu && state <= kInterfaceBand) {
    g.cancelled = g.released = true;
    switch (state) {
      case kInterfacePopupMenu: EndPopupMenu(false); break;
      case kInterfacePanelPlacementDrag: EndPanelPlacementDrag(); break;
      case kInterfaceOrderPick: FinishOrderPick(); break;
      case kInterfacePanelOrderPick: FinishPanelOrderPick(); break;
      case kInterfaceFacingChoice: FinishFacingChoice(false, nullptr); break;
      case kInterfaceBand: EndBandSelection(false); break;
      default: break;
    }
    // Idle in any case, even when an ending's callback has set another state.
    g.state = kInterfaceIdle;
    return true;
  }
  switch (state) {
    case kInterfaceIdle: return false;
    case kInterfaceMiniMapDrag:
    case kInterfaceRosterDrag: g.state = kInterfaceIdle; return true;
    case kInterfacePlacementDrag:
      // A right press is swallowed without ending the drag.
      if (!right) g.released = true;
      return true;
    case kInterfacePopupMenu: {
      // The menu stays where it opened; the click is where it chooses.
      g.currentX = x;
      g.currentY = y;
      g.released = true;
      Rect anchor;
      GetMenuAnchor(&anchor);
      // A left-opened menu is only marked as released here and ends on the next tick.
      if (g.menuAfterRight && !anchor.empty()) {
        // The row under the click is the choice, at once.
        TrackPopupMenu(x, y);
        EndPopupMenu(true);
      }
      return true;
    }
    case kInterfaceOrderPick:
    case kInterfacePanelOrderPick: {
      const PlayerOrder* order = g.pickedOrder;
      // With Shift held, a click adds a waypoint and the pick goes on. This holds only for the
      // order kinds from move to sneak, so it depends on the order of those constants.
      if ((modifiers & kModShift) != 0 && order != nullptr && order->kind >= kOrderMove && order->kind <= kOrderSneak) {
        if (state == kInterfacePanelOrderPick) {
          int tile = 0, subCell = 0, mx = 0, my = 0;
          // A Shift click outside the panel's tiles is taken but adds nothing.
          if (MapViewPanelPointToTile(x, y, &tile, &subCell)) {
            MapLocationToPixels(tile, subCell, mx, my);
            AddPanelWaypoint(mx, my);
          }
        } else {
          int mx = 0, my = 0;
          // Keeps the waypoint at least 3 pixels above the view's lower edge: with the bottom at
          // 480, a click at 479 counts as 477.
          ViewToMapPoint(x, std::min(y, ViewRect().bottom - 3), &mx, &my);
          AddPanelWaypoint(mx, my);
        }
        return true;
      }
      g.anchorX = x;
      g.anchorY = y;
      g.released = true;
      return true;
    }
    case kInterfaceFacingChoice: {
      const int point[2] = {x, y};
      FinishFacingChoice(true, point);
      return true;
    }
    // A new press drops the band without selecting; HandleBattleMouseState is what applies it.
    case kInterfaceBand: EndBandSelection(false); return true;
    // The other states swallow the press, so the screen below does not act on it. Fire support,
    // too, is fired from HandleBattleMouseState and not from here.
    default: return true;
  }
}

bool BattleClickConsumed(int x, int y, uint16_t modifiers) { return InterfaceMouseDown(x, y, modifiers); }

void HandleBattleMouseState(const ScreenInputEvent& event) {
  const bool right = (event.flags & kModRight) != 0;
  if (g.state == kInterfaceAirStrikeAim || g.state == kInterfaceBarrageAim) {
    if (right) {
      EndFireSupportAim(kCursorArrow);
    } else if (BattleTime > g.fireSupportStart + kFireSupportGuard) {
      if (g.state == kInterfaceAirStrikeAim) FireAirStrike();
      else FireBarrage();
    }
    return;
  }
  // Only an event of the button that began the press counts. The two flags have opposite senses,
  // so equal values mean the other button: a right event for a left press, or a left event for a
  // right one.
  if (right == g.mapPress.left) return;
  if (g.state == kInterfaceBand) {
    EndBandSelection(true);
  } else if (g.state >= kInterfaceTerrainReadout && g.state <= kInterfaceRosterDrag) {
    // The read-out was drawn straight onto the view, so the whole view is redrawn to remove it.
    if (g.state == kInterfaceTerrainReadout) AddDirtyRect(ViewRect());
    g.readout.clear();
    g.state = kInterfaceIdle;
  }
}

void BattleInterfaceMouseState(const ScreenInputEvent& event) { HandleBattleMouseState(event); }

void HandleInterfaceKey(uint32_t key) {
  // 27 is Escape and the other key is Backspace.
  if (key != 27 && key != '\b') return;
  switch (g.state) {
    case kInterfacePopupMenu:
      // A left-opened menu ignores the key, as it ends with the button anyway.
      if (!g.menuAfterRight) break;
      [[fallthrough]];
    case kInterfacePlacementDrag:
    case kInterfacePanelPlacementDrag:
    case kInterfaceOrderPick:
    // These actions look at the flags in their tick and end there. A facing choice and a band do
    // not, so they are ended at once below.
    case kInterfacePanelOrderPick: g.cancelled = g.released = true; break;
    case kInterfaceFacingChoice: FinishFacingChoice(false, nullptr); break;
    case kInterfaceBand: EndBandSelection(false); break;
    case kInterfaceMiniMapDrag:
    case kInterfaceRosterDrag: g.state = kInterfaceIdle; break;
    default: break;
  }
}

void FinishInterfaceAction() {
  // Set before the endings, so that a popup menu takes no row and the order picks can see that
  // they were cancelled.
  g.cancelled = g.released = true;
  switch (g.state) {
    case kInterfacePushHeld:
    case kInterfaceToggleHeld:
      // A held gadget ends as if its button came up now.
      if (g.pressed != nullptr) ReleaseHeldGadget(CursorInsidePressedRect());
      break;
    case kInterfacePlacementDrag: EndPlacementDrag(); break;
    case kInterfacePanelPlacementDrag: EndPanelPlacementDrag(); break;
    case kInterfacePopupMenu: EndPopupMenu(false); break;
    case kInterfaceOrderPick: FinishOrderPick(); break;
    case kInterfacePanelOrderPick: FinishPanelOrderPick(); break;
    case kInterfaceFacingChoice: FinishFacingChoice(false, nullptr); break;
    case kInterfaceBand: EndBandSelection(false); break;
    case kInterfaceAirStrikeAim:
    case kInterfaceBarrageAim: EndFireSupportAim(kCursorAimEnded); break;
    default: break;
  }
  g.readout.clear();
  // This also ends the states without a case above, such as a waiting map press, the read-out and
  // the mini-map and roster drags.
  g.state = kInterfaceIdle;
}

// --------------------------------------------------------------- endings

bool TryPlaceTeam(Team* team, int x, int y) {
  // Negative points must go before the division: -5 / 120 is 0 in C++, so a point just off the map
  // would pass as the first megatile.
  if (team == nullptr || x < 0 || y < 0) return false;
  // A megatile is 120 map pixels wide and high, so the point (250, 130) lies in megatile (2, 1).
  // The team's side has to control it, or the team is not moved and the caller gets false.
  if (COM_SideControlsMegatile(x / 120, y / 120, team->side) == 0) return false;
  int tile = 0, subCell = 0;
  MapPointToTile(x, y, &tile, &subCell);
  PlaceTeamNow(team, tile, subCell);
  return true;
}

void FinishFacingChoice(bool accept, const int* point) {
  if (!g.facing.active) {
    if (g.state == kInterfaceFacingChoice) g.state = kInterfaceIdle;
    return;
  }
  Team* team = g.facing.team;
  PlayerOrder* order = g.facing.order;
  const int teamX = g.facing.x, teamY = g.facing.y;
  // The choice is copied out and cleared before the order is deleted or queued, so that a reset
  // coming later cannot delete the same order again.
  g.facing = {};
  g.state = kInterfaceIdle;
  if (!accept) {
    DeleteOrderRecord(order);
    return;
  }
  int facing = 0;
  if (point != nullptr) {
    int mx = 0, my = 0;
    ViewToMapPoint(point[0], point[1], &mx, &my);
    facing = FacingFromPoint(mx - teamX, my - teamY) & 7;
  } else {
    // With no point given, the order keeps the direction the team faces now.
    facing = TeamFacing8(team);
  }
  order->markerParam = static_cast<int16_t>(facing);
  order->facing = static_cast<uint8_t>(facing);
  // The order's target is the team's own place; only the direction is new.
  SetOrderTargetPoint(order, teamX, teamY);
  if (!BattleBegun()) {
    // During deployment the team turns at once.
    team->facing = static_cast<uint8_t>(facing);
    if (net_IsClient()) {
      // A client sends the new direction and does not place the team itself.
      net_SendNewScanDirection(team);
    } else {
      // Re-placed where it stands, keeping the new facing; a host tells its peer.
      PlaceTeamNow(team, team->position.tile, team->position.subCell);
    }
  }
  // An order the queue does not take gives no sound and is not passed on to the other selected
  // teams.
  if (QueueOrder(order) != 0) {
    if (net_IsClient()) PlaySound(kSoundSent);
    if (TeamSelectionSets* sets = GetTeamSelectionSets()) sets->OrderRestOfSelection(team, order, false);
  }
}

void EndBandSelection(bool apply) {
  // The band is moved out so that it lives until the function returns while the shared record is
  // already empty; without a band only the state is reset.
  std::unique_ptr<BandSelection> band = std::move(g.band);
  g.state = kInterfaceIdle;
  if (band == nullptr) return;
  AddDirtyRect(ViewRect());
  // Must come before the band is destroyed at the end of this function, as other code may still
  // hold its pointer.
  ForgetBand(band.get());
  // A band that caught no team leaves the current selection as it was.
  if (!apply || band->Collected().count == 0) return;
  if (TeamSelectionSets* sets = GetTeamSelectionSets()) {
    sets->SetCurrent(band->Collected());
    sets->SelectLeadTeam();
  }
}

namespace {
// The cursor's map point for fire support; false (the aim ended) when the
// boot camp lesson refuses it.
bool FireSupportPoint(int* x, int* y) {
  CursorMapPoint(x, y);
  if (!InBootCamp() || BootCampCheckTargetPoint(*x, *y)) return true;
  EndFireSupportAim(kCursorArrow);
  return false;
}
}  // namespace

void FireAirStrike() {
  int x = 0, y = 0;
  if (!FireSupportPoint(&x, &y)) return;
  const int side = PlayerSide();
  // A negative result means that the strike was refused; the aim then ends with no aircraft,
  // effect or message. Otherwise the result is the heading, which is also sent to the other
  // machine so that both fly the same run.
  const int facing = COM_OrderAirStrike(side, x, y);
  if (facing < 0) {
    EndFireSupportAim(kCursorArrow);
    return;
  }
  StartAircraftRun(x, y, side, facing);
  SpawnEffect(40, x, y, static_cast<float>(BattleTime), 198.0f, 4);
  EndFireSupportAim(kCursorArrow);
  if (net_IsHost()) net_BroadcastAirStrike(x, y, facing);
  else if (net_IsClient()) net_SendAirStrikeTarget(x, y, facing);
}

void FireBarrage() {
  int x = 0, y = 0;
  if (!FireSupportPoint(&x, &y)) return;
  const int side = PlayerSide();
  SpawnEffect(39, x, y, static_cast<float>(BattleTime), 500.0f, 4);
  // Unlike the air strike, a client does not order the barrage itself but only sends the target.
  // The effect above is started on this machine either way.
  if (net_IsClient()) {
    net_SendBarrageTarget(x, y);
    // The host aims it; this machine's copy of the operation knows it is spent.
    if (Operation* op = CurrentOperation()) op->artilleryReady[size_t(side)] = 0;
  } else {
    COM_OrderBarrage(side, x, y);
  }
  EndFireSupportAim(kCursorArrow);
}

int StartAirStrike(int x, int y, int side) {
  // Guards the two-entry heading table below. -1 is the answer both here and for a refused strike.
  if (side < 0 || side > 1) return -1;
  int facing = -1;
  const Operation* op = CurrentOperation();
  // In a network game the heading comes from the operation record, and no new strike is ordered
  // for it; only without a record, or outside a network game, is it ordered here.
  if ((net_IsHost() || net_IsClient()) && op != nullptr) facing = op->airStrikeHeading[size_t(side)];
  else facing = COM_OrderAirStrike(side, x, y);
  if (facing < 0) return -1;
  StartAircraftRun(x, y, side, facing);
  SpawnEffect(40, x, y, static_cast<float>(BattleTime), 198.0f, 4);
  return facing;
}

void RefreshOrderDisplay() {
  if (g.state != kInterfaceOrderPick && g.state != kInterfacePanelOrderPick) return;
  // A pick without any waypoint yet is left running; one with waypoints is finished now.
  if (g.pickedOrder == nullptr || g.pickedOrder->waypointCount <= 0) return;
  if (g.state == kInterfaceOrderPick) FinishOrderPick();
  else FinishPanelOrderPick();
}

// ------------------------------------------------------- terrain read-out

const char* CoverRatingWord(int protectionSum, int coverSum) {
  // Each division drops its remainder, so the order of the steps matters. Sums of 200 for
  // protection and 300 for cover give 900 * 75 / 512 = 131, which is Average; a value equal to a
  // limit belongs to the better word.
  const int value = (protectionSum * 18 / 4) * (coverSum / 4) / 512;
  if (value < 114) return "Poor";
  if (value < 198) return "Average";
  if (value < 283) return "Good";
  return "Great";
}

std::string TerrainReadoutText(int x, int y) {
  int mx = 0, my = 0;
  ViewToMapPoint(x, y, &mx, &my);
  if (mx < 0 || my < 0 || Map.columns <= 0) return {};
  // Tiles are 40 map pixels square and hold 4 by 4 sub-cells of 10. With 100 columns the point
  // (95, 130) is tile 3 * 100 + 2 = 302, and sub-cell 1 * 4 + 1 = 5.
  const int tile = (my / 40) * Map.columns + mx / 40;
  const int subCell = ((my % 40) / 10) * 4 + (mx % 40) / 10;
  if (tile < 0 || size_t(tile) >= MapTiles.size()) return {};
  const int element = VisibleElementAt(tile, subCell);
  // Without a valid element the type stays null, and the text shows an empty name and the bare
  // ground height.
  const ElementType* type = element >= 0 && size_t(element) < ElementTypes.size() ? &ElementTypes[size_t(element)] : nullptr;
  const int side = PlayerSide();
  const int enemy = EnemyApproachDirection(side);
  int half = 0;
  const int before = TurnDirection(enemy, half, 0);
  // Set back so that the second turn starts from the same half step as the first.
  half = 0;
  const int after = TurnDirection(enemy, half, 1);
  int coverSum = 0, protectionSum = 0;
  for (int d = 0; d < 8; ++d) {
    int32_t cover = 0, protection = 0;
    PointCoverAndProtection(tile, subCell, 2, d, side, cover, protection);
    // The enemy's approach counts in full, the other directions a quarter.
    if (d == enemy || d == before || d == after) {
      coverSum += cover;
      protectionSum += protection;
    } else {
      // The quarter is cut to a whole number for each direction separately: a cover of 40 adds 10,
      // but one of 3 adds nothing.
      coverSum += cover / 4;
      protectionSum += protection / 4;
    }
  }
  const int heightUnits = type != nullptr ? type->heightUnits : 0;
  // Each height unit of the element adds 12 to the ground's height, and the text shows half the
  // sum: 2 units on ground of 10 give 34, shown as 17.0. The sum is kept in one byte, so its range
  // is 0 to 255.
  const int height = static_cast<uint8_t>(heightUnits * 12 + MapTiles[size_t(tile)].subCellHeight[size_t(subCell)]);
  char text[160];
  // A long type name cannot overrun the buffer: the text is cut to 159 characters and stays
  // terminated.
  std::snprintf(text, sizeof text, "Type: %s, Elevation: %3.1f Meters, Cover: %s",
                type != nullptr ? type->name.c_str() : "", height * 0.5, CoverRatingWord(protectionSum, coverSum));
  return text;
}

// ------------------------------------------------------------ accessors

int GetInterfaceState() { return g.state; }
// True for the placement drag and every state numbered above it, the popup menu included, so new
// states must be numbered with this in mind.
bool IsInterfaceTargeting() { return g.state >= kInterfacePlacementDrag; }
Gadget* GetPressedGadget() { return g.pressed; }
PlayerOrder* GetPickedOrder() { return g.pickedOrder; }
PlayerOrder* PickedOrderForMarkers() {
  // A facing choice keeps its order in its own record and not in the picked order, hence the
  // second test.
  return g.state == kInterfaceOrderPick || g.state == kInterfacePanelOrderPick || g.state == kInterfaceFacingChoice
             ? (g.state == kInterfaceFacingChoice ? g.facing.order : g.pickedOrder)
             : nullptr;
}
// These values are not cleared when an action ends, so they are meaningful in its callback; later
// they may belong to an action long over.
Team* GetPickingTeam() { return g.pickingTeam; }
Team* GetPickedTargetTeam() { return g.pickedTargetTeam; }
int GetPickedPointX() { return g.pickedX; }
int GetPickedPointY() { return g.pickedY; }
int GetMenuChoice() { return g.menuChoice; }
int GetPickMode() { return g.pickMode; }
int GetPickKind() { return g.pickKind; }
bool IsPickCancelled() { return g.cancelled; }
int LastPlacedTile() { return g.lastPlacedTile; }
int LastPlacedSubCell() { return g.lastPlacedSubCell; }

void ForgetPressedGadget(const Gadget* gadget) {
  // Ends a held press without running its callback or redrawing. The pointer is cleared in other
  // states too, so that nothing follows it once the gadget is gone.
  if (gadget == nullptr || gadget != g.pressed) return;
  if (g.state == kInterfacePushHeld || g.state == kInterfaceToggleHeld) g.state = kInterfaceIdle;
  g.pressed = nullptr;
  g.gadgetCallback = nullptr;
}

// Changes the number alone: no callback runs, and no order, band or cursor is put right.
void SetInterfaceState(int state) { g.state = state; }

void ResetInterfaceState() {
  // The actions built on the idle state leave nothing behind: a facing
  // order not yet queued is dropped, a band and a read-out go, and a hidden
  // aiming cursor comes back.
  if (g.state == kInterfaceAirStrikeAim || g.state == kInterfaceBarrageAim) {
    SetCursorShape(kCursorArrow);
    ShowCursorCount(true);
  }
  // The dragged team gets its normal look back but is not put down, unlike in
  // FinishInterfaceAction.
  if (g.state == kInterfacePlacementDrag) SetTeamDrawnTranslucent(g.pickingTeam, 0);
  if (g.facing.active) DeleteOrderRecord(g.facing.order);
  g.facing = {};
  if (g.band != nullptr) ForgetBand(g.band.get());
  g.band.reset();
  g.readout.clear();
  // Dropped without being called, so the starter is not told that its action ended.
  g.callback = nullptr;
  g.state = kInterfaceIdle;
}

void ClearInterfaceState() {
  // The busy flag survives the wipe: when this is called from inside a tick, clearing it would let
  // a nested tick run.
  const bool busy = g.tickBusy;
  // The band and the facing order are dealt with first, because the assignment below destroys the
  // band and loses the only pointer kept here to the order.
  if (g.band != nullptr) ForgetBand(g.band.get());
  if (g.facing.active) DeleteOrderRecord(g.facing.order);
  g = InterfaceData{};
  g.tickBusy = busy;
}

}  // namespace hf4
