/*
 * Finds the unit or order marker under the mouse and queues the order markers and the hovered
 * team's label for drawing. UpdateHoverPick turns the cursor into a view object through
 * PickAtScreen, which tries teams one by one with PickUnitAt, and reports a change to the
 * installed handler. GetHoveredTeam, the label and later picks then read that result from the
 * shared state g. Marker drawing and marker picking walk the same order list with the same side
 * filter, and both rely on the target positions that PlaceOrderMarker writes into the orders. The
 * pointers kept in g are borrowed, so ResetPickState has to clear them before their objects go
 * away.
 */
#include "wargame/battle_view/unit_picking.h"

#include <cstring>

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/Tools/qdText.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_view/battle_screen.h"
#include "wargame/battle_view/display_rules.h"
#include "wargame/battle_view/draw_list.h"
#include "wargame/battle_view/frame_neighbours.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/battle_view/rle_sprites.h"
#include "wargame/battle_view/soldier_sprites.h"
#include "wargame/battle_view/sprite_store.h"
#include "wargame/battle_view/vehicle_display.h"
#include "wargame/battle_view/vehicle_textures.h"
#include "wargame/battle_view/view_centring.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/battle_view/interface_state.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/net/game_hooks.h"
#include "wargame/shell/media.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/text_primitives.h"
#include "wargame/shell/window.h"

namespace hf4 {

using plat::Rect;

namespace {

// The two object pointers let UpdateHoverPick see a change and let the next pick begin with the
// same team. The label count drives the blinking of the name.
struct PickState {
  const ViewObject* hovered = nullptr;
  const ViewObject* previous = nullptr;
  int cursorX = 0, cursorY = 0;
  PlayerOrder* pickedOrder = nullptr;
  int32_t labelFrames = 0;
};
PickState g;
// Kept outside g so that ResetPickState leaves the handler installed.
void (*g_hoverHandler)(const ViewObject*, const ViewObject*) = nullptr;

// Entry 0 is the centre, 1 to 4 are the diagonals at 6 pixels and 5 to 8 the straight directions
// at 8. FireMarkerOffset reads both tables with one index.
constexpr int kFireOffsetX[9] = {0, -6, 6, -6, 6, -8, 0, 8, 0};
constexpr int kFireOffsetY[9] = {0, -6, -6, 6, 6, 0, -8, 0, 8};

GameSettingsRecord* Game() { return GetGameSettingsRecord(); }
int PlayerSideOfGame() { return Game() != nullptr ? Game()->playerSide & 1 : 0; }
bool AllUnitsShown() { return Game() != nullptr && Game()->showAllMarkers != 0; }

bool IsVehicleTeam(const Team& team) {
  return (team.kind == 1 || team.kind == 2 || team.kind >= 13) && team.forceData.vehicle >= 0;
}
// Differs from IsVehicleTeam by leaving out kinds 13 to 21. PickUnitAt lets the pointer reach the
// men of those teams when it misses the vehicle, but not the crew of a closed one.
bool IsClosedVehicleTeam(const Team& team) { return team.kind == 1 || team.kind == 2 || team.kind >= 22; }

// The result points into the side's vector and is valid only while that vector is not resized.
Vehicle* TeamVehicle(const Team& team) {
  if (team.side < 0 || team.side > 1 || team.forceData.vehicle < 0) return nullptr;
  std::vector<Vehicle>& vehicles = Sides[size_t(team.side)].vehicles;
  return size_t(team.forceData.vehicle) < vehicles.size() ? &vehicles[size_t(team.forceData.vehicle)] : nullptr;
}

Team* TeamBySideIndex(int side, int index) {
  if (side < 0 || side > 1 || index < 0) return nullptr;
  std::vector<Team>& teams = Sides[size_t(side)].teams;
  return size_t(index) < teams.size() ? &teams[size_t(index)] : nullptr;
}

// Step 3 of the hover pick for a screen point: the previously hovered team
// first, then the player's side, then the other side.
ViewObject* PickAtScreen(int sx, int sy) {
  const Rect& view = GetViewGeometry().view;
  if (!view.Contains(sx, sy)) return nullptr;
  const Rect& visible = GetViewGeometry().visible;
  // Moves the point from screen to map pixels: with view.left 10 and visible.left 400, screen x
  // 110 becomes map x 500.
  const int x = sx - view.left + visible.left, y = sy - view.top + visible.top;
  // Trying the last team first keeps the hover steady where units overlap. UpdateHoverPick has
  // already cleared g.hovered when it calls, so g.previous serves there; other callers find the
  // current object in g.hovered.
  if (const Team* previous = ViewObjectTeam(g.hovered != nullptr ? g.hovered : g.previous))
    if (ViewObject* hit = PickUnitAt(x, y, -1, -1, previous)) return hit;
  const int own = PlayerSideOfGame();
  for (int side : {own, 1 - own}) {
    const BattleSide& s = Sides[size_t(side)];
    for (int i = 0; i < s.teamCount && size_t(i) < s.teams.size(); ++i)
      if (ViewObject* hit = PickUnitAt(x, y, -1, -1, &s.teams[size_t(i)])) return hit;
  }
  return nullptr;
}

// Orders of the other side pass only when all markers are shown. A true result also promises a
// non-null team, which the callers dereference without a further test.
bool OrderHasTeamOnList(const PlayerOrder& order) {
  if (order.team == nullptr) return false;
  if (order.team->side != PlayerSideOfGame() && !AllUnitsShown()) return false;
  return true;
}

PlayerOrder* MarkerList() {
  return Game() != nullptr && Game()->battleStarted != 0 ? FirstActiveOrder() : FirstPendingOrder();
}

// The box is 16 pixels wide and half-open: around x 100 it takes 92 to 107.
bool InMarkerBox(int px, int py, int x, int y) { return x - 8 <= px && px < x + 8 && y - 8 <= py && py < y + 8; }

}  // namespace

Team* ViewObjectTeam(const ViewObject* object) {
  if (object == nullptr) return nullptr;
  if (object->soldier != nullptr) return TeamBySideIndex(object->soldier->side, object->soldier->team);
  if (object->vehicle != nullptr) return TeamBySideIndex(object->vehicle->side, object->vehicle->team);
  return nullptr;
}

Soldier* ViewObjectSoldier(const ViewObject* object) { return object != nullptr ? object->soldier : nullptr; }

// The map point becomes a point in the frame by subtracting the object's position and adding the
// anchor. With the object at x 200 and an anchor of 12, map x 195 tests column 7. A missing set or
// frame counts as a miss.
int RleHitTestViewObject(const ViewObject* object, int x, int y) {
  if (object == nullptr || object->spriteSet < 0 || object->spriteSet >= kSpriteSlots) return 0;
  const SpriteSlot& slot = GetSpriteStore().slots[size_t(object->spriteSet)];
  RleFrame frame;
  if (object->sprite[0] == kNoSpriteFrame || !SpriteSlotFrame(slot, object->sprite[0], &frame)) return 0;
  const SpriteFrameHeader h = slot.FrameHeader(object->sprite[0]);
  return RleHitTest(x - object->x + h.anchorX, y - object->y + h.anchorY, frame);
}

// A given team record wins over side and index. The vehicle's box is tried before the men, so a
// pointer over both picks the vehicle.
ViewObject* PickUnitAt(int x, int y, int side, int teamIndex, const Team* team) {
  if (team == nullptr) team = TeamBySideIndex(side, teamIndex);
  if (team == nullptr || team->kind == -1 || team->side < 0 || team->side > 1) return nullptr;
  if (IsVehicleTeam(*team)) {
    Vehicle* vehicle = TeamVehicle(*team);
    if (ViewObject* object = vehicle != nullptr ? GetVehicleViewObject(vehicle) : nullptr) {
      // For a team in state 3 the opposing side's overlay decides whether the hull can be picked;
      // other teams go by TeamShown.
      if (team->state == 3 ? IsHiddenByOverlay(1 - team->side, object) : !TeamShown(team)) return nullptr;
      // No zoomed-in view exists, so the plain hull box applies.
      const Rect box = TexturedPolygonBounds(*object);
      if (box.left + object->x <= x && x < box.right + object->x && box.top + object->y <= y &&
          y < box.bottom + object->y)
        return object;
      if (IsClosedVehicleTeam(*team)) return nullptr;
      if (!TeamShown(team)) return nullptr;
    }
  }
  // Reached by teams on foot, by open vehicle teams whose hull was missed, and by vehicle teams
  // whose vehicle has no view object.
  if (!TeamShown(team)) return nullptr;
  for (int16_t member : team->forceData.member) {
    if (member < 0) continue;
    ViewObject* object = GetSoldierViewObject(member, team->side);
    if (object == nullptr || object->soldier == nullptr) continue;
    // Each man is tested on his own, since a shown team may have men who are not shown. The first
    // hit in slot order wins.
    if (!SoldierShown(object->soldier, object)) continue;
    if (RleHitTestViewObject(object, x, y) != 0) return object;
  }
  return nullptr;
}

void UpdateHoverPick() {
  int32_t x = 0, y = 0;
  GetCursorPosition(&x, &y);
  g.cursorX = x;
  g.cursorY = y;
  // The old object must be saved before the pick, because PickAtScreen reads it and the handler
  // receives it.
  g.previous = g.hovered;
  g.hovered = nullptr;
  // While such a panel is up nothing is hovered and the handler does not run. The first pick
  // afterwards therefore starts from a null previous object.
  if (IsModalPanelUp() || IsMapViewPanelShown()) return;
  if (GetViewGeometry().view.Contains(x, y)) {
    g.hovered = PickAtScreen(x, y);
  } else {
    g.hovered = MapPanelObjectAt(x, y);
  }
  if (g.hovered != g.previous && g_hoverHandler != nullptr) g_hoverHandler(g.previous, g.hovered);
}

const ViewObject* HoveredObject() { return g.hovered; }

// The out pointer may be null; otherwise it is written on a miss too, with null.
bool PickUnitAtScreenPoint(int x, int y, ViewObject** object) {
  ViewObject* hit = PickAtScreen(x, y);
  if (object != nullptr) *object = hit;
  return hit != nullptr;
}

// More than a getter: each call also hands the team, null included, to net_ClientSendHoverTeam.
Team* GetHoveredTeam() {
  Team* team = ViewObjectTeam(g.hovered);
  net_ClientSendHoverTeam(team);
  return team;
}

void SetHoverChangeHandler(void (*handler)(const ViewObject*, const ViewObject*)) { g_hoverHandler = handler; }

void DrawHoverLabel() {
  const Team* team = GetHoveredTeam();
  if (team == nullptr || !TeamNameShown(team)) return;
  const char* text = team->side == PlayerSideOfGame() ? team->displayName.data() : team->forceData.name.data();
  // The zero fill and the limit of 31 characters keep the label terminated however long the name
  // is.
  char label[32] = {};
  std::strncpy(label, text, sizeof label - 1);
  int width = 0;
  if (DrawPort* view = GetBattleViewPort()) {
    DrawPort* saved = nullptr;
    qd_GetGWorld(&saved);
    qd_SetGWorld(view);
    if (qd_OpenPortDC() != 0) {
      qd_SetFont(1000, 12, 1);
      width = TextWidth(label);
      qd_ClosePortDC();
    }
    qd_SetGWorld(saved);
  }
  int ax = -1, ay = 0;
  if (!TeamViewPosition(team, &ax, &ay)) return;
  const BattleViewGeometry& geometry = GetViewGeometry();
  const int left = ax - width / 2;
  int bottom = ay - 20;
  // A label too near the top edge moves below the unit. With visible.top 0 and ay 40, bottom is 20
  // and the text would start at 8, so bottom becomes 62.
  if (bottom - 12 - geometry.visible.top <= 14) bottom = ay + 10 + 12;
  const Rect box{left, bottom - 12, left + width, bottom};
  if (box.Intersect(geometry.visible).empty()) return;
  // Three draws in one colour, then three in the other. The count moves only when a label is
  // really queued, as the early returns come before it.
  const int colour = (g.labelFrames++ % 6) < 3 ? 212 : 3;
  AddTextItem(box.left, box.bottom, label, 11, colour);
}

// From the tenth order on, the nine places repeat, shifted by 3 both ways: i = 10 uses entry 1 and
// gives (-3, -3). A shift of 3 is the limit, so i = 18 lands on the place of i = 9. The index must
// not be negative.
void FireMarkerOffset(int i, int* dx, int* dy) {
  int extra = 0;
  if (i >= 9) {
    extra = 3;
    i %= 9;
  }
  *dx = kFireOffsetX[i] + extra;
  *dy = kFireOffsetY[i] + extra;
}

void PlaceOrderMarker(PlayerOrder* order) {
  if (order == nullptr) return;
  if (Team* target = order->targetTeam) {
    // A target no longer shown leaves the marker where it was last placed, so it does not give
    // away the team's movement.
    if (!TeamShown(target)) return;
    if (IsVehicleTeam(*target)) {
      Vehicle* vehicle = TeamVehicle(*target);
      if (const ViewObject* object = vehicle != nullptr ? GetVehicleViewObject(vehicle) : nullptr) {
        order->targetX = object->x;
        order->targetY = object->y;
      }
    } else {
      int x = 0, y = 0;
      MapLocationToPixels(target->position.tile, target->position.subCell, x, y);
      order->targetX = x;
      order->targetY = y;
    }
    // Counts the player's active orders on the same target that come before this one, so that
    // their markers fan out. The third such order has i = 2 and is moved by (6, -6).
    int i = 0;
    for (PlayerOrder* o = FirstActiveOrder(); o != nullptr && o != order; o = o->next)
      if (o->targetTeam == target && o->team != nullptr && o->team->side == PlayerSideOfGame()) ++i;
    int dx = 0, dy = 0;
    FireMarkerOffset(i, &dx, &dy);
    order->targetX += dx;
    order->targetY += dy;
  } else if (order->taskKind == kOrderTaskHide && order->team != nullptr) {
    int x = 0, y = 0;
    MapLocationToPixels(order->team->position.tile, order->team->position.subCell, x, y);
    if (order->team->state == 1) {
      x -= 5;
      y -= 5;
    }
    order->targetX = x;
    order->targetY = y;
  }
}

bool PickOrderMarkerAt(int x, int y, PlayerOrder** out) {
  const BattleViewGeometry& geometry = GetViewGeometry();
  const int px = x - geometry.view.left + geometry.visible.left, py = y - geometry.view.top + geometry.visible.top;
  const Team* current = GetSelectedBattleTeam();
  const bool mapView = IsMapViewPanelShown();
  if (mapView && current == nullptr) return false;
  const bool begun = Game() != nullptr && Game()->battleStarted != 0;
  for (PlayerOrder* order = MarkerList(); order != nullptr; order = order->next) {
    if (!OrderHasTeamOnList(*order)) continue;
    if (mapView && order->team != current) continue;
    // On the side that runs the battle, an order whose team has neither a current task nor a move
    // task cannot be picked. A client skips this test.
    if (begun && !net_IsClient() && order->team->currentTask == nullptr && !TeamHasMoveTask(order->team)) continue;
    bool hit = false;
    if (order->kind >= 0 && order->kind <= 4) {
      // Waypoints can be hit only for the selected team, the one whose waypoints DrawOrderMarkers
      // shows from the list.
      if (order->pathTeam == current && order->waypointCount > 0) {
        for (int i = 0; i < order->waypointCount && i < kPlayerOrderWaypoints && !hit; ++i) {
          if (InMarkerBox(px, py, order->waypoints[size_t(i)].x, order->waypoints[size_t(i)].y)) {
            order->editingWaypoint = 1;
            order->editedWaypoint = i;
            hit = true;
          }
        }
      }
      // Hitting the target of an order with waypoints edits its last one: with four waypoints,
      // index 3.
      if (!hit && InMarkerBox(px, py, order->targetX, order->targetY)) {
        hit = true;
        if (order->waypointCount > 0) {
          order->editingWaypoint = 1;
          order->editedWaypoint = order->waypointCount - 1;
        }
      }
    } else {
      hit = FacingMarkerHit(order->kind == kOrderDefend ? 0 : 1, order->targetX, order->targetY, order->markerParam, px, py);
    }
    if (hit) {
      g.pickedOrder = order;
      if (out != nullptr) *out = order;
      PlaySoundEffect(73, 0);
      return true;
    }
  }
  return false;
}

// The selected team's orders appear as their waypoints, and other move or fire orders as a single
// target sprite. Defend and hide orders get an icon at the team's present position, not at the
// stored target.
void DrawOrderMarkers() {
  const Team* current = GetSelectedBattleTeam();
  const int state = GetInterfaceState();
  const auto drawWaypoints = [](const PlayerOrder& order) {
    for (int i = 0; i < order.waypointCount && i < kPlayerOrderWaypoints; ++i)
      AddSpriteItem(kTerrainSpriteSlot, 415 + i, 10, order.waypoints[size_t(i)].x, order.waypoints[size_t(i)].y, 0, 0);
  };
  if (state == 11 || state == 12) {
    if (const PlayerOrder* picked = PickedOrderForMarkers(); picked != nullptr && picked->team == current &&
                                                              picked->waypointCount > 0)
      drawWaypoints(*picked);
  }
  for (PlayerOrder* order = MarkerList(); order != nullptr; order = order->next) {
    if (!OrderHasTeamOnList(*order)) continue;
    if (order->kind == kOrderDefend || order->kind == kOrderHide) {
      if (state == 13 && order->team == current) continue;
      int x = 0, y = 0;
      MapLocationToPixels(order->team->position.tile, order->team->position.subCell, x, y);
      AddIconItem(order->kind == kOrderDefend ? 0 : 1, x, y, order->markerParam);
    } else if (order->pathTeam != current || order->waypointCount == 0) {
      // Must come before the sprite is queued, as it refreshes the target position read on the
      // next line.
      PlaceOrderMarker(order);
      AddSpriteItem(kTerrainSpriteSlot, order->markerCode, 10, order->targetX, order->targetY, 0, 0);
    } else {
      drawWaypoints(*order);
    }
  }
}

void ResetPickState() { g = PickState{}; }

}  // namespace hf4

namespace hf4 {

// The draw list's outline of the team under the pointer.
const Team* TeamUnderPointer() { return GetHoveredTeam(); }

}  // namespace hf4
