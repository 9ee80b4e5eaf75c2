// hf4camp: the wargame's campaign files as text.
//
//   hf4camp dump FILE   one "name = value" line a field (entries indexed) of
//                       an operation definition, a saved game (sections 1
//                       to 21 and a summary of the turn manager's section,
//                       read over the data set that holds it), a map index
//                       ("*.mpi"), a battle data file ("*.btd"),
//                       "BGroups.adb" or "FPools.adb" (read with the team
//                       tables beside it), or a network transfer file
//                       "nettrans.adb" (its kind, both sizes, and whether
//                       the stream unpacks to the stated size)
//   hf4camp new FILE    builds a new operation from a definition as a new
//                       game does, over the data set whose Program folder
//                       holds FILE, and prints its battle groups, pools,
//                       location owners, entry locations and map grids
//   hf4camp phases FILE [--seed N] [--count N]
//                       builds that operation, resets the turn manager and
//                       runs N phases (8 by default) without orders: each
//                       contested area is fought with a drawn outcome (the
//                       loser leaves the map, the winner takes it), saved
//                       and loaded again as the debrief's Continue does, and
//                       every phase is saved and continued from its file
//                       (a temporary file, or --save FILE); prints per phase
//                       the turn, weather, supports, areas, battles and
//                       arrivals, the same for the same seed
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <cctype>
#include <filesystem>
#include <random>

#include "platform/core/paths.h"
#include "platform/video/backend.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/campaign/battle_groups.h"
#include "wargame/campaign/battle_prep.h"
#include "wargame/campaign/campaign_data.h"
#include "wargame/campaign/force_pools.h"
#include "wargame/campaign/op_definition.h"
#include "wargame/campaign/operation_files.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/net/transfer.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/utilities.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/folders.h"

namespace {

// Line breaks and backslashes of the texts escaped, so each field is one line.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

// "name[index]", built in place (GCC 12 warns falsely on the concatenated form).
std::string At(const char* name, size_t index) {
  char text[64];
  std::snprintf(text, sizeof text, "%s[%zu]", name, index);
  return text;
}

void Line(const std::string& name, const std::string& value) { std::printf("%s = %s\n", name.c_str(), value.c_str()); }
void Line(const std::string& name, long long value) { Line(name, std::to_string(value)); }

void Dump(const hf4::OpDefinition& d) {
  Line("name", Escaped(d.name));
  Line("description", Escaped(d.description));
  Line("kind", d.kind);
  Line("version", d.version);
  Line("turnCount", d.turnCount);
  Line("option", d.option);
  Line("mapCount", d.mapCount);
  for (size_t side = 0; side < 2; ++side) Line(At("briefing", side), Escaped(d.briefing[side]));
  for (size_t side = 0; side < 2; ++side) {
    Line(At("supportLevel", side), d.supportLevel[side]);
    Line(At("placementCount", side), static_cast<long long>(d.placements[side].size()));
    for (size_t k = 0; k < d.placements[side].size(); ++k) {
      const hf4::OpPlacement& p = d.placements[side][k];
      const std::string at = At(At("placement", side).c_str(), k) + ".";
      Line(at + "definition", p.definition);
      Line(at + "map", p.map);
      Line(at + "arrivalTurn", p.arrivalTurn);
      Line(at + "laterMap", p.laterMap);
    }
  }
  for (size_t map = 0; map < size_t(hf4::kOperationMaps); ++map) {
    if (d.mapState[map] == -1) continue;
    const std::string at = At("map", map) + ".";
    Line(at + "state", d.mapState[map]);
    Line(at + "startOwner", d.mapStartOwner[map]);
  }
  Line("startTurn", d.startTurn);
  for (size_t side = 0; side < 2; ++side) Line(At("resupplyLevel", side), d.resupplyLevel[side]);
}

void DumpMapIndex() {
  for (size_t map = 0; map < hf4::OperationMapNames.size(); ++map)
    Line(At("map", map), hf4::OperationMapNames[map].data());
}

void DumpBattleFile(const hf4::BattleData& b) {
  Line("value", b.value);
  Line("map", b.map);
  for (size_t k = 0; k < b.locations.size(); ++k) {
    const hf4::VictoryLocation& l = b.locations[k];
    const std::string at = At("location", k) + ".";
    Line(at + "column", l.column);
    Line(at + "row", l.row);
    Line(at + "points", l.value);
    Line(at + "name", Escaped(plat::ByteReader(l.raw.data() + 8, 20).FixedString(20)));
    Line(at + "link", l.raw[29]);
  }
  Line("mapName", Escaped(b.mapName));
  for (size_t side = 0; side < 2; ++side) Line(At("text", side), Escaped(b.briefing[side]));
}

void DumpBattleGroups(const std::vector<hf4::BattleGroupDef>& table) {
  Line("count", static_cast<long long>(table.size()));
  for (size_t k = 0; k < table.size(); ++k) {
    const hf4::BattleGroupDef& d = table[k];
    const std::string at = At("group", k) + ".";
    Line(at + "id", d.id);
    if (d.id == -1) continue;
    Line(at + "name", Escaped(d.name));
    Line(at + "class", d.groupClass);
    Line(at + "side", d.side);
    Line(at + "movePriority", d.movePriority);
    for (size_t s = 0; s < d.teamKinds.size(); ++s)
      if (d.teamKinds[s] != -1) Line(at + At("teamKind", s), d.teamKinds[s]);
    Line(at + "text", Escaped(d.text));
    for (size_t v = 0; v < d.commanderValues.size(); ++v) Line(at + At("commander", v), d.commanderValues[v]);
    Line(at + "image", d.image);
    Line(at + "forcePool", d.forcePool);
  }
}

void DumpForcePools(const std::vector<hf4::ForcePoolRow>& table) {
  Line("count", static_cast<long long>(table.size()));
  for (size_t k = 0; k < table.size(); ++k) {
    const hf4::ForcePoolRow& row = table[k];
    const std::string at = At("pool", k) + ".";
    Line(at + "index", row.index);
    if (row.index == -1) continue;
    Line(at + "name", Escaped(row.name));
    Line(at + "side", row.side);
    for (size_t strength = 0; strength < row.cells.size(); ++strength)
      for (size_t turn = 0; turn < row.cells[strength].size(); ++turn)
        for (size_t c = 0; c < row.cells[strength][turn].size(); ++c) {
          const auto& cell = row.cells[strength][turn][c];
          if (!cell) continue;
          const std::string cellAt = at + At(At(At("cell", strength).c_str(), turn).c_str(), c);
          Line(cellAt + ".teamType", cell->teamType);
          Line(cellAt + ".count", cell->count);
        }
  }
}

// The groups and pools of an operation.
void DumpGroupsAndPools(const hf4::Operation& op) {
  Line("groupCount", op.battleGroups.count());
  for (size_t k = 0; k < op.battleGroups.groups.size(); ++k) {
    const hf4::BattleGroup& g = op.battleGroups.groups[k];
    const std::string at = At("group", k) + ".";
    Line(at + "definition", g.definition);
    Line(at + "side", g.side);
    Line(at + "pool", g.pool);
    Line(at + "arrivalTurn", g.arrivalTurn);
    Line(at + "holding", g.holding);
    Line(at + "supplyLevel", g.supplyLevel);
    Line(at + "teams", g.force.teamCount);
    Line(at + "soldiers", g.force.soldierCount);
    Line(at + "vehicles", g.force.vehicleCount);
  }
  Line("poolCount", op.forcePools.count());
  for (size_t k = 0; k < op.forcePools.pools.size(); ++k) {
    Line(At("pool", k) + ".index", op.forcePools.pools[k].poolIndex);
    Line(At("pool", k) + ".total", op.forcePools.pools[k].total);
  }
}

// One megatile row a line of a 25 x 25 grid (its first `columns` cells of
// its first `rows` rows, column by column).
void DumpGrid(const std::string& at, const uint8_t* grid, int columns, int rows) {
  for (int r = 0; r < rows; ++r) {
    std::string cells;
    for (int c = 0; c < columns; ++c) cells += static_cast<char>('0' + grid[c * 25 + r]);
    Line(at + At("grid", size_t(r)), cells);
  }
}

// Each map of the operation: the owners of its scored locations and its
// grid over the map's own cells.
void DumpMaps(const hf4::Operation& op) {
  for (int map = 0; map < hf4::kOperationMaps; ++map) {
    if (op.definition.mapState[size_t(map)] == -1) continue;
    const std::string at = At("map", size_t(map)) + ".";
    for (size_t k = 0; k < op.owners[size_t(map)].size(); ++k)
      if (op.locationPoints[size_t(map)][k] > 0) Line(at + At("owner", k), op.owners[size_t(map)][k]);
    hf4::MapSummary summary;
    const std::string name = hf4::OperationMapNames[size_t(map)].data();
    int columns = 25, rows = 25;
    if (hf4::ReadMapSummary(std::string(hf4::GetDataPath(1)) + name + ".txt", summary) == 1) {
      columns = std::clamp(summary.columns / 3, 0, 25);
      rows = std::clamp(summary.rows / 3, 0, 25);
    }
    DumpGrid(at, op.grids[size_t(map)].data(), columns, rows);
  }
}

// A new operation: its groups, pools, owners, entries and each map's grid,
// one megatile row a line (the map's own cells, column by column).
void DumpOperation(const hf4::Operation& op) {
  Line("name", Escaped(op.definition.name));
  Line("kind", op.definition.kind);
  Line("gameMode", op.settings.gameMode);
  Line("turnCount", op.settings.turnCount);
  Line("campaign", op.campaignFlag);
  DumpGroupsAndPools(op);
  for (size_t side = 0; side < 2; ++side) Line(At("entry", side), op.entryLocations[side]);
  DumpMaps(op);
}

void DumpScore(const std::string& at, const hf4::SideScore& s) {
  std::string counters;
  for (int16_t c : s.counters) counters += (counters.empty() ? "" : " ") + std::to_string(c);
  Line(at + "counters", counters);
  Line(at + "locationScore", s.locationScore);
  Line(at + "resultLevel", s.resultLevel);
  Line(at + "pointsAtStart", s.pointsAtStart);
  Line(at + "pointsAtTally", s.pointsAtTally);
}

// Sections 1 to 21 of a saved game field by field, then what the turn
// manager's section holds.
void DumpSave(hf4::Operation& op, plat::ByteReader& r) {
  const hf4::GameSettingsBlock& b = op.settings;
  Line("settings.playerSide", b.playerSide);
  Line("settings.networkGame", b.networkGame);
  Line("settings.difficulty", b.difficulty);
  for (size_t side = 0; side < 2; ++side) Line(At("settings.strength", side), b.strength[side]);
  for (size_t k = 0; k < b.aid.size(); ++k) Line(At("settings.aid", k), b.aid[k]);
  for (size_t k = 0; k < b.end.size(); ++k) Line(At("settings.end", k), b.end[k]);
  Line("settings.timerValue", b.timerValue);
  Line("settings.gameMode", b.gameMode);
  Line("settings.turn", b.turn);
  Line("settings.turnCount", b.turnCount);
  Line("settings.phase", b.phase);
  DumpGrid("settings.", op.battle.controlGrid.data(), 25, 25);
  Dump(op.definition);
  Line("fileName", Escaped(op.fileName));
  for (size_t side = 0; side < 2; ++side) DumpScore(At("battleScore", side) + ".", op.battleScores[side]);
  for (size_t side = 0; side < 2; ++side) DumpScore(At("operationScore", side) + ".", op.operationScores[side]);
  Line("saveVersion", op.saveVersion);
  for (size_t map = 0; map < op.marks.size(); ++map) {
    const hf4::MapMarkList& list = op.marks[map];
    if (list.count < 0) continue;
    Line(At("map", map) + ".markCount", list.count);
    for (int k = 0; k < list.count; ++k) {
      const hf4::MapMark& m = list.records[size_t(k)];
      char text[96];
      std::snprintf(text, sizeof text, "tile %d, sub-cell %d, kind %d, flags %d, a %d, b %d, c %d", m.tile, m.subCell,
                    m.kindAndFlags & 7, (m.kindAndFlags >> 3) & 7, m.valueA, m.valueB, static_cast<int>(m.valueC));
      Line(At((At("map", map) + ".mark").c_str(), size_t(k)), text);
    }
  }
  for (size_t map = 0; map < op.owners.size(); ++map) {
    if (!op.hasOwners[map]) continue;
    std::string owners;
    for (uint8_t o : op.owners[map]) owners += static_cast<char>('0' + o);
    Line(At("map", map) + ".owners", owners);
  }
  DumpGroupsAndPools(op);
  Line("weather", op.weather);
  for (int map = 0; map < hf4::kOperationMaps; ++map)
    if (op.definition.mapState[size_t(map)] != -1) DumpGrid(At("map", size_t(map)) + ".", op.grids[size_t(map)].data(), 25, 25);
  Line("endCode", op.endCode);
  for (size_t side = 0; side < 2; ++side) Line(At("agreeToEnd", side), op.agreeToEnd[side]);
  for (size_t side = 0; side < 2; ++side) Line(At("sideFlag", side), op.sideFlags[side]);
  Line("battleState", op.battleState);
  Line("result", op.result);
  Line("campaign", op.campaignFlag);
  Line("turnSection.bytes", static_cast<long long>(r.remaining()));
  if (op.definition.kind == 1) return;
  hf4::CreateOperationTurnManager();
  hf4::OperationTurnManager& manager = *hf4::GetOperationTurnManager();
  const bool read = manager.Reset(&op) && manager.Read(r);
  Line("turnSection.read", read ? 1 : 0);
  if (read) {
    Line("turnSection.turn", manager.Turn());
    Line("turnSection.phase", manager.Phase());
    Line("turnSection.pending", manager.PendingCount());
    for (size_t side = 0; side < 2; ++side) {
      const std::string at = At("turnSection.side", side) + ".";
      Line(at + "groupsOnMap", manager.GroupsOnMap(int(side)));
      Line(at + "air", manager.Support(int(side)).remaining[hf4::kAirSupport]);
      Line(at + "artillery", manager.Support(int(side)).remaining[hf4::kArtillery]);
      Line(at + "resupply", manager.Support(int(side)).remaining[hf4::kResupply]);
    }
    for (const hf4::OperationArea* a = manager.Areas(); a; a = a->next) {
      char text[64];
      std::snprintf(text, sizeof text, "groups %d %d, status %d", a->groups[0], a->groups[1], a->status);
      Line(At("turnSection.area", size_t(a->map)), text);
    }
  }
  hf4::DestroyOperationTurnManager();
}

// The Program folder of a data set: the nearest folder above `file` that
// holds the base data and the maps.
std::filesystem::path DataSetHome(const std::filesystem::path& file) {
  std::error_code ec;
  for (auto p = std::filesystem::absolute(file, ec).parent_path(); !p.empty(); p = p.parent_path()) {
    if (std::filesystem::is_directory(p / "Data" / "Base") && std::filesystem::is_directory(p / "Maps")) return p;
    if (p == p.parent_path()) break;
  }
  return {};
}

[[noreturn]] void FatalToExit(std::string_view text) {
  std::fprintf(stderr, "hf4camp: %.*s\n", static_cast<int>(text.size()), text.data());
  std::exit(1);
}

// The data set that holds `file` loaded as the game loads it (resource
// library, campaign data); false (reported) when there is none.
bool LoadDataSetOf(const char* file) {
  const auto home = DataSetHome(file);
  if (home.empty()) {
    std::fprintf(stderr, "hf4camp: no data set (Data/Base and Maps) holds %s\n", file);
    return false;
  }
  const auto library = home / "HFResourceDLL";
  if (!std::filesystem::is_regular_file(library)) {
    std::fprintf(stderr, "hf4camp: %s cannot be read\n", library.string().c_str());
    return false;
  }
  // Warnings go to standard error; a data file the game could not read ends
  // the tool as it would end the game.
  plat::UseBackend(plat::BackendKind::Headless);
  hf4::SetFatalExitHook(&FatalToExit);
  hf4::LoadResourceLibraryFrom(library.string());
  hf4::UseDataSetPaths(home.string());
  return hf4::LoadCampaignData() == 1;
}

// The operation built from the definition at `file` over the data set that
// holds it, as a new game builds it; null (reported) when it cannot be.
hf4::Operation* BuildOperation(const char* file, const hf4::OpDefinition& definition) {
  if (!LoadDataSetOf(file)) return nullptr;
  hf4::Operation* op = hf4::CreateOperation();
  hf4::GameSettingsBlock block;
  block.playerSide = 0;
  const int gameMode = std::clamp(definition.kind, 1, 3);
  if (hf4::NewOperationFromDefinition(op, file, gameMode, block) != 1) return nullptr;
  return op;
}

// A saved game over the data set that holds it.
int DumpSavedGame(const char* file, const std::vector<uint8_t>& bytes) {
  if (!LoadDataSetOf(file)) return 1;
  hf4::Operation* op = hf4::CreateOperation();
  plat::ByteReader r(bytes);
  if (!op->Load(r)) {
    std::fprintf(stderr, "hf4camp: %s is a damaged saved game\n", file);
    return 1;
  }
  DumpSave(*op, r);
  return 0;
}

int NewOperation(const char* file, const hf4::OpDefinition& definition) {
  hf4::Operation* op = BuildOperation(file, definition);
  if (!op) return 1;
  DumpOperation(*op);
  return 0;
}

void PrintAreas(const hf4::OperationTurnManager& manager) {
  for (const hf4::OperationArea* a = manager.Areas(); a; a = a->next)
    std::printf("  area %d %s: groups %d %d, status %d\n", a->map, hf4::OperationMapNames[a->map].data(),
                a->groups[0], a->groups[1], a->status);
}

// One phase without orders: resolution, every contested area fought with
// a drawn winner and folded back through the game's file (saved, then
// loaded again as the debrief's Continue does), the phase's end and the
// next phase's beginning, which is saved and continued from the file.
bool RunPhase(hf4::OperationTurnManager& manager, hf4::Operation*& op, int index, const std::string& save) {
  static const char* const kPhaseNames[2] = {"8:00 am", "4:00 pm"};
  std::printf("phase %d: turn %d %s, weather %d\n", index, manager.Turn(), kPhaseNames[manager.Phase() & 1],
              manager.Weather(-1));
  for (int side = 0; side < 2; ++side) {
    const hf4::SideSupport& s = manager.Support(side);
    std::printf("  side %d: air %d, artillery %d, resupply %d, groups on map %d\n", side,
                s.remaining[hf4::kAirSupport], s.remaining[hf4::kArtillery], s.remaining[hf4::kResupply],
                manager.GroupsOnMap(side));
  }
  manager.ResolveTurn();
  std::printf("  resolved, %d pending\n", manager.PendingCount());
  PrintAreas(manager);
  int map = -1, own = -1, enemy = -1;
  bool fought = false;
  while (!manager.operationOver && manager.PendingCount() > 0 && manager.NextContestedArea(&map, &own, &enemy)) {
    fought = true;
    uint8_t entry1 = 255, entry0 = 255;
    manager.BattleSupport(&entry1, &entry0, nullptr, nullptr);
    const int winner = hf4::RandomNumber() % 2;
    const int loser = winner == 0 ? enemy : own;  // the local player is side 0
    std::printf("  battle on map %d: groups %d %d, entries %d %d, won by side %d\n", map, own, enemy, entry0, entry1,
                winner);
    manager.RemoveGroup(loser, 1, op);
    hf4::FillMapControl(op, map, winner);
    manager.RecordBattle();
    // The results are saved (the phase ends there once nothing is left to
    // fight) and the game goes on from its file.
    if (hf4::SaveOperation(op, save) != 1 || hf4::LoadOperation(op, save, 0) != 1) return false;
  }
  if (!fought && !manager.EndTurn(op)) return false;
  if (manager.operationOver) {
    std::printf("  operation over\n");
    return false;
  }
  std::array<int, hf4::kCampaignGroups> before;
  for (int g = 0; g < hf4::kCampaignGroups; ++g) {
    const hf4::OperationArea* a = manager.Areas() ? manager.Areas()->FindAreaOfGroup(g) : nullptr;
    before[size_t(g)] = a ? a->map : -1;
  }
  manager.BeginTurn();
  for (int g = 0; g < hf4::kCampaignGroups; ++g) {
    const hf4::OperationArea* a = manager.Areas() ? manager.Areas()->FindAreaOfGroup(g) : nullptr;
    if (a && before[size_t(g)] == -1) std::printf("  arrival: group %d on map %d\n", g, a->map);
  }
  // Saved and continued: a fresh operation and turn manager from the file.
  if (hf4::SaveOperation(op, save) != 1) return false;
  op = hf4::CreateOperation();
  if (hf4::LoadOperation(op, save, 1) != 1) {
    std::fprintf(stderr, "hf4camp: the game saved after phase %d cannot be continued\n", index);
    return false;
  }
  return true;
}

int RunPhases(const char* file, const hf4::OpDefinition& definition, int seed, int count, std::string save) {
  hf4::Operation* op = BuildOperation(file, definition);
  if (!op) return 1;
  if (op->definition.kind == 1) {
    std::fprintf(stderr, "hf4camp: %s is a single battle, not an operation\n", file);
    return 1;
  }
  const bool temporary = save.empty();
  if (temporary)
    save = (std::filesystem::temp_directory_path() / ("hf4camp-phases-" + std::to_string(std::random_device{}())))
               .string();
  hf4::CreateGameSettingsRecord();
  hf4::GetGameSettingsRecord()->gamePath = save;
  hf4::GetGameSettingsRecord()->gameMode = op->settings.gameMode;
  hf4::SetRandomState(seed);
  hf4::CreateOperationTurnManager();
  hf4::OperationTurnManager& manager = *hf4::GetOperationTurnManager();
  int result = 0;
  if (!manager.Reset(op)) {
    std::fprintf(stderr, "hf4camp: the areas of %s cannot be built\n", file);
    result = 1;
  } else {
    manager.BeginTurn();
    for (int k = 0; k < count; ++k)
      if (!RunPhase(manager, op, k, save)) break;
  }
  hf4::DestroyOperationTurnManager();
  if (temporary) plat::DeleteFile(save);
  return result;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The team tables a pool's cells are checked against, from the folder of
// the pools file.
bool LoadTeamTablesBeside(const std::filesystem::path& file) {
  const auto folder = file.parent_path();
  const char* names[] = {"AlsTeams.adb", "GETeams.adb"};
  for (int side = 0; side < 2; ++side) {
    const auto path = folder / names[side];
    if (!std::filesystem::exists(path) || hf4::LoadTeamTypesFrom(path.string(), side) != 1) return false;
  }
  return true;
}

int Refuse(const char* path, const char* what) {
  std::fprintf(stderr, "hf4camp: %s is not %s this game reads\n", path, what);
  return 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: hf4camp dump FILE | hf4camp new FILE | hf4camp phases FILE [--seed N] [--count N] [--save FILE]\n");
  return 2;
}

// The numbers after --seed and --count and the file after --save; false
// for anything else.
bool PhaseOptions(int argc, char** argv, int& seed, int& count, std::string& save) {
  for (int k = 3; k < argc; k += 2) {
    const std::string_view option = argv[k];
    if (k + 1 >= argc) return false;
    if (option == "--save") {
      save = argv[k + 1];
      continue;
    }
    if (option != "--seed" && option != "--count") return false;
    char* end = nullptr;
    const long value = std::strtol(argv[k + 1], &end, 10);
    if (!end || *end || end == argv[k + 1] || value < 0 || value > 1000000) return false;
    (option == "--seed" ? seed : count) = static_cast<int>(value);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc >= 3 ? argv[1] : "";
  int seed = 1, count = 8;
  std::string save;
  if (command == "phases" ? !PhaseOptions(argc, argv, seed, count, save) : argc != 3 || (command != "dump" && command != "new"))
    return Usage();
  const auto bytes = plat::ReadWholeFile(argv[2]);
  if (!bytes) {
    std::fprintf(stderr, "hf4camp: cannot read %s\n", argv[2]);
    return 1;
  }
  const std::string name = Lower(std::filesystem::path(argv[2]).filename().string());
  if (command == "new" || command == "phases") {
    hf4::OpDefinition definition;
    if (hf4::ParseOpDefinition(*bytes, definition) != 1) return Refuse(argv[2], "an operation definition");
    return command == "new" ? NewOperation(argv[2], definition) : RunPhases(argv[2], definition, seed, count, save);
  }
  if (EndsWith(name, ".mpi")) {
    hf4::ParseMapIndex(*bytes);
    DumpMapIndex();
    return 0;
  }
  if (EndsWith(name, ".btd")) {
    hf4::BattleData battle;
    if (bytes->size() != hf4::kBattleFileSize || !hf4::ParseBattleFile(*bytes, battle) ||
        !hf4::BattleFileValuesValid(battle))
      return Refuse(argv[2], "a battle data file");
    DumpBattleFile(battle);
    return 0;
  }
  if (name == "bgroups.adb") {
    std::vector<hf4::BattleGroupDef> table;
    if (!hf4::ParseBattleGroupDefs(*bytes, table)) return Refuse(argv[2], "a battle-group database");
    DumpBattleGroups(table);
    return 0;
  }
  if (name == hf4::kTransferFileName) {
    const hf4::TransferFileFacts facts = hf4::DescribeTransferBytes(*bytes);
    if (!facts.headerWhole) return Refuse(argv[2], "a transfer file");
    std::printf("kind = %d\nunpacked size = %d\npacked size = %d\nfile size = %zu\nunpacks = %s\n", facts.kind,
                facts.unpackedSize, facts.packedSize, bytes->size(), facts.unpacks ? "yes" : "no");
    return 0;
  }
  if (name == "fpools.adb") {
    std::vector<hf4::ForcePoolRow> table;
    if (!LoadTeamTablesBeside(argv[2]) || !hf4::ParseForcePools(*bytes, table))
      return Refuse(argv[2], "a force-pool database");
    DumpForcePools(table);
    return 0;
  }
  hf4::OpDefinition definition;
  if (hf4::ParseOpDefinition(*bytes, definition) == 1) {
    Dump(definition);
    return 0;
  }
  hf4::GameSettingsBlock block;
  if (hf4::ParseSavedOpHeader(*bytes, block, definition) == 1) return DumpSavedGame(argv[2], *bytes);
  return Refuse(argv[2], "an operation definition or a saved game");
}
