// The order menu and the orders built from it, the quick move, the order
// line, clicks on order markers, and the group's copies of an order.
#include "wargame/battle_view/order_menus.h"

#include <algorithm>

#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/battle_screen.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/frame_neighbours.h"
#include "wargame/battle_view/interface_state.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/battle_view/selection_sets.h"
#include "wargame/battle_view/view_centring.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/fire_common.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/media.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/utilities.h"
#include "wargame/shell/window.h"
#include "wargame/tasks/team_control.h"

namespace hf4 {

namespace {

constexpr int kSoundSent = 77, kSoundCentred = 74;
constexpr int kExitLogText = 19074;
// Width, in the same pixels as the map bounds, of the strip that OffsetOrderForTeam cuts off: at
// the right edge for an even side, at the left edge for an odd one.
constexpr int kExitStrip = 41;

// The state that outlives a single call. OpenOrderMenuForTeam stores the team before the popup
// opens, and OrderMenuChosen reads it back when the popup closes, so the two must stay in that
// order. The gadget is owned here, from CreateOrderMenu to DeleteOrderMenu.
struct MenuData {
  Gadget* gadget = nullptr;
  Team* team = nullptr;
  uint32_t lastMarkerClick = 0;
  bool quickMove = false;
};
MenuData g_menu;

const GameSettingsRecord* Game() { return GetGameSettingsRecord(); }
// Masked to 0 or 1, and 0 when there is no settings record, so the result can be compared with a
// team's side without a further check.
int PlayerSide() { return Game() != nullptr ? Game()->playerSide & 1 : 0; }
bool BattleBegun() { return Game() != nullptr && Game()->battleStarted != 0; }
bool InBootCamp() { return Game() != nullptr && Game()->gameMode == kGameModeBootCamp; }
bool HasTeamType(const Team* team) { return team->forceData.teamType >= 0; }
void PlaySound(int sound) { PlayInterfaceSound(sound); }

// Null when the side is not 0 or 1, or when the vehicle index is negative or past the end of that
// side's list. Callers must test the result before reading the vehicle.
const Vehicle* TeamVehicle(const Team* team) {
  if (team->side < 0 || team->side > 1 || team->forceData.vehicle < 0) return nullptr;
  const std::vector<Vehicle>& vehicles = Sides[size_t(team->side)].vehicles;
  return size_t(team->forceData.vehicle) < vehicles.size() ? &vehicles[size_t(team->forceData.vehicle)] : nullptr;
}

// A member on foot, or a vehicle team whose vehicle can drive.
bool MemberCanMove(const Team* team) { return !IsVehicleBorneTeam(team) || !VehicleBorneTeamCannotMove(team, true); }

// The pick of an order: refused when another action runs, and the order is
// then dropped here.
void StartPick(PlayerOrder* order, Team* team, int pickKind, bool drag, bool panel, InterfaceCallback callback) {
  if (panel) BeginPanelOrderPick(order, team, pickKind, drag ? 1 : 0, callback);
  else BeginOrderPick(order, team, pickKind, drag ? 1 : 0, callback);
  // The result of the pick is read from the interface state: if it holds this very order, the
  // interface has it now and the callback will fetch it from there. Otherwise nothing else refers
  // to the record, and it would leak if it were not deleted.
  if (GetPickedOrder() != order) DeleteOrderRecord(order);
}

// Common path of the five orders that need a target. The quick-move mark is cleared before
// anything can return early, so a caller that wants it must set it after this call. BuildRowOrder
// makes the record, RowPickKind selects the kind of pick, and the callback finishes the order
// later.
void StartRowOrder(Team* team, int row, bool drag, bool panel, InterfaceCallback callback) {
  g_menu.quickMove = false;
  if (team == nullptr) return;
  PlayerOrder* order = BuildRowOrder(team, row);
  if (order != nullptr) StartPick(order, team, RowPickKind(team, row), drag, panel, callback);
}

// Defend and hide need a facing instead of a target. With `now` false the choice stays open for
// the player; with `now` true it is opened and finished in the same call. A choice that did not
// open is recognised by the interface state, and the record is then deleted here.
void StartFacingOrder(Team* team, int row, bool now) {
  g_menu.quickMove = false;
  if (team == nullptr) return;
  PlayerOrder* order = BuildRowOrder(team, row);
  if (order == nullptr) return;
  BeginFacingChoice(team, order, !now);
  if (GetInterfaceState() != kInterfaceFacingChoice) {
    DeleteOrderRecord(order);
    return;
  }
  // Chosen from the menu: the team keeps the facing it has.
  if (now) FinishFacingChoice(true, nullptr);
}

// No soldier of the team is still fit: heading into its side's exit zone, it
// leaves the battle there.
bool ExitCheck(Team* team, const PlayerOrder* order) {
  if (team == nullptr) return false;
  const std::vector<Soldier>& soldiers = Sides[size_t(team->side & 1)].soldiers;
  // Empty slots (negative) and indexes past the soldier list are skipped, and one member with
  // healthState 0 is enough to answer false. A team without a single valid member therefore passes
  // this test.
  for (int16_t member : team->forceData.member)
    if (member >= 0 && size_t(member) < soldiers.size() && soldiers[size_t(member)].healthState == 0) return false;
  int tile = 0, subCell = 0;
  // The order's target is tested against the exit zone, not the place where the team stands now.
  // The target point must be set before this is called.
  MapPointToTile(order->targetX, order->targetY, &tile, &subCell);
  if (!TeamInExitZone(team, tile)) return false;
  const char* text = GetResString(kExitLogText);
  PostTeamLogMessage(team, text != nullptr ? text : "", 3);
  return true;
}

// Last step of a picked order. When the queue refuses it, no sound is played and the rest of the
// selection gets no copies, so the group never acts on an order its lead was not given.
void QueueAndFanOut(Team* team, PlayerOrder* order, bool exitFlag) {
  if (QueueOrder(order) == 0) return;
  if (net_IsClient()) PlaySound(kSoundSent);
  if (TeamSelectionSets* sets = GetTeamSelectionSets()) sets->OrderRestOfSelection(team, order, exitFlag);
}

// The picked order with its target point set; null when there is none or
// the pick was refused (the order is then deleted).
PlayerOrder* PickedOrderWithTarget(bool accepted) {
  // After a null return the caller must not touch the picked order again, since a refused pick has
  // already deleted it. The point is read only for an accepted pick.
  PlayerOrder* order = GetPickedOrder();
  if (order == nullptr) return nullptr;
  if (!accepted) {
    DeleteOrderRecord(order);
    return nullptr;
  }
  SetOrderTargetPoint(order, GetPickedPointX(), GetPickedPointY());
  return order;
}

void MoveWithModePicked(bool accepted, int mode) {
  PlayerOrder* order = PickedOrderWithTarget(accepted);
  Team* team = GetPickingTeam();
  if (order == nullptr) return;
  // BuildRowOrder sets the code and mode for the plain move alone (mode 1), so the other two moves
  // get theirs here: 0 for fast and 2 for sneak. This has to precede queueing, because the group's
  // copies are taken from this record.
  SetOrderCode(order, 3);
  SetOrderMoveMode(order, mode);
  const bool exitFlag = ExitCheck(team, order);
  QueueAndFanOut(team, order, exitFlag);
}

void MenuClosed(bool chosen) { OrderMenuChosen(chosen); }

// A copy of the order for another team: links cleared, the team replaced.
PlayerOrder* CopyOrderFor(const PlayerOrder* order, Team* member) {
  PlayerOrder* copy = NewOrderRecord();
  if (copy == nullptr) return nullptr;
  *copy = *order;
  // The whole-record assignment also copied the links of the source, which may already stand in
  // the queue. Left in place, they would make the copy point at that order's neighbours.
  copy->next = copy->previous = nullptr;
  SetOrderTeam(copy, member);
  return copy;
}

}  // namespace

// ------------------------------------------------------------ team rules

bool IsVehicleBorneTeam(const Team* team) {
  return team != nullptr && (team->kind == 1 || team->kind == 2 || team->kind >= 13) && team->forceData.vehicle >= 0;
}

// False means the team may move, and that is also the answer for a team on foot or a vehicle index
// that leads nowhere. The menu rule looks at the immobilised damage bit and the top speed; the
// quick-order rule looks at acceleration alone. An immobilised vehicle whose type has acceleration
// therefore fails the first test and passes the second.
bool VehicleBorneTeamCannotMove(const Team* team, bool menuRule) {
  const Vehicle* vehicle = IsVehicleBorneTeam(team) ? TeamVehicle(team) : nullptr;
  if (vehicle == nullptr) return false;
  const VehicleType* type = fire::VehicleTypeOf(vehicle);
  if (menuRule) return (vehicle->damage & kDamageImmobilised) != 0 || (type != nullptr && type->topSpeed <= 0);
  return type != nullptr && type->acceleration == 0;
}

// Decides three things that must agree: the marker (57 or 58), the pick kind in RowPickKind, and
// whether a fire order may be tied to an enemy team. `range` is filled by the search but not used
// here.
bool TeamHasPlaceFireWeapon(const Team* team) {
  if (team == nullptr || team->gunner == -1) return false;
  int range = 0;
  return FindTeamWeaponRole(team, 2, range, 0);
}

// ------------------------------------------------------------------ menu

void CreateOrderMenu() {
  // Any earlier menu is removed first, so creating twice does not leak the gadget or keep a team
  // from the battle before.
  DeleteOrderMenu();
  int32_t width = 0, height = 0;
  GetGadgetImageSize(kOrderMenuImage, 0, &width, &height);
  g_menu.gadget = new Gadget(kGadgetMenuAtClick, {0, 0, width, height}, kOrderMenuImage, nullptr);
  InitMenuGadget(g_menu.gadget, kOrderMenuRowImages, kOrderMenuRows, 0, 0);
  SetMenuSelection(g_menu.gadget, 0);
  g_menu.team = nullptr;
  g_menu.quickMove = false;
  g_menu.lastMarkerClick = 0;
}

void DeleteOrderMenu() {
  DeleteGadget(g_menu.gadget);
  g_menu.gadget = nullptr;
  g_menu.team = nullptr;
}

Gadget* GetOrderMenuGadget() { return g_menu.gadget; }
Team* GetOrderMenuTeam() { return g_menu.team; }
bool IsQuickMovePick() { return g_menu.quickMove; }
void SetQuickMovePick(bool on) { g_menu.quickMove = on; }

void OpenOrderMenuForTeam(Team* team, ViewObject* object, int x, int y) {
  if (team == nullptr) return;
  // Only a client may go on without a control object for the team; its order lookup in
  // ShowOrderLine likewise uses side and index instead of the control's task.
  if (!net_IsClient() && team->control == nullptr) return;
  if (team->state != 0 || team->side != PlayerSide()) return;
  const bool right = LastPressWasRight();
  const bool panel = IsMapViewPanelShown();
  // Left press before the battle: placement drag. Left press in a running battle outside boot
  // camp: quick order. A right press at any time, or a left press in a running boot camp battle,
  // falls through to the menu.
  if (!right && (!BattleBegun() || !InBootCamp())) {
    if (!BattleBegun()) {
      // Deployment: the team is dragged to a new place.
      if (panel) BeginPanelPlacementDrag(team, x, y, nullptr);
      else BeginPlacementDrag(team, object, x, y, nullptr);
      return;
    }
    // The quick order: a move dragged from the team, or fire for a vehicle
    // that cannot drive.
    if (VehicleBorneTeamCannotMove(team, false)) {
      if (HasTeamType(team)) StartFireOrder(team, true, false);
      g_menu.quickMove = false;
      return;
    }
    if (!HasTeamType(team)) return;
    StartRowOrder(team, kOrderMove, true, false, &MoveTargetPicked);
    // Must follow StartRowOrder, which clears the mark. A refused pick normally leaves no picked
    // order, and the mark then stays off.
    g_menu.quickMove = GetPickedOrder() != nullptr;
    return;
  }
  if (g_menu.gadget == nullptr) return;
  SetOrderMenuRows(team);
  g_menu.team = team;
  BeginPopupMenu(team, x, y, 0, &MenuClosed);
}

// A group gets the rows that at least one member can carry out. For a single team, a client leaves
// the move, fire and smoke rows on without checking, while otherwise the vehicle, ammunition and
// smoke tests decide. The boot camp filter runs last so that it has the final word, and the rows
// are drawn after all changes.
void SetOrderMenuRows(Team* team) {
  Gadget* menu = g_menu.gadget;
  if (menu == nullptr || team == nullptr) return;
  const TeamSelectionSets* sets = GetTeamSelectionSets();
  const TeamSelection* group = sets != nullptr ? sets->Current() : nullptr;
  if (group != nullptr) {
    bool rows[kOrderMenuRows] = {};
    group->OrderAvailability(rows);
    for (int row = 0; row < kOrderMenuRows; ++row) EnableMenuRow(menu, row, rows[row]);
  } else {
    for (int row = 0; row < 3; ++row) EnableMenuRow(menu, row, true);
    if (net_IsClient()) {
      EnableMenuRow(menu, 3, true);
      EnableMenuRow(menu, 4, true);
    } else {
      if (VehicleBorneTeamCannotMove(team, true))
        for (int row = 0; row < 3; ++row) EnableMenuRow(menu, row, false);
      EnableMenuRow(menu, 3, TeamHasAmmo(team));
      EnableMenuRow(menu, 4, TeamCanFireSmoke(team, -1));
    }
  }
  if (InBootCamp()) BootCampFilterOrderMenu(menu, team);
  DrawMenuRows(menu);
}

void OrderMenuChosen(bool chosen) {
  Team* team = g_menu.team;
  // The team is checked again because its state can change while the popup is open. The limit is
  // looser than on opening: state 1 is still accepted here.
  if (!chosen || team == nullptr || team->state > 1 || !HasTeamType(team)) return;
  const bool panel = IsMapViewPanelShown();
  switch (GetMenuChoice()) {
    case 0: StartMoveOrder(team, false, panel); break;
    case 1: StartMoveFastOrder(team, false, panel); break;
    case 2: StartSneakOrder(team, false, panel); break;
    case 3: StartFireOrder(team, false, panel); break;
    case 4: StartSmokeOrder(team, false, panel); break;
    case 5: StartDefendOrder(team, true); break;
    case 6: StartHideOrder(team, true); break;
    default: break;
  }
  g_menu.quickMove = false;
}

// The caller owns the returned record and must queue it, hand it to a pick or delete it. The
// marker chosen here is provisional for fire: FireTargetPicked replaces it with 56 when the order
// is tied to an enemy team.
PlayerOrder* BuildRowOrder(Team* team, int row) {
  if (team == nullptr || row < kOrderMove || row > kOrderHide) return nullptr;
  PlayerOrder* order = InitOrderRecord(NewOrderRecord());
  if (order == nullptr) return nullptr;
  SetOrderTeam(order, team);
  order->kind = row;
  switch (row) {
    case kOrderMove:
      SetOrderTaskKind(order, kOrderTaskMove);
      SetOrderMarker(order, 53);
      SetOrderCode(order, 3);
      SetOrderMoveMode(order, 1);
      break;
    case kOrderMoveFast: SetOrderTaskKind(order, kOrderTaskMove); SetOrderMarker(order, 54); break;
    case kOrderSneak: SetOrderTaskKind(order, kOrderTaskMove); SetOrderMarker(order, 55); break;
    case kOrderFire: SetOrderTaskKind(order, kOrderTaskFire); SetOrderMarker(order, TeamHasPlaceFireWeapon(team) ? 57 : 58); break;
    case kOrderSmoke: SetOrderTaskKind(order, kOrderTaskSmoke); SetOrderMarker(order, 60); break;
    case kOrderDefend: SetOrderTaskKind(order, kOrderTaskDefend); SetOrderMarker(order, 59); break;
    case kOrderHide: SetOrderTaskKind(order, kOrderTaskHide); SetOrderMarker(order, 59); break;
    default: break;
  }
  return order;
}

int RowPickKind(const Team* team, int row) {
  int range = 0;
  switch (row) {
    case kOrderMove: return kPickMove;
    case kOrderMoveFast: return kPickMoveFast;
    case kOrderSneak: return kPickSneak;
    case kOrderFire: return TeamHasPlaceFireWeapon(team) ? kPickFirePlace : kPickFireSight;
    // Smoke asks for weapon role 7, not the role 2 used for fire, so one team can have a place
    // pick for one order and a sight pick for the other.
    case kOrderSmoke: return FindTeamWeaponRole(team, 7, range, 0) ? kPickFirePlace : kPickFireSight;
    default: return kPickNone;
  }
}

// Each starter pairs a row with the callback that finishes it. The pairs must match the kCallbacks
// table in ClickOrderMarker, which starts the same orders again from a marker.
void StartMoveOrder(Team* team, bool drag, bool panel) { StartRowOrder(team, kOrderMove, drag, panel, &MoveTargetPicked); }
void StartMoveFastOrder(Team* team, bool drag, bool panel) {
  StartRowOrder(team, kOrderMoveFast, drag, panel, &MoveFastTargetPicked);
}
void StartSneakOrder(Team* team, bool drag, bool panel) { StartRowOrder(team, kOrderSneak, drag, panel, &SneakTargetPicked); }
void StartFireOrder(Team* team, bool drag, bool panel) { StartRowOrder(team, kOrderFire, drag, panel, &FireTargetPicked); }
void StartSmokeOrder(Team* team, bool drag, bool panel) { StartRowOrder(team, kOrderSmoke, drag, panel, &SmokeTargetPicked); }
void StartDefendOrder(Team* team, bool now) { StartFacingOrder(team, kOrderDefend, now); }
void StartHideOrder(Team* team, bool now) { StartFacingOrder(team, kOrderHide, now); }

void StartHotkeyOrder(Team* team, int hotkeyOrder, bool mapViewShown) {
  switch (hotkeyOrder) {
    case kHotkeyMove: StartMoveOrder(team, false, mapViewShown); break;
    case kHotkeyMoveFast: StartMoveFastOrder(team, false, mapViewShown); break;
    case kHotkeySneak: StartSneakOrder(team, false, mapViewShown); break;
    case kHotkeyFire: StartFireOrder(team, false, mapViewShown); break;
    case kHotkeySmoke: StartSmokeOrder(team, false, mapViewShown); break;
    // A hotkey's facing is chosen with the mouse.
    case kHotkeyDefend: StartDefendOrder(team, false); break;
    case kHotkeyHide: StartHideOrder(team, false); break;
    default: break;
  }
}

// ------------------------------------------------------------- callbacks

void MoveTargetPicked(bool accepted) {
  PlayerOrder* order = PickedOrderWithTarget(accepted);
  Team* team = GetPickingTeam();
  if (order == nullptr) return;
  if (QueueOrder(order) == 0) return;
  // Checked only after the queue has taken the order, so a refused move posts no exit message to
  // the log.
  const bool exitFlag = ExitCheck(team, order);
  if (net_IsClient()) PlaySound(kSoundSent);
  if (TeamSelectionSets* sets = GetTeamSelectionSets()) sets->OrderRestOfSelection(team, order, exitFlag);
}

void MoveFastTargetPicked(bool accepted) { MoveWithModePicked(accepted, 0); }
void SneakTargetPicked(bool accepted) { MoveWithModePicked(accepted, 2); }

void FireTargetPicked(bool accepted) {
  PlayerOrder* order = PickedOrderWithTarget(accepted);
  Team* team = GetPickingTeam();
  if (order == nullptr) return;
  Team* target = GetPickedTargetTeam();
  // The order is tied to the picked team only if that team is on the other side and the firing
  // team has no place-fire weapon. In other cases it stays aimed at the picked point with the
  // marker it was built with.
  if (target != nullptr && target->side != PlayerSide() && !TeamHasPlaceFireWeapon(team)) {
    SetOrderTargetTeam(order, target);
    SetOrderMarker(order, 56);
  }
  QueueAndFanOut(team, order, false);
}

void SmokeTargetPicked(bool accepted) {
  PlayerOrder* order = PickedOrderWithTarget(accepted);
  Team* team = GetPickingTeam();
  if (order == nullptr) return;
  QueueAndFanOut(team, order, false);
}

// ---------------------------------------------------- lines and markers

void ShowOrderLine(Team* team) {
  if (team == nullptr || team->side != PlayerSide()) return;
  OrderQueue* queue = GetActiveOrderQueue();
  const PlayerOrder* order = nullptr;
  if (net_IsClient()) {
    order = FindTeamOrder(queue, team->side, team->index);
  } else if (team->control != nullptr) {
    const TeamTask* task = TeamControl_GetTask(team->control);
    order = task != nullptr ? FindOrderByTask(queue, task) : nullptr;
  }
  if (order == nullptr || order->kind == kOrderDefend || order->kind == kOrderHide) return;
  int x = 0, y = 0;
  MapLocationToPixels(team->position.tile, team->position.subCell, x, y);
  StartStreak(x, y, order->targetX, order->targetY, 0, 56, 200);
}

void ClickOrderMarker(PlayerOrder* order) {
  if (order == nullptr || order->team == nullptr) return;
  Team* team = order->team;
  const uint32_t now = ClockMs();
  if (order->kind >= kOrderMove && order->kind <= kOrderSmoke) {
    if (IsMouseButtonDown()) {
      SelectTeam(team);
      if (team->state <= 1 && HasTeamType(team)) {
        // The order is given again, its target dragged from the marker.
        static constexpr InterfaceCallback kCallbacks[] = {&MoveTargetPicked, &MoveFastTargetPicked,
                                                           &SneakTargetPicked, &FireTargetPicked,
                                                           &SmokeTargetPicked};
        // The table is indexed by the order's kind, so kOrderMove to kOrderSmoke must be 0 to 4 in
        // this sequence. The range test above keeps defend and hide out of it.
        StartRowOrder(team, order->kind, true, IsMapViewPanelShown(), kCallbacks[order->kind]);
        // A marker of a move with waypoints carries its path over: the new
        // order edits the waypoint the hit test found.
        PlayerOrder* again = GetPickedOrder();
        if (again != nullptr && GetInterfaceState() == kInterfaceOrderPick && order->editingWaypoint != 0) {
          again->editedWaypoint = order->editedWaypoint;
          again->editingWaypoint = order->editingWaypoint;
          again->waypoints = order->waypoints;
          again->waypointCount = order->waypointCount;
          again->pathTeam = team;
          // The waypoint edit now belongs to the new order, so the old one gives up its mark and
          // the two never edit the same path at once.
          order->editingWaypoint = 0;
        }
      }
      g_menu.lastMarkerClick = now;
      g_menu.quickMove = false;
      return;
    }
    SelectTeam(team);
    // Unsigned subtraction stays right when the clock wraps: a last click at 4294967290 and one
    // now at 10 give 16 ms. A first click draws the streak, and a second within the limit centres
    // the view. The button-down branch stamps the time too, so a press counts as the first click.
    if (now - g_menu.lastMarkerClick > DoubleClickTimeMs) {
      int x = 0, y = 0;
      MapLocationToPixels(team->position.tile, team->position.subCell, x, y);
      StartStreak(order->targetX, order->targetY, x, y, 0, 56, 200);
    } else {
      PlaySound(kSoundCentred);
      // Tiles are numbered row by row: with 100 columns, tile 250 is column 50, row 2. The lower
      // limit of 1 avoids a division by zero when no map is loaded.
      CenterViewOnLocation(team->position.tile % std::max<int>(Map.columns, 1),
                           team->position.tile / std::max<int>(Map.columns, 1), team->position.subCell);
    }
    g_menu.lastMarkerClick = now;
    return;
  }
  if (order->kind == kOrderDefend || order->kind == kOrderHide) {
    SelectTeam(team);
    StartFacingOrder(team, order->kind, false);
  }
}

// ------------------------------------------------------ group fan-out

void TeamSelection::OrderAvailability(bool rows[7]) const {
  for (int row = 0; row < 7; ++row) rows[row] = row >= 5;
  for (int i = 0; i < count; ++i) {
    const Team* member = teams[size_t(i)];
    if (member == nullptr) continue;
    if (MemberCanMove(member)) rows[0] = rows[1] = rows[2] = true;
    if (TeamHasAmmo(member)) rows[3] = true;
    if (TeamCanFireSmoke(member, -1)) rows[4] = true;
  }
}

void TeamSelection::OrderWithLead(Team* lead, const PlayerOrder* order, bool exitFlag) const {
  if (order == nullptr) return;
  // The members are taken first: queueing may change nothing here, but a
  // refused order must not leave the loop on a changed group.
  const TeamSelection members = *this;
  for (int i = 0; i < members.count; ++i) {
    Team* member = members.teams[size_t(i)];
    // The lead already has the original order, and a second one for it would be a duplicate.
    if (member == nullptr || member == lead || !TeamInAction(member)) continue;
    switch (order->kind) {
      case kOrderMove:
      case kOrderMoveFast:
      case kOrderSneak: OffsetOrderForTeam(member, lead, order, exitFlag); break;
      case kOrderFire: {
        PlayerOrder* copy = CopyOrderFor(order, member);
        if (copy == nullptr) break;
        const bool placeFire = TeamHasPlaceFireWeapon(member);
        copy->markerCode = static_cast<int16_t>(placeFire ? 57 : 58);
        // The lead's target is wiped from the copy and then decided anew, because the member's
        // weapons may differ. A member with a place-fire weapon gets marker 57 and the point
        // alone. Another gets 56 and the lead's target if that is on the other side, or else 58
        // and the point.
        copy->targetTeam = nullptr;
        copy->targetTeamIndex = -1;
        copy->targetSide = 255;
        Team* target = order->targetTeam;
        if (target != nullptr && target->side != member->side && !placeFire) {
          SetOrderTargetTeam(copy, target);
          copy->markerCode = 56;
        }
        QueueOrder(copy);
        break;
      }
      case kOrderSmoke: {
        if (PlayerOrder* copy = CopyOrderFor(order, member)) QueueOrder(copy);
        break;
      }
      case kOrderDefend:
      case kOrderHide: {
        PlayerOrder* copy = CopyOrderFor(order, member);
        if (copy == nullptr) break;
        // Before the battle starts the new facing is applied to the team at once, besides being
        // queued. A client sends it over the network instead of placing the team itself.
        if (!BattleBegun()) {
          member->facing = order->facing;
          if (net_IsClient()) {
            net_SendNewScanDirection(member);
          } else {
            // Re-placed where it stands, keeping the new facing; a host tells its peer.
            PlaceTeamNow(member, member->position.tile, member->position.subCell);
          }
        }
        // The copy still holds the lead's target; a member that defends or hides does so where it
        // stands, so its own position replaces it.
        MapLocationToPixels(member->position.tile, member->position.subCell, copy->targetX, copy->targetY);
        SetOrderTargetPoint(copy, copy->targetX, copy->targetY);
        QueueOrder(copy);
        break;
      }
      default: break;
    }
  }
}

// Keeps the group's formation by shifting the target by the member's distance from the lead. Lead
// at (500, 300), member at (540, 280) and target (900, 600) give (940, 580). On a map 960 wide, an
// even side's right bound is 919, so x is pulled back; with exitFlag set, the full map is allowed
// and 940 stands.
void TeamSelection::OffsetOrderForTeam(Team* member, const Team* lead, const PlayerOrder* order, bool exitFlag) {
  PlayerOrder* copy = CopyOrderFor(order, member);
  if (copy == nullptr) return;
  const BattleViewGeometry& geometry = GetViewGeometry();
  plat::Rect bounds{0, 0, geometry.mapWidth, geometry.mapHeight};
  if (!exitFlag) {
    // Members are kept off the strip at the enemy's edge, where they would
    // leave the map.
    bounds.bottom -= 1;
    if ((member->side & 1) == 0) bounds.right -= kExitStrip;
    else bounds.left += kExitStrip;
  }
  int memberX = 0, memberY = 0, leadX = 0, leadY = 0;
  MapLocationToPixels(member->position.tile, member->position.subCell, memberX, memberY);
  MapLocationToPixels(lead->position.tile, lead->position.subCell, leadX, leadY);
  const int dx = memberX - leadX, dy = memberY - leadY;
  int x = order->targetX + dx, y = order->targetY + dy;
  ClampPointToRect(&x, &y, bounds);
  SetOrderTargetPoint(copy, x, y);
  // Waypoints move by the same offset as the target, so the path keeps its shape except where it
  // meets the bounds. The count is limited to kPlayerOrderWaypoints so that a wrong value cannot
  // index past them.
  for (int w = 0; w < std::clamp(copy->waypointCount, 0, kPlayerOrderWaypoints); ++w) {
    FineMapPoint& point = copy->waypoints[size_t(w)];
    int wx = point.x + dx, wy = point.y + dy;
    ClampPointToRect(&wx, &wy, bounds);
    point.x = wx;
    point.y = wy;
  }
  QueueOrder(copy);
}

// --------------------------------------------------- pending placement

void ApplyPendingPlacement(Team* team) {
  // Pending move orders serve as placements only until the battle begins; after that they must be
  // left for the teams to carry out.
  if (team == nullptr || BattleBegun()) return;
  for (PlayerOrder* order = FirstPendingOrder(); order != nullptr; order = order->next) {
    if (order->team != team || order->kind < kOrderMove || order->kind > kOrderSneak) continue;
    const int x = order->targetX, y = order->targetY;
    if (!TryPlaceTeam(team, x, y)) PlaySound(kSoundRefused);
    // The target was copied out above because the order may be gone after this call. The function
    // returns at once for the same reason: the loop must not follow the link of a dropped order.
    // The order is dropped even if the placement was refused.
    DropPendingMoveOrder(team);
    return;
  }
}

}  // namespace hf4
