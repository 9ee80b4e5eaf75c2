// The campaign databases of the demo set.
#include "tools/lib/hf4_campaign_db_writer.h"

#include <algorithm>
#include <filesystem>
#include <span>

#include "platform/core/bytes.h"
#include "tools/lib/hf4_adb_writer.h"
#include "tools/lib/hf4_map_writer.h"

namespace demo {

namespace {

constexpr std::string_view kHeader = "Hedgefire campaign database, demo 1.0";

// The demo team types of either side: 0 rifle squad (kind 3), 1 anti-tank
// gun (13), 2 tank (1), 3 pioneers (4).
constexpr int kRifles = 0, kGun = 1, kTank = 2, kPioneers = 3;
// Side 1's team type of class 4 (a pair, kind 7 like the rifle squad).
constexpr int kAxisClass4Team = 10;

}  // namespace

std::vector<uint8_t> BuildMapIndex(const std::vector<std::string>& names) {
  plat::ByteWriter w;
  for (size_t k = 0; k < 43; ++k) w.FixedString(k < names.size() ? names[k].substr(0, 8) : "", 9);
  return w.Take();
}

std::vector<uint8_t> EncodeBattleGroupDef(const hf4::BattleGroupDef& d) {
  plat::ByteWriter w;
  w.i32(d.id);
  w.FixedString(d.name, 52);
  w.i32(d.groupClass);
  w.i8(d.side);
  w.Zeros(3);
  w.i32(d.movePriority);
  for (int32_t kind : d.teamKinds) w.i32(kind);
  w.FixedString(d.text, 26);
  for (uint8_t v : d.commanderValues) w.u8(v);
  w.Zeros(2);
  w.i32(d.image);
  w.i32(d.forcePool);
  return w.Take();
}

std::vector<uint8_t> BattleGroupsAdb(const std::vector<hf4::BattleGroupDef>& definitions) {
  std::vector<uint8_t> raw;
  for (const auto& d : definitions) {
    const auto record = EncodeBattleGroupDef(d);
    raw.insert(raw.end(), record.begin(), record.end());
  }
  const auto packed = Pack(raw);
  plat::ByteWriter w;
  w.FixedString(kHeader, 38);
  w.i32(static_cast<int32_t>(definitions.size()));
  w.i32(static_cast<int32_t>(packed.size()));
  w.Bytes(packed);
  return w.Take();
}

std::vector<uint8_t> EncodeForcePoolEntry(const ForcePoolEntrySpec& e) {
  plat::ByteWriter w;
  w.i32(e.pool);
  w.FixedString(e.name, 51);
  w.u8(e.side);
  w.i32(e.turn);
  w.i32(e.strength);
  for (size_t c = 0; c < 45; ++c) {
    w.i32(c < e.cells.size() ? e.cells[c][0] : -1);
    w.i32(c < e.cells.size() ? e.cells[c][1] : 0);
  }
  return w.Take();
}

std::vector<uint8_t> ForcePoolsAdb(int poolCount, const std::vector<ForcePoolEntrySpec>& entries) {
  std::vector<uint8_t> raw;
  for (const auto& e : entries) {
    const auto record = EncodeForcePoolEntry(e);
    raw.insert(raw.end(), record.begin(), record.end());
  }
  const auto packed = Pack(raw);
  plat::ByteWriter w;
  w.FixedString(kHeader, 38);
  w.i32(poolCount);
  w.i32(static_cast<int32_t>(entries.size()));
  w.i32(static_cast<int32_t>(packed.size()));
  w.Bytes(packed);
  return w.Take();
}

std::vector<hf4::BattleGroupDef> DemoBattleGroupDefs() {
  // Team kinds of the demo team types.
  static const std::vector<int32_t> kLayouts[] = {
      {3, 3, 3, 4},          // infantry
      {3, 3, 13, 4},         // infantry with a gun
      {1, 1, 3, 3},          // armour
      {1, 3, 3, 13, 4, 3}};  // mixed
  std::vector<hf4::BattleGroupDef> rows;
  for (int k = 0; k < 42; ++k) {
    hf4::BattleGroupDef d;
    const int side = k <= 20 ? 1 : 0;
    const int n = side == 1 ? k : k - 21;
    d.id = k;
    d.name = std::string(side == 0 ? "Allied " : "Axis ") + "Battle Group " + std::to_string(n + 1);
    d.groupClass = n % 6;
    d.side = static_cast<int8_t>(side);
    d.movePriority = 1 + n % 5;
    const auto& layout = kLayouts[size_t(n) % 4];
    for (size_t s = 0; s < layout.size(); ++s) d.teamKinds[s] = layout[s];
    // The battle group screen centres it under the group's picture, in a
    // panel about 16 characters wide (the record holds 25).
    d.text = side == 0 ? "Take the ground" : "Hold the line";
    // The sides' commanders differ in every byte for the same row number.
    const int c = n + (side == 0 ? 1 : 0);
    d.commanderValues = {uint8_t(1 + c % 3), uint8_t(2 + c % 2), uint8_t(c % 4), uint8_t(1 + c % 5)};
    d.image = n % 8;
    d.forcePool = side;
    if (k == kPlanMixRow) {
      // The single battle's computer side: a rifle squad, the class-4 team,
      // the anti-tank gun and a tank, from a pool of its own.
      d.name = "Axis Kampfgruppe";
      d.teamKinds.fill(-1);
      const int32_t mix[] = {7, 7, 13, 1};
      std::copy(std::begin(mix), std::end(mix), d.teamKinds.begin());
      d.forcePool = kPlanMixPool;
    }
    rows.push_back(d);
  }
  return rows;
}

std::vector<ForcePoolEntrySpec> DemoForcePoolEntries() {
  std::vector<ForcePoolEntrySpec> entries;
  for (int side = 0; side < 2; ++side)
    for (int strength = 0; strength < 5; ++strength)
      for (int turn = 0; turn < 16; ++turn) {
        ForcePoolEntrySpec e;
        e.pool = side;
        e.name = side == 0 ? "Allied reserve" : "Axis reserve";
        e.side = static_cast<uint8_t>(side);
        e.turn = turn;
        e.strength = strength;
        e.cells = {{kRifles, 6 + 2 * strength}, {kGun, 1 + strength / 2}, {kTank, 1 + strength}, {kPioneers, 2}};
        entries.push_back(e);
      }
  // The plan mix's pool: one of each, the rifle squad's cell first so that
  // the first foot slot takes it and the second the class-4 team.
  for (int strength = 0; strength < 5; ++strength)
    for (int turn = 0; turn < 16; ++turn) {
      ForcePoolEntrySpec e;
      e.pool = kPlanMixPool;
      e.name = "Axis Kampfgruppe";
      e.side = 1;
      e.turn = turn;
      e.strength = strength;
      e.cells = {{kRifles, 1}, {kAxisClass4Team, 1}, {kGun, 1}, {kTank, 1}};
      entries.push_back(e);
    }
  return entries;
}

bool WriteHf4CampaignDatabases(const std::string& programFolder) {
  std::error_code ec;
  std::filesystem::create_directories(programFolder + "/Maps", ec);
  std::filesystem::create_directories(programFolder + "/Data/Base", ec);
  std::vector<std::string> names;
  for (const DemoOperationMap& m : DemoOperationMaps()) {
    names.resize(std::max(names.size(), size_t(m.index) + 1));
    names[size_t(m.index)] = m.map.name;
  }
  const auto index = BuildMapIndex(names);
  const auto groups = BattleGroupsAdb(DemoBattleGroupDefs());
  const auto pools = ForcePoolsAdb(kPlanMixPool + 1, DemoForcePoolEntries());
  return WriteDemoFile(programFolder + "/Maps/Index.mpi", std::as_bytes(std::span(index))) &&
         WriteDemoFile(programFolder + "/Data/Base/BGroups.adb", std::as_bytes(std::span(groups))) &&
         WriteDemoFile(programFolder + "/Data/Base/FPools.adb", std::as_bytes(std::span(pools)));
}

}  // namespace demo
