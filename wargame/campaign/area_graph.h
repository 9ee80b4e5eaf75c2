// The operation's areas: one per map of the operation, in map order, joined
// where a map's exit locations lead to another map of the operation. Each
// area knows which battle group of each side stands on it, their move
// orders, who holds it and the phase's flags; on top sit the campaign's
// spatial rules (moves, scattering, spotting, supply, distances).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/core/bytes.h"

namespace hf4 {

struct Operation;

inline constexpr int kAreaNeighbours = 8;
inline constexpr int kAreaLocations = 10;
inline constexpr int kAreaRecordSize = 33;
inline constexpr int kReportEntries = 21;
inline constexpr uint8_t kNoMap = 255;
inline constexpr uint8_t kFromOutside = 254;  // entered-from: an arrival into enemy-held ground
inline constexpr uint8_t kOffMapLink = 254;   // a location's link byte: the exit leaves the operation
inline constexpr int kUnreachable = 999;

// A report of battle groups: -1 after the last; a full report takes no more.
using GroupReport = std::array<int32_t, kReportEntries>;
void ClearReport(GroupReport& report);
void AppendToReport(GroupReport& report, int group);

struct OperationArea {
  explicit OperationArea(int map);
  // Frees the areas that follow it.
  ~OperationArea();
  OperationArea(const OperationArea&) = delete;
  OperationArea& operator=(const OperationArea&) = delete;

  std::array<int32_t, 2> groups{-1, -1};
  std::array<int32_t, 2> contact{-1, -1};  // only the local player's enemy's is kept
  std::array<uint8_t, 2> moveTarget{kNoMap, kNoMap};
  std::array<uint8_t, 2> enteredFrom{kNoMap, kNoMap};
  std::array<int32_t, 2> reserved{-1, -1};
  uint8_t status = 255;  // 0/1 held by that side, 2 contested or mixed, 255 unowned
  std::array<uint8_t, 2> fought{};
  std::array<uint8_t, 2> spotted{};
  uint8_t map = 0;
  uint8_t entrySide = 255;
  std::array<uint8_t, 2> supplied{1, 1};
  std::array<std::array<uint8_t, 32>, kAreaLocations> locations{};
  OperationArea* next = nullptr;
  OperationArea* previous = nullptr;
  std::array<OperationArea*, kAreaNeighbours> neighbours{};
  int32_t neighbourCount = 0;
  std::array<int32_t, 2> waiting{-1, -1};

  // Frees every following area and clears the links and neighbours.
  void ReleaseChain();
  // Status, locations, neighbours and entry side from the operation; false
  // when the map's battle data cannot be read or it has more exits than
  // an area has neighbours.
  bool InitArea(Operation* operation);
  OperationArea* FindAreaOfGroup(int group);
  OperationArea* FindAreaOfMap(int map);
  bool IsContested() const { return groups[0] != -1 && groups[1] != -1; }
  // The side whose slot holds the group here, -1 none.
  int SideOfGroup(int group) const;

  // Orders the group to the neighbouring area of the map; false with the
  // reason in LastMoveError (-1 also for an order to its own area).
  bool OrderGroupMove(int group, int map);
  static int LastMoveError();
  void CancelGroupMove(int group);
  bool TakeGroupOff(int group, int mode, Operation* operation);
  bool HasMoveOrder(int group);
  // The maps of the neighbours whose link the side holds; out holds 8.
  int ReachableNeighbours(int side, std::span<int, kAreaNeighbours> out) const;
  // The owner of the link to the neighbour (255 none).
  int LinkOwner(const OperationArea& neighbour) const;

  // Location indices 0..9, 255 none.
  int ExitLocationTo(int map) const;
  int OffMapEntryLocation(int side);
  int VisibleEnemyGroup(int viewer) const;

  void RefreshStatus(Operation* operation);
  void RefreshForNewPhase(Operation* operation);
  int ArrowKind(int side) const;
  int ArrowSlot(int side) const;
  int Distance(int map) const;
  bool Reachable(int map) const;

  void ScatterOrders(GroupReport& report);
  // The spotting roll with the current turn's weather.
  bool RollSpotting(int weather);
  void ResolveAllMoves(GroupReport& headOn, GroupReport& blocked);
  void UpdateSupply(Operation* operation);
  bool InSupply(int side);

  // 33 bytes an area, in list order, with no count.
  void WriteAreas(plat::ByteWriter& w) const;
  // False when a record is short or holds a group, map or status that the
  // operation cannot have.
  bool ReadAreas(plat::ByteReader& r, const Operation& operation);

 private:
  OperationArea* NeighbourWithMap(int map) const;
  void ResolveChain(int side, std::array<uint8_t, 43>& visited, GroupReport& blocked);
  bool SupplyLine(int side, std::array<uint8_t, 43>& visited);
};

// The local player's side (0 when no game is set up) and whether a side
// sees every enemy group.
int CampaignLocalSide();
bool SeesEnemy(int side);
// The side of a battle group of the current operation; -1 for none.
int CampaignGroupSide(int group);

// The strategic screen's border slot of a pair of maps; -1 none.
int BorderSlot(int mapA, int mapB);

// Tests script the campaign's draws; null restores RandomNumber.
void SetCampaignRandomForTest(int (*random)());
int CampaignDraw();

}  // namespace hf4
