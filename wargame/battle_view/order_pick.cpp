// The pick of an order's target (interface states 11 and 12): every frame
// the line from the team to the cursor, the waypoints so far, the distance
// and, for fire, what the team sees and how hard it would hit; the pick ends
// with a point handed to the order's callback, or refused.
#include <algorithm>
#include <cstdio>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdText.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_view/battle_screen.h"
#include "wargame/battle_view/directions.h"
#include "wargame/battle_view/display_rules.h"
#include "wargame/battle_view/draw_list.h"
#include "wargame/battle_view/frame_neighbours.h"
#include "wargame/battle_view/interface_data.h"
#include "wargame/battle_view/interface_state.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/battle_view/order_menus.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/battle_view/selection_sets.h"
#include "wargame/battle_view/unit_picking.h"
#include "wargame/battle_view/vehicle_display.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/combat_log.h"
#include "wargame/shell/cursors.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/media.h"
#include "wargame/shell/window.h"

namespace hf4 {

using plat::Rect;

namespace {

constexpr int kDistanceText = 31377;
// The mark is drawn through AddSpriteItem over an enemy that a fire or smoke pick rests on, once
// the battle has begun.
constexpr int kFireMarkSpriteSet = 3, kFireMarkSprite = 61, kFireMarkDepth = 9;

bool IsMovePick(int kind) { return kind == kPickMove || kind == kPickMoveFast || kind == kPickSneak; }
bool IsFirePick(int kind) { return kind == kPickFirePlace || kind == kPickFireSight; }

// Without a settings record this says no, while BattleStarted in order_queue.cpp says yes in the
// same case.
bool BattleBegun() {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game != nullptr && game->battleStarted != 0;
}

// The two fire kinds share 255 with everything else that is not a move, so a new pick kind gets
// that colour until it has a case of its own.
int LineColour(int pickKind) {
  switch (pickKind) {
    case kPickMove: return 152;
    case kPickMoveFast: return 168;
    case kPickSneak: return 54;
    default: return 255;
  }
}

// The shape follows the order's kind. The pick kind matters only for fire: a place pick gives 6
// whatever lies under the cursor, and the other fire pick gives 4 over an enemy and 5 elsewhere.
int CursorShapeFor(const PlayerOrder* order, int pickKind, bool enemyUnder) {
  if (order == nullptr) return 0;
  switch (order->kind) {
    case kOrderMove: return 1;
    case kOrderMoveFast: return 2;
    case kOrderSneak: return 3;
    case kOrderFire: return pickKind == kPickFirePlace ? 6 : enemyUnder ? 4 : 5;
    case kOrderSmoke: return 7;
    default: return 0;
  }
}

// The team's map point: its vehicle's picture for a vehicle team.
void TeamMapPoint(const Team* team, int* x, int* y) {
  // The tile position is written first, so the early returns below leave a usable point behind.
  MapLocationToPixels(team->position.tile, team->position.subCell, *x, *y);
  // Kinds 1, 2 and 22 upwards count as vehicle teams, and even those need a vehicle index of 0 or
  // more. RidesVehicle in order_queue.cpp uses the same test, so change the two together.
  if (!((team->kind == 1 || team->kind == 2 || team->kind >= 22) && team->forceData.vehicle >= 0)) return;
  const std::vector<Vehicle>& vehicles = Sides[size_t(team->side & 1)].vehicles;
  if (size_t(team->forceData.vehicle) >= vehicles.size()) return;
  // A vehicle without a view object keeps the tile position set above.
  if (const ViewObject* object = GetVehicleViewObject(&vehicles[size_t(team->forceData.vehicle)])) {
    *x = object->x;
    *y = object->y;
  }
}

// The pick's start point in map pixels: the last waypoint of a move.
void PickStartPoint(const InterfaceData& g, int* x, int* y) {
  const PlayerOrder* order = g.pickedOrder;
  if (order != nullptr && order->waypointCount > 0 && IsMovePick(g.pickKind)) {
    // The count is capped at the array's size before it becomes an index. With three waypoints the
    // start is slot 2.
    const FineMapPoint& last = order->waypoints[size_t(std::min(order->waypointCount, kPlayerOrderWaypoints) - 1)];
    *x = last.x;
    *y = last.y;
    return;
  }
  TeamMapPoint(g.pickingTeam, x, y);
}

bool TeamInPlay(const Team* team) { return team != nullptr && team->state <= 1 && team->leader >= 0; }

void DistanceText(int value, int x, int y, int size, int style, int colour, bool outlined) {
  const char* format = GetResString(kDistanceText);
  char text[64];
  // A missing or empty resource falls back to a plain number, and snprintf cuts text longer than
  // the buffer.
  std::snprintf(text, sizeof text, format != nullptr && *format != '\0' ? format : "%d", value);
  DrawViewText(text, x, y, kFontDefault, size, style, colour, outlined);
}

// Whether the pick ends this frame: the team gone from play or Delete (or,
// on the map view panel, Escape) cancels it; a drag ends with the button's
// release; a team whose kind changed cannot take the order. A pick without
// an order only shows what the team sees from where it stands.
bool PickMustEnd(InterfaceData& g, bool escapeEnds) {
  const PlayerOrder* order = g.pickedOrder;
  const Team* team = g.pickingTeam;
  if (!TeamInPlay(team) || IsDeleteKeyDown() || (escapeEnds && IsEscapeKeyDown())) {
    // Only this branch marks the pick as cancelled. The two endings below leave the flag alone, so
    // a released drag can still be accepted by the finishing call.
    g.cancelled = true;
    return true;
  }
  if (g.pickMode == 1 && !IsMouseButtonDown()) return true;
  return order != nullptr && order->teamKind != team->kind;
}

// The frame's distance beside the cursor (none for -1), and the point kept
// as the last drawn one.
void EndPickFrame(InterfaceData& g, int x, int y, int startX, int startY, int distance, int colour) {
  // A waypoint being edited passes -1 here, since no distance is shown while it moves.
  if (distance >= 0) {
    int tx = 0, ty = 0;
    PickDistanceTextPoint(x, y, startX, startY, &tx, &ty);
    DistanceText(distance, tx, ty, 10, kStyleBold, colour, true);
  }
  // FinishPanelOrderPick takes its point from this pair, so it must be the point the frame was
  // drawn for.
  g.lastPickX = x;
  g.lastPickY = y;
}

void BeginPick(int state, PlayerOrder* order, Team* team, int pickKind, int pickMode, InterfaceCallback callback) {
  InterfaceData& g = Interface();
  // A pick starts only from the idle state. In any other state, or without a team, nothing is
  // changed and the callback is not stored.
  if (g.state != kInterfaceIdle || team == nullptr) return;
  // The view as it is now becomes the area to which the cursor is clamped for the whole pick.
  g.savedView = GetViewGeometry().view;
  g.cancelled = g.released = false;
  g.pickedOrder = order;
  g.pickingTeam = team;
  g.pickedTargetTeam = nullptr;
  g.pickKind = pickKind;
  g.pickMode = pickMode;
  g.callback = callback;
  int32_t x = 0, y = 0;
  GetCursorPosition(&x, &y);
  // Both points start at the cursor, so a pick that ends before its first tracked frame still has
  // a position to finish with.
  g.currentX = g.lastPickX = x;
  g.currentY = g.lastPickY = y;
  g.state = state;
}

}  // namespace

void BeginOrderPick(PlayerOrder* order, Team* team, int pickKind, int pickMode, InterfaceCallback callback) {
  BeginPick(kInterfaceOrderPick, order, team, pickKind, pickMode, callback);
}

void BeginPanelOrderPick(PlayerOrder* order, Team* team, int pickKind, int pickMode, InterfaceCallback callback) {
  BeginPick(kInterfacePanelOrderPick, order, team, pickKind, pickMode, callback);
}

// Before the battle, Alt and a press on a team show what it would see and
// hit from where it stands, up to the next click; no order comes of it.
void BeginLineOfSightPick(Team* team) { BeginOrderPick(nullptr, team, kPickFireSight, 0, nullptr); }

// The text stands on the side of the cursor that faces away from the start point, where the line
// does not cross it. With the cursor at x 300 and the start at x 100 it begins at 310, and with
// the start at 500 it begins at 290.
void PickDistanceTextPoint(int cursorX, int cursorY, int startX, int startY, int* x, int* y) {
  const Rect& view = GetViewGeometry().view;
  int ty = cursorY + 20;
  // Above the start point the text sits 10 pixels below the cursor instead of 20.
  if (cursorY < startY) ty -= 10;
  if (ty >= view.bottom - 20) ty = view.bottom - 20;
  // The upper limit is applied last, so it wins in a view too low to satisfy both.
  if (ty < view.top + 11) ty = view.top + 11;
  int tx = cursorX + 10;
  if (cursorX < startX) tx -= 20;
  *x = std::min(tx, view.right - 30);
  *y = ty;
}

// Returns true when the pick is over and false while it goes on. Each frame it clamps the cursor,
// moves an edited waypoint, may turn a quick move into fire, draws the line and stores the target
// team for the finishing step.
bool TrackOrderPick() {
  InterfaceData& g = Interface();
  PlayerOrder* order = g.pickedOrder;
  Team* team = g.pickingTeam;
  if (PickMustEnd(g, false)) return true;
  int startX = 0, startY = 0, sx = 0, sy = 0;
  PickStartPoint(g, &startX, &startY);
  MapToViewPoint(startX, startY, &sx, &sy);
  int32_t cx = 0, cy = 0;
  GetCursorPosition(&cx, &cy);
  int x = cx, y = cy;
  // The far edges lose one pixel because right and bottom lie just outside the rectangle.
  ClampPointToRect(&x, &y, {g.savedView.left, g.savedView.top, g.savedView.right - 1, g.savedView.bottom - 1});
  g.currentX = x;
  g.currentY = y;
  int mapX = 0, mapY = 0;
  ViewToMapPoint(x, y, &mapX, &mapY);
  // Editing needs an index inside both the path and the array, as the waypoint is written through
  // it below.
  const bool editing = order != nullptr && order->editingWaypoint != 0 && order->editedWaypoint >= 0 &&
                       order->editedWaypoint < std::min(order->waypointCount, kPlayerOrderWaypoints);
  if (editing) {
    int wx = 0, wy = 0;
    // The waypoint stays at least 3 pixels above the lower edge. With the edge at 480 and the
    // cursor at 479, it is placed at 477.
    ViewToMapPoint(x, std::min(y, g.savedView.bottom - 3), &wx, &wy);
    order->waypoints[size_t(order->editedWaypoint)] = {wx, wy};
  }
  Team* hovered = GetHoveredTeam();
  // A team that is out of play or not shown counts as absent, so the cursor, the mark and the
  // target do not give it away.
  if (hovered != nullptr && !(TeamInPlay(hovered) && TeamShown(hovered))) hovered = nullptr;
  Team* enemy = hovered != nullptr && hovered->side != team->side ? hovered : nullptr;
  // A quick move follows what is under the cursor: over an enemy a move becomes fire, and away
  // from enemies fire becomes a move again.
  if (order != nullptr && IsQuickMovePick()) {
    if ((order->kind == kOrderMove && enemy != nullptr) || (order->kind == kOrderFire && enemy == nullptr))
      SwitchPickMoveFire();
  }
  // The switch rewrites the same record, so what differs from here on is its kind and g.pickKind,
  // which the branches below read afresh.
  order = g.pickedOrder;
  int tile = 0, subCell = 0;
  MapPointToTile(mapX, mapY, &tile, &subCell);
  int distance = 0;
  if (IsFirePick(g.pickKind)) {
    // A tile of -1 means that the sight line has no such point.
    int16_t firstTile = -1, endTile = -1;
    int8_t firstSub = 0, endSub = 0;
    int32_t obscuration = 0;
    TeamLineOfSight(team, hovered, -1, 0, 0, tile, subCell, firstTile, firstSub, endTile, endSub, nullptr, obscuration);
    // Both inner points start at the cursor, so one that is not found falls together with the end
    // of the line.
    int fx = x, fy = y, ex = x, ey = y;
    if (firstTile >= 0) {
      int mx = 0, my = 0;
      MapLocationToPixels(firstTile, firstSub, mx, my);
      MapToViewPoint(mx, my, &fx, &fy);
    }
    if (endTile >= 0) {
      int mx = 0, my = 0;
      MapLocationToPixels(endTile, endSub, mx, my);
      MapToViewPoint(mx, my, &ex, &ey);
    }
    DrawRouteLine(x, y, sx, sy, fx, fy, ex, ey, 5);
    const Rect& view = GetViewGeometry().view;
    const int from = team->position.tile, fromSub = team->position.subCell;
    if (firstTile >= 0 && view.Contains(fx, fy))
      DistanceText(MapDistance(from, fromSub, firstTile, firstSub, 0), fx + 6, fy, 9, 0, 255, false);
    if (endTile >= 0 && view.Contains(ex, ey))
      DistanceText(MapDistance(from, fromSub, endTile, endSub, 0), ex + 6, ey, 9, 0, 255, false);
    distance = MapDistance(from, fromSub, tile, subCell, 0);
  } else if (IsMovePick(g.pickKind)) {
    DrawPickedPath();
    // The line stops 2 pixels short of the cursor's point on each axis. An edited waypoint gets no
    // line, as its legs are part of the path already drawn.
    if (!editing) DrawMapLineTracked(sx, sy, x - 2, y - 2, LineColour(g.pickKind));
    // The distance covers the new leg only, since the start is the last waypoint: 200 pixels on
    // screen give 40.
    distance = PointDistance(sx, sy, x, y) / 5;
  }
  int colour = 255;
  const int kind = order != nullptr ? order->kind : -1;
  if (kind == kOrderSmoke) {
    colour = TeamCanFireSmoke(team, tile) ? 88 : 255;
  } else {
    // Only an enemy with a vehicle has its target kind looked up; in other cases firepower is
    // judged for kind 0.
    const int targetKind = enemy != nullptr && enemy->forceData.vehicle >= 0 ? VehicleTargetKind(team, enemy) : 0;
    FirepowerColour(TeamFirepowerLevel(team, distance, targetKind), &colour);
  }
  // Cleared every frame, so an enemy the cursor has left does not remain the target.
  g.pickedTargetTeam = nullptr;
  if ((kind == kOrderFire || kind == kOrderSmoke) && enemy != nullptr) {
    g.pickedTargetTeam = enemy;
    if (BattleBegun()) {
      int outline = 255;
      FirepowerColour(COM_ValueToBand10(TeamFireEffect(team, team->position.tile, enemy, enemy->position.tile)), &outline);
      AddSpriteItem(kFireMarkSpriteSet, kFireMarkSprite, kFireMarkDepth, mapX, mapY, 0, outline);
    }
  }
  SetCursorShape(CursorShapeFor(order, g.pickKind, enemy != nullptr));
  EndPickFrame(g, x, y, sx, sy, editing ? -1 : distance, colour);
  return false;
}

// Does the work of TrackOrderPick on the map view panel, where Escape also cancels. It neither
// edits waypoints nor switches between move and fire.
bool TrackPanelOrderPick() {
  InterfaceData& g = Interface();
  PlayerOrder* order = g.pickedOrder;
  Team* team = g.pickingTeam;
  if (PickMustEnd(g, true)) return true;
  int sx = 0, sy = 0;
  // Without a point for the team on the panel there is nothing to draw from, so the frame is
  // skipped and the pick goes on.
  if (!MapViewPanelTeamPoint(team, &sx, &sy)) return false;
  int32_t cx = 0, cy = 0;
  GetCursorPosition(&cx, &cy);
  int x = cx, y = cy;
  // One pixel more than on the battle view is kept free at each edge.
  ClampPointToRect(&x, &y, {g.savedView.left + 1, g.savedView.top + 1, g.savedView.right - 2, g.savedView.bottom - 2});
  g.currentX = x;
  g.currentY = y;
  int tile = 0, subCell = 0;
  const bool onPanel = MapViewPanelPointToTile(x, y, &tile, &subCell);
  Team* enemy = nullptr;
  const int kind = order != nullptr ? order->kind : -1;
  if (kind == kOrderFire || kind == kOrderSmoke) {
    Team* under = MapViewPanelTeamAt(x, y);
    if (under != nullptr && under->side != team->side && TeamShown(under)) enemy = under;
  }
  g.pickedTargetTeam = enemy;
  DrawMapLineTracked(sx, sy, x - 2, y - 2, LineColour(g.pickKind));
  // Off the panel's map the distance is 0, which also selects the first range band below.
  const int distance = onPanel ? MapDistance(team->position.tile, team->position.subCell, tile, subCell, 0) : 0;
  int colour = 255;
  if (kind == kOrderSmoke) {
    colour = onPanel && TeamCanFireSmoke(team, tile) ? 88 : 255;
  } else {
    int16_t levels[6] = {};
    TeamFirepowerByRange(team, 0, levels);
    // Each limit belongs to the nearer band: 20 is in band 0, 21 in band 1, and 100 in band 3.
    const int band = distance <= 20 ? 0 : distance <= 40 ? 1 : distance <= 80 ? 2 : distance <= 160 ? 3 : distance <= 320 ? 4 : 5;
    FirepowerColour(levels[band], &colour);
  }
  // The sight line alone (no order) shows the aimed-fire cursor.
  if (order == nullptr) SetCursorShape(5);
  else
    SetCursorShape(kind == kOrderFire && g.pickKind != kPickFirePlace ? (enemy != nullptr ? 4 : 5)
                                                                      : CursorShapeFor(order, g.pickKind, false));
  EndPickFrame(g, x, y, sx, sy, distance, colour);
  return false;
}

bool FinishOrderPick() {
  InterfaceData& g = Interface();
  PlayerOrder* order = g.pickedOrder;
  Team* team = g.pickingTeam;
  // A click pick ends at the click; a drag where the cursor was last.
  const bool click = g.pickMode == 0 && g.released;
  // For a click the point is where the button was released on the anchor, not where the cursor may
  // have moved since.
  int x = click ? g.anchorX : g.currentX;
  int y = click ? g.anchorY : g.currentY;
  bool accepted = team != nullptr;
  if (accepted && order != nullptr && order->editingWaypoint != 0 && order->waypointCount > 0) {
    // The index is forced into the path. With three waypoints an index of 5 gives slot 2.
    const int w = std::clamp(order->editedWaypoint, 0, std::min(order->waypointCount, kPlayerOrderWaypoints) - 1);
    // An edited waypoint replaces the cursor point, so the checks and the result below use the
    // place where it was put.
    MapToViewPoint(order->waypoints[size_t(w)].x, order->waypoints[size_t(w)].y, &x, &y);
  }
  ClampPointToRect(&x, &y, {g.savedView.left, g.savedView.top, g.savedView.right - 1, g.savedView.bottom - 1});
  if (accepted) {
    int tx = 0, ty = 0, sx = 0, sy = 0;
    TeamMapPoint(team, &tx, &ty);
    MapToViewPoint(tx, ty, &sx, &sy);
    // A click on the team itself gives it nowhere to go.
    if (g.cancelled || (x - sx >= -5 && x - sx < 5 && y - sy >= -5 && y - sy < 5)) {
      PlayInterfaceSound(kSoundRefused);
      accepted = false;
    } else {
      ViewToMapPoint(x, y, &g.pickedX, &g.pickedY);
    }
    // The kind is checked again because PickMustEnd ends the pick for a mismatch without marking
    // it as cancelled.
    if (order != nullptr && order->teamKind != team->kind) accepted = false;
  }
  SetCursorShape(0);
  // The picked point is stored before this call, which is told whether the pick holds.
  EndInterfaceAction(accepted);
  return accepted;
}

bool FinishPanelOrderPick() {
  InterfaceData& g = Interface();
  SetCursorShape(0);
  int tile = 0, subCell = 0;
  bool accepted = false;
  if (!g.cancelled && g.pickingTeam != nullptr && MapViewPanelPointToTile(g.lastPickX, g.lastPickY, &tile, &subCell)) {
    // The result is the location of the sub-cell, so picks within one sub-cell give the same
    // point.
    MapLocationToPixels(tile, subCell, g.pickedX, g.pickedY);
    accepted = true;
  }
  EndInterfaceAction(accepted);
  return accepted;
}

// Turns the picked order from fire to move or back, in place; other kinds are left alone. The
// order's kind, the pick kind and the callback must change together, or the finished pick would be
// handled as the wrong sort of order.
void SwitchPickMoveFire() {
  InterfaceData& g = Interface();
  PlayerOrder* order = g.pickedOrder;
  Team* team = g.pickingTeam;
  if (order == nullptr || team == nullptr) return;
  if (order->kind == kOrderFire) {
    SetOrderTaskKind(order, kOrderTaskMove);
    SetOrderTeam(order, team);
    SetOrderCode(order, 3);
    SetOrderMoveMode(order, 1);
    SetOrderMarker(order, 53);
    order->kind = kOrderMove;
    g.pickKind = kPickMove;
    g.callback = &MoveTargetPicked;
  } else if (order->kind == kOrderMove) {
    const bool placeFire = TeamHasPlaceFireWeapon(team);
    SetOrderTaskKind(order, kOrderTaskFire);
    SetOrderTeam(order, team);
    SetOrderCode(order, 3);
    SetOrderMoveMode(order, 3);
    // A team with a weapon for firing at places gets marker 57 and the place pick, any other team
    // marker 58 and the sight pick.
    SetOrderMarker(order, placeFire ? 57 : 58);
    order->kind = kOrderFire;
    g.pickKind = placeFire ? kPickFirePlace : kPickFireSight;
    g.callback = &FireTargetPicked;
  }
}

bool DrawPickedPath() {
  const InterfaceData& g = Interface();
  const PlayerOrder* order = g.pickedOrder;
  if (order == nullptr || g.pickingTeam == nullptr) return false;
  // The clamp keeps a bad count from reaching past the waypoint array.
  const int count = std::clamp(order->waypointCount, 0, kPlayerOrderWaypoints);
  if (count == 0) return false;
  const Rect& view = GetViewGeometry().view;
  const int colour = LineColour(g.pickKind);
  int mx = 0, my = 0, x0 = 0, y0 = 0;
  TeamMapPoint(g.pickingTeam, &mx, &my);
  MapToViewPoint(mx, my, &x0, &y0);
  for (int w = 0; w < count; ++w) {
    int x1 = 0, y1 = 0;
    MapToViewPoint(order->waypoints[size_t(w)].x, order->waypoints[size_t(w)].y, &x1, &y1);
    // A leg wholly off the view is only hinted at.
    if (view.Contains(x0, y0) || view.Contains(x1, y1)) DrawMapLineTracked(x0, y0, x1, y1, colour);
    else DrawDottedLine(x0, y0, x1, y1, colour);
    // The end of this leg starts the next, so two waypoints give the legs team to first and first
    // to second.
    x0 = x1;
    y0 = y1;
  }
  return true;
}

// Stores the point as given. The rest of the pick reads waypoints as map pixels, so the caller
// must pass those and not screen coordinates.
void AddPanelWaypoint(int x, int y) {
  PlayerOrder* order = Interface().pickedOrder;
  if (order == nullptr) return;
  // A full path is refused with a sound, and the same test keeps the write below inside the array.
  if (order->waypointCount >= kPlayerOrderWaypoints || order->waypointCount < 0) {
    PlayInterfaceSound(kSoundRefused);
    return;
  }
  order->waypoints[size_t(order->waypointCount++)] = {x, y};
}

}  // namespace hf4
