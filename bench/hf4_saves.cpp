// The wargame's saved games: saving and loading (turn section included) a
// full operation of 43 maps with 2000 marks each, 42 battle groups with
// full force blocks and every force pool (budget 100 ms each); and the
// game set-up screen's refresh of a folder of 200 definitions and one of
// 200 saved games, run on every window activation there (budget 200 ms).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "platform/core/paths.h"
#include "platform/video/backend.h"
#include "tools/lib/demo_hf4.h"
#include "tools/lib/hf4_roster_writer.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/force_block.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/battle_prep.h"
#include "wargame/campaign/campaign_data.h"
#include "wargame/campaign/game_file_lists.h"
#include "wargame/campaign/op_definition.h"
#include "wargame/campaign/operation_files.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/services_campaign.h"

namespace {

namespace fs = std::filesystem;

// A side's force of 15 teams, 150 men and 15 vehicles, from the teams of
// the visibility test force over and over.
hf4::ForceBlock FullForce(int side) {
  const demo::ForceBlockSpec base = demo::VisibilityTestForce(side);
  demo::ForceBlockSpec full;
  full.side = side;
  for (size_t t = 0; full.teams.size() < size_t(hf4::kForceTeamEntries); t = (t + 1) % base.teams.size()) {
    demo::ForceTeamSpec team = base.teams[t];
    if (team.vehicle >= 0) {
      full.vehicles.push_back(base.vehicles[size_t(team.vehicle)]);
      team.vehicle = static_cast<int>(full.vehicles.size()) - 1;
    }
    team.members.clear();
    for (int m : base.teams[t].members) {
      full.soldiers.push_back(base.soldiers[size_t(m)]);
      team.members.push_back(static_cast<int>(full.soldiers.size()) - 1);
    }
    full.teams.push_back(team);
  }
  const std::vector<uint8_t> bytes = demo::BuildForceBlock(full);
  plat::ByteReader r(bytes);
  hf4::ForceBlock block;
  hf4::ReadForceBlock(r, block);
  return block;
}

// The demo data set loaded as the game loads it, a full operation saved in
// its saves folder, and a folder of 200 definitions and 200 saves; empty
// when something cannot be made.
struct SavesData {
  std::string program, fullSave, listDefinitions, listSaves;
  hf4::FolderIdPtr definitionsFolder, savesFolder;
  std::string error;

  SavesData() {
    const fs::path root = fs::temp_directory_path() / "hfks-bench-saves";
    std::error_code ec;
    fs::remove_all(root, ec);
    program = (root / "Program").string();
    if (!demo::WriteHf4DataSet(root.string())) {
      error = "the demo data set cannot be written";
      return;
    }
    plat::UseBackend(plat::BackendKind::Headless);
    hf4::LoadResourceLibraryFrom(std::string(HFKS_BINARY_DIR) + "/wargame/resources/HFResourceDLL");
    hf4::UseDataSetPaths(program);
    hf4::CreateGameSettingsRecord();
    hf4::CreateOperationTurnManager();
    if (hf4::LoadCampaignData() != 1) {
      error = "the demo campaign data cannot be loaded";
      return;
    }
    hf4::Operation* op = hf4::CreateOperation();
    hf4::GameSettingsBlock block;
    block.playerSide = 0;
    if (hf4::NewOperationFromDefinition(op, program + "/Data/Ops/TwoVillages.op", 2, block) != 1 ||
        !hf4::GetOperationTurnManager()->Reset(op)) {
      error = "the demo operation cannot be built";
      return;
    }
    // Two hundred saves and definitions as a new game makes them.
    listDefinitions = (root / "Definitions").string();
    listSaves = (root / "Saves").string();
    plat::CreateFolders(listDefinitions);
    plat::CreateFolders(listSaves);
    const auto definition = plat::ReadWholeFile(program + "/Data/Ops/TwoVillages.op");
    if (!definition || hf4::SaveOperation(op, listSaves + "/Game 0") != 1) {
      error = "the demo save cannot be written";
      return;
    }
    const auto save = plat::ReadWholeFile(listSaves + "/Game 0");
    for (int k = 0; k < 200; ++k) {
      plat::WriteFileAtomic(listDefinitions + "/Operation " + std::to_string(k), *definition);
      plat::WriteFileAtomic(listSaves + "/Game " + std::to_string(k), *save);
    }
    hf4::FindOrAddFolder(nullptr, listDefinitions, &definitionsFolder);
    hf4::FindOrAddFolder(nullptr, listSaves, &savesFolder);

    // Every map marked full, 42 full groups, every pool of the table.
    for (int map = 0; map < hf4::kOperationMaps; ++map) {
      hf4::MapMarkList& list = op->marks[size_t(map)];
      list.records.assign(hf4::kMapMarkRoom, hf4::MapMark{});
      for (int k = 0; k < hf4::kMapMarkRoom; ++k) list.records[size_t(k)] = {int16_t(k), uint8_t(k % 16), 7, 3, 2, -1};
      list.count = hf4::kMapMarkRoom;
    }
    for (const hf4::ForcePoolRow& row : hf4::ForcePoolTable)
      if (row.index != -1 && !op->forcePools.Contains(row.index)) op->forcePools.Add(row.index);
    const hf4::ForceBlock forces[2] = {FullForce(0), FullForce(1)};
    op->battleGroups.groups.clear();
    for (int k = 0; k < 42 && size_t(k) < hf4::BattleGroupDefs.size(); ++k) {
      const hf4::BattleGroupDef& d = hf4::BattleGroupDefs[size_t(k)];
      const int pool = op->forcePools.IndexOf(d.forcePool);
      op->battleGroups.Add(k, pool < 0 ? 0 : pool, 0, 0);
      op->battleGroups.groups.back().force = forces[d.side & 1];
    }
    fullSave = program + "/Games/Save/Full";
    if (hf4::SaveOperation(op, fullSave) != 1 || hf4::LoadOperation(hf4::CreateOperation(), fullSave, 1) != 1)
      error = "the full operation cannot be saved and loaded again";
  }
};

SavesData& Data() {
  static SavesData data;
  return data;
}

void BM_SaveOperation(benchmark::State& state) {
  SavesData& d = Data();
  if (!d.error.empty()) {
    state.SkipWithError(d.error.c_str());
    return;
  }
  for (auto _ : state)
    if (hf4::SaveOperation(hf4::CurrentOperation(), d.fullSave) != 1) state.SkipWithError("not saved");
  state.counters["bytes"] = static_cast<double>(plat::FileSize(d.fullSave).value_or(0));
}
BENCHMARK(BM_SaveOperation)->Unit(benchmark::kMillisecond);

void BM_LoadOperation(benchmark::State& state) {
  SavesData& d = Data();
  if (!d.error.empty()) {
    state.SkipWithError(d.error.c_str());
    return;
  }
  for (auto _ : state)
    if (hf4::LoadOperation(hf4::CurrentOperation(), d.fullSave, 1) != 1) state.SkipWithError("not loaded");
}
BENCHMARK(BM_LoadOperation)->Unit(benchmark::kMillisecond);

void BM_RefreshDefinitionsAndSaves(benchmark::State& state) {
  SavesData& d = Data();
  if (!d.error.empty()) {
    state.SkipWithError(d.error.c_str());
    return;
  }
  hf4::OpsList definitions(d.definitionsFolder.get(), nullptr, nullptr, "*.*");
  hf4::SavesList saves(d.savesFolder.get(), nullptr, nullptr, "*.*");
  for (auto _ : state) {
    definitions.Refresh();
    saves.Refresh();
  }
  if (definitions.Count() != 200 || saves.Count() != 200) state.SkipWithError("the lists are not whole");
}
BENCHMARK(BM_RefreshDefinitionsAndSaves)->Unit(benchmark::kMillisecond);

}  // namespace
