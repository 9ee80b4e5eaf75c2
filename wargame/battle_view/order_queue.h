// The player's orders on their way to the teams: an order record is built
// by the battle interface (or rebuilt by the host from its client's
// message), queued, and drained at the next clock step into a task on the
// ordered team's TeamControl; it then waits in the queue of orders handed to
// teams until its task ends, and the outcome is reported to the player with
// a voice cue. Cease-fire requests (kind 11) and flight (kind 12) are orders
// too and end the battle through its lifecycle. The same module keeps the
// control modes of the teams at battle start and the immediate placement of
// a team during deployment. Window thread only: the queues are drained and
// purged inside the clock step, before and after the battle tick.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "wargame/tasks/task_layer.h"

namespace hf4 {

struct Team;
struct TeamControl;
struct TeamTask;

inline constexpr int kPlayerOrderWaypoints = 20;

// Order kinds.
inline constexpr int32_t kOrderNone = -1;
inline constexpr int32_t kOrderMove = 0;
inline constexpr int32_t kOrderMoveFast = 1;
inline constexpr int32_t kOrderSneak = 2;
inline constexpr int32_t kOrderFire = 3;
inline constexpr int32_t kOrderSmoke = 4;
inline constexpr int32_t kOrderDefend = 5;
inline constexpr int32_t kOrderHide = 6;
inline constexpr int32_t kOrderCeaseFire = 11;
inline constexpr int32_t kOrderFlee = 12;

// Which task an order becomes (PlayerOrder::taskKind); 13 is a fire order
// task that fires smoke.
inline constexpr int32_t kOrderTaskMove = 2;
inline constexpr int32_t kOrderTaskDefend = 9;
inline constexpr int32_t kOrderTaskHide = 11;
inline constexpr int32_t kOrderTaskFire = 12;
inline constexpr int32_t kOrderTaskSmoke = 13;

// Task results the order layer treats apart: a waypoint of a move order
// reached (the order stays), and a cancelled order.
inline constexpr int kResultWaypointReached = 25;
inline constexpr int kResultCancelled = 2;

// One order of the player (the team's own 20-byte OrderRecord of the
// battle records is another thing). Owned by the queue it sits in, or by
// whoever built it until it is queued; fields in the order the network
// messages carry them.
struct PlayerOrder {
  int32_t kind = kOrderNone;
  int32_t teamKind = 0;
  // The waypoint the order pick moves, and whether it moves a waypoint
  // instead of the target.
  int32_t editedWaypoint = 0;
  uint8_t editingWaypoint = 0;
  // Fine map units (40 per tile, 10 per sub-cell), first to last.
  std::array<FineMapPoint, kPlayerOrderWaypoints> waypoints{};
  int32_t waypointCount = 0;  // 0..20
  Team* pathTeam = nullptr;
  int32_t targetX = 0;
  int32_t targetY = 0;
  int16_t markerCode = 0;
  int16_t markerParam = 0;
  Team* team = nullptr;
  int16_t teamIndex = -1;
  uint8_t side = 255;  // for kinds 11 and 12 the side that asks
  Team* targetTeam = nullptr;
  int16_t targetTeamIndex = -1;
  uint8_t targetSide = 255;
  // Carried over the network, not otherwise used.
  int16_t spare44 = 0;
  uint8_t spare46 = 0;
  uint8_t subCell = 5;
  uint8_t facing = 255;  // 0..7 for Defend and Hide; any other value lets the task choose
  int32_t taskKind = 0;
  int32_t cellColumn = 0;
  int32_t cellRow = 0;
  uint8_t cellPosition = 255;  // 0 north, clockwise to 7 north-west; 255 the cell's centre
  int16_t spare66 = 0;
  int16_t spare68 = 0;
  int16_t approachCode = 2;
  int32_t orderCode = 3;
  int32_t moveMode = 3;  // 0 run, 1 move, 2 sneak, 3 none
  int16_t holdTime = 0;
  uint8_t selectionMark = 0;
  PlayerOrder* next = nullptr;
  PlayerOrder* previous = nullptr;
};

struct OrderQueue {
  int16_t count = 0;
  PlayerOrder* head = nullptr;
  PlayerOrder* tail = nullptr;
};

// Record building: each takes the record first and returns it; a null
// record is returned unchanged.
PlayerOrder* NewOrderRecord();
PlayerOrder* InitOrderRecord(PlayerOrder* order);
PlayerOrder* SetOrderTeam(PlayerOrder* order, Team* team);
PlayerOrder* SetOrderTargetTeam(PlayerOrder* order, Team* team);
PlayerOrder* SetOrderTaskKind(PlayerOrder* order, int kind);
PlayerOrder* SetOrderMarker(PlayerOrder* order, int code);
PlayerOrder* SetOrderCode(PlayerOrder* order, int value);
PlayerOrder* SetOrderMoveMode(PlayerOrder* order, int mode);
// The target point in fine map units with its coarse cell, tile position in
// the cell and sub-cell; a point off the map belongs to the nearest tile.
PlayerOrder* SetOrderTargetPoint(PlayerOrder* order, int x, int y);
void DeleteOrderRecord(PlayerOrder* order);

// The two queues: created at start-up, emptied at each battle's teardown,
// freed at shutdown (CreateOrderQueues, ClearOrderQueues, FreeOrderQueues
// of wargame/shell/services_battle.h).
OrderQueue* GetPendingOrderQueue();
OrderQueue* GetActiveOrderQueue();
PlayerOrder* FirstPendingOrder();
PlayerOrder* FirstActiveOrder();
void ClearOrderQueues();

// Queue operations (a null queue or order does nothing).
void AppendOrder(OrderQueue* queue, PlayerOrder* order);
void UnlinkOrder(OrderQueue* queue, PlayerOrder* order);
PlayerOrder* FindTeamOrder(OrderQueue* queue, int side, int teamIndex);
void RemoveTeamOrder(OrderQueue* queue, int side, int teamIndex);
PlayerOrder* FindOrderByTask(OrderQueue* queue, const TeamTask* task);
TeamControl* TeamControlOfTeam(const Team* team);

// The order road. QueueOrder: 1 accepted, 0 refused (the record is then
// deleted).
uint8_t QueueOrder(PlayerOrder* order);
// The host's form for an order rebuilt from its client's message: it counts
// only for the client's side (a cease-fire or flight is the client's own; any
// other order needs a team of that side within its roster, which it is
// given); otherwise as QueueOrder.
uint8_t QueueClientOrder(PlayerOrder* order);
void DrainOrderQueue();
bool HandOrderToTeam(PlayerOrder* order);
// The task layer's report of a task that came from an order: 1 when an
// order was found for it.
int CompleteTaskOrder(TeamTask* task, int result);
void ReportOrderOutcome(PlayerOrder* order, const TeamTask* task, int result);
void ReportTeamOrderResult(int teamIndex, int side, int taskKind, int result, int silent);
void PopOrderWaypoint(PlayerOrder* order);
void PurgeOrders();

// Team queries and shortcuts.
int PendingOrderKind(const Team* team);
// The team's pending order of kind 0-4 is deleted; the pending order of
// another kind that stays is returned, else null.
PlayerOrder* DropPendingMoveOrder(Team* team);
int TaskOrderKind(const TeamTask* task);
void QueueCeaseFireOrder();
void QueueFleeOrder();
void PlaceTeamNow(Team* team, int tile, int subCell);
// The host's form of a placement its client asked for: 1 when the team was
// placed.
int ApplyRemoteTeamMove(Team* team, int tile, int subCell);
void SetInitialControlModes();

// The name of a task kind in order reports.
std::string OrderKindText(int kind);

// The NewOrder / ActiveOrder message layout (100 + 8 x waypoints bytes, the
// waypoints from offset 92): written and read field by field, teams as
// (index, side) pairs; a read refuses a message shorter than its layout or
// with a waypoint count outside 0..20, and looks no team up (the caller
// resolves them).
inline constexpr int kOrderMessageWaypoints = 92;
inline constexpr int kOrderMessageBase = 100;
std::vector<uint8_t> WriteOrderMessage(const PlayerOrder& order, int32_t type, bool deployment);
struct OrderMessage {
  std::unique_ptr<PlayerOrder> order;
  int16_t teamIndex = -1, pathTeamIndex = -1, targetTeamIndex = -1;
  uint8_t teamSide = 0, pathTeamSide = 0, targetSide = 255;
  bool deployment = false;
};
bool ReadOrderMessage(std::span<const uint8_t> message, OrderMessage& out);

// What the order layer calls of its neighbours, in one table so that tests
// and the battle harness can record and script them.
struct OrderQueueServices {
  std::function<bool()> netIsHost;
  std::function<bool()> netIsClient;
  std::function<void(const PlayerOrder*)> netForwardOrderToHost;
  std::function<void(const PlayerOrder*)> netHostSendActiveOrder;
  std::function<void(const PlayerOrder*, int state)> netHostSendOrderState;
  std::function<void(int teamIndex, int side, int taskKind, int result, int silent)> netHostSendOrderResult;
  // The team's state and its vehicle's, sent to the client.
  std::function<void(const Team*)> netHostSendTeam;
  std::function<void(Team*, int tile, int subCell)> netSyncTeamMove;
  std::function<void(Team*, int tile, int subCell)> netClientPlaceTeam;
  std::function<void(int side)> requestCeaseFire;
  std::function<void(int side)> withdrawSide;
  std::function<void(Team*, const char* text, int kind)> postTeamLogMessage;
  std::function<void(int resetLog, int force)> drawTeamBars;
  std::function<bool(PlayerOrder*)> bootCampCheckOrder;
  std::function<void(PlayerOrder*)> bootCampOrderCompleted;
  // The order being picked by the interface, null when none.
  std::function<PlayerOrder*()> pickedOrder;
  std::function<int(Team*, int tile, int subCell)> applyTeamMoveOrder;
  std::function<void(int voice, int side, int x, int y)> playBattleVoiceAt;
  std::function<void(int sound)> playSoundEffect;
};
OrderQueueServices DefaultOrderQueueServices();
OrderQueueServices& OrderServices();
class ScopedOrderQueueServices {
 public:
  explicit ScopedOrderQueueServices(OrderQueueServices services);
  ~ScopedOrderQueueServices();
  ScopedOrderQueueServices(const ScopedOrderQueueServices&) = delete;
  ScopedOrderQueueServices& operator=(const ScopedOrderQueueServices&) = delete;

 private:
  OrderQueueServices saved_;
};

}  // namespace hf4
