/*
 * Carries orders from the moment they are given until their team's task ends. QueueOrder checks an
 * order and puts it on the pending queue. DrainOrderQueue takes it off and forwards it to the
 * host, acts on it for a whole side, or lets HandOrderToTeam make a task of it and move the record
 * to the active queue. CompleteTaskOrder finds that record by its task, reports the result and
 * frees it. A record sits on one queue at a time, and whoever takes it off must free it or pass it
 * on. Network, sound and display calls go through a replaceable table.
 */
#include "wargame/battle_view/order_queue.h"

#include <algorithm>
#include <utility>

#include "platform/core/bytes.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_view/battle_lifecycle.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/value_scales.h"
#include "wargame/shell/media.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_net.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"

namespace hf4 {
namespace {

constexpr int kSoundOrderGiven = 77;
constexpr int kGameModeBootCamp = 4;
// Applies to each queue separately in one PurgeOrders call; orders beyond it stay for a later
// call.
constexpr int kMaxPurgePerPass = 100;
constexpr int kSmokeWeaponRole = 7;
constexpr int kTeamGone = 4;

OrderQueueServices g_services = DefaultOrderQueueServices();
std::unique_ptr<OrderQueue> g_pending;
std::unique_ptr<OrderQueue> g_active;

OrderQueueServices& S() { return g_services; }
const GameSettingsRecord* Settings() { return GetGameSettingsRecord(); }
bool NetworkGame() { return Settings() != nullptr && Settings()->networkGame != 0; }
bool InBootCamp() { return Settings() != nullptr && Settings()->gameMode == kGameModeBootCamp; }
// Without settings the battle counts as started, so QueueOrder does not replace a team's waiting
// order.
bool BattleStarted() { return Settings() == nullptr || Settings()->battleStarted != 0; }
// Masked to 0 or 1, so it can index a side and 1 minus it is the opponent. Without settings it is
// side 0.
int PlayerSide() { return Settings() != nullptr ? Settings()->playerSide & 1 : 0; }

// A team that can take an order: in action or split off, with a leader.
bool MayTakeOrders(const Team* team) { return team != nullptr && team->state <= 1 && team->leader >= 0; }
// Stricter than MayTakeOrders: a team in state 1 gets past QueueOrder, but HandOrderToTeam refuses
// it.
bool InActionWithLeader(const Team* team) { return team != nullptr && team->state == 0 && team->leader >= 0; }
bool EndsTheBattle(const PlayerOrder& order) { return order.kind == kOrderCeaseFire || order.kind == kOrderFlee; }

// The side's roster team of that index; null outside the side's teams.
Team* RosterTeam(int side, int index) {
  // The side is checked before it indexes Sides, because it can come from a peer's message.
  if (side != 0 && side != 1) return nullptr;
  BattleSide& s = Sides[static_cast<size_t>(side)];
  // Both the side's own count and the vector's size must cover the index.
  if (index < 0 || index >= s.teamCount || index >= static_cast<int>(s.teams.size())) return nullptr;
  return &s.teams[static_cast<size_t>(index)];
}

// The queue is made at first use, so callers get a valid pointer even before CreateOrderQueues.
OrderQueue* Pending() {
  if (!g_pending) g_pending = std::make_unique<OrderQueue>();
  return g_pending.get();
}
OrderQueue* Active() {
  if (!g_active) g_active = std::make_unique<OrderQueue>();
  return g_active.get();
}

void EmptyQueue(OrderQueue* queue) {
  if (queue == nullptr) return;
  while (PlayerOrder* order = queue->head) {
    // Unlinking moves the head on, which is what ends the loop, and it must come before the record
    // is freed.
    UnlinkOrder(queue, order);
    DeleteOrderRecord(order);
  }
}

// A cell index along one axis: the cell of the point, the last partial
// cell belonging to the one before it.
int CellOf(int fine, int cells) { return std::clamp(fine / 120, 0, std::max(cells - 1, 0)); }

void VoiceAt(const Team& team, int voice) {
  int x = 0, y = 0;
  if (IsValidTile(team.position.tile)) {
    // Turns a sub-cell number into the middle of its 10-pixel square: 12 gives 125. With an
    // invalid tile the voice plays at 0, 0.
    x = GlobalSubX(team.position.tile, team.position.subCell) * 10 + 5;
    y = GlobalSubY(team.position.tile, team.position.subCell) * 10 + 5;
  }
  S().playBattleVoiceAt(voice, team.side & 1, x, y);
}

bool RidesVehicle(const Team& team) {
  return (team.kind == 1 || team.kind == 2 || team.kind >= 22) && team.forceData.vehicle >= 0;
}

// The report's text id and message-log kind by result; 0 for none. Texts
// below 30000 and 30995 name the task kind.
struct ReportText {
  int text;
  int kind;
  // Set when the text has a place for the task's name, which ReportTeamOrderResult fills from
  // OrderKindText.
  bool named;
};
ReportText ReportTextOf(const Team& team, int result) {
  // Indexed directly by the result, so the order of the entries matters: result 0 gives 256 and
  // result 7 gives 30995.
  static constexpr int kNamed[8] = {256, 257, 258, 259, 260, 261, 262, 30995};
  if (result >= 0 && result <= 7) return {kNamed[result], 3, true};
  switch (result) {
    case 8: return {264, 3, false};
    case 9: return {265, 3, false};
    case 10: return {266, 3, false};
    case 11: return {267, 3, false};
    case 12: return {30996, 0, false};
    case 18: return {30998, 1, false};
    // Result 19 has three texts. A team that TeamCanFireSmoke turns down for tile -1 gets 31001;
    // otherwise the search for a weapon of the smoke role decides between 30999 and 31000. The
    // range it fills in is not used.
    case 19: {
      int range = 0;
      if (!TeamCanFireSmoke(&team, -1)) return {31001, 1, false};
      return {FindTeamWeaponRole(&team, kSmokeWeaponRole, range, 0) ? 30999 : 31000, 1, false};
    }
    case 20: return {30997, 2, false};
    case 21: return {19404, 3, false};
    default: return {0, 0, false};
  }
}

// The voice of a report; 0 for none.
int ReportVoiceOf(const Team& team, int taskKind, int result) {
  const int fire = RidesVehicle(team) ? 46 : 43;
  if (taskKind == 1 || taskKind == 2) {
    if (result == 0) return 37;
    if (result == 10) return 53;
    if (result == 21) return 70;
    return 0;
  }
  if (taskKind == 4 && (result == 0 || result == 20)) return fire;
  if ((taskKind == 5 || taskKind == 12 || taskKind == 13) && result == 20) return fire;
  return 0;
}

// The move order kind of a task's move mode.
int MoveKindOf(int moveMode) { return moveMode == 0 ? kOrderMoveFast : moveMode == 2 ? kOrderSneak : kOrderMove; }

// Drops the first waypoint of a path of `count` waypoints.
void ShiftWaypoints(std::array<FineMapPoint, kPlayerOrderWaypoints>& points, int count) {
  const int n = std::clamp(count, 0, kPlayerOrderWaypoints);
  if (n > 1) std::move(points.begin() + 1, points.begin() + n, points.begin());
}

// Writes the lowest byte first, so 0x1234 in two bytes becomes 34 12. There is no bounds check:
// the vector must already be long enough.
void Put(std::vector<uint8_t>& bytes, size_t offset, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// ---------------------------------------------------------------- services

OrderQueueServices DefaultOrderQueueServices() {
  OrderQueueServices s;
  s.netIsHost = &net_IsHost;
  s.netIsClient = &net_IsClient;
  s.netForwardOrderToHost = &net_ForwardOrderToHost;
  s.netHostSendActiveOrder = &net_HostSendActiveOrder;
  s.netHostSendOrderState = &net_HostSendOrderState;
  s.netHostSendOrderResult = &net_HostSendOrderResult;
  // A team with a vehicle is sent together with that vehicle's record, provided the index lies
  // within the side's list.
  s.netHostSendTeam = [](const Team* team) {
    Battle().peer.sendTeamDelta(team);
    if (team != nullptr && team->forceData.vehicle >= 0) {
      const BattleSide& side = Sides[static_cast<size_t>(team->side & 1)];
      const auto v = static_cast<size_t>(team->forceData.vehicle);
      if (v < side.vehicles.size()) Battle().peer.sendVehicle(&side.vehicles[v]);
    }
  };
  s.netSyncTeamMove = &net_SyncTeamMove;
  s.netClientPlaceTeam = &net_ClientPlaceTeam;
  s.requestCeaseFire = &RequestCeaseFire;
  s.withdrawSide = &WithdrawSide;
  s.postTeamLogMessage = &PostTeamLogMessage;
  s.drawTeamBars = &DrawTeamBars;
  s.bootCampCheckOrder = &BootCampCheckOrder;
  s.bootCampOrderCompleted = &BootCampOrderCompleted;
  s.pickedOrder = &GetPickedOrder;
  s.applyTeamMoveOrder = &ApplyTeamMoveOrder;
  s.playBattleVoiceAt = &PlayBattleVoiceAt;
  s.playSoundEffect = [](int sound) { PlaySoundEffect(sound, 0); };
  return s;
}

// Gives the live table, so a change made through it takes effect for the next call.
OrderQueueServices& OrderServices() { return g_services; }

// Puts another table in place for the lifetime of this object and keeps the old one. Nested scopes
// must end in reverse order, or an outer table would be restored too early.
ScopedOrderQueueServices::ScopedOrderQueueServices(OrderQueueServices services)
    : saved_(std::exchange(g_services, std::move(services))) {}
ScopedOrderQueueServices::~ScopedOrderQueueServices() { g_services = std::move(saved_); }

// ---------------------------------------------------------------- records

PlayerOrder* NewOrderRecord() { return InitOrderRecord(new PlayerOrder); }

// Resets the whole record to its defaults, links included, so it must not be used on an order that
// is still in a queue.
PlayerOrder* InitOrderRecord(PlayerOrder* order) {
  if (order != nullptr) *order = PlayerOrder{};
  return order;
}

// Copies the team's index, side and kind beside the pointer, for queue searches and messages. The
// kind is a snapshot, which the target pick compares with the team's present kind.
PlayerOrder* SetOrderTeam(PlayerOrder* order, Team* team) {
  if (order == nullptr) return order;
  order->team = team;
  // A null team clears only the pointer; the index, side and kind from before remain.
  if (team == nullptr) return order;
  order->pathTeam = team;
  order->teamIndex = team->index;
  order->side = static_cast<uint8_t>(team->side);
  order->teamKind = team->kind;
  return order;
}

PlayerOrder* SetOrderTargetTeam(PlayerOrder* order, Team* team) {
  if (order == nullptr) return order;
  order->targetTeam = team;
  // As with the order's own team, null leaves the old index and side in place.
  if (team == nullptr) return order;
  order->targetTeamIndex = team->index;
  order->targetSide = static_cast<uint8_t>(team->side);
  return order;
}

PlayerOrder* SetOrderTaskKind(PlayerOrder* order, int kind) {
  if (order != nullptr) order->taskKind = kind;
  return order;
}
PlayerOrder* SetOrderMarker(PlayerOrder* order, int code) {
  if (order != nullptr) order->markerCode = static_cast<int16_t>(code);
  return order;
}
PlayerOrder* SetOrderCode(PlayerOrder* order, int value) {
  if (order != nullptr) order->orderCode = value;
  return order;
}
PlayerOrder* SetOrderMoveMode(PlayerOrder* order, int mode) {
  if (order != nullptr) order->moveMode = mode;
  return order;
}

// Stores the point and derives the grid terms that the tasks work with. On a large enough map,
// point 130, 50 lies in tile 3, 1 and thus in cell 1, 0, takes table entry 3 and gives sub-cell 1
// * 4 + 1 = 5.
PlayerOrder* SetOrderTargetPoint(PlayerOrder* order, int x, int y) {
  if (order == nullptr) return order;
  // The point is kept as given, even beyond the map; only the terms below use the clamped one.
  order->targetX = x;
  order->targetY = y;
  // The grid terms are those of the point moved onto the map, so a point
  // beyond an edge belongs to the edge's tile and cell.
  const int columns = std::max<int>(Map.columns, 1), rows = std::max<int>(Map.rows, 1);
  const int px = std::clamp(x, 0, columns * 40 - 1), py = std::clamp(y, 0, rows * 40 - 1);
  order->cellColumn = CellOf(px, Map.columns / 3);
  order->cellRow = CellOf(py, Map.rows / 3);
  const int tx = px / 40, ty = py / 40;
  // Looked up by the tile's row and column within its cell of three by three. The middle entry,
  // 255, becomes -1 in HandOrderToTeam.
  static constexpr uint8_t kPosition[9] = {7, 0, 1, 6, 255, 2, 5, 4, 3};
  order->cellPosition = kPosition[(ty % 3) * 3 + tx % 3];
  // A tile of 40 pixels has four rows of four sub-cells, numbered 0 to 15 row by row.
  order->subCell = static_cast<uint8_t>((py % 40) / 10 * 4 + (px % 40) / 10);
  return order;
}

// Accepts null, as delete does, which RemoveTeamOrder relies on. The order must be off its queue
// first.
void DeleteOrderRecord(PlayerOrder* order) { delete order; }

// ---------------------------------------------------------------- queues

OrderQueue* GetPendingOrderQueue() { return Pending(); }
OrderQueue* GetActiveOrderQueue() { return Active(); }
PlayerOrder* FirstPendingOrder() { return Pending()->head; }
PlayerOrder* FirstActiveOrder() { return Active()->head; }

void CreateOrderQueues() {
  Pending();
  Active();
}

void ClearOrderQueues() {
  // Uses the raw pointers, not Pending and Active, so clearing does not create queues that were
  // never made.
  EmptyQueue(g_pending.get());
  EmptyQueue(g_active.get());
}

void FreeOrderQueues() {
  // The records are freed while the queues still exist, because they are reached through the
  // heads.
  ClearOrderQueues();
  g_pending.reset();
  g_active.reset();
}

// The queue takes over the record at its tail. An order still on another queue must be unlinked
// first, because its links are overwritten here.
void AppendOrder(OrderQueue* queue, PlayerOrder* order) {
  if (queue == nullptr || order == nullptr) return;
  order->next = nullptr;
  order->previous = queue->tail;
  if (queue->tail != nullptr) queue->tail->next = order;
  else queue->head = order;
  queue->tail = order;
  ++queue->count;
}

// Takes the order off without freeing it, so the caller owns it afterwards.
void UnlinkOrder(OrderQueue* queue, PlayerOrder* order) {
  if (queue == nullptr || order == nullptr) return;
  PlayerOrder* o = queue->head;
  while (o != nullptr && o != order) o = o->next;
  // An order that is not on this queue is left alone; otherwise its neighbours in another queue
  // and this queue's count would be damaged.
  if (o == nullptr) return;
  if (order->previous != nullptr) order->previous->next = order->next;
  else queue->head = order->next;
  if (order->next != nullptr) order->next->previous = order->previous;
  else queue->tail = order->previous;
  // Clearing the links leaves the record ready for AppendOrder.
  order->next = order->previous = nullptr;
  --queue->count;
}

PlayerOrder* FindTeamOrder(OrderQueue* queue, int side, int teamIndex) {
  if (queue == nullptr) return nullptr;
  // The search starts at the head, so the oldest matching order is returned when a team has
  // several.
  for (PlayerOrder* o = queue->head; o != nullptr; o = o->next)
    if (o->side == side && o->teamIndex == teamIndex) return o;
  return nullptr;
}

// Drops the oldest order of the team. When there is none, both calls below receive null and do
// nothing.
void RemoveTeamOrder(OrderQueue* queue, int side, int teamIndex) {
  PlayerOrder* order = FindTeamOrder(queue, side, teamIndex);
  UnlinkOrder(queue, order);
  DeleteOrderRecord(order);
}

TeamControl* TeamControlOfTeam(const Team* team) { return team != nullptr ? team->control : nullptr; }

// An order stores no task of its own. It is found through its team's control, so this works only
// while the control still holds the task as its main or its move task.
PlayerOrder* FindOrderByTask(OrderQueue* queue, const TeamTask* task) {
  if (queue == nullptr || task == nullptr) return nullptr;
  for (PlayerOrder* o = queue->head; o != nullptr; o = o->next) {
    const TeamControl* control = TeamControlOfTeam(o->team);
    if (control != nullptr && (control->task.get() == task || control->moveTask.get() == task)) return o;
  }
  return nullptr;
}

// ---------------------------------------------------------------- the road

uint8_t QueueOrder(PlayerOrder* order) {
  if (order == nullptr) return 0;
  const auto refuse = [order] {
    DeleteOrderRecord(order);
    return uint8_t{0};
  };
  // The waypoint count indexes the record's array: one from a peer or a
  // damaged pick never reaches it.
  if (order->waypointCount < 0 || order->waypointCount > kPlayerOrderWaypoints) return refuse();
  // In boot camp the service may refuse an order before any of the usual checks.
  if (InBootCamp() && !S().bootCampCheckOrder(order)) return refuse();
  if (EndsTheBattle(*order)) {
    // A cease-fire or flight belongs to a side; one of no side asks nothing.
    if (order->side > 1) return refuse();
  } else if (!MayTakeOrders(order->team)) {
    return refuse();
  }
  // During deployment only the newest order of a team waits.
  if (!BattleStarted() && order->team != nullptr) RemoveTeamOrder(Pending(), order->side, order->teamIndex);
  AppendOrder(Pending(), order);
  // The peer is told only after the order has passed the checks and stands in the queue.
  if (S().netIsHost()) S().netHostSendActiveOrder(order);
  return 1;
}

// Entry for orders that come from the other player. It settles the side and the team here and then
// leaves the rest, ownership included, to QueueOrder.
uint8_t QueueClientOrder(PlayerOrder* order) {
  if (order == nullptr) return 0;
  const int clientSide = 1 - PlayerSide();
  if (EndsTheBattle(*order)) {
    // The side in the record is overwritten, so a client can end the battle only for its own side.
    order->side = static_cast<uint8_t>(clientSide);
  } else {
    // The record's team is the one the client named, and only one of its
    // own side's roster.
    Team* team = order->side == clientSide ? RosterTeam(clientSide, order->teamIndex) : nullptr;
    if (team == nullptr) {
      DeleteOrderRecord(order);
      return 0;
    }
    // ReadOrderMessage fills in only the team's index and side, so the pointer has to be set
    // before QueueOrder looks at it.
    order->team = team;
  }
  return QueueOrder(order);
}

// Empties the pending queue in the order of arrival. A client only forwards its orders; elsewhere
// each one becomes a side's cease-fire, a side's flight or a task for a team.
void DrainOrderQueue() {
  OrderQueue* pending = Pending();
  while (PlayerOrder* order = pending->head) {
    // Unlinking first moves the head on in every branch and leaves the record free to join the
    // active queue.
    UnlinkOrder(pending, order);
    if (S().netIsClient()) {
      S().netForwardOrderToHost(order);
    } else if (order->kind == kOrderCeaseFire) {
      S().requestCeaseFire(order->side & 1);
    } else if (order->kind == kOrderFlee) {
      S().withdrawSide(order->side & 1);
    } else if (MayTakeOrders(order->team) && HandOrderToTeam(order)) {
      // The active queue owns the record now, so it must skip the deletion below.
      continue;
    }
    DeleteOrderRecord(order);
  }
}

// Builds the task that fits the order and installs it as the team's player order. True means that
// the record has passed to the active queue; on false the caller still owns it and must free it.
bool HandOrderToTeam(PlayerOrder* order) {
  if (order == nullptr) return false;
  Team* team = order->team;
  TeamControl* control = TeamControlOfTeam(team);
  if (!InActionWithLeader(team) || control == nullptr) return false;
  const int position = static_cast<int8_t>(order->cellPosition);  // 255: the centre, -1
  TeamTask* task = nullptr;
  switch (order->taskKind) {
    case kOrderTaskMove:
      // Without waypoints the move goes to the order's cell; with them the path alone sets the
      // way, and the cell is not passed on.
      if (order->waypointCount <= 0)
        task = NewMoveOrderTask(control, order->cellColumn, order->cellRow, order->approachCode, position,
                                order->orderCode, order->moveMode, order->subCell);
      else
        task = NewWaypointMoveTask(control, order->approachCode, order->orderCode, order->moveMode,
                                   order->waypoints.data(), std::min(order->waypointCount, kPlayerOrderWaypoints));
      break;
    case kOrderTaskDefend:
      task = NewDefendTask(control, order->facing, 1);
      break;
    case kOrderTaskHide:
      task = NewHideTask(control, order->holdTime, order->facing);
      break;
    case kOrderTaskFire: {
      // A fire order keeps no path, so leftovers from a move are dropped.
      order->waypointCount = 0;
      Team* target = order->targetTeam;
      // A target team that is no longer in action is left out, and the task gets only the cell and
      // sub-cell.
      TeamControl* aim = InActionWithLeader(target) ? TeamControlOfTeam(target) : nullptr;
      task = NewTargetOrderTask(control, order->cellColumn, order->cellRow, position, aim, order->subCell);
      break;
    }
    case kOrderTaskSmoke:
      task = NewSmokeOrderTask(control, order->cellColumn, order->cellRow, position, order->subCell);
      break;
    default:
      break;
  }
  // Covers unknown task kinds as well as a task that could not be made. Nothing on the control has
  // changed at this point.
  if (task == nullptr) return false;
  TeamControl_SetControlMode(control, 1);
  TeamControl_SetPlayerOrder(control, task);
  // In a network game only the player's own orders make the sound, not those that arrive for the
  // other side.
  if (!NetworkGame() || order->side == PlayerSide()) S().playSoundEffect(kSoundOrderGiven);
  AppendOrder(Active(), order);
  S().drawTeamBars(0, 0);
  return true;
}

// Closes the order behind a task, or only shortens its path when a waypoint was reached. Returns 1
// when an order was found and 0 when the task belongs to none.
int CompleteTaskOrder(TeamTask* task, int result) {
  if (task == nullptr) return 0;
  OrderQueue* active = Active();
  PlayerOrder* order = FindOrderByTask(active, task);
  if (order == nullptr) return 0;
  if (result == kResultWaypointReached) {
    PopOrderWaypoint(order);
    // The state sent is 1 while the order goes on and 0, further down, once it is over.
    if (S().netIsHost()) S().netHostSendOrderState(order, 1);
    return 1;
  }
  // The report, the message to the peer and the boot camp check come before the deletion, as the
  // last two still read the record.
  ReportOrderOutcome(order, task, result);
  if (S().netIsHost()) S().netHostSendOrderState(order, 0);
  UnlinkOrder(active, order);
  if (InBootCamp() && result != kResultCancelled) S().bootCampOrderCompleted(order);
  DeleteOrderRecord(order);
  return 1;
}

void ReportOrderOutcome(PlayerOrder* order, const TeamTask* task, int result) {
  if (order == nullptr || task == nullptr || task->owner == nullptr) return;
  Team* team = task->owner->team;
  if (team == nullptr) return;
  // The player's own cancellation (a new order in its place) is no news.
  if (result == kResultCancelled && task->automatic == 0) return;
  // An automatic task still writes its line in the log, but no voice is played for it.
  const int silent = task->automatic != 0 ? 1 : 0;
  const int side = team->side & 1;
  // On the host, a result of the other side's team goes to the client together with the team's
  // state and is not shown here.
  if (S().netIsHost() && side != PlayerSide()) {
    S().netHostSendOrderResult(team->index, side, task->kind, result, silent);
    S().netHostSendTeam(team);
    return;
  }
  if (side == PlayerSide()) ReportTeamOrderResult(team->index, side, task->kind, result, silent);
}

// Shows one result to the player: a line in the message log and, unless silent, a voice at the
// team. It takes an index and a side instead of a pointer and ignores a team that is not on the
// roster.
void ReportTeamOrderResult(int teamIndex, int side, int taskKind, int result, int silent) {
  Team* team = RosterTeam(side, teamIndex);
  if (team == nullptr) return;
  const ReportText report = ReportTextOf(*team, result);
  // Results without a text, such as 13, post nothing and play nothing.
  if (report.text == 0) return;
  const char* format = GetResString(static_cast<uint32_t>(report.text));
  const std::string text =
      report.named ? SubstituteStrings(format != nullptr ? format : "", {OrderKindText(taskKind)})
                   : std::string(format != nullptr ? format : "");
  S().postTeamLogMessage(team, text.c_str(), report.kind);
  if (silent != 0) return;
  if (const int voice = ReportVoiceOf(*team, taskKind, result)) VoiceAt(*team, voice);
}

// Removes the waypoint just reached. If the player is editing this path, the index of the edited
// point has to follow the shift, and a separate picked record is shifted as well.
void PopOrderWaypoint(PlayerOrder* order) {
  if (order == nullptr) return;
  // A count never goes below 0: a later waypoint goes to the array's start.
  const int kept = std::max(order->waypointCount - 1, 0);
  if (order->editingWaypoint != 0) {
    if (order->editedWaypoint > 0) --order->editedWaypoint;
    PlayerOrder* picked = S().pickedOrder();
    if (picked != nullptr && picked != order) {
      // The old length is passed, because the shift needs the number of points before the removal.
      ShiftWaypoints(picked->waypoints, kept + 1);
      picked->waypointCount = std::max(picked->waypointCount - 1, 0);
      picked->editedWaypoint = picked->editedWaypoint - 1 < 0 ? 1 : picked->editedWaypoint - 1;
    }
  }
  // Must run before the count is lowered, or the last point would not be moved: with three points
  // the third has to reach slot 1.
  ShiftWaypoints(order->waypoints, order->waypointCount);
  order->waypointCount = kept;
}

// Removes orders that can no longer be carried out, because their own team has left state 0 or
// their target team is gone. A client returns at once and leaves this to the host.
void PurgeOrders() {
  if (S().netIsClient()) return;
  for (OrderQueue* queue : {Active(), Pending()}) {
    // The orders are collected first and removed afterwards, because unlinking clears the next
    // pointer that the walk needs.
    std::array<PlayerOrder*, kMaxPurgePerPass> doomed{};
    size_t n = 0;
    for (PlayerOrder* o = queue->head; o != nullptr && n < doomed.size(); o = o->next) {
      // Orders for a whole side have no team and would otherwise be removed as if theirs were out.
      if (EndsTheBattle(*o)) continue;
      const bool teamOut = o->team == nullptr || o->team->state != 0;
      const bool targetGone = o->targetTeam != nullptr && o->targetTeam->state == kTeamGone;
      if (teamOut || targetGone) doomed[n++] = o;
    }
    for (size_t i = 0; i < n; ++i) {
      // The peer is told while the record still exists.
      if (S().netIsHost()) S().netHostSendOrderState(doomed[i], 0);
      UnlinkOrder(queue, doomed[i]);
      DeleteOrderRecord(doomed[i]);
    }
  }
}

// ---------------------------------------------------------------- team queries

int PendingOrderKind(const Team* team) {
  if (team == nullptr) return kOrderNone;
  const PlayerOrder* order = FindTeamOrder(Pending(), team->side, team->index);
  return order != nullptr ? order->kind : kOrderNone;
}

// Returns the pending order that still stands, or null when there was none or it was dropped here.
PlayerOrder* DropPendingMoveOrder(Team* team) {
  if (team == nullptr) return nullptr;
  PlayerOrder* order = FindTeamOrder(Pending(), team->side, team->index);
  // The kinds are compared as a range, so the numeric order of the constants from kOrderMove to
  // kOrderSmoke matters.
  if (order == nullptr || order->kind < kOrderMove || order->kind > kOrderSmoke) return order;
  UnlinkOrder(Pending(), order);
  DeleteOrderRecord(order);
  return nullptr;
}

// Translates a running task back into the kind of order it stands for. Task kinds without a
// counterpart give kOrderNone.
int TaskOrderKind(const TeamTask* task) {
  if (task == nullptr) return kOrderNone;
  switch (task->kind) {
    case kTaskMoveOrder:
      return MoveKindOf(task->moveMode);
    case kTaskAttackPosition:
      // Smoke and fire at a position share one task kind, and only the smoke flag separates them.
      return task->smoke != 0 ? kOrderSmoke : kOrderFire;
    case kTaskAttackTeam:
    case kTaskFireOrder:
      return kOrderFire;
    case kTaskDefend:
      return kOrderDefend;
    case kTaskHide:
      return kOrderHide;
    case kTaskComputerPlan: {
      // A computer plan stands for what its team carries out now.
      const TeamTask* now = task->owner != nullptr ? task->owner->moveTask.get() : nullptr;
      if (now == nullptr) return kOrderNone;
      if (now->kind == kTaskMoveStep) return MoveKindOf(now->moveMode);
      if (now->kind == kTaskAttackTeam) return kOrderFire;
      if (now->kind == kTaskAttackPosition) return now->smoke != 0 ? kOrderSmoke : kOrderFire;
      return kOrderNone;
    }
    default:
      return kOrderNone;
  }
}

namespace {
// These orders carry a side and no team, which QueueOrder accepts only for cease-fire and flight.
void QueueSideOrder(int kind) {
  PlayerOrder* order = NewOrderRecord();
  order->kind = kind;
  order->side = static_cast<uint8_t>(PlayerSide());
  QueueOrder(order);
}
}  // namespace

void QueueCeaseFireOrder() { QueueSideOrder(kOrderCeaseFire); }
void QueueFleeOrder() { QueueSideOrder(kOrderFlee); }

// Moves a team at once, without the queues. The host or a single player applies the move here, and
// a client uses its own service for it.
void PlaceTeamNow(Team* team, int tile, int subCell) {
  if (team == nullptr) return;
  if (!NetworkGame() || S().netIsHost()) {
    // The facing is saved and put back, so placing a team does not turn it.
    const uint8_t facing = team->facing;
    S().applyTeamMoveOrder(team, tile, subCell);
    team->facing = facing;
  } else {
    S().netClientPlaceTeam(team, tile, subCell);
  }
  if (NetworkGame()) S().netSyncTeamMove(team, tile, subCell);
}

// The host's side of a client's placement. A result of 0 means refused; otherwise the value comes
// from the move service.
int ApplyRemoteTeamMove(Team* team, int tile, int subCell) {
  // The client places only its own teams, only while it deploys and only
  // on ground its side holds.
  if (team == nullptr || !S().netIsHost() || BattleStarted()) return 0;
  const int clientSide = 1 - PlayerSide();
  if (team->side != clientSide) return 0;
  // The column count is checked here because the next line divides by it.
  if (!IsValidTile(tile) || subCell < 0 || subCell > 15 || Map.columns <= 0) return 0;
  // Control of ground is kept in blocks of three by three tiles. On a map 40 columns wide, tile
  // 125 is column 5, row 3, and so block 1, 1.
  if (COM_SideControlsMegatile(tile % Map.columns / 3, tile / Map.columns / 3, clientSide) == 0) return 0;
  const uint8_t facing = team->facing;
  const int result = S().applyTeamMoveOrder(team, tile, subCell);
  team->facing = facing;
  return result;
}

// In a network game both sides are led by players, so every team gets mode 2 and the player flag.
// Otherwise only the player's side does, and the other side's teams get mode 0.
void SetInitialControlModes() {
  GameSettingsRecord* settings = GetGameSettingsRecord();
  const bool network = NetworkGame();
  const int player = PlayerSide();
  for (TeamControl* c = FirstTeamControl(); c != nullptr; c = c->nextAll) {
    const bool playerTeam = network || c->side == player;
    TeamControl_SetControlMode(c, playerTeam ? 2 : 0);
    TeamControl_SetPlayerSideFlag(c, playerTeam ? 1 : 0);
  }
  if (settings == nullptr) return;
  // Both entries are cleared first, so a value from an earlier battle cannot remain in a network
  // game.
  settings->computerControl = {0, 0};
  if (!network) settings->computerControl[static_cast<size_t>(1 - player)] = 1;
}

std::string OrderKindText(int kind) {
  // Kinds without a case, such as 7 and 8, keep this text.
  int id = 30846;
  switch (kind) {
    case 1: id = 131; break;
    case 2: id = 30841; break;
    case 3: id = 133; break;
    case 4: id = 134; break;
    case 5: id = 135; break;
    case 6: id = 30842; break;
    case 9: id = 30843; break;
    case 10: id = 139; break;
    case 11: id = 30844; break;
    case 12: id = 140; break;
    case 13: id = 30845; break;
    default: break;
  }
  const char* text = GetResString(static_cast<uint32_t>(id));
  return text != nullptr ? text : "";
}

// ---------------------------------------------------------------- messages

std::vector<uint8_t> WriteOrderMessage(const PlayerOrder& o, int32_t type, bool deployment) {
  // The size, the stored count and the loop all use this clamped number and so agree even when the
  // record's count is out of range.
  const int n = std::clamp(o.waypointCount, 0, kPlayerOrderWaypoints);
  // Filled with zeros, so the gaps between fields, such as byte 17, have a fixed content.
  std::vector<uint8_t> m(static_cast<size_t>(kOrderMessageBase + 8 * n), 0);
  const auto teamRef = [&](size_t offset, const Team* team, int16_t index, uint8_t side) {
    // A missing team is written as index -1 and side 255, whatever old index the record still
    // holds.
    Put(m, offset, static_cast<uint16_t>(team != nullptr ? index : -1), 2);
    Put(m, offset + 2, team != nullptr ? side : 255, 1);
  };
  Put(m, 0, static_cast<uint32_t>(type), 4);
  Put(m, 4, static_cast<uint32_t>(o.kind), 4);
  Put(m, 8, static_cast<uint32_t>(o.teamKind), 4);
  Put(m, 12, static_cast<uint32_t>(o.editedWaypoint), 4);
  Put(m, 16, o.editingWaypoint, 1);
  // A path without waypoints names no path team.
  const Team* path = n > 0 ? o.pathTeam : nullptr;
  teamRef(18, path, path != nullptr ? path->index : -1, path != nullptr ? static_cast<uint8_t>(path->side) : 255);
  Put(m, 24, static_cast<uint32_t>(o.targetX), 4);
  Put(m, 28, static_cast<uint32_t>(o.targetY), 4);
  Put(m, 32, static_cast<uint16_t>(o.markerCode), 2);
  Put(m, 34, static_cast<uint16_t>(o.markerParam), 2);
  Put(m, 36, static_cast<uint16_t>(o.teamIndex), 2);
  Put(m, 38, o.side, 1);
  teamRef(40, o.targetTeam, o.targetTeamIndex, o.targetSide);
  Put(m, 44, static_cast<uint16_t>(o.spare44), 2);
  Put(m, 46, o.spare46, 1);
  Put(m, 47, o.subCell, 1);
  Put(m, 48, o.facing, 1);
  Put(m, 52, static_cast<uint32_t>(o.taskKind), 4);
  Put(m, 56, static_cast<uint32_t>(o.cellColumn), 4);
  Put(m, 60, static_cast<uint32_t>(o.cellRow), 4);
  Put(m, 64, o.cellPosition, 1);
  Put(m, 66, static_cast<uint16_t>(o.spare66), 2);
  Put(m, 68, static_cast<uint16_t>(o.spare68), 2);
  Put(m, 70, static_cast<uint16_t>(o.approachCode), 2);
  Put(m, 72, static_cast<uint32_t>(o.orderCode), 4);
  Put(m, 76, static_cast<uint32_t>(o.moveMode), 4);
  Put(m, 80, static_cast<uint16_t>(o.holdTime), 2);
  Put(m, 82, o.selectionMark, 1);
  Put(m, 84, deployment ? 1 : 0, 4);
  Put(m, 88, static_cast<uint32_t>(n), 4);
  for (int i = 0; i < n; ++i) {
    Put(m, static_cast<size_t>(kOrderMessageWaypoints + 8 * i), static_cast<uint32_t>(o.waypoints[static_cast<size_t>(i)].x), 4);
    Put(m, static_cast<size_t>(kOrderMessageWaypoints + 8 * i + 4),
        static_cast<uint32_t>(o.waypoints[static_cast<size_t>(i)].y), 4);
  }
  return m;
}

// Rebuilds an order from a message. Teams come back as index and side only, and the caller must
// find the pointers. On false, out.order is not set, though other fields of out may already be
// filled.
bool ReadOrderMessage(std::span<const uint8_t> message, OrderMessage& out) {
  out = OrderMessage{};
  plat::ByteReader r(message);
  auto order = std::make_unique<PlayerOrder>();
  PlayerOrder& o = *order;
  // Moves to a fixed offset wherever a gap must be skipped; the reads that follow run on from
  // there.
  const auto at = [&r](size_t offset) -> plat::ByteReader& {
    r.Seek(offset);
    return r;
  };
  o.kind = at(4).i32();
  o.teamKind = r.i32();
  o.editedWaypoint = r.i32();
  o.editingWaypoint = r.u8();
  out.pathTeamIndex = at(18).i16();
  out.pathTeamSide = r.u8();
  o.targetX = at(24).i32();
  o.targetY = r.i32();
  o.markerCode = r.i16();
  o.markerParam = r.i16();
  o.teamIndex = out.teamIndex = r.i16();
  o.side = out.teamSide = r.u8();
  o.targetTeamIndex = out.targetTeamIndex = at(40).i16();
  o.targetSide = out.targetSide = r.u8();
  o.spare44 = at(44).i16();
  o.spare46 = r.u8();
  o.subCell = r.u8();
  o.facing = r.u8();
  o.taskKind = at(52).i32();
  o.cellColumn = r.i32();
  o.cellRow = r.i32();
  o.cellPosition = r.u8();
  o.spare66 = at(66).i16();
  o.spare68 = r.i16();
  o.approachCode = r.i16();
  o.orderCode = r.i32();
  o.moveMode = r.i32();
  o.holdTime = r.i16();
  o.selectionMark = r.u8();
  // Only the value 1 means deployment; any other number counts as no.
  out.deployment = at(84).i32() == 1;
  const int32_t n = r.i32();
  // The count is limited before it is multiplied or used as an index, and the message must be long
  // enough for all the waypoints it announces.
  if (r.failed() || n < 0 || n > kPlayerOrderWaypoints ||
      message.size() < static_cast<size_t>(kOrderMessageBase + 8 * n))
    return false;
  o.waypointCount = n;
  r.Seek(kOrderMessageWaypoints);
  for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
    o.waypoints[i].x = r.i32();
    o.waypoints[i].y = r.i32();
  }
  if (r.failed()) return false;
  // The record is handed over only after the last read has succeeded; on the earlier returns the
  // local pointer frees it.
  out.order = std::move(order);
  return true;
}

}  // namespace hf4
