// The operation turn manager: runs an operation's phases (a morning and an
// afternoon per turn). It owns the area graph and the computer opponent,
// takes the players' move orders and support assignments, resolves the
// phase, hands out the contested areas one by one, ends the phase (supply,
// weather, capacities, arrivals) and keeps its section of a saved
// operation.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/core/bytes.h"

#include "wargame/campaign/area_graph.h"

namespace hf4 {

struct Operation;
class GameFile;
class StrategicPlanner;

inline constexpr int kCampaignTurns = 16;
inline constexpr int kSupportSlots = 7;
inline constexpr int kCampaignGroups = 43;

// Codes of a refused request (last error); the strategic screen shows text
// kMsgCampaignRefusal + code.
inline constexpr int kMsgCampaignRefusal = 32356;
inline constexpr int kMsgWaitingForStateFile = 19531;
enum CampaignError : int {
  kErrNoNeighbour = 0,
  kErrLinkNotHeld = 1,
  kErrFirstMorning = 2,
  kErrHasAir = 3,
  kErrHasArtillery = 4,
  kErrHasResupply = 5,
  kErrUnreachableArea = 6,
  kErrNoEntryArea = 7,
  kErrSpottedSide0 = 8,
  kErrSpottedSide1 = 9,
  kErrNoneLeft = 10,
};

enum SupportKind : int { kResupply = 0, kAirSupport = 1, kArtillery = 2 };

// One side's support assignments for the phase.
struct SideSupport {
  std::array<std::array<int32_t, kSupportSlots>, 3> slots;  // by SupportKind; -1 empty
  std::array<int32_t, 3> remaining;                          // by SupportKind

  SideSupport() { Clear(); }
  void Clear() {
    for (auto& kind : slots) kind.fill(-1);
    remaining.fill(-1);
  }
  bool operator==(const SideSupport&) const = default;
};

// The module-wide tables of the campaign: weather and capacities per turn.
struct CampaignTables {
  std::array<int32_t, kCampaignTurns> weather{};
  std::array<std::array<int32_t, kCampaignTurns>, 2> resupply{};
  std::array<std::array<int32_t, kCampaignTurns>, 2> air{};
  bool operator==(const CampaignTables&) const = default;
};
// The constant artillery capacities of both sides by turn.
int ArtilleryCapacity(int side, int turn);

class OperationTurnManager {
 public:
  OperationTurnManager();
  virtual ~OperationTurnManager();
  OperationTurnManager(const OperationTurnManager&) = delete;
  OperationTurnManager& operator=(const OperationTurnManager&) = delete;

  // Everything rebuilt for the operation; false when an area cannot be
  // built (its battle data cannot be read, or it has too many exits).
  bool Reset(Operation* operation);
  // The area graph: false with last error 6 (an area cut off) or 7 (no
  // area, or a side without entry area).
  bool Validate();
  // The manager's section of a saved operation (its fixed part, its areas,
  // the computer opponent's sightings). Read fails on a short section or a
  // value the operation cannot hold.
  bool Read(GameFile& file);
  bool Write(GameFile& file) const;
  bool Read(plat::ByteReader& r);
  void Write(plat::ByteWriter& w) const;
  // Bytes of the section as Write makes it now.
  size_t SectionSize() const;

  // Orders (the local player's from the strategic screen, the peer's from
  // the order exchange). A refusal leaves its code in last error.
  bool OrderMove(int group, int map);
  void CancelMove(int group);
  virtual bool RemoveGroup(int group, int mode, Operation* operation);
  bool AssignResupply(int group) { return Assign(kResupply, group); }
  bool AssignAirSupport(int group) { return Assign(kAirSupport, group); }
  bool AssignArtillery(int group) { return Assign(kArtillery, group); }
  void UnassignResupply(int group) { Unassign(kResupply, group); }
  void UnassignAirSupport(int group) { Unassign(kAirSupport, group); }
  void UnassignArtillery(int group) { Unassign(kArtillery, group); }
  // After a battle: the group's air and artillery assignments, spent when
  // used, given back when not.
  virtual void ConsumeSupport(int group, bool airUsed, bool artilleryUsed);
  // The maps the group may be ordered to, -1 after the last.
  int Destinations(int group, std::array<int, kAreaNeighbours>& out);

  void ResolveTurn();
  // The next area to fight: its map, the local player's group and the
  // enemy's; false when none is left.
  virtual bool NextContestedArea(int* map, int* ownGroup, int* enemyGroup);
  void CurrentBattle(int* map, int* ownGroup) const;
  // The entry locations of the current battle (side 1 first; 255 none) and
  // which sides get artillery and the air strike (255 none, 0, 1, 2 both);
  // any output may be null.
  virtual void BattleSupport(uint8_t* entrySide1, uint8_t* entrySide0, uint8_t* artillery, uint8_t* air);
  // The current area's battle has been fought and its results applied.
  virtual void RecordBattle();
  // Ends the phase once every pending area has been fought.
  bool EndTurnIfDone(Operation* operation);
  // False when a network client could not take over the host's state.
  bool EndTurn(Operation* operation);
  void BeginTurn();
  void RefreshAreas();
  // Groups placed (or, with `out` of 43 entries, reported by map without
  // any change).
  int PlaceArrivals(int side, int turn, std::span<int32_t> out = {});
  void PreviewArrivals(int turn, std::span<int32_t> out);
  // The weather 0..3 of an absolute turn (-1 the current one).
  virtual int Weather(int turn);
  void TakeSpottingReport();

  // The turn block of the network order exchange: the local side's orders
  // and supports, and the peer's applied.
  std::array<uint8_t, 860> BuildTurnBlock() const;
  void ApplyPeerTurnBlock(std::span<const uint8_t, 860> block);

  OperationArea* Areas() const { return areas_.get(); }
  OperationArea* CurrentArea() const { return currentArea_; }
  StrategicPlanner* Planner() const { return planner_.get(); }
  const SideSupport& Support(int side) const { return support_[size_t(side & 1)]; }
  int LastError() const { return lastError_; }
  void ClearLastError() { lastError_ = -1; }
  int Phase() const { return phase_; }
  int Turn() const { return turn_; }
  int PendingCount() const { return pendingCount_; }
  bool NoBattlePending() const { return noBattlePending_ != 0; }
  bool Resting(int group) const { return group >= 0 && group < kCampaignGroups && resting_[size_t(group)]; }
  int GroupsOnMap(int side) const { return groupsOnMap_[size_t(side & 1)]; }
  const std::array<int32_t, kCampaignGroups>& PendingAreas() const { return pending_; }
  const std::array<int32_t, kCampaignGroups>& FoughtAreas() const { return fought_; }
  const GroupReport& ScatteredReport() const { return scattered_; }
  const GroupReport& HeadOnReport() const { return headOn_; }
  const GroupReport& BlockedReport() const { return blocked_; }
  bool SpottingResult() const { return spottingResult_ != 0; }
  bool LoadedFromFile() const { return loadedFromFile_; }
  uint8_t CurrentBattleMap() const { return currentBattleMap_; }
  static CampaignTables& Tables();
  // Tests stand a hand-made graph in place of the one a reset builds.
  void SetAreasForTest(std::unique_ptr<OperationArea> areas);
  void SetGroupsOnMapForTest(int side, int count) { groupsOnMap_[size_t(side & 1)] = count; }
  SideSupport& SupportForTest(int side) { return support_[size_t(side & 1)]; }

  // Set once the operation has ended.
  uint8_t operationOver = 0;

 private:
  bool Assign(int kind, int group);
  void Unassign(int kind, int group);
  void Unassign(int side, int kind, int group);
  void FillTurnCapacities(const Operation& operation);
  void ChooseEntryLocations();
  bool IsOperationOver(Operation& operation);
  bool HandOverState(Operation& operation);
  bool FirstMorning() const { return turn_ == 0 && phase_ == 0; }
  bool PutOnArea(OperationArea& area, int side, int group);

  std::array<SideSupport, 2> support_;
  std::array<int32_t, 2> groupsOnMap_{};
  int32_t phase_ = 0;
  uint8_t noBattlePending_ = 1;
  std::array<uint8_t, kCampaignGroups> resting_;
  uint8_t spottingRolled_ = 0;
  GroupReport scattered_, headOn_, blocked_;
  std::array<int32_t, kCampaignGroups> pending_, fought_;
  uint8_t currentBattleMap_ = 255;
  std::unique_ptr<OperationArea> areas_;
  OperationArea* currentArea_ = nullptr;
  int32_t turn_ = 0;
  int32_t lastError_ = -1;
  int32_t pendingCount_ = 0;
  uint8_t spottingResult_ = 0;
  std::unique_ptr<StrategicPlanner> planner_;
  int32_t currentOwnGroup_ = -1;
  uint8_t entrySide1_ = 255, entrySide0_ = 255;
  bool turnResolved_ = false, turnEnded_ = false, loadedFromFile_ = false;
};

// The program's one manager, or null outside its lifetime.
OperationTurnManager* GetOperationTurnManager();
// Tests put a fake in place of the manager (null restores it).
void SetOperationTurnManagerForTest(OperationTurnManager* manager);

}  // namespace hf4
