// The battle data file of a map, the control grid and victory-location
// owners, the settlement of a force-morale collapse, entry zones, map marks,
// side scores and the teardown of a battle's records.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/game_files.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/shell_links.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/delayed_rings.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/tasks/task_layer.h"

namespace hf4 {

// A name may fill all nine characters and then has no terminator, so the length is taken with
// strnlen and an entry must not be used as a C string.
std::array<std::array<char, 9>, kOperationMaps> OperationMapNames{};

namespace {

// Takes exactly 32 bytes from the file and decodes from the kept copy: column at 0, row at 1,
// value at 4. The remaining bytes survive only in raw.
void ReadLocation(plat::ByteReader& r, VictoryLocation& l) {
  r.Bytes(l.raw.data(), l.raw.size());
  plat::ByteReader fields(l.raw);
  l.column = fields.u8();
  l.row = fields.u8();
  fields.Skip(2);
  l.value = fields.i32();
}

// Falls back to side 0 while there is no settings record.
int PlayerSide() {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game ? game->playerSide : 0;
}

// The control grid is 25 by 25, so this test keeps column * 25 + row within 0 to 624. Code that
// indexes a grid by a location relies on it.
bool LocationOnMap(const VictoryLocation& l) { return l.column < 25 && l.row < 25; }

}  // namespace

// The fields follow each other without padding, so the order of the reads is the file layout: 4
// bytes, 1 byte, ten locations of 32 bytes, the 9-byte name and two texts.
bool ParseBattleFile(std::span<const uint8_t> bytes, BattleData& out) {
  plat::ByteReader r(bytes);
  out.value = r.i32();
  out.map = r.i8();
  for (VictoryLocation& l : out.locations) ReadLocation(r, l);
  // The name and the texts end at their first NUL or at the end of their
  // field, whichever comes first.
  out.mapName = r.FixedString(9);
  for (std::string& text : out.briefing) text = r.FixedString(kBattleTextSize);
  return r.ok();
}

// A location with value 0 is unused and its coordinates are not looked at. With a non-zero value
// it must lie on the grid, since later code uses its coordinates as an index.
bool BattleFileValuesValid(const BattleData& data) {
  if (data.map < 0 || data.map >= kOperationMaps) return false;
  for (const VictoryLocation& l : data.locations)
    if (l.value != 0 && !LocationOnMap(l)) return false;
  return true;
}

// Returns false only for a null battleData; the other failures go to COM_ReportError with one
// shared message. The operation may be null, in which case the player's side owns everything.
bool ReadBattleData(Operation* operation, BattleData* battleData, int map) {
  if (!battleData) return false;
  BattleData& data = *battleData;
  // The question mark stands in for a map index outside the list. It fails the plain name test
  // below and also shows up in the message's path.
  std::string name = "?";
  if (map >= 0 && map < kOperationMaps) {
    const auto& entry = OperationMapNames[map];
    name.assign(entry.data(), strnlen(entry.data(), entry.size()));
  }
  const std::string path = std::string(GetDataPath(1)) + name + ".btd";
  const std::string failure = FormatResPath(kMsgBattleFileMissing, path);
  if (map < 0 || map >= kOperationMaps || !IsPlainMapName(name)) COM_ReportError(failure);
  GameFile file;
  if (!file.Open(path, "rb")) COM_ReportError(failure);
  std::vector<uint8_t> bytes(kBattleFileSize);
  const size_t got = file.Read(bytes.data(), bytes.size());
  file.Close();
  // A short file is as unusable as a missing one.
  if (got != bytes.size() || !ParseBattleFile(bytes, data) || !BattleFileValuesValid(data))
    COM_ReportError(failure);

  ReadMapSummary(std::string(GetDataPath(1)) + name + ".txt", data.summary);
  const int player = PlayerSide();
  // Owners stored in the operation count only once hasOwners is set for this map. The control grid
  // further down has no such flag and is taken whenever there is an operation.
  if (operation && operation->hasOwners[map])
    data.owners = operation->owners[map];
  else
    data.owners.fill(static_cast<uint8_t>(player));
  if (operation)
    data.controlGrid = operation->grids[map];
  else
    data.controlGrid.fill(static_cast<uint8_t>(player));
  return true;
}

// Lays a stored grid over the blocks of the loaded map. The column count doubles as the row stride
// of Megatiles, so it must be the map's width in blocks, not in tiles.
void ApplyControlGrid(const uint8_t* grid, int columns, int rows) {
  if (!grid) return;
  columns = std::clamp(columns, 0, 25);
  rows = std::clamp(rows, 0, 25);
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < rows; ++r) {
      // The two arrays run in different directions: with 20 columns, column 2, row 3 is block 3 *
      // 20 + 2 = 62 but grid entry 2 * 25 + 3 = 53.
      const size_t m = static_cast<size_t>(r) * columns + c;
      if (m >= Megatiles.size()) continue;
      const uint8_t g = grid[c * 25 + r];
      // Grid value 0 gives the block to side 0 and 1 to side 1; any other value clears both flags.
      // SetControlFromBattleGrid sets both flags in that last case.
      Megatiles[m].controlFlag = g != 0 ? std::array<uint8_t, 2>{0, uint8_t(g == 1 ? 1 : 0)}
                                        : std::array<uint8_t, 2>{1, 0};
    }
}

// Reads the operation's stored grid, not the one in the battle data, so SettleMapControl has to
// store its result first. Locations without a positive value keep their old owner.
void TakeLocationOwnersFromGrid(Operation* operation) {
  if (!operation) return;
  Operation& op = *operation;
  if (op.battle.map < 0 || op.battle.map >= kOperationMaps) return;
  const int map = op.battle.map;
  for (int k = 0; k < kVictoryLocations; ++k) {
    const VictoryLocation& l = op.battle.locations[k];
    if (l.value <= 0 || !LocationOnMap(l)) continue;
    op.owners[map][k] = op.grids[map][l.column * 25 + l.row];
  }
}

// Gives the side that owns all the map's locations with points, 2 when ownership is split or one
// of them has owner 2, and 255 when no location has points or the arguments are out of range.
int MapLocationsOwner(Operation* operation, int map) {
  if (!operation || map < 0 || map >= kOperationMaps) return 255;
  int owner = 255;
  for (int k = 0; k < kVictoryLocations; ++k) {
    if (operation->locationPoints[map][k] == 0) continue;
    const int o = operation->owners[map][k];
    // One difference settles it: owners 0, 0, 1 return 2 at the third location, whatever comes
    // after.
    if (o == 2 || (owner != 255 && o != owner)) return 2;
    owner = o;
  }
  return owner;
}

namespace {

// Sets the location's owner to 2, neither side, and hands the blocks around it, up to three by
// three, to the opponent. Only the Megatiles flags change; the stored control grid is not touched.
void GiveUpLocation(Operation& op, int k, int loser) {
  const int map = op.battle.map;
  op.owners[map][k] = 2;
  const VictoryLocation& l = op.battle.locations[k];
  const int blockColumns = op.battle.summary.columns / 3, blockRows = op.battle.summary.rows / 3;
  for (int dc = -1; dc <= 1; ++dc)
    for (int dr = -1; dr <= 1; ++dr) {
      const int c = l.column + dc, r = l.row + dr;
      if (c < 0 || r < 0 || c >= blockColumns || r >= blockRows) continue;
      const size_t m = static_cast<size_t>(r) * blockColumns + c;
      if (m >= Megatiles.size()) continue;
      Megatiles[m].controlFlag[loser] = 0;
      Megatiles[m].controlFlag[loser ^ 1] = 1;
    }
}

// The top left tile of the location's block. On a map 60 tiles wide, column 4, row 2 gives 2 * 3 *
// 60 + 4 * 3 = 372.
int LocationTile(const Operation& op, const VictoryLocation& l) {
  return l.row * 3 * op.battle.summary.columns + l.column * 3;
}

}  // namespace

// Works out the share of its starting strength each side has left, in percent: 300 of 1200 gives
// 25. A start of 0 counts as 0 percent, which avoids the division.
void SettleForceMoraleCollapse(Operation* op) {
  std::array<int32_t, 2> ratio{};
  for (int s = 0; s < 2; ++s) {
    const int32_t start = op ? op->startingStrength[static_cast<size_t>(s)] : 0;
    ratio[s] = start == 0 ? 0 : SideCohesion[static_cast<size_t>(s)] * 100 / start;
  }
  SettleForceMoraleRatios(op, ratio[0], ratio[1]);
}

// The side with the lower ratio pays with victory locations, and the gap between the ratios sets
// how many. Does this only for end codes 9 and 10; any other code just resets the margins.
void SettleForceMoraleRatios(Operation* operation, int32_t ratio0, int32_t ratio1) {
  if (!operation) return;
  Operation& op = *operation;
  if (op.endCode != 9 && op.endCode != 10) {
    op.forceMoraleMargin = {0, 0};
    return;
  }
  if (op.battle.map < 0 || op.battle.map >= kOperationMaps) return;
  const std::array<int32_t, 2> ratio = {ratio0, ratio1};
  // W is the side with the lower ratio, side 0 on a tie. Ratios of 80 and 20 give W = 1 and a gap
  // of 60, so the margin is 3; a gap of exactly 50 gives 2.
  const int W = ratio[0] > ratio[1] ? 1 : 0;
  const int d = std::abs(ratio[0] - ratio[1]);
  const int margin = d > 50 ? 3 : d > 25 ? 2 : 1;
  op.forceMoraleMargin[W] = margin;
  op.forceMoraleMargin[W ^ 1] = 0;

  // A reference, not a copy: GiveUpLocation changes the same array, so held no longer counts a
  // location once it has been given up.
  const auto& owners = op.owners[op.battle.map];
  auto held = [&](int k, int side) {
    return op.battle.locations[k].value > 0 && owners[k] == side && LocationOnMap(op.battle.locations[k]);
  };
  int n = 0;
  for (int k = 0; k < kVictoryLocations; ++k)
    if (held(k, W)) ++n;
  // The loser would have nothing left, so the whole map goes instead: SettleControlGrid answers
  // code 12 by giving every block to side 1, and 13 by giving every block to side 0.
  if (margin >= n) {
    op.endCode = W == 0 ? 12 : 13;
    return;
  }
  int remaining = margin;
  // The most valuable locations go first. With a margin of 3 and holdings of one 200 and four
  // 100s, the 200 goes whole and two places are left for the 100s.
  for (int value : {200, 100, 50}) {
    if (remaining <= 0) break;
    std::vector<int> candidates, others;
    for (int k = 0; k < kVictoryLocations; ++k) {
      if (held(k, W) && op.battle.locations[k].value == value) candidates.push_back(k);
      if (held(k, W ^ 1)) others.push_back(k);
    }
    if (candidates.empty()) continue;
    if (static_cast<int>(candidates.size()) <= remaining) {
      for (int k : candidates) GiveUpLocation(op, k, W);
      remaining -= static_cast<int>(candidates.size());
      continue;
    }
    if (others.empty()) {
      // Nothing to measure against: the first candidates in location order.
      for (int i = 0; i < remaining; ++i) GiveUpLocation(op, candidates[i], W);
      remaining = 0;
      break;
    }
    struct Pair {
      int distance, location;
    };
    std::vector<Pair> pairs;
    // More candidates than places: each is measured against every location the winner holds, so
    // that those nearest to the winner go first.
    for (int o : others)
      for (int k : candidates)
        pairs.push_back({MapDistance(LocationTile(op, op.battle.locations[o]), 5,
                                     LocationTile(op, op.battle.locations[k]), 5, 0),
                         k});
    // Stable, so that equal distances keep the location order and the outcome is the same on every
    // run.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair& a, const Pair& b) { return a.distance < b.distance; });
    // A candidate appears once for every location of the winner; this keeps it from being given up
    // twice.
    std::array<bool, kVictoryLocations> given{};
    const int take = std::min<int>(remaining, static_cast<int>(pairs.size()));
    for (int i = 0; i < take; ++i) {
      const int k = pairs[i].location;
      if (!given[k]) GiveUpLocation(op, k, W);
      given[k] = true;
    }
    remaining -= take;
  }
}

// Places each side's entry zone at a map edge or corner and records the matching edge direction.
// An entry index outside the location list asks for the automatic choice below.
void SetSideEntryZones(Operation* operation, int entry0, int entry1) {
  if (!operation) return;
  Operation& op = *operation;
  const int columns = op.battle.summary.columns, rows = op.battle.summary.rows;
  const int blockColumns = columns / 3, blockRows = rows / 3;
  const auto& owners = op.owners[std::clamp<int>(op.battle.map, 0, kOperationMaps - 1)];
  for (int s = 0; s < 2; ++s) {
    const int entry = s == 0 ? entry0 : entry1;
    int c, r;
    if (entry >= 0 && entry < kVictoryLocations) {
      c = op.battle.locations[entry].column;
      r = op.battle.locations[entry].row;
    } else {
      int best = -1;
      for (int k = 0; k < kVictoryLocations; ++k) {
        const VictoryLocation& l = op.battle.locations[k];
        // The automatic choice is the side's own location of value 50 that lies furthest towards
        // its edge: the leftmost for side 0, the rightmost for side 1. On equal columns the first
        // in the list stays.
        if (l.value != 50 || owners[k] != s) continue;
        if (best < 0 || (s == 0 ? l.column < op.battle.locations[best].column
                                : l.column > op.battle.locations[best].column))
          best = k;
      }
      if (best >= 0) {
        c = op.battle.locations[best].column;
        r = op.battle.locations[best].row;
      } else {
        // No such location: the middle of the left edge for side 0, of the right edge for side 1.
        c = s == 0 ? 0 : blockColumns - 1;
        r = blockRows / 2;
      }
    }
    const bool top = r == 0, bottom = r == blockRows - 1;
    const bool left = c == 0, right = c == blockColumns - 1;
    // Directions run clockwise from 0 at the top, with odd numbers for the corners. A block that
    // touches no edge keeps 7, the top left corner.
    int e = 7;
    if (top) {
      e = right ? 1 : left ? 7 : 0;
    } else if (right) {
      e = bottom ? 3 : 2;
    } else if (bottom) {
      e = left ? 5 : 4;
    } else if (left) {
      e = 6;
    }
    SideEdgeDirection[s] = static_cast<uint8_t>(e);
    const int x0 = 3 * c, y0 = 3 * r;
    EntryZone z;
    // Cuts the zone to the map, since x0 - 3 is negative for a block in the first column. Both
    // ends are inclusive.
    auto set = [&](int xf, int xt, int yf, int yt) {
      z.xFrom = static_cast<int16_t>(std::max(0, xf));
      z.xTo = static_cast<int16_t>(std::min(columns - 1, xt));
      z.yFrom = static_cast<int16_t>(std::max(0, yf));
      z.yTo = static_cast<int16_t>(std::min(rows - 1, yt));
    };
    switch (e) {
      // An edge zone is one tile deep and nine long, the block plus one block on either side:
      // column 4 gives x0 = 12 and tiles 9 to 17. A corner zone is five by five.
      case 0: set(x0 - 3, x0 + 5, 0, 0); break;
      case 1: set(columns - 5, columns - 1, 0, 4); break;
      case 2: set(columns - 1, columns - 1, y0 - 3, y0 + 5); break;
      case 3: set(columns - 5, columns - 1, rows - 5, rows - 1); break;
      case 4: set(x0 - 3, x0 + 5, rows - 1, rows - 1); break;
      case 5: set(0, 4, rows - 5, rows - 1); break;
      case 6: set(0, 0, y0 - 3, y0 + 5); break;
      default: set(0, 4, 0, 4); break;
    }
    op.entryZones[s] = z;
  }
}

// Appends a mark to the current map's list; a null operation means the current one. Subcell,
// valueA and valueB keep only their low byte.
void AddMapMark(int tile, int subCell, int kind, int flag3, int flag4, int flag5, int valueA,
                int valueB, int valueC, Operation* operation) {
  Operation* op = operation ? operation : CurrentOperation();
  if (!op || op->battle.map < 0 || op->battle.map >= kOperationMaps) return;
  MapMarkList& list = op->marks[op->battle.map];
  // A list that does not have its full room yet is set up here, which also drops whatever it held.
  if (list.count < 0 || list.records.size() != kMapMarkRoom) {
    list.records.assign(kMapMarkRoom, MapMark{});
    list.count = 0;
  }
  if (list.count >= kMapMarkRoom) {
    // The oldest mark goes; the last slot keeps its bytes until written.
    std::copy(list.records.begin() + 1, list.records.end(), list.records.begin());
    list.count = kMapMarkRoom - 1;
  }
  MapMark& m = list.records[list.count];
  m.tile = static_cast<int16_t>(tile);
  m.subCell = static_cast<uint8_t>(subCell);
  // The top two bits stay as the slot had them. Kind 7 with flag3 and flag5 set adds 7 + 8 + 32 =
  // 47.
  m.kindAndFlags = static_cast<uint8_t>((m.kindAndFlags & 0xC0) | (kind & 7) | ((flag3 & 1) << 3) |
                                        ((flag4 & 1) << 4) | ((flag5 & 1) << 5));
  m.valueA = static_cast<uint8_t>(valueA);
  m.valueB = static_cast<uint8_t>(valueB);
  m.valueC = valueC;
  ++list.count;
}

void ClearSideScore(SideScore* record) {
  if (record) record->counters.fill(0);
}

void AddSideScore(SideScore* into, const SideScore* from) {
  if (!into || !from) return;
  // The sum is made as an int and cut back to 16 bits, so a counter past 32767 wraps to negative
  // instead of stopping there.
  for (size_t i = 0; i < into->counters.size(); ++i)
    into->counters[i] = static_cast<int16_t>(into->counters[i] + from->counters[i]);
}

void FreeBattleData() {
  ResetGridAndAI();
  FreeSpottingMatrices();
  for (BattleSide& side : Sides) {
    // clear alone would keep the memory; shrink_to_fit asks for it back. The counts are separate
    // fields and have to be set to 0 along with the vectors.
    side.teams.clear();
    side.teams.shrink_to_fit();
    side.teamCount = 0;
    side.vehicles.clear();
    side.vehicles.shrink_to_fit();
    side.vehicleCount = 0;
    side.soldiers.clear();
    side.soldiers.shrink_to_fit();
    side.soldierCount = 0;
  }
  WeaponPool.clear();
  WeaponPool.shrink_to_fit();
  WeaponPoolCount = 0;
  FreeMapArrays();
  ClearDelayedRings();
  CombatTrace({}, 0, 0, kTraceShut);
}

}  // namespace hf4
