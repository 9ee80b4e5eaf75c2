// Centring the battle view on a map location or a team, and the point where
// a team is shown.
#include "wargame/battle_view/view_centring.h"

#include <algorithm>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/interface_state.h"
#include "wargame/battle_view/display_rules.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/battle_view/soldier_sprites.h"
#include "wargame/battle_view/vehicle_display.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/team_placement.h"
#include "wargame/shell/media.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

// Set while a team is being set down.
bool g_placing = false;

// A soldier's team slot byte that names no slot.
constexpr uint8_t kNoTeamSlot = 0xFF;

// The view's left (or top) edge that centres `at` in `size` pixels, snapped
// to whole tiles and kept on the map.
int CentredEdge(int at, int size, int mapSize) {
  // With `at` 1005 and `size` 640 the raw edge 685 becomes 680, which is 17 tiles of 40 pixels.
  // The division rounds toward zero, and a negative result is raised to 0 next.
  int edge = static_cast<int16_t>((at - size / 2) / 40 * 40);
  edge = std::max(edge, 0);
  // This clamp comes after the snap, so the map's border wins over the tile grid; a map smaller
  // than the view gives 0.
  if (edge + size > mapSize) edge = std::max(mapSize - size, 0);
  return edge;
}

}  // namespace

void CenterViewOnLocation(int column, int row, int subCell) {
  // Only the low byte counts and it is read as signed, so 255 arrives as -1.
  const int sub = static_cast<int8_t>(static_cast<uint8_t>(subCell));
  // A tile is 4 by 4 sub cells of 10 pixels, and the 5 aims at a sub cell's middle: sub cell 6 is
  // column 2, row 1, which adds 25 to x and 15 to y.
  const int x = column * 40 + (sub % 4) * 10 + 5, y = row * 40 + (sub / 4) * 10 + 5;
  const BattleViewGeometry& g = GetViewGeometry();
  const int left = CentredEdge(x, g.visible.width(), g.mapWidth);
  const int top = CentredEdge(y, g.visible.height(), g.mapHeight);
  // ScrollView takes a shift, not a position, and it may shorten or refuse it.
  ScrollView(left - g.visible.left, top - g.visible.top);
}

void CenterViewOnTeam(const Team* team) {
  if (team == nullptr || team->position.tile < 0) return;
  // Tiles are numbered row by row; the fallback of 1 keeps the remainder and the division from
  // dividing by zero when the map has no columns.
  const int columns = Map.columns > 0 ? Map.columns : 1;
  CenterViewOnLocation(team->position.tile % columns, team->position.tile / columns, team->position.subCell);
}

bool TeamViewPosition(const Team* team, int* x, int* y) {
  *x = *y = -1;
  if (team == nullptr || team->side < 0 || team->side > 1) return false;
  // A crew inside its vehicle is where the vehicle's picture is.
  if (RidesInsideVehicle(*team)) {
    const Vehicle* vehicle = TeamVehicle(*team);
    const ViewObject* object = vehicle != nullptr ? GetVehicleViewObject(vehicle) : nullptr;
    // There is no fallback to the soldiers here: a riding crew whose vehicle has no view object
    // yields false with both outputs still -1.
    if (object == nullptr) return false;
    *x = object->x;
    *y = object->y;
    return true;
  }
  long shownX = 0, shownY = 0, otherX = 0, otherY = 0;
  int shown = 0, others = 0;
  for (int16_t index : team->forceData.member) {
    const ViewObject* object = GetSoldierViewObject(index, team->side);
    if (object == nullptr || object->soldier == nullptr) continue;
    const Soldier& soldier = *object->soldier;
    // Health 3 and up, status 6 to 8 or no team slot make a man unfit. A fit man who is not shown
    // enters neither sum, so he does not shift the point.
    const bool fit =
        soldier.healthState < 3 && (soldier.status < 6 || soldier.status > 8) && soldier.teamSlot != kNoTeamSlot;
    if (fit && SoldierShown(&soldier, object)) {
      shownX += object->x;
      shownY += object->y;
      ++shown;
    } else if (!fit) {
      otherX += object->x;
      otherY += object->y;
      ++others;
    }
  }
  // Shown sprites at x 100, 120 and 140 give 360 / 3 = 120. The unfit men decide the point only
  // when no fit one is shown.
  if (shown > 0) {
    *x = static_cast<int>(shownX / shown);
    *y = static_cast<int>(shownY / shown);
  } else if (others > 0) {
    *x = static_cast<int>(otherX / others);
    *y = static_cast<int>(otherY / others);
  }
  return *x >= 0;
}

int ApplyTeamMoveOrder(Team* team, int tile, int subCell) {
  // Null leaves before the flag is raised, so the single exit below is enough to lower it.
  if (team == nullptr) return 0;
  // The window's pump and frame drawing must not see the team half moved.
  g_placing = true;
  VacateTeamCells(team);
  const int result = OrderTeamMove(team, tile, subCell, 1);
  if (result == 1) {
    const bool hasVehicle = team->forceData.vehicle >= 0;
    // With a vehicle, kind 15 refreshes both the vehicle and the soldiers, kind 22 only the
    // vehicle and kind 5 only the soldiers.
    if ((team->kind == 1 || team->kind == 2 || team->kind >= 13) && hasVehicle) UpdateVehicleDisplayObject(team);
    if (team->kind < 22 || !hasVehicle) UpdateTeamSoldierSprites(team);
    DropPendingMoveOrder(team);
  }
  g_placing = false;
  return result;
}

// A placement under way, or the interface tick running (a callback may pump
// messages).
bool IsInterfaceBusy() { return g_placing || IsInterfaceTickBusy(); }

int CommandCircleColour(int commandClass) {
  if (commandClass <= 1) return 255;
  if (commandClass == 2) return 24;
  if (commandClass == 3) return 56;
  return 88;
}

void DrawCommandCircles() {
  if (!IsSpaceKeyDown() || GetChatInputActive() || IsPopupBoxShown() || IsStatusBarVisible()) return;
  DrawTeamCommandCircles();
}

void DrawTeamCommandCircles() {
  DrawPort* port = GetBattleViewPort();
  const GameSettingsRecord* settings = GetGameSettingsRecord();
  if (port == nullptr) return;
  const int player = settings != nullptr && settings->playerSide == 1 ? 1 : 0;
  const BattleViewGeometry& g = GetViewGeometry();
  const bool panel = IsMapViewPanelShown();
  const BattleSide& side = Sides[static_cast<size_t>(player)];
  const int teams = std::min<int>(side.teamCount, static_cast<int>(side.teams.size()));
  for (int t = 0; t < teams; ++t) {
    const Team& team = side.teams[static_cast<size_t>(t)];
    if (team.state != 0 || team.position.tile < 0) continue;
    // A negative level turns into a huge unsigned number, so this one test rejects both ends of
    // the range before the table is read.
    if (static_cast<size_t>(team.commandLevel) >= CommandRadiusByRating.size()) continue;
    const int commandClass = team.commandLevel;
    float radius = static_cast<float>(CommandRadiusByRating[static_cast<size_t>(commandClass)] * 5);
    int mapX = 0, mapY = 0;
    MapLocationToPixels(team.position.tile, team.position.subCell, mapX, mapY);
    // The cull works in map pixels against the visible part of the map. The panel shows the whole
    // map, so there the radius is scaled instead and no circle is culled.
    if (!panel) {
      const plat::Rect reach{mapX - static_cast<int>(radius), mapY - static_cast<int>(radius),
                             mapX + static_cast<int>(radius) + 1, mapY + static_cast<int>(radius) + 1};
      if (reach.Intersect(g.visible).empty()) continue;
    } else {
      radius *= MapViewPanelScale();
    }
    int x = 0, y = 0;
    MapToViewPoint(mapX, mapY, &x, &y);
    const int r = static_cast<int>(radius);
    const plat::Rect box{x - r, y - r, x + r, y + r};
    // A radius that truncates to 0 gives an empty box and is left out.
    if (box.width() > 1 && box.height() > 1) FrameEllipse(box, CommandCircleColour(commandClass), g.view, port);
  }
}

}  // namespace hf4
