// hf4camp: the wargame's campaign files as text.
//
//   hf4camp dump FILE   one "name = value" line a field (entries indexed) of
//                       an operation definition, a map index ("*.mpi"), a
//                       battle data file ("*.btd"), "BGroups.adb" or
//                       "FPools.adb" (read with the team tables beside it)
#include <cstdio>
#include <string>
#include <string_view>

#include <cctype>
#include <filesystem>

#include "platform/core/paths.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/campaign/battle_groups.h"
#include "wargame/campaign/campaign_data.h"
#include "wargame/campaign/force_pools.h"
#include "wargame/campaign/op_definition.h"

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
  std::fprintf(stderr, "usage: hf4camp dump FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[1]) != "dump") return Usage();
  const auto bytes = plat::ReadWholeFile(argv[2]);
  if (!bytes) {
    std::fprintf(stderr, "hf4camp: cannot read %s\n", argv[2]);
    return 1;
  }
  const std::string name = Lower(std::filesystem::path(argv[2]).filename().string());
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
  if (name == "fpools.adb") {
    std::vector<hf4::ForcePoolRow> table;
    if (!LoadTeamTablesBeside(argv[2]) || !hf4::ParseForcePools(*bytes, table))
      return Refuse(argv[2], "a force-pool database");
    DumpForcePools(table);
    return 0;
  }
  hf4::OpDefinition definition;
  if (hf4::ParseOpDefinition(*bytes, definition) != 1) return Refuse(argv[2], "an operation definition");
  Dump(definition);
  return 0;
}
