/*
 * Models the operation map as a doubly linked chain of areas, one map each, and resolves on it the
 * orders, moves, sightings and supply of both sides' battle groups. Each area has one group slot
 * per side and raw pointers to its neighbours, found through the exit locations of its map. The
 * whole chain must be linked before InitArea runs, and the chain-wide methods walk forward from
 * the area they are called on, so they belong on the head. Orders are kept in moveTarget until
 * ResolveAllMoves carries them out. Location owners and move priorities come from
 * CurrentOperation(), even where a method is handed an operation.
 */
#include "wargame/campaign/area_graph.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "wargame/battle_data/battle_files.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/battle_prep.h"
#include "wargame/campaign/campaign_data.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/shell/utilities.h"

namespace hf4 {

namespace {

constexpr int kExitPoints = 50;
// Byte offsets within a 32-byte location record: a 32-bit points value, a name of up to 20 bytes,
// and the one-byte number of the map an exit leads to.
constexpr size_t kPointsAt = 4, kNameAt = 8, kNameSize = 20, kLinkAt = 29;
constexpr char kReichExit[] = "to The Reich";

int (*g_random)() = &RandomNumber;
// One value for all areas, since LastMoveError is asked after the order and without an area: -1 no
// error, 0 no such neighbour, 1 the link is not the side's.
int g_lastMoveError = -1;

bool IsMap(int map) { return map >= 0 && map < kOperationMaps; }

int32_t LocationPoints(const std::array<uint8_t, 32>& l) {
  int32_t v;
  // Copied byte by byte because the record is a plain byte array with no alignment promised for a
  // 32-bit read.
  std::memcpy(&v, l.data() + kPointsAt, 4);
  return v;
}
bool IsExit(const std::array<uint8_t, 32>& l) { return LocationPoints(l) == kExitPoints; }

BattleGroup* GroupOf(Operation* op, int group) {
  if (!op || group < 0 || group >= op->battleGroups.count()) return nullptr;
  return &op->battleGroups.groups[size_t(group)];
}

// A group or definition that cannot be found gives -1, which loses to any priority of 0 or more in
// a head-on meeting.
int MovePriority(int group) {
  const BattleGroup* g = GroupOf(CurrentOperation(), group);
  const BattleGroupDef* d = g ? g->Definition() : nullptr;
  return d ? d->movePriority : -1;
}

// The owner of a location of an operation map: 255 when the location holds
// no points.
int LocationOwner(int map, int location) {
  const Operation* op = CurrentOperation();
  if (!op || !IsMap(map) || location < 0 || location >= kAreaLocations) return 255;
  if (op->locationPoints[size_t(map)][size_t(location)] == 0) return 255;
  return op->owners[size_t(map)][size_t(location)];
}

// The strategic screen's 81 border slots: the pair of maps each joins.
constexpr uint8_t kBorderPairs[81][2] = {
    {0, 1},   {0, 6},   {0, 7},   {1, 2},   {1, 10},  {1, 6},   {2, 3},   {2, 10},  {3, 4},   {3, 11},  {4, 5},
    {4, 15},  {4, 12},  {4, 11},  {5, 15},  {15, 16}, {12, 15}, {12, 13}, {11, 12}, {11, 13}, {11, 19}, {10, 11},
    {10, 19}, {9, 10},  {6, 10},  {6, 9},   {6, 8},   {6, 7},   {7, 8},   {7, 18},  {7, 17},  {8, 9},   {8, 19},
    {8, 18},  {9, 19},  {19, 22}, {19, 20}, {18, 19}, {22, 23}, {22, 31}, {21, 22}, {13, 23}, {23, 24}, {13, 14},
    {14, 16}, {16, 24}, {24, 32}, {32, 39}, {31, 32}, {31, 38}, {30, 31}, {29, 30}, {29, 37}, {28, 29}, {28, 36},
    {28, 35}, {27, 28}, {20, 28}, {21, 28}, {20, 21}, {18, 20}, {18, 26}, {17, 18}, {17, 26}, {17, 25}, {25, 26},
    {25, 33}, {26, 33}, {33, 34}, {26, 27}, {26, 34}, {34, 35}, {36, 40}, {37, 40}, {40, 41}, {37, 38}, {38, 39},
    {38, 41}, {41, 42}, {39, 42}, {35, 36}};

}  // namespace

void SetCampaignRandomForTest(int (*random)()) { g_random = random ? random : &RandomNumber; }
int CampaignDraw() { return g_random(); }

// Any player side other than 1, and missing settings, count as side 0, so callers can use 1 minus
// the result as an index without a check.
int CampaignLocalSide() {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game && game->playerSide == 1 ? 1 : 0;
}

bool SeesEnemy(int side) {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game && (side == 0 || side == 1) && game->Aid(kAidSeeEnemy, side) != 0;
}

int CampaignGroupSide(int group) {
  const BattleGroup* g = GroupOf(CurrentOperation(), group);
  return g && (g->side == 0 || g->side == 1) ? g->side : -1;
}

// The order of the two maps does not matter: 0 and 6 give slot 1, and so do 6 and 0. Maps that
// share no border slot give -1.
int BorderSlot(int mapA, int mapB) {
  for (int k = 0; k < 81; ++k)
    if ((kBorderPairs[k][0] == mapA && kBorderPairs[k][1] == mapB) ||
        (kBorderPairs[k][0] == mapB && kBorderPairs[k][1] == mapA))
      return k;
  return -1;
}

void ClearReport(GroupReport& report) { report.fill(-1); }

// Takes the first free entry, so a report must have been cleared to -1 first. When it is full the
// group is silently dropped.
void AppendToReport(GroupReport& report, int group) {
  for (int32_t& entry : report)
    if (entry == -1) {
      entry = group;
      return;
    }
}

// Filling with 255 makes the points of every location read as -1, neither 0 nor the exit value, so
// an area that is not yet initialised shows no exits.
OperationArea::OperationArea(int map) : map(static_cast<uint8_t>(map)) {
  for (auto& l : locations) l.fill(255);
}

OperationArea::~OperationArea() { ReleaseChain(); }

// An area owns everything after it in the chain. The neighbour pointers own nothing and point into
// the same chain, so they are dropped along with it.
void OperationArea::ReleaseChain() {
  // Iteratively, so a long list never recurses through destructors.
  OperationArea* a = next;
  while (a) {
    OperationArea* following = a->next;
    // Cut before the delete: the destructor calls ReleaseChain again and would otherwise free the
    // rest of the chain a second time.
    a->next = nullptr;
    delete a;
    a = following;
  }
  next = nullptr;
  previous = nullptr;
  neighbours.fill(nullptr);
  neighbourCount = 0;
}

// Reads the map's locations and turns each exit into a neighbour pointer. Areas not yet in the
// chain cannot be found, so linking comes first. On false the area may already be partly
// overwritten.
bool OperationArea::InitArea(Operation* operation) {
  if (!operation || !IsMap(map)) return false;
  status = static_cast<uint8_t>(operation->definition.mapState[map]);
  std::array<uint8_t, 320> raw;
  if (!ReadMapLocations(raw, map)) return false;
  for (int k = 0; k < kAreaLocations; ++k) std::copy_n(raw.begin() + k * 32, 32, locations[size_t(k)].begin());
  neighbours.fill(nullptr);
  neighbourCount = 0;
  for (const auto& l : locations) {
    // The first location without points ends the list.
    if (LocationPoints(l) == 0) break;
    if (!IsExit(l)) continue;
    // An area joins at most eight others; a map with more exits cannot be
    // an area of the campaign.
    if (neighbourCount == kAreaNeighbours) return false;
    const int target = l[kLinkAt];
    OperationArea* found = nullptr;
    // Searches outwards in both directions at once, as the wanted area may lie before or after
    // this one in the chain.
    for (OperationArea *f = next, *b = previous; (f || b) && !found; f = f ? f->next : nullptr,
                       b = b ? b->previous : nullptr) {
      if (f && f->map == target) found = f;
      else if (b && b->map == target) found = b;
    }
    // An exit whose map is not in the chain still takes a slot, holding null, so every loop over
    // the neighbours must test the pointer. Two exits to one map fill two slots with the same
    // area.
    neighbours[size_t(neighbourCount++)] = found;
  }
  const int owner = operation->definition.mapStartOwner[map];
  entrySide = owner == 0 || owner == 1 ? static_cast<uint8_t>(owner) : 255;
  waiting = {-1, -1};
  return true;
}

OperationArea* OperationArea::FindAreaOfGroup(int group) {
  if (group < 0) return nullptr;
  for (OperationArea* a = this; a; a = a->next)
    if (a->groups[0] == group || a->groups[1] == group) return a;
  return nullptr;
}

OperationArea* OperationArea::FindAreaOfMap(int map) {
  for (OperationArea* a = this; a; a = a->next)
    if (a->map == map) return a;
  return nullptr;
}

// The slot index is the side. Any group returned by FindAreaOfGroup therefore has a side here,
// which lets callers index with the result unchecked.
int OperationArea::SideOfGroup(int group) const {
  if (group < 0) return -1;
  return groups[0] == group ? 0 : groups[1] == group ? 1 : -1;
}

OperationArea* OperationArea::NeighbourWithMap(int target) const {
  for (int k = 0; k < neighbourCount; ++k)
    if (neighbours[size_t(k)] && neighbours[size_t(k)]->map == target) return neighbours[size_t(k)];
  return nullptr;
}

// Judged by this area's own exit location, not by the matching one on the neighbour's map, so the
// two directions of a link can have different owners. The first exit to that map decides; 255
// means no exit or no owner.
int OperationArea::LinkOwner(const OperationArea& neighbour) const {
  for (int k = 0; k < kAreaLocations; ++k)
    if (IsExit(locations[size_t(k)]) && locations[size_t(k)][kLinkAt] == neighbour.map) return LocationOwner(map, k);
  return 255;
}

int OperationArea::LastMoveError() { return g_lastMoveError; }

// A refused order leaves an earlier order of the group in place. If the group is on no area, or
// its area has no neighbours, the last error also stays as it was.
bool OperationArea::OrderGroupMove(int group, int target) {
  OperationArea* area = FindAreaOfGroup(group);
  if (!area) return false;
  if (area->map == target) {
    g_lastMoveError = -1;
    return false;
  }
  if (area->neighbourCount == 0) return false;
  g_lastMoveError = 0;
  OperationArea* to = area->NeighbourWithMap(target);
  if (!to) return false;
  const int side = area->SideOfGroup(group);
  if (area->LinkOwner(*to) != side) {
    g_lastMoveError = 1;
    return false;
  }
  // A side orders only one group into an area per phase.
  for (int k = 0; k < to->neighbourCount; ++k) {
    OperationArea* n = to->neighbours[size_t(k)];
    // This may also clear the group's own earlier order to the same target, which is set again
    // just below.
    if (n && n->moveTarget[size_t(side)] == to->map) n->moveTarget[size_t(side)] = kNoMap;
  }
  area->moveTarget[size_t(side)] = static_cast<uint8_t>(target);
  g_lastMoveError = -1;
  return true;
}

void OperationArea::CancelGroupMove(int group) {
  OperationArea* area = FindAreaOfGroup(group);
  if (area) area->moveTarget[size_t(area->SideOfGroup(group))] = kNoMap;
}

// The area is cleared before the group is looked up, so false can also mean that the group left
// the map but was not returned to its pool.
bool OperationArea::TakeGroupOff(int group, int mode, Operation* operation) {
  OperationArea* area = FindAreaOfGroup(group);
  if (!area) return false;
  const int side = area->SideOfGroup(group);
  area->moveTarget[size_t(side)] = kNoMap;
  area->groups[size_t(side)] = -1;
  BattleGroup* g = GroupOf(operation, group);
  return g && g->ReturnToPool(mode == 0, mode != 0);
}

bool OperationArea::HasMoveOrder(int group) {
  OperationArea* area = FindAreaOfGroup(group);
  return area && area->moveTarget[size_t(area->SideOfGroup(group))] != kNoMap;
}

// Fills only the first `count` entries of `out`. A map reached by two exits is listed twice.
int OperationArea::ReachableNeighbours(int side, std::span<int, kAreaNeighbours> out) const {
  int count = 0;
  for (int k = 0; k < neighbourCount; ++k) {
    const OperationArea* n = neighbours[size_t(k)];
    if (n && LinkOwner(*n) == side) out[size_t(count++)] = n->map;
  }
  return count;
}

int OperationArea::ExitLocationTo(int target) const {
  for (int k = 0; k < kAreaLocations; ++k)
    if (IsExit(locations[size_t(k)]) && locations[size_t(k)][kLinkAt] == target) return k;
  return 255;
}

// Tries three sources in turn: an off-map exit meant for the side, an exit to a neighbouring area
// the side holds, and last a location picked from the loaded battle block. 255 when all fail.
int OperationArea::OffMapEntryLocation(int side) {
  for (int k = 0; k < kAreaLocations; ++k) {
    const auto& l = locations[size_t(k)];
    if (!IsExit(l) || l[kLinkAt] != kOffMapLink) continue;
    // The length is bounded because a name may fill its 20 bytes without a terminating zero.
    const std::string_view name(reinterpret_cast<const char*>(l.data() + kNameAt),
                                strnlen(reinterpret_cast<const char*>(l.data() + kNameAt), kNameSize));
    // Among off-map exits this one name belongs to side 1, and every other name to side 0.
    if ((name == kReichExit ? 1 : 0) == side) return k;
  }
  for (int k = 0; k < kAreaLocations; ++k) {
    if (!IsExit(locations[size_t(k)])) continue;
    const OperationArea* n = NeighbourWithMap(locations[size_t(k)][kLinkAt]);
    if (n && n->status == side) return k;
  }
  Operation* op = CurrentOperation();
  if (!op || !LoadBattleBlock(op, map, 0, -1)) return 255;
  const int picked = PickEntryLocation(op, side);
  return picked >= 0 && picked < kAreaLocations ? picked : 255;
}

int OperationArea::VisibleEnemyGroup(int viewer) const {
  if (viewer != 0 && viewer != 1) return -1;
  const size_t e = size_t(1 - viewer);
  if (SeesEnemy(viewer) || IsContested() || contact[e] != -1 || spotted[e]) return groups[e];
  return -1;
}

// Groups outrank locations: only an area without any group takes its status from who owns the
// map's locations.
void OperationArea::RefreshStatus(Operation* operation) {
  const int enemy = 1 - CampaignLocalSide();
  if (IsContested()) {
    status = 2;
    contact[size_t(enemy)] = 1;
  } else if (groups[0] != -1) {
    status = 0;
  } else if (groups[1] != -1) {
    status = 1;
  } else {
    status = static_cast<uint8_t>(MapLocationsOwner(operation, map));
  }
  // Only a side's hold goes into the map's grid: 255 is no value a grid
  // cell may take.
  if (status <= 1) FillMapControl(operation, map, status);
}

// Clears what the last phase left behind. UpdateSupply reads `fought`, so it must run before this
// or the supply cost of a battle is lost.
void OperationArea::RefreshForNewPhase(Operation* operation) {
  const size_t enemy = size_t(1 - CampaignLocalSide());
  for (OperationArea* a = this; a; a = a->next) {
    // Contact outlasts the fight by one phase. A contested area holds 1; at the first refresh
    // after the fight ends it drops to 0 and the enemy stays visible, at the next to -1 and it is
    // hidden. While still contested, RefreshStatus puts it back to 1.
    if (a->contact[enemy] >= 0) --a->contact[enemy];
    a->enteredFrom = {kNoMap, kNoMap};
    a->fought = {0, 0};
    a->spotted = {0, 0};
    a->waiting = {-1, -1};
    a->RefreshStatus(operation);
  }
}

// 0 is no arrow. Side 0 uses 1 to 3 and side 1 uses 4 to 6: towards a higher map number, towards a
// lower one, and two groups of the side changing places. Side 1 moving from map 6 to 10 gives 4.
int OperationArea::ArrowKind(int side) const {
  if (side != 0 && side != 1) return 0;
  const int t = moveTarget[size_t(side)];
  if (t == kNoMap) return 0;
  const OperationArea* n = NeighbourWithMap(t);
  if (n && n->groups[size_t(side)] != -1 && n->moveTarget[size_t(side)] == map) return side == 0 ? 3 : 6;
  if (t > map) return side == 0 ? 1 : 4;
  return side == 0 ? 2 : 5;
}

int OperationArea::ArrowSlot(int side) const {
  if ((side != 0 && side != 1) || moveTarget[size_t(side)] == kNoMap) return -1;
  return BorderSlot(map, moveTarget[size_t(side)]);
}

// Breadth first over the neighbour links: the fewest steps, found once per
// area however many ways lead there.
int OperationArea::Distance(int target) const {
  if (map == target) return 0;
  std::array<int, kOperationMaps> steps;
  steps.fill(-1);
  std::deque<const OperationArea*> queue{this};
  steps[map] = 0;
  while (!queue.empty()) {
    const OperationArea* a = queue.front();
    queue.pop_front();
    for (int k = 0; k < a->neighbourCount; ++k) {
      const OperationArea* n = a->neighbours[size_t(k)];
      // A step count other than -1 means the area was already reached by a way at least as short.
      if (!n || steps[n->map] != -1) continue;
      steps[n->map] = steps[a->map] + 1;
      if (n->map == target) return steps[n->map];
      queue.push_back(n);
    }
  }
  return kUnreachable;
}

bool OperationArea::Reachable(int target) const { return Distance(target) != kUnreachable; }

// Side 0's orders may go astray: a draw of 0 to 19 out of 100 sends the group to another neighbour
// its side can enter, while 20 and above keeps the order. Only a local side 0 gets the report.
void OperationArea::ScatterOrders(GroupReport& report) {
  const bool reported = CampaignLocalSide() == 0;
  for (OperationArea* a = this; a; a = a->next) {
    const int group = a->groups[0];
    const int target = a->moveTarget[0];
    if (group == -1 || target == kNoMap) continue;
    if (g_random() % 100 >= 20) continue;
    std::array<int, kAreaNeighbours> candidates;
    const int count = a->ReachableNeighbours(0, candidates);
    if (count < 2) continue;
    // Two exits may lead to one map: with no other map among the
    // candidates the order stays as it is.
    if (std::all_of(candidates.begin(), candidates.begin() + count, [&](int m) { return m == target; })) continue;
    int pick;
    do pick = candidates[size_t(g_random() % count)];
    while (pick == target);
    a->moveTarget[0] = kNoMap;
    // Goes through the normal order, so another side 0 group already bound for the picked map
    // loses its order.
    OrderGroupMove(group, pick);
    if (reported) AppendToReport(report, group);
  }
}

// Sets marks but never clears them; RefreshForNewPhase does that. The result is therefore true for
// marks from an earlier call in the phase too.
bool OperationArea::RollSpotting(int weather) {
  const int local = CampaignLocalSide();
  const size_t e = size_t(1 - local);
  bool any = false;
  for (OperationArea* a = this; a; a = a->next) {
    if (a->groups[e] != -1 && !SeesEnemy(local)) {
      if (e == 1) {
        if (weather == 0 && g_random() % 100 < 100) a->spotted[1] = 1;
      } else if (a->groups[1] == -1 && g_random() % 100 < 5) {
        a->spotted[0] = 1;
      }
    }
    if (a->spotted[e]) any = true;
  }
  return any;
}

// Moves one group, first letting the group in its way move on. The caller has marked this area as
// visited and made sure it holds a group with an order.
void OperationArea::ResolveChain(int side, std::array<uint8_t, 43>& visited, GroupReport& blocked) {
  const size_t s = size_t(side);
  OperationArea* n = NeighbourWithMap(moveTarget[s]);
  if (!n) {
    moveTarget[s] = kNoMap;
    return;
  }
  // Two groups of one side heading for each other's areas would block each other for good, so they
  // change places directly and both orders are done.
  if (n->groups[s] != -1 && n->moveTarget[s] == map) {
    std::swap(groups[s], n->groups[s]);
    moveTarget[s] = kNoMap;
    n->moveTarget[s] = kNoMap;
    return;
  }
  if (n->groups[s] != -1 && n->moveTarget[s] != kNoMap && !visited[n->map]) {
    visited[n->map] = 1;
    n->ResolveChain(side, visited, blocked);
  }
  // Tested afresh, since the recursion may have emptied the area.
  if (n->groups[s] == -1) {
    n->groups[s] = groups[s];
    n->enteredFrom[s] = map;
    moveTarget[s] = kNoMap;
    // In a ring A to B to C to A, C's group is parked in A's waiting slot, B's moves into C, A's
    // moves into B, and here A takes C's group out of waiting.
    groups[s] = waiting[s];
    waiting[s] = -1;
  } else if (visited[n->map] && n->moveTarget[s] != kNoMap) {
    // A cycle: the group there is still due to leave, so this one waits
    // in the area to take its place.
    n->waiting[s] = groups[s];
    n->enteredFrom[s] = map;
    moveTarget[s] = kNoMap;
    groups[s] = -1;
  } else {
    moveTarget[s] = kNoMap;
    if (side == CampaignLocalSide()) AppendToReport(blocked, groups[s]);
  }
}

// Runs in two passes. Opposing groups heading for each other are settled first, so that they
// cannot pass through one another; then the remaining orders are followed chain by chain.
void OperationArea::ResolveAllMoves(GroupReport& headOn, GroupReport& blocked) {
  const int local = CampaignLocalSide();
  for (OperationArea* a = this; a; a = a->next)
    for (int side = 0; side < 2; ++side) {
      const size_t s = size_t(side), o = size_t(1 - side);
      for (int k = 0; k < a->neighbourCount && a->moveTarget[s] != kNoMap; ++k) {
        OperationArea* n = a->neighbours[size_t(k)];
        if (!n || n->map != a->moveTarget[s] || n->status == side) continue;
        if (n->groups[o] == -1 || n->moveTarget[o] != a->map) continue;
        const int mine = MovePriority(a->groups[s]), theirs = MovePriority(n->groups[o]);
        // The lower priority loses and a tie goes against side 0: at 3 against 3 side 1 advances.
        // The loser stays and the winner enters its area. Seen from the winner's area nothing is
        // done, as the pair is settled from the loser's.
        const bool loses = mine < theirs || (mine == theirs && side == 0);
        if (!loses || a->groups[o] != -1) continue;
        a->groups[o] = n->groups[o];
        a->enteredFrom[o] = n->map;
        a->enteredFrom[s] = kNoMap;
        n->groups[o] = -1;
        // The winner has already arrived, so its order must go or the second pass would act on it
        // again.
        n->moveTarget[o] = kNoMap;
        a->moveTarget[s] = kNoMap;
        if (side == local) AppendToReport(headOn, a->groups[s]);
      }
    }
  for (OperationArea* a = this; a; a = a->next)
    for (int side = 0; side < 2; ++side) {
      if (a->moveTarget[size_t(side)] == kNoMap || a->groups[size_t(side)] == -1) continue;
      // Fresh for every starting group, because marks left by another chain would stop this one
      // from letting the groups ahead move first.
      std::array<uint8_t, 43> visited{};
      visited[a->map] = 1;
      a->ResolveChain(side, visited, blocked);
    }
}

// A battle costs one level, but a group in supply goes straight back to 3, so the loss lasts only
// while it is cut off. At level 2, a group that fought and is cut off drops to 1; without a fight
// it stays at 2.
void OperationArea::UpdateSupply(Operation* operation) {
  for (OperationArea* a = this; a; a = a->next)
    for (int side = 0; side < 2; ++side) {
      const size_t s = size_t(side);
      BattleGroup* g = GroupOf(operation, a->groups[s]);
      if (!g) continue;
      int level = g->supplyLevel, shown = g->shownSupplyLevel;
      if (a->fought[s]) {
        if (level != 0) --level;
        if (shown != 0) --shown;
      }
      std::array<uint8_t, 43> visited{};
      // The side's own entry area is a source in itself. SupplyLine looks only at neighbours, so
      // that case is tested here first.
      if (a->entrySide == side || a->SupplyLine(side, visited)) {
        level = shown = 3;
        a->supplied[s] = 1;
      } else {
        // Cut off. In the other side's entry area that it holds, the group
        // is shown as supplied though it is not.
        if (a->status == side && a->entrySide == 1 - side) shown = 3;
        a->supplied[s] = 0;
      }
      g->SetSupplyLevels(level, shown);
    }
}

bool OperationArea::InSupply(int side) {
  std::array<uint8_t, 43> visited{};
  return SupplyLine(side, visited);
}

// Searches depth first for an entry area of the side, passing only through areas with the side's
// status and over links it owns. A contested area has status 2 and so breaks the line.
bool OperationArea::SupplyLine(int side, std::array<uint8_t, 43>& visited) {
  // Shared by the whole search: it stops loops, and an area that led nowhere is not tried again by
  // another way.
  visited[map] = 1;
  for (int k = 0; k < neighbourCount; ++k) {
    const OperationArea* n = neighbours[size_t(k)];
    if (n && LinkOwner(*n) == side && n->entrySide == side && n->status == side) return true;
  }
  for (int k = 0; k < neighbourCount; ++k) {
    OperationArea* n = neighbours[size_t(k)];
    if (n && !visited[n->map] && LinkOwner(*n) == side && n->status == side && n->SupplyLine(side, visited))
      return true;
  }
  return false;
}

// Neither a count nor map numbers are written, so the reader needs a chain of the same areas in
// the same order, and the field order must match ReadAreas. `supplied`, `waiting` and the
// neighbours are not stored.
void OperationArea::WriteAreas(plat::ByteWriter& w) const {
  for (const OperationArea* a = this; a; a = a->next) {
    for (int32_t g : a->groups) w.i32(g);
    for (uint8_t t : a->moveTarget) w.u8(t);
    for (uint8_t f : a->enteredFrom) w.u8(f);
    for (int32_t r : a->reserved) w.i32(r);
    w.u8(a->status);
    for (int32_t c : a->contact) w.i32(c);
    for (uint8_t f : a->fought) w.u8(f);
    for (uint8_t f : a->spotted) w.u8(f);
  }
}

// The operation's battle groups must be loaded already, as each group number is checked against
// their count and against the side of its slot.
bool OperationArea::ReadAreas(plat::ByteReader& r, const Operation& operation) {
  const int count = operation.battleGroups.count();
  // Only enteredFrom may hold the value for an arrival from outside the map; a move target may
  // not.
  auto mapByte = [](uint8_t m, bool outside) {
    return m == kNoMap || m < kOperationMaps || (outside && m == kFromOutside);
  };
  // Every record is checked before any area changes.
  auto pass = [&](plat::ByteReader& in, bool apply) {
    for (OperationArea* a = this; a; a = a->next) {
      OperationArea record(a->map);
      for (int side = 0; side < 2; ++side) {
        const int32_t g = in.i32();
        if (g < -1 || g >= count || (g >= 0 && operation.battleGroups.groups[size_t(g)].side != side)) return false;
        record.groups[size_t(side)] = g;
      }
      for (uint8_t& t : record.moveTarget)
        if (!mapByte(t = in.u8(), false)) return false;
      for (uint8_t& f : record.enteredFrom)
        if (!mapByte(f = in.u8(), true)) return false;
      for (int32_t& v : record.reserved) v = in.i32();
      record.status = in.u8();
      if (record.status > 2 && record.status != 255) return false;
      for (int32_t& c : record.contact) c = in.i32();
      for (uint8_t& f : record.fought)
        if ((f = in.u8()) > 1) return false;
      for (uint8_t& f : record.spotted)
        if ((f = in.u8()) > 1) return false;
      if (in.failed()) return false;
      if (apply) {
        a->groups = record.groups;
        a->moveTarget = record.moveTarget;
        a->enteredFrom = record.enteredFrom;
        a->reserved = record.reserved;
        a->status = record.status;
        a->contact = record.contact;
        a->fought = record.fought;
        a->spotted = record.spotted;
      }
    }
    return true;
  };
  // The checking pass runs on a copy of the reader, so `r` is still at the start of the records
  // for the second pass and does not advance if the check fails.
  plat::ByteReader check = r;
  return pass(check, false) && pass(r, true);
}

}  // namespace hf4
