// The force-pool table and the pools in play.
#include "wargame/campaign/force_pools.h"

#include <algorithm>
#include <string>

#include "wargame/battle_data/adb_format.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/shell_links.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/campaign/campaign_data.h"

namespace hf4 {

std::vector<ForcePoolRow> ForcePoolTable;

namespace {

bool TeamTypeKnown(int side, int teamType) { return TeamTypeOf(side, teamType) != nullptr; }

// Side of a pool in play, or -1 when its row is unknown.
int PoolSide(const ForcePool& pool) {
  const ForcePoolRow* row = pool.Row();
  return row && row->side <= 1 ? row->side : -1;
}

}  // namespace

int32_t ScaledPoolCount(int32_t count) {
  const Operation* op = CurrentOperation();
  if (op && (op->definition.kind == 2 || op->definition.kind == 3)) return (2 * count + 2) / 3;
  return count;
}

int32_t ForcePoolRow::Total(int strength, int turn) const {
  if (strength < 0 || strength >= kPoolStrengths || turn < 0 || turn >= kPoolTurns) return 0;
  int32_t total = 0;
  for (const auto& cell : cells[size_t(strength)][size_t(turn)])
    if (cell) total += ScaledPoolCount(cell->count);
  return total;
}

bool ParseForcePools(std::span<const uint8_t> bytes, std::vector<ForcePoolRow>& table) {
  table.clear();
  plat::ByteReader r(bytes);
  r.Skip(kAdbHeaderSize);
  const int32_t poolCount = r.i32();
  const int32_t entryCount = r.i32();
  const int32_t packed = r.i32();
  if (r.failed() || poolCount < 0 || size_t(poolCount) > 1u << 16) return false;
  std::vector<uint8_t> records;
  size_t whole = 0;
  if (!UnpackCampaignTable(r, entryCount, packed, kForcePoolEntrySize, records, whole)) return false;

  std::vector<ForcePoolRow> rows(static_cast<size_t>(poolCount));
  // Only whole entries of a shorter stream count.
  for (size_t e = 0; e < whole; ++e) {
    plat::ByteReader in(std::span<const uint8_t>(records).subspan(e * kForcePoolEntrySize, kForcePoolEntrySize));
    const int32_t index = in.i32();
    const std::string name = in.FixedString(51);
    const uint8_t side = in.u8();
    const int32_t turn = in.i32();
    const int32_t strength = in.i32();
    if (index < 0 || index >= poolCount || side > 1 || turn < 0 || turn >= kPoolTurns || strength < 0 ||
        strength >= kPoolStrengths)
      return false;
    ForcePoolRow& row = rows[size_t(index)];
    if (row.index == -1) {
      row.index = index;
      row.name = name;
      row.side = side;
    }
    for (int c = 0; c < kPoolCells; ++c) {
      PoolCell cell;
      cell.teamType = in.i32();
      cell.count = in.i32();
      if (cell.teamType == -1) continue;
      // The cell's types index the team table of the row's side.
      if (!TeamTypeKnown(row.side, cell.teamType) || cell.count < 0) return false;
      row.cells[size_t(strength)][size_t(turn)][size_t(c)] = cell;
    }
  }
  table = std::move(rows);
  return true;
}

bool LoadForcePools() {
  return LoadCampaignDatabase("FPools.adb",
                              [](std::span<const uint8_t> bytes) { return ParseForcePools(bytes, ForcePoolTable); });
}

void FreeForcePools() { ForcePoolTable.clear(); }

const ForcePoolRow* ForcePool::Row() const {
  if (poolIndex < 0 || size_t(poolIndex) >= ForcePoolTable.size()) return nullptr;
  return &ForcePoolTable[size_t(poolIndex)];
}

int32_t ForcePool::Total(int strength, int turn) const {
  const ForcePoolRow* row = Row();
  return row ? row->Total(strength, turn) : 0;
}

std::span<const int> ForcePool::SubstituteKinds(int kind) {
  static constexpr int k0[] = {1, 2}, k1[] = {0, 2}, k2[] = {0, 1}, k7[] = {8, 9}, k8[] = {7, 9},
                       k9[] = {8, 7}, k12[] = {38}, k13[] = {14, 15}, k14[] = {13, 15}, k15[] = {13, 14},
                       k16[] = {17, 18}, k17[] = {16, 18}, k18[] = {16, 17}, k19[] = {20, 21},
                       k20[] = {19, 21}, k21[] = {19, 20}, k26[] = {27, 28, 29, 30, 31, 32},
                       k27[] = {26, 28, 29, 30, 31, 32}, k28[] = {26, 27, 29, 30, 31, 32},
                       k29[] = {26, 27, 28, 30, 31, 32}, k30[] = {31, 32, 33, 34, 35, 36, 26, 27, 28, 29},
                       k31[] = {30, 32, 33, 34, 35, 36, 26, 27, 28, 29},
                       k32[] = {30, 31, 33, 34, 35, 36, 26, 27, 28, 29}, k33[] = {34, 35, 36, 30, 31, 32},
                       k34[] = {33, 35, 36, 30, 31, 32}, k35[] = {33, 34, 36, 30, 31, 32},
                       k36[] = {33, 34, 35, 30, 31, 32}, k38[] = {12};
  switch (kind) {
    case 0: return k0;
    case 1: return k1;
    case 2: return k2;
    case 7: return k7;
    case 8: return k8;
    case 9: return k9;
    case 12: return k12;
    case 13: return k13;
    case 14: return k14;
    case 15: return k15;
    case 16: return k16;
    case 17: return k17;
    case 18: return k18;
    case 19: return k19;
    case 20: return k20;
    case 21: return k21;
    case 26: return k26;
    case 27: return k27;
    case 28: return k28;
    case 29: return k29;
    case 30: return k30;
    case 31: return k31;
    case 32: return k32;
    case 33: return k33;
    case 34: return k34;
    case 35: return k35;
    case 36: return k36;
    case 38: return k38;
    default: return {};
  }
}

bool ForcePool::Refill(int strength, int turn) {
  const ForcePoolRow* row = Row();
  if (!row || strength < 0 || strength >= kPoolStrengths || turn < 0 || turn >= kPoolTurns) return false;
  const PoolCells& from = row->cells[size_t(strength)][size_t(turn)];
  for (size_t c = 0; c < kPoolCells; ++c) {
    if (!from[c]) {
      cells[c].reset();
      continue;
    }
    cells[c] = PoolCell{from[c]->teamType, ScaledPoolCount(from[c]->count)};
  }
  total = row->Total(strength, turn);
  return true;
}

int ForcePool::TakeTeam(int kind) {
  const int side = PoolSide(*this);
  auto pick = [&](auto kindMatches) -> int {
    int best = -1, bestValue = 0;
    for (size_t c = 0; c < kPoolCells; ++c) {
      if (!cells[c] || cells[c]->count <= 0) continue;
      const TeamType* type = TeamTypeOf(side, cells[c]->teamType);
      if (!type || !kindMatches(type->kind)) continue;
      if (type->threatWeight > bestValue) {
        bestValue = type->threatWeight;
        best = static_cast<int>(c);
      }
    }
    return best;
  };
  int c = pick([kind](int k) { return k == kind; });
  if (c < 0) {
    const auto substitutes = SubstituteKinds(kind);
    c = pick([&](int k) { return std::find(substitutes.begin(), substitutes.end(), k) != substitutes.end(); });
  }
  if (c < 0) return -1;
  --cells[size_t(c)]->count;
  return cells[size_t(c)]->teamType;
}

bool ForcePool::GiveBackTeam(int teamType) {
  for (auto& cell : cells)
    if (cell && cell->teamType == teamType) {
      ++cell->count;
      return true;
    }
  return false;
}

int ForcePool::StrengthPercent() const {
  int64_t sum = 0;
  for (const auto& cell : cells)
    if (cell) sum += cell->count;
  if (total < sum) return 100;
  if (total == 0) return 0;
  return static_cast<int>(sum * 100 / total);
}

void ForcePool::Save(plat::ByteWriter& w) const {
  w.i32(listIndex);
  w.i32(poolIndex);
  for (size_t c = 0; c < kPoolCells; ++c) {
    if (!cells[c]) continue;
    w.i32(static_cast<int32_t>(c));
    w.i32(cells[c]->teamType);
    w.i32(cells[c]->count);
  }
  w.i32(-1);
  w.i32(total);
}

bool ForcePool::Load(plat::ByteReader& r, int32_t saveVersion) {
  ForcePool loaded;
  loaded.listIndex = r.i32();
  loaded.poolIndex = r.i32();
  if (r.failed() || !loaded.Row()) return false;
  const int side = PoolSide(loaded);
  for (;;) {
    const int32_t c = r.i32();
    if (r.failed()) return false;
    if (c == -1) break;
    PoolCell cell;
    cell.teamType = r.i32();
    cell.count = r.i32();
    if (r.failed() || c < 0 || c >= kPoolCells || !TeamTypeKnown(side, cell.teamType) || cell.count < 0)
      return false;
    loaded.cells[size_t(c)] = cell;
  }
  if (saveVersion > kOpFileVersion) {
    loaded.total = r.i32();
    if (r.failed()) return false;
  } else {
    const GameSettingsRecord* game = GetGameSettingsRecord();
    const Operation* op = CurrentOperation();
    const int strength = game ? game->strength[game->playerSide == 1 ? 1 : 0] : 0;
    const int turn = op ? op->settings.turn + op->definition.startTurn : 0;
    loaded.total = loaded.Total(strength, turn);
  }
  *this = loaded;
  return true;
}

int ForcePoolList::Add(int poolIndex) {
  ForcePool pool;
  pool.listIndex = count();
  pool.poolIndex = poolIndex;
  pools.push_back(pool);
  return pool.listIndex;
}

int ForcePoolList::IndexOf(int poolIndex) const {
  for (size_t k = 0; k < pools.size(); ++k)
    if (pools[k].poolIndex == poolIndex) return static_cast<int>(k);
  return -1;
}

bool ForcePoolList::RefillSide(int side, int strength, int turn) {
  for (ForcePool& pool : pools)
    if (PoolSide(pool) == side && !pool.Refill(strength, turn)) return false;
  return true;
}

void ForcePoolList::Save(plat::ByteWriter& w) const {
  w.i32(count());
  for (const ForcePool& pool : pools) pool.Save(w);
}

bool ForcePoolList::Load(plat::ByteReader& r, int32_t saveVersion) {
  pools.clear();
  const int32_t n = r.i32();
  // Every pool in play takes at least 16 bytes.
  if (r.failed() || n < 0 || size_t(n) > r.remaining() / 16) return false;
  std::vector<ForcePool> loaded(static_cast<size_t>(n));
  for (ForcePool& pool : loaded)
    if (!pool.Load(r, saveVersion)) return false;
  pools = std::move(loaded);
  return true;
}

}  // namespace hf4
