// Battle groups: the formations the campaign moves, defined once in
// "BGroups.adb", each with the force block that fights when it is in a
// battle, filled from its force pool and refitted between battles.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "wargame/battle_data/battle_records.h"

namespace hf4 {

struct ForcePool;

inline constexpr int kBattleGroupDefSize = 168;
inline constexpr int kBattleGroupSlots = 15;
inline constexpr int kTeamKinds = 39;
inline constexpr size_t kBattleGroupSavedSize = 24819;

// One row of the battle-group definitions.
struct BattleGroupDef {
  int32_t id = -1;  // -1 empty
  std::string name;
  int32_t groupClass = -1;  // 0..5
  int8_t side = -1;
  int32_t movePriority = -1;
  std::array<int32_t, kBattleGroupSlots> teamKinds{-1, -1, -1, -1, -1, -1, -1, -1,
                                                   -1, -1, -1, -1, -1, -1, -1};
  std::string text;
  // Doctrine, plan tempo, posture bias and plan boldness of the battle's
  // side commander (bytes 26..29 of the text field).
  std::array<uint8_t, 4> commanderValues{};
  int32_t image = 0;
  int32_t forcePool = 0;

  // The sum of the team kind points of its slots.
  static int Points(const BattleGroupDef& definition);
};

// The rows of "BGroups.adb", kept for the run.
extern std::vector<BattleGroupDef> BattleGroupDefs;

// Vehicle kinds for requisition: 1, 2 and 13 and above.
bool IsVehicleTeamKind(int kind);

// The bytes of "BGroups.adb" into the table: counts at least 0, n x 168
// bytes at most 16 MiB, the stream inside the file, and every used row's
// side, class and team kinds in range. Rows past a shorter stream stay
// empty; a stream unpacking to more than n rows fails.
bool ParseBattleGroupDefs(std::span<const uint8_t> bytes, std::vector<BattleGroupDef>& table);
// Every used row's force pool against the loaded force-pool table.
bool BattleGroupPoolsValid(const std::vector<BattleGroupDef>& table);
// Reads "BGroups.adb" from the base data folder; a missing or damaged file
// is reported (28465 and the path).
bool LoadBattleGroupDefs();
void FreeBattleGroupDefs();

// The force block's team-slot fields of the operation layer: the
// definition slot 0..14 it fills and its new-team flag.
int ForceTeamDefinitionSlot(const ForceTeamEntry& entry);
void SetForceTeamDefinitionSlot(ForceTeamEntry& entry, int slot);
inline bool IsNewForceTeam(const ForceTeamEntry& entry) { return entry.trailer[0] != 0; }
inline void SetNewForceTeam(ForceTeamEntry& entry, bool on) { entry.trailer[0] = on ? 1 : 0; }

// An empty force block of the side: every slot numbered and reset.
void InitForceBlock(int side, ForceBlock* force);
// A new team of the type in the first free slot; its slot or -1.
int AddForceTeam(int teamType, int side, ForceBlock* force, int unused, int definitionSlot);
void SortForceTeams(ForceBlock* force);
int ForceTeamValue(const ForceBlock& force, int team);
// The weapon type a member handles (255 none).
int ForceMemberWeapon(int side, const ForceBlock& force, int team, int member);

struct BattleGroup {
  int8_t side = 0;
  int32_t number = 0;
  ForceBlock force;
  int32_t definition = -1;
  int32_t pool = -1;  // in the operation's force-pool list
  int32_t supplyLevel = 0;  // 0..3; below 0 blocks refits
  int32_t shownSupplyLevel = 0;
  int32_t arrivalTurn = 0;
  int8_t holding = 0;
  int8_t fresh = 1;

  BattleGroup() = default;
  BattleGroup(int number, int definition, int pool, int arrivalTurn, int holding);
  bool operator==(const BattleGroup& other) const;

  const BattleGroupDef* Definition() const;
  ForcePool* Pool() const;
  void SetSupplyLevels(int level, int shownLevel);
  bool RequisitionTeams();
  bool RepairAndResupply();
  bool ReturnToPool(bool all, bool kept);
  void Rest();
  void ClearHolding() { holding = 0; }
  int FirepowerRating() const;
  bool VehicleNeedsRepair(int vehicleSlot) const;
  // Null when the team of that definition slot has no leader.
  const char* TeamLeaderName(int definitionSlot) const;
  void PublishSoldiers() const;
  void Save(plat::ByteWriter& w) const;
  // False on a short read or a field out of range.
  bool Load(plat::ByteReader& r);

 private:
  bool TakeSlot(int definitionSlot);
};

// The operation's battle groups and the group fighting for each side.
struct BattleGroupList {
  std::vector<BattleGroup> groups;
  std::array<int32_t, 2> current{-1, -1};

  int32_t count() const { return static_cast<int32_t>(groups.size()); }
  bool operator==(const BattleGroupList&) const = default;
  int Add(int definition, int pool, int arrivalTurn, int holding);
  bool RequisitionAll();
  void SetCurrent(int side, int index);
  int FirstOfSide(int side) const;
  int FindByDefinition(int definition) const;
  void Save(plat::ByteWriter& w) const;
  // A count below 1 gives an empty list; false (list empty) on a short read
  // or a bad group.
  bool Load(plat::ByteReader& r);
};

// Tests script the draws of the refits; null restores RandomNumber.
void SetBattleGroupRandomForTest(int (*random)());

}  // namespace hf4
