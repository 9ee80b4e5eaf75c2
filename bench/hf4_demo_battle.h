// The demo data set written once into a temporary folder for the wargame's
// benchmarks, and a scenario of it opened through the harness.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/lib/demo_hf4.h"
#include "tools/lib/hf4_map_visibility.h"
#include "tools/lib/scratch_folder.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/team_routes.h"
#include "wargame/harness/battle_harness.h"

namespace bench {

// The data set's root under `folder` in the temporary folder, which is the
// program's own (support/private_folders.cpp), as is the settings folder
// where the data set records its install medium; empty when it cannot be
// written.
inline std::string Hf4DataSet(const std::string& folder) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / folder;
  std::error_code ec;
  demo::RemoveTree(dir.string());
  if (!demo::WriteHf4DataSet((dir / "hf4").string()) || !demo::WriteHf4VisibilityFiles((dir / "hf4").string()))
    return std::string();
  fs::copy_file(fs::path(HFKS_BINARY_DIR) / "wargame" / "resources" / "HFResourceDLL",
                dir / "hf4" / "Program" / "HFResourceDLL", ec);
  return ec ? std::string() : (dir / "hf4").string();
}

// A demo scenario opened (battle started) for the life of the record.
struct OpenScenario {
  std::unique_ptr<hf4::harness::BattleSession> session = std::make_unique<hf4::harness::BattleSession>();
  std::string error;
  bool opened = false;
  OpenScenario(const std::string& dataSet, const std::string& scenario) {
    if (dataSet.empty()) {
      error = "the demo data set cannot be written";
      return;
    }
    hf4::harness::HarnessOptions options;
    std::string out;
    opened = session->Open(dataSet + "/Scenarios/" + scenario, options, out, error) == 0;
  }
  ~OpenScenario() {
    std::string out, err;
    if (opened) session->Finish(out, err);
  }
  OpenScenario(const OpenScenario&) = delete;
  OpenScenario& operator=(const OpenScenario&) = delete;
};

// Every team in action runs, on its own row along a planned route, to the
// column of its side (side 0's, side 1's); the planner leaves the teams to
// these orders.
inline void OrderEveryTeamTo(int column0, int column1) {
  for (int side = 0; side < 2; ++side) {
    hf4::BattleSide& s = hf4::Sides[static_cast<size_t>(side)];
    for (int i = 0; i < s.teamCount; ++i) {
      hf4::Team& team = s.teams[static_cast<size_t>(i)];
      if (!hf4::TeamInAction(team) || team.position.tile < 0) continue;
      const int row = team.position.tile / hf4::Map.columns;
      const int tile = row * hf4::Map.columns + (side == 0 ? column0 : column1);
      hf4::harness::LeaveTeamToDirectOrder(&team);
      hf4::SetTeamOrder(&team, 15, tile, 5, nullptr, 1, 0);
      hf4::PlanTeamRoute(&team, tile);
    }
  }
}

// Every team runs toward the far side of the map: the sides cross.
inline void OrderEveryTeamAcross() { OrderEveryTeamTo(hf4::Map.columns * 3 / 4, hf4::Map.columns / 4); }

// The counters mean_us, p99_us and max_us of per-call times in microseconds
// (sorted in place); nothing for no call.
inline void ReportCallTimes(benchmark::State& state, std::vector<double>& times) {
  if (times.empty()) return;
  std::sort(times.begin(), times.end());
  double sum = 0;
  for (double t : times) sum += t;
  state.counters["mean_us"] = sum / static_cast<double>(times.size());
  state.counters["p99_us"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  state.counters["max_us"] = times.back();
}

}  // namespace bench
