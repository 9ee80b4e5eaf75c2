/*
 * Carries an operation from phase to phase over one list of areas, each side's support slots and a
 * set of turn tables shared by every manager. Reset builds these; a phase then runs BeginTurn,
 * orders and assignments, ResolveTurn, NextContestedArea and RecordBattle in turn until nothing is
 * pending, and EndTurn. The flags turnResolved_ and turnEnded_ block a second resolve or end until
 * BeginTurn clears them. In a network game the other side's orders come in an exchanged 860-byte
 * block; otherwise the planner runs at that point. Write and Read must keep the same field order.
 */
#include "wargame/campaign/turn_manager.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/bytes.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/game_files.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/shell_links.h"
#include "wargame/campaign/aftermath.h"
#include "wargame/campaign/battle_prep.h"
#include "wargame/campaign/campaign_data.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/operation_files.h"
#include "wargame/campaign/strategic_planner.h"
#include "wargame/net/message_senders.h"
#include "wargame/net/session_state.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/services_net_campaign.h"
#include "wargame/shell/status_bar.h"
#include "wargame/shell/trace.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

constexpr int kNetworkSetupMode = 6;
constexpr int kAskForStateFile = 6;
// The exchange block holds kCampaignGroups records of this size: 43 * 20 = 860 bytes.
constexpr int kRecordSize = 20;
// The section before the area records: supports, capacities, groups on
// map, fought areas, phase, pending flag, resting, spotting flag, reports,
// pending areas, weather and current battle map.
constexpr size_t kFixedSectionSize = 2 * 96 + 16 + 8 + 172 + 4 + 1 + 43 + 1 + 3 * kReportEntries * 4 + 172 + 64 + 1;

constexpr int32_t kArtilleryTable[2][kCampaignTurns] = {
    {0, 2, 2, 3, 3, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
    {5, 4, 3, 2, 2, 2, 2, 3, 3, 2, 2, 2, 2, 2, 2, 2}};
constexpr int32_t kFixedWeather[kCampaignTurns] = {1, 2, 2, 1, 1, 1, 3, 2, 0, 0, 0, 0, 3, 2, 2, 2};
constexpr int32_t kFixedAir[2][kCampaignTurns] = {
    {0, 2, 2, 1, 0, 0, 0, 2, 4, 5, 3, 4, 0, 1, 2, 2},
    {0, 2, 3, 1, 0, 0, 0, 3, 4, 2, 1, 1, 0, 1, 1, 2}};

bool InTable(int turn) { return turn >= 0 && turn < kCampaignTurns; }
bool IsNetworkGame() { return net_IsHost() || net_IsClient(); }

// Guards every index into battleGroups.groups that comes from a slot, a file or the peer; the
// empty marker -1 fails here too.
bool IsGroup(const Operation* op, int group) { return op && group >= 0 && group < op->battleGroups.count(); }

// Removes a group from a report: the last entry takes its place.
void RemoveFromReport(GroupReport& report, int group) {
  // Keeps the report packed, with -1 only after the last entry: removing 4 from {4, 7, 9, -1}
  // gives {9, 7, -1, -1}. A group of -1 matches nothing, so callers may pass the unused tail of
  // another report.
  for (size_t k = 0; k < report.size(); ++k) {
    if (report[k] != group || group == -1) continue;
    size_t last = k;
    while (last + 1 < report.size() && report[last + 1] != -1) ++last;
    report[k] = report[last];
    report[last] = -1;
    return;
  }
}

bool Contains(const std::array<int32_t, kCampaignGroups>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

int32_t ReadInt(const std::array<uint8_t, 860>& block, size_t at) {
  int32_t v;
  std::memcpy(&v, block.data() + at, 4);
  return v;
}

void WriteInt(std::array<uint8_t, 860>& block, size_t at, int32_t v) { std::memcpy(block.data() + at, &v, 4); }

// Option 0 copies the fixed tables, option 1 draws them, and any other value leaves every entry
// zero. With option 1 the weather must be drawn first, because the capacities of a turn depend on
// it, and side 0 keeps a resupply of zero.
void FillTables(CampaignTables& t, int option) {
  t = CampaignTables{};
  if (option == 0) {
    std::copy(std::begin(kFixedWeather), std::end(kFixedWeather), t.weather.begin());
    for (int s = 0; s < 2; ++s) std::copy(std::begin(kFixedAir[s]), std::end(kFixedAir[s]), t.air[size_t(s)].begin());
    for (int turn : {9, 10, 11, 13, 14, 15}) t.resupply[0][size_t(turn)] = 1;
    for (int turn : {7, 8, 9}) t.resupply[1][size_t(turn)] = 1;
    return;
  }
  if (option != 1) return;
  t.weather[0] = CampaignDraw() % 4;
  for (size_t turn = 1; turn < kCampaignTurns; ++turn) {
    static constexpr int kAdjust[4] = {6, -5, -6, 2};
    // Each turn's weather leans on the one before. A draw of 30 after weather 0 gives 30 + 6 = 36
    // and so weather 3; the same draw after weather 2 gives 30 - 6 = 24 and so weather 1.
    const int n = CampaignDraw() % 100 + kAdjust[t.weather[turn - 1] & 3];
    t.weather[turn] = n <= 24 ? 1 : n <= 37 ? 3 : n <= 70 ? 2 : 0;
  }
  for (size_t turn = 0; turn < kCampaignTurns; ++turn) {
    const int w = t.weather[turn];
    // Weather 3 gives no air support and makes no draw, so the number of draws taken depends on
    // the weather.
    t.air[0][turn] = w == 0 ? 2 + CampaignDraw() % 5 : w <= 2 ? 1 + CampaignDraw() % 3 : 0;
  }
  for (size_t turn = 0; turn < kCampaignTurns; ++turn) {
    const int w = t.weather[turn];
    // In weather 2 the remainder by 1 is zero, so the result is 1 whatever is drawn, but the draw
    // still moves the sequence on for the values after it.
    t.air[1][turn] = w == 0 ? 2 + CampaignDraw() % 3 : w == 1 ? 1 + CampaignDraw() % 2 : w == 2 ? 1 + CampaignDraw() % 1 : 0;
    t.resupply[1][turn] = w == 0 ? 1 + CampaignDraw() % 3 : 0;
  }
}

// Artillery comes from the constant table, the other two kinds from the shared tables that Reset
// fills and Read partly overwrites. A turn outside 0..15 has no capacity.
int Capacity(int side, int kind, int turn) {
  if (!InTable(turn)) return 0;
  const CampaignTables& t = OperationTurnManager::Tables();
  switch (kind) {
    case kResupply: return t.resupply[size_t(side)][size_t(turn)];
    case kAirSupport: return t.air[size_t(side)][size_t(turn)];
    default: return ArtilleryCapacity(side, turn);
  }
}

std::unique_ptr<OperationTurnManager> g_manager;
OperationTurnManager* g_managerForTest = nullptr;

}  // namespace

void CreateOperationTurnManager() { g_manager = std::make_unique<OperationTurnManager>(); }
void DestroyOperationTurnManager() { g_manager.reset(); }
// A manager set for a test wins over the real one, which stays alive underneath and returns once
// the test pointer is null.
OperationTurnManager* GetOperationTurnManager() { return g_managerForTest ? g_managerForTest : g_manager.get(); }
void SetOperationTurnManagerForTest(OperationTurnManager* manager) { g_managerForTest = manager; }
bool IsOperationEnded() {
  const OperationTurnManager* manager = GetOperationTurnManager();
  return manager && manager->operationOver;
}

int ArtilleryCapacity(int side, int turn) {
  return (side == 0 || side == 1) && InTable(turn) ? kArtilleryTable[side][turn] : 0;
}

// One static instance serves all managers and outlives each of them, so a Reset or Read on one
// manager changes the tables for any other.
CampaignTables& OperationTurnManager::Tables() {
  static CampaignTables tables;
  return tables;
}

OperationTurnManager::OperationTurnManager() {
  resting_.fill(1);
  for (GroupReport* r : {&scattered_, &headOn_, &blocked_}) ClearReport(*r);
  pending_.fill(-1);
  fought_.fill(-1);
}

OperationTurnManager::~OperationTurnManager() = default;

void OperationTurnManager::SetAreasForTest(std::unique_ptr<OperationArea> areas) {
  areas_ = std::move(areas);
  // currentArea_ points into the list just replaced, so it must not survive the swap.
  currentArea_ = nullptr;
}

// Rebuilds in dependency order: the turn first, then the areas, the tables, the planner and the
// capacities. If an area fails to build, it returns before the last three are renewed, so the
// manager is not ready for play after a false result.
bool OperationTurnManager::Reset(Operation* operation) {
  for (SideSupport& s : support_) s.Clear();
  groupsOnMap_ = {0, 0};
  phase_ = 0;
  noBattlePending_ = 1;
  resting_.fill(1);
  spottingRolled_ = 0;
  for (GroupReport* r : {&scattered_, &headOn_, &blocked_}) ClearReport(*r);
  pending_.fill(-1);
  fought_.fill(-1);
  currentArea_ = nullptr;
  lastError_ = -1;
  pendingCount_ = 0;
  spottingResult_ = 0;
  currentBattleMap_ = 255;
  entrySide1_ = entrySide0_ = 255;
  currentOwnGroup_ = -1;
  operationOver = 0;
  turnResolved_ = turnEnded_ = loadedFromFile_ = false;
  // turn_ is counted from the start of the campaign tables, not of the operation: a start turn of
  // 5 with settings.turn at 2 gives 7.
  turn_ = operation ? operation->definition.startTurn + operation->settings.turn : 0;

  areas_.reset();
  if (operation) {
    OperationArea* last = nullptr;
    for (int map = 0; map < kOperationMaps; ++map) {
      // Maps marked -1 take no part in the operation and get no area, so the list may skip numbers
      // but stays in ascending map order.
      if (operation->definition.mapState[size_t(map)] == -1) continue;
      auto* area = new OperationArea(map);
      if (last) {
        last->next = area;
        area->previous = last;
      } else {
        // Only the head is held by areas_; the later areas hang on the next pointers.
        areas_.reset(area);
      }
      last = area;
    }
    // Starts only when the whole list is linked, so every area is already in the list when the
    // first one is initialised.
    for (OperationArea* a = areas_.get(); a; a = a->next)
      if (!a->InitArea(operation)) return false;
  }
  // Without an operation, option 2 matches neither filled case and leaves the tables at zero.
  FillTables(Tables(), operation ? operation->definition.option : 2);

  planner_.reset();
  // The planner exists only outside a network game and takes the side the local player does not
  // have. Code that uses planner_ therefore has to allow for null.
  if (!IsNetworkGame()) {
    planner_ = std::make_unique<StrategicPlanner>();
    planner_->side = static_cast<uint8_t>(1 - CampaignLocalSide());
  }
  // Has to follow FillTables, since the capacities are read from the shared tables.
  if (operation) FillTurnCapacities(*operation);
  return true;
}

void OperationTurnManager::FillTurnCapacities(const Operation& operation) {
  for (int side = 0; side < 2; ++side) {
    SideSupport& s = support_[size_t(side)];
    // Also empties the slots, so assignments still standing would be lost here; EndTurn gives them
    // back before it calls this.
    s.Clear();
    for (int kind = 0; kind < 3; ++kind) {
      const int table = Capacity(side, kind, turn_);
      int& count = s.remaining[size_t(kind)];
      count = table;
      // Few groups, few supports: a side's supports shrink with its
      // number of arrivals.
      const size_t groups = operation.definition.placements[size_t(side)].size();
      // A table value of 5 becomes 1 for a side with fewer than 2 placements, 3 with up to 4 (2.5
      // + 0.5), and 4 with up to 12 (3.75 + 0.5, cut off). Above 12 the full value stands.
      if (groups < 2) count = table >= 1 ? 1 : 0;
      else if (groups <= 4) count = static_cast<int>(count * 0.5 + 0.5);
      else if (groups <= 12) count = static_cast<int>(count * 0.75 + 0.5);
    }
    // Applied after the scaling, so that the minimum of 1 for small sides cannot bring a barred
    // support back. Level 1 bars air support, level 2 air support and artillery; resupply is
    // untouched.
    const int level = operation.definition.supportLevel[size_t(side)];
    if (level == 1 || level == 2) s.remaining[kAirSupport] = 0;
    if (level == 2) s.remaining[kArtillery] = 0;
  }
}

bool OperationTurnManager::Validate() {
  OperationArea* head = areas_.get();
  if (!head) {
    lastError_ = kErrNoEntryArea;
    return false;
  }
  // A lone area needs no entry sides; with two or more, each side must have at least one entry
  // area.
  if (head->next) {
    bool entry[2] = {false, false};
    for (OperationArea* a = head; a; a = a->next)
      if (a->entrySide <= 1) entry[a->entrySide] = true;
    if (!entry[0] || !entry[1]) {
      lastError_ = kErrNoEntryArea;
      return false;
    }
  }
  // Reachability is tested from the head of the list only, which also has to count as reachable
  // from itself.
  for (OperationArea* a = head; a; a = a->next)
    if (!head->Reachable(a->map)) {
      lastError_ = kErrUnreachableArea;
      return false;
    }
  return true;
}

bool OperationTurnManager::OrderMove(int group, int map) {
  const int side = CampaignGroupSide(group);
  // The ban holds for absolute turn 0 in the morning only; an operation with a later start turn
  // never meets it.
  if (FirstMorning() && side == 0) {
    lastError_ = kErrFirstMorning;
    return false;
  }
  // The area is looked up before anything is changed, so a group that is off the map is refused
  // with no error code (-1).
  OperationArea* area = areas_ ? areas_->FindAreaOfGroup(group) : nullptr;
  if (!area) {
    lastError_ = -1;
    return false;
  }
  // An order to its own area is taken and changes nothing.
  if (area->map == map) {
    lastError_ = -1;
    return true;
  }
  if (!areas_->OrderGroupMove(group, map)) {
    lastError_ = OperationArea::LastMoveError();
    return false;
  }
  // A group with a move order is not resting, which makes ResolveTurn clear its holding state
  // instead of calling Rest. CancelMove sets the flag again.
  resting_[size_t(group)] = 0;
  return true;
}

void OperationTurnManager::CancelMove(int group) {
  if (areas_) areas_->CancelGroupMove(group);
  if (group >= 0 && group < kCampaignGroups) resting_[size_t(group)] = 1;
}

bool OperationTurnManager::RemoveGroup(int group, int mode, Operation* operation) {
  if (!operation) operation = CurrentOperation();
  OperationArea* area = areas_ ? areas_->FindAreaOfGroup(group) : nullptr;
  if (!area) {
    lastError_ = -1;
    return false;
  }
  // The side has to be read before TakeGroupOff, while the area still lists the group.
  const int side = area->SideOfGroup(group);
  const bool returned = areas_->TakeGroupOff(group, mode, operation);
  // The count goes down whatever TakeGroupOff returns and stops at zero.
  if (groupsOnMap_[size_t(side)] > 0) --groupsOnMap_[size_t(side)];
  return returned;
}

// An assignment takes the first empty slot and lowers the remaining count by one, so slots in use
// plus the count stay level until a support is spent. A group can hold each kind once, but several
// kinds together.
bool OperationTurnManager::Assign(int kind, int group) {
  const int side = CampaignGroupSide(group);
  if (side < 0) {
    lastError_ = -1;
    return false;
  }
  SideSupport& s = support_[size_t(side)];
  auto& slots = s.slots[size_t(kind)];
  if (std::find(slots.begin(), slots.end(), group) != slots.end()) {
    // Indexed by SupportKind, so the order must follow that enum and not the order of the error
    // codes.
    static constexpr int kAlready[3] = {kErrHasResupply, kErrHasAir, kErrHasArtillery};
    lastError_ = kAlready[kind];
    return false;
  }
  auto free = std::find(slots.begin(), slots.end(), -1);
  // A cleared count of -1 is refused in the same way as zero.
  if (s.remaining[size_t(kind)] <= 0 || free == slots.end()) {
    lastError_ = kErrNoneLeft;
    return false;
  }
  *free = group;
  --s.remaining[size_t(kind)];
  return true;
}

// The count rises only for a slot that really held the group, so calling this for a group without
// the support changes nothing.
void OperationTurnManager::Unassign(int side, int kind, int group) {
  if (side < 0 || group < 0) return;
  SideSupport& s = support_[size_t(side)];
  for (int32_t& slot : s.slots[size_t(kind)])
    if (slot == group) {
      slot = -1;
      ++s.remaining[size_t(kind)];
    }
}

void OperationTurnManager::Unassign(int kind, int group) { Unassign(CampaignGroupSide(group), kind, group); }

void OperationTurnManager::ConsumeSupport(int group, bool airUsed, bool artilleryUsed) {
  const int side = CampaignGroupSide(group);
  if (side < 0) return;
  // Resupply is left out because ResolveTurn has already spent it.
  for (auto [kind, used] : {std::pair{kAirSupport, airUsed}, std::pair{kArtillery, artilleryUsed}}) {
    if (!used) {
      Unassign(side, kind, group);
      continue;
    }
    // Spent: the slot empties and the phase's count stays lowered.
    for (int32_t& slot : support_[size_t(side)].slots[size_t(kind)])
      if (slot == group) slot = -1;
  }
}

int OperationTurnManager::Destinations(int group, std::array<int, kAreaNeighbours>& out) {
  out.fill(-1);
  const int side = CampaignGroupSide(group);
  // Mirrors the refusal in OrderMove, so no destination is offered that an order would then
  // reject.
  if (FirstMorning() && side == 0) return 0;
  OperationArea* area = areas_ ? areas_->FindAreaOfGroup(group) : nullptr;
  if (!area) return 0;
  return area->ReachableNeighbours(area->SideOfGroup(group), out);
}

void OperationTurnManager::RefreshAreas() {
  Operation* op = CurrentOperation();
  for (OperationArea* a = areas_.get(); a; a = a->next) a->RefreshStatus(op);
}

void OperationTurnManager::ResolveTurn() {
  // A second call in the same phase would exchange orders and move groups again; BeginTurn reopens
  // the gate.
  if (turnResolved_) return;
  turnResolved_ = true;
  Operation* op = CurrentOperation();
  const GameSettingsRecord* game = GetGameSettingsRecord();
  const bool network = IsNetworkGame();
  const int local = CampaignLocalSide();
  ClearReport(scattered_);
  const bool obeys = game && game->Aid(kAidObey, 0) != 0;
  // Scattering comes before the block is built, so whatever it does to the local orders goes to
  // the peer as well. It is limited to absolute turns 0 to 2, is switched off by the aid setting,
  // and is skipped on side 1's machine in a network game.
  if (areas_ && turn_ <= 2 && !obeys && !(network && local == 1)) areas_->ScatterOrders(scattered_);
  if (network) {
    std::array<uint8_t, 860> block = BuildTurnBlock();
    net_ExchangeTurnBlock(block.data());
    ApplyPeerTurnBlock(block);
    TraceStep("turn manager: the other side's orders applied");
  } else if (planner_) {
    planner_->Plan();
  }
  ClearReport(headOn_);
  ClearReport(blocked_);
  // Both sides' orders must be in place by now, from the peer's block or the planner, because all
  // moves are resolved together.
  if (areas_) areas_->ResolveAllMoves(headOn_, blocked_);
  RefreshAreas();
  // A group ends up in one report at most: scattered wins over head-on, and head-on over blocked.
  // A group found in both scattered_ and blocked_ stays only in scattered_.
  for (int32_t g : scattered_) {
    RemoveFromReport(headOn_, g);
    RemoveFromReport(blocked_, g);
  }
  for (int32_t g : headOn_) RemoveFromReport(blocked_, g);
  // Resupply is spent here for both sides: the slot is emptied without raising the remaining
  // count, unlike Unassign. The slot is cleared even if it names no valid group.
  for (SideSupport& s : support_)
    for (int32_t& slot : s.slots[kResupply]) {
      if (IsGroup(op, slot)) op->battleGroups.groups[size_t(slot)].SetSupplyLevels(3, 3);
      slot = -1;
    }
  for (int g = 0; op && g < kCampaignGroups && g < op->battleGroups.count(); ++g) {
    // Groups that have not arrived or were taken off the map neither rest nor lose their holding
    // state.
    if (!areas_ || !areas_->FindAreaOfGroup(g)) continue;
    BattleGroup& group = op->battleGroups.groups[size_t(g)];
    if (resting_[size_t(g)]) group.Rest();
    else group.ClearHolding();
  }
  // Lists the areas still to be fought, packed from the front. Maps already in fought_ are left
  // out, so a battle fought in this phase is not offered twice.
  pending_.fill(-1);
  pendingCount_ = 0;
  for (OperationArea* a = areas_.get(); a; a = a->next)
    if (a->IsContested() && !Contains(fought_, a->map)) pending_[size_t(pendingCount_++)] = a->map;
  noBattlePending_ = pendingCount_ == 0 ? 1 : 0;
  currentBattleMap_ = 255;
  if (!network && planner_) planner_->ObserveEnemies();
}

// Searches from the head each time and moves nothing forward itself: the same area comes back
// until RecordBattle puts its map into fought_. All three outputs may be null.
bool OperationTurnManager::NextContestedArea(int* map, int* ownGroup, int* enemyGroup) {
  OperationArea* a = areas_.get();
  while (a && (!a->IsContested() || Contains(fought_, a->map))) a = a->next;
  if (!a) {
    currentBattleMap_ = 255;
    currentOwnGroup_ = -1;
    return false;
  }
  const size_t local = size_t(CampaignLocalSide());
  if (map) *map = a->map;
  if (ownGroup) *ownGroup = a->groups[local];
  if (enemyGroup) *enemyGroup = a->groups[1 - local];
  currentArea_ = a;
  // Entry locations are chosen once per battle; asking again for the same map must not repeat the
  // choice, since a client would wait for a second message. currentArea_ is set first because the
  // choice reads it, and currentBattleMap_ only afterwards because it is the value compared.
  if (a->map != currentBattleMap_) ChooseEntryLocations();
  currentBattleMap_ = a->map;
  currentOwnGroup_ = a->groups[local];
  return true;
}

// The host or a single player works out the locations; a client only takes over what the host
// sends, so both machines start from the same ones.
void OperationTurnManager::ChooseEntryLocations() {
  if (net_IsClient()) {
    // Polling inside the loop is what lets the message arrive. The second test ends the wait when
    // the session is lost.
    while (!net_EntryLocationsArrived() && net_IsClient()) {
      NetPoll();
      PumpMessagesInBattle();
    }
    entrySide1_ = static_cast<uint8_t>(net_GetEntryLocation(1));
    entrySide0_ = static_cast<uint8_t>(net_GetEntryLocation(0));
    // Lowered so that the next battle waits for its own message.
    net_SetEntryLocationsArrived(false);
    return;
  }
  OperationArea& area = *currentArea_;
  Operation* op = CurrentOperation();
  // Compares with the operation's start turn, while FirstMorning() tests for absolute turn 0; the
  // two differ for operations that start later.
  const bool firstMorning = op && turn_ == op->definition.startTurn && phase_ == 0;
  const bool nobodyMoved = area.enteredFrom[0] == kNoMap && area.enteredFrom[1] == kNoMap;
  for (int side : {1, 0}) {
    const int from = area.enteredFrom[size_t(side)];
    int entry = 255;
    if (firstMorning && nobodyMoved) {
      // The pick is made only after the area's battle block has loaded; if loading fails, the side
      // keeps 255 for none.
      if (LoadBattleBlock(op, area.map, 0, -1)) entry = PickEntryLocation(op, side);
    } else if (from == kFromOutside) {
      entry = area.OffMapEntryLocation(side);
    } else if (from != kNoMap) {
      // A group that came from a neighbouring area enters where this area's exit to that neighbour
      // lies. One that did not move keeps 255.
      entry = area.ExitLocationTo(from);
    }
    (side == 1 ? entrySide1_ : entrySide0_) = entry >= 0 && entry < kAreaLocations ? static_cast<uint8_t>(entry) : 255;
  }
  if (net_IsHost()) net_BroadcastEntryLocations(entrySide0_, entrySide1_);
}

void OperationTurnManager::CurrentBattle(int* map, int* ownGroup) const {
  if (map) *map = currentBattleMap_;
  if (ownGroup) *ownGroup = currentOwnGroup_;
}

void OperationTurnManager::BattleSupport(uint8_t* entrySide1, uint8_t* entrySide0, uint8_t* artillery, uint8_t* air) {
  if (entrySide1) *entrySide1 = entrySide1_;
  if (entrySide0) *entrySide0 = entrySide0_;
  auto sides = [&](int kind) -> uint8_t {
    bool has[2] = {false, false};
    for (int s = 0; s < 2 && currentArea_; ++s) {
      const auto& slots = support_[size_t(s)].slots[size_t(kind)];
      const int g = currentArea_->groups[size_t(s)];
      // The test for -1 is needed because empty slots also hold -1: without it a side with no
      // group here would match an empty slot and seem to have support.
      has[s] = g != -1 && std::find(slots.begin(), slots.end(), g) != slots.end();
    }
    return has[0] && has[1] ? 2 : has[0] ? 0 : has[1] ? 1 : 255;
  };
  if (artillery) *artillery = sides(kArtillery);
  if (air) *air = sides(kAirSupport);
}

// Moves the current map from pending_ to fought_, which is what lets NextContestedArea go on.
// Needs the area set by NextContestedArea and does nothing without one.
void OperationTurnManager::RecordBattle() {
  if (!currentArea_) return;
  for (size_t s = 0; s < 2; ++s)
    if (currentArea_->groups[s] != -1) currentArea_->fought[s] = 1;
  const int map = currentArea_->map;
  auto free = std::find(fought_.begin(), fought_.end(), -1);
  if (!Contains(fought_, map) && free != fought_.end()) *free = map;
  auto it = std::find(pending_.begin(), pending_.end(), map);
  // The last pending map fills the gap: with {12, 5, 30, -1}, recording map 12 leaves {30, 5, -1,
  // -1} and the count drops from 3 to 2. The entry before the first -1 exists because the map was
  // just found.
  if (it != pending_.end()) {
    auto last = std::find(pending_.begin(), pending_.end(), -1) - 1;
    *it = *last;
    *last = -1;
    --pendingCount_;
  }
  RefreshAreas();
  if (!IsNetworkGame() && planner_) planner_->ForgetClearedAreas();
}

bool OperationTurnManager::EndTurnIfDone(Operation* operation) {
  // True here means only that nothing failed; the phase has not ended while moves are unresolved
  // or battles remain.
  if (!turnResolved_ || pendingCount_ > 0) return true;
  return EndTurn(operation);
}

bool OperationTurnManager::IsOperationOver(Operation& op) {
  // With start turn 3 and 4 turns the last turn is 3 + 4 - 1 = 6, and the operation ends with its
  // afternoon.
  const int last = op.definition.startTurn + op.definition.turnCount - 1;
  if (turn_ == last && phase_ == 1) return true;
  RefreshAreas();
  // Before the last phase, the operation is over only if no area is contested and all areas share
  // one status.
  int status = -1;
  for (OperationArea* a = areas_.get(); a; a = a->next) {
    if (a->IsContested() || (status != -1 && a->status != status)) return false;
    status = a->status;
  }
  return true;
}

bool OperationTurnManager::EndTurn(Operation* operation) {
  Operation* op = operation ? operation : CurrentOperation();
  // A repeated call reports success without advancing the phase twice.
  if (operationOver || turnEnded_) return true;
  if (!op) return false;
  if (IsOperationOver(*op)) {
    operationOver = 1;
    return true;
  }
  phase_ = 1 - phase_;
  // Every group starts the new phase as resting except those in areas fought over in the phase
  // just ended. fought_ still holds those maps, since BeginTurn empties it later.
  resting_.fill(1);
  for (int32_t map : fought_) {
    OperationArea* a = map >= 0 && areas_ ? areas_->FindAreaOfMap(map) : nullptr;
    for (int32_t g : a ? a->groups : std::array<int32_t, 2>{-1, -1})
      if (g >= 0 && g < kCampaignGroups) resting_[size_t(g)] = 0;
  }
  turnEnded_ = true;
  spottingRolled_ = 0;
  // Opens the setup part of BeginTurn, which is skipped while battles are pending.
  noBattlePending_ = 1;
  for (int side = 0; side < 2; ++side)
    for (int kind : {kAirSupport, kArtillery, kResupply}) {
      // turn_ is still the ending turn here, so this is the capacity the slots were filled under.
      // Slots fill from the front, and the clamp keeps the index within the 7 slots.
      const int k = std::clamp(Capacity(side, kind, turn_), 0, kSupportSlots);
      auto& slots = support_[size_t(side)].slots[size_t(kind)];
      for (int i = 0; i < k; ++i) {
        const int g = slots[size_t(i)];
        if (g == -1) continue;
        // Unspent supports go back to the count, so those left from the morning can be used in the
        // afternoon.
        Unassign(CampaignGroupSide(g), kind, g);
        slots[size_t(i)] = -1;
      }
    }
  if (areas_) areas_->UpdateSupply(op);
  // Supply is worked out on the ending phase, and the areas are refreshed for the new one; turn_
  // can be read again only after this call.
  AdvanceOperationPhase(op);
  if (areas_) areas_->RefreshForNewPhase(op);
  turn_ = op->definition.startTurn + op->settings.turn;
  // Supports are counted per turn: the afternoon goes on with what the morning left.
  if (phase_ == 0) FillTurnCapacities(*op);
  // fought_ fills from the front, so -1 in its first entry means no battle took place in this
  // phase. Only then is the state saved or handed over here.
  if (fought_[0] == -1 && !HandOverState(*op)) return false;
  return true;
}

// The host saves before it sends the control code; a client waits for that announcement, then
// requests the file and loads it. Without a network the state is simply saved.
bool OperationTurnManager::HandOverState(Operation& op) {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  const std::string path = game ? game->gamePath : std::string();
  if (net_IsHost()) {
    SaveOperation(&op, path);
    net_HostSendControlCode(kAskForStateFile);
    return true;
  }
  if (!net_IsClient()) {
    SaveOperation(&op, path);
    return true;
  }
  StatusBar* bar = GetStatusBar();
  if (bar) {
    bar->SetText(GetResString(kMsgWaitingForStateFile));
    bar->SetVisible(true);
  }
  PresentScreen();
  // Ends on the announcement, on loss of the session, or on a return to the network setup mode;
  // the last two make the function fail below.
  while (!net_StateFileAnnounced() && net_IsClient() && GetCurrentMode() != kNetworkSetupMode) {
    NetPoll();
    PumpMessagesInBattle();
  }
  net_SetStateFileAnnounced(false);
  if (!net_IsClient() || GetCurrentMode() == kNetworkSetupMode) return false;
  if (bar) bar->SetVisible(false);
  net_RequestStateFile();
  if (LoadOperation(&op, path, 0) != 1) {
    ShowWarning(FormatResPath(kMsgCampaignFileMissing, path));
    return false;
  }
  return true;
}

void OperationTurnManager::BeginTurn() {
  // With battles still pending, as after loading in mid-phase, the lists and the placed groups
  // must stay as they are.
  if (noBattlePending_) {
    fought_.fill(-1);
    pending_.fill(-1);
    pendingCount_ = 0;
    currentArea_ = nullptr;
    if (phase_ == 0) {
      for (int side = 0; side < 2; ++side) groupsOnMap_[size_t(side)] += PlaceArrivals(side, turn_);
      RefreshAreas();
    }
    // One roll per phase. The flag is part of the saved section, so loading does not bring a
    // second roll.
    if (!spottingRolled_) {
      spottingResult_ = areas_ && areas_->RollSpotting(Weather(-1)) ? 1 : 0;
      spottingRolled_ = 1;
    }
  }
  turnResolved_ = turnEnded_ = loadedFromFile_ = false;
}

// With an empty out it places groups and changes the operation; with a span it only reports them.
// The span is indexed by map, hence the minimum size.
int OperationTurnManager::PlaceArrivals(int side, int turn, std::span<int32_t> out) {
  Operation* op = CurrentOperation();
  if (!op || !areas_ || (side != 0 && side != 1) || (!out.empty() && out.size() < kCampaignGroups)) return 0;
  struct Candidate {
    OpPlacement placement;
    int group;
    int points;
  };
  // Room for every placement of the side.
  std::vector<Candidate> candidates;
  const auto& placements = op->definition.placements[size_t(side)];
  candidates.reserve(placements.size());
  for (const OpPlacement& p : placements) {
    // Earlier placements stay candidates, so a group that found no room is tried again in a later
    // turn.
    if (p.arrivalTurn > turn) continue;
    const int group = op->battleGroups.FindByDefinition(p.definition);
    if (!IsGroup(op, group) || op->battleGroups.groups[size_t(group)].side != side) continue;
    // Skipping groups already on the map keeps a repeated call from placing them twice.
    if (areas_->FindAreaOfGroup(group)) continue;
    // Of several placements for one group, the first in the list counts.
    if (std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& c) { return c.group == group; }))
      continue;
    const BattleGroupDef* d = op->battleGroups.groups[size_t(group)].Definition();
    candidates.push_back({p, group, d ? BattleGroupDef::Points(*d) : 0});
  }
  // Stronger groups choose their areas first; equal points keep the order of the placements.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.points > b.points; });
  const size_t s = size_t(side);
  int count = 0;
  for (const Candidate& c : candidates) {
    const OpPlacement& p = c.placement;
    const bool onTime = p.arrivalTurn == turn;
    // A late group goes to its laterMap if it has one, otherwise its original map serves as the
    // point to measure distance from.
    const int targetMap = onTime ? p.map : p.laterMap != -1 ? p.laterMap : p.map;
    OperationArea* target = areas_->FindAreaOfMap(targetMap);
    if (!target) continue;
    OperationArea* area = target;
    // If its own side holds the spot, or a late group has no laterMap, the group takes the nearest
    // entry area of its side that has room. With free entry areas at distances 3 and 1, it takes
    // the one at 1; on a tie the earlier in the list wins.
    if (area->groups[s] != -1 || !(onTime || p.laterMap != -1)) {
      area = nullptr;
      int best = kUnreachable;
      for (OperationArea* a = areas_.get(); a; a = a->next) {
        if (a->entrySide != side || a->groups[s] != -1) continue;
        const int d = target->Distance(a->map);
        if (d < best) {
          best = d;
          area = a;
        }
      }
      if (!area) continue;
    }
    if (!out.empty()) {
      // Reporting covers only groups arriving in exactly this turn, and skips everything below
      // that would change state.
      if (onTime) {
        out[area->map] = c.group;
        ++count;
      }
      continue;
    }
    BattleGroup& g = op->battleGroups.groups[size_t(c.group)];
    if (!g.RequisitionTeams()) continue;
    area->groups[s] = c.group;
    resting_[size_t(c.group)] = area->status == side ? 1 : 0;
    // Arriving in an area of enemy status counts as entering from outside, which later sends
    // ChooseEntryLocations to the off-map entry.
    if (area->status == 1 - side) area->enteredFrom[s] = kFromOutside;
    if (!onTime && area->supplied[s]) g.SetSupplyLevels(3, 3);
    ++count;
  }
  return count;
}

void OperationTurnManager::PreviewArrivals(int turn, std::span<int32_t> out) {
  std::fill(out.begin(), out.end(), -1);
  const int local = CampaignLocalSide();
  PlaceArrivals(local, turn, out);
  // Enemy arrivals are added only if the local side may see them.
  if (SeesEnemy(local)) PlaceArrivals(1 - local, turn, out);
}

int OperationTurnManager::Weather(int turn) {
  const int t = turn == -1 ? turn_ : turn;
  return InTable(t) ? Tables().weather[size_t(t)] : 0;
}

// Hands the result over once, through the last error, and clears it so that a second call reports
// nothing.
void OperationTurnManager::TakeSpottingReport() {
  if (!spottingResult_) return;
  spottingResult_ = 0;
  lastError_ = CampaignLocalSide() == 0 ? kErrSpottedSide0 : kErrSpottedSide1;
}

std::array<uint8_t, 860> OperationTurnManager::BuildTurnBlock() const {
  std::array<uint8_t, 860> block;
  // Filling with 255 makes every untouched integer read back as -1, meaning none.
  block.fill(255);
  const int local = CampaignLocalSide();
  const SideSupport& s = support_[size_t(local)];
  for (int g = 0; g < kCampaignGroups; ++g) {
    // Each record serves two purposes: bytes 0 to 11 belong to the group of that number, bytes 12
    // to 19 to the map of that number. Artillery for group 5 goes to byte 100, while the move
    // order from map 5 stands at byte 113.
    const size_t at = size_t(g) * kRecordSize;
    auto holds = [&](int kind) {
      const auto& slots = s.slots[size_t(kind)];
      return std::find(slots.begin(), slots.end(), g) != slots.end();
    };
    if (holds(kArtillery)) WriteInt(block, at, g);
    if (holds(kAirSupport)) WriteInt(block, at + 4, g);
    if (holds(kResupply)) WriteInt(block, at + 8, g);
  }
  for (const OperationArea* a = areas_.get(); a; a = a->next) {
    const size_t at = size_t(a->map) * kRecordSize;
    block[at + 12] = a->map;
    block[at + 13] = a->moveTarget[size_t(local)];
    WriteInt(block, at + 16, a->groups[size_t(local)]);
  }
  return block;
}

void OperationTurnManager::ApplyPeerTurnBlock(std::span<const uint8_t, 860> bytes) {
  std::array<uint8_t, 860> block;
  std::copy(bytes.begin(), bytes.end(), block.begin());
  const Operation* op = CurrentOperation();
  const int peer = 1 - CampaignLocalSide();
  // Only the peer's own groups, standing where they stand here, and only
  // towards maps of the operation.
  auto peerGroup = [&](int32_t g) { return IsGroup(op, g) && op->battleGroups.groups[size_t(g)].side == peer; };
  for (OperationArea* a = areas_.get(); a; a = a->next) {
    const size_t at = size_t(a->map) * kRecordSize;
    const int32_t group = ReadInt(block, at + 16);
    const int target = block[at + 13];
    if (group == -1 || target == kNoMap || !peerGroup(group) || a->groups[size_t(peer)] != group) continue;
    if (!areas_->FindAreaOfMap(target)) continue;
    // The peer's orders pass the same checks as local ones, so a refused order leaves its code in
    // last error here as well.
    OrderMove(group, target);
  }
  for (int g = 0; g < kCampaignGroups; ++g) {
    const size_t at = size_t(g) * kRecordSize;
    if (const int32_t v = ReadInt(block, at + 4); peerGroup(v)) AssignAirSupport(v);
    if (const int32_t v = ReadInt(block, at); peerGroup(v)) AssignArtillery(v);
    if (const int32_t v = ReadInt(block, at + 8); peerGroup(v)) AssignResupply(v);
  }
}

bool OperationTurnManager::Write(GameFile& file) const {
  plat::ByteWriter w;
  Write(w);
  const std::vector<uint8_t> bytes = w.Take();
  return WriteGameFile(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// Has to match what Write produces: a field added there needs kFixedSectionSize raised, or Read
// asks for too few bytes.
size_t OperationTurnManager::SectionSize() const {
  size_t areaCount = 0;
  for (const OperationArea* a = areas_.get(); a; a = a->next) ++areaCount;
  return kFixedSectionSize + areaCount * kAreaRecordSize + (planner_ ? kSightingsSize : 0);
}

bool OperationTurnManager::Read(GameFile& file) {
  // The size comes from the present areas and planner, so the manager must already be reset for
  // the same operation before reading.
  std::vector<uint8_t> bytes(SectionSize());
  // A short file shrinks the buffer, which makes the reader run out and the read fail.
  bytes.resize(ReadGameFile(bytes.data(), 1, bytes.size(), file));
  plat::ByteReader r(bytes);
  return Read(r);
}

void OperationTurnManager::Write(plat::ByteWriter& w) const {
  for (const SideSupport& s : support_)
    for (int kind : {kAirSupport, kArtillery, kResupply}) {
      w.i32(s.remaining[size_t(kind)]);
      for (int32_t g : s.slots[size_t(kind)]) w.i32(g);
    }
  // Only the current turn's capacities are stored, and none for artillery, which comes from a
  // constant table.
  for (int kind : {kAirSupport, kResupply})
    for (int side = 0; side < 2; ++side) w.i32(Capacity(side, kind, turn_));
  for (int32_t n : groupsOnMap_) w.i32(n);
  for (int32_t m : fought_) w.i32(m);
  w.i32(phase_);
  w.u8(noBattlePending_);
  w.Bytes(resting_.data(), resting_.size());
  w.u8(spottingRolled_);
  for (const GroupReport* r : {&scattered_, &headOn_, &blocked_})
    for (int32_t g : *r) w.i32(g);
  for (int32_t m : pending_) w.i32(m);
  for (int32_t v : Tables().weather) w.i32(v);
  w.u8(currentBattleMap_);
  if (areas_) areas_->WriteAreas(w);
  if (planner_) planner_->WriteSightings(w);
}

// Takes the fixed part into local values and checks it before any member changes, so a bad value
// there leaves the manager as it was. turn_ is not in the section and must be set beforehand.
bool OperationTurnManager::Read(plat::ByteReader& r) {
  const Operation* op = CurrentOperation();
  if (!op) return false;
  bool ok = true;
  // Collects failures without stopping; the verdict falls once, after the whole fixed part has
  // been read.
  auto check = [&](bool good) { ok = ok && good; };
  // A side of -1 accepts groups of either side, as the reports need; support slots demand the
  // owning side.
  auto group = [&](int32_t g, int side) {
    return g == -1 || (IsGroup(op, g) && (side < 0 || op->battleGroups.groups[size_t(g)].side == side));
  };
  auto mapOrNone = [](int32_t m) { return m == -1 || (m >= 0 && m < kOperationMaps); };

  std::array<SideSupport, 2> support;
  for (int side = 0; side < 2; ++side)
    for (int kind : {kAirSupport, kArtillery, kResupply}) {
      int32_t& remaining = support[size_t(side)].remaining[size_t(kind)];
      remaining = r.i32();
      check(remaining >= -1 && remaining <= kCampaignGroups);
      for (int32_t& g : support[size_t(side)].slots[size_t(kind)]) check(group(g = r.i32(), side));
    }
  int32_t capacity[2][2];  // air, resupply by side
  for (auto& kind : capacity)
    for (int32_t& c : kind) check((c = r.i32()) >= 0 && c <= kCampaignGroups);
  std::array<int32_t, 2> onMap;
  for (int32_t& n : onMap) check((n = r.i32()) >= 0 && n <= kCampaignGroups);
  std::array<int32_t, kCampaignGroups> fought, pending;
  for (int32_t& m : fought) check(mapOrNone(m = r.i32()));
  const int32_t phase = r.i32();
  check(phase == 0 || phase == 1);
  const uint8_t noBattle = r.u8();
  check(noBattle <= 1);
  std::array<uint8_t, kCampaignGroups> resting;
  for (uint8_t& b : resting) check((b = r.u8()) <= 1);
  const uint8_t rolled = r.u8();
  check(rolled <= 1);
  std::array<GroupReport, 3> reports;
  for (GroupReport& report : reports)
    for (int32_t& g : report) check(group(g = r.i32(), -1));
  for (int32_t& m : pending) check(mapOrNone(m = r.i32()));
  std::array<int32_t, kCampaignTurns> weather;
  for (int32_t& w : weather) check((w = r.i32()) >= 0 && w <= 3);
  const uint8_t battleMap = r.u8();
  check(battleMap == 255 || battleMap < kOperationMaps);
  if (!ok || r.failed()) return false;
  if (areas_ && !areas_->ReadAreas(r, *op)) return false;
  // The computer opponent's sightings end the section.
  if (planner_ && !planner_->ReadSightings(r)) return false;

  support_ = support;
  // The stored capacities replace only the current turn's column of the shared tables.
  if (InTable(turn_))
    for (int side = 0; side < 2; ++side) {
      Tables().air[size_t(side)][size_t(turn_)] = capacity[0][side];
      Tables().resupply[size_t(side)][size_t(turn_)] = capacity[1][side];
    }
  groupsOnMap_ = onMap;
  fought_ = fought;
  phase_ = phase;
  noBattlePending_ = noBattle;
  resting_ = resting;
  spottingRolled_ = rolled;
  scattered_ = reports[0];
  headOn_ = reports[1];
  blocked_ = reports[2];
  pending_ = pending;
  Tables().weather = weather;
  currentBattleMap_ = battleMap;
  // The count is not stored, so it is derived again from the list.
  pendingCount_ = static_cast<int32_t>(std::count_if(pending_.begin(), pending_.end(), [](int32_t m) { return m != -1; }));
  loadedFromFile_ = true;
  // The section holds no entry locations; with 255 here the next call to NextContestedArea chooses
  // them afresh.
  if (!IsNetworkGame()) currentBattleMap_ = 255;
  return true;
}

}  // namespace hf4
