#include "wargame/harness/map_visibility.h"

#include <array>
#include <filesystem>
#include <optional>

#include "platform/core/bytes.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/force_block.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/battle_rosters.h"
#include "wargame/battle_data/vehicles.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/team_placement.h"
#include "wargame/harness/battle_harness.h"
#include "wargame/harness/scenario.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/task_neighbours.h"

namespace hf4::harness {
namespace fs = std::filesystem;
namespace {

// Both sides as the rosters were built, before the first test move: every
// move starts from the moving team, its men and its vehicle as they were
// built, so where it stands after the move depends on the cell and facing
// alone, never on the moves before it.
std::optional<std::array<BattleSide, 2>> BuiltSides;

void RestoreBuiltTeam(Team* team) {
  if (!BuiltSides) BuiltSides = Sides;
  const size_t side = team->side & 1;
  const BattleSide& built = (*BuiltSides)[side];
  BattleSide& now = Sides[side];
  size_t index = 0;
  while (index < now.teams.size() && &now.teams[index] != team) ++index;
  if (index >= now.teams.size() || index >= built.teams.size()) return;
  const uint8_t facing = team->facing;
  *team = built.teams[index];
  team->facing = facing;
  for (int16_t m : team->forceData.member)
    if (m >= 0 && static_cast<size_t>(m) < now.soldiers.size() && static_cast<size_t>(m) < built.soldiers.size())
      now.soldiers[static_cast<size_t>(m)] = built.soldiers[static_cast<size_t>(m)];
  const int v = team->forceData.vehicle;
  if (v >= 0 && static_cast<size_t>(v) < now.vehicles.size() && static_cast<size_t>(v) < built.vehicles.size())
    now.vehicles[static_cast<size_t>(v)] = built.vehicles[static_cast<size_t>(v)];
}

// A team is only placed on ground its side holds. The block a test team
// moves into passes to its side and the eight around it to the other, so
// the team stands within its own cell.
int HoldBlockAndMove(Team* team, int tile, int subCell, int mode) {
  if (team && Map.columns > 0 && tile >= 0 && tile < Map.tileCount) {
    RestoreBuiltTeam(team);
    const int perRow = Map.columns / 3, perColumn = Map.rows / 3;
    const int column = tile % Map.columns / 3, row = tile / Map.columns / 3;
    const std::array<uint8_t, 2> own = team->side & 1 ? std::array<uint8_t, 2>{0, 1} : std::array<uint8_t, 2>{1, 0};
    const std::array<uint8_t, 2> other{own[1], own[0]};
    for (int r = row - 1; r <= row + 1; ++r)
      for (int c = column - 1; c <= column + 1; ++c) {
        const size_t block = static_cast<size_t>(r * perRow + c);
        if (c < 0 || r < 0 || c >= perRow || r >= perColumn || block >= Megatiles.size()) continue;
        Megatiles[block].controlFlag = r == row && c == column ? own : other;
      }
  }
  return OrderTeamMove(team, tile, subCell, mode);
}

// The loaded battle, the switch and the bindings of one run, undone at its end.
class GenerationScope {
 public:
  explicit GenerationScope(const MapVisibilityJob& job)
      : services_(QuietServices()), neighbours_(Bindings(job)) {}
  ~GenerationScope() {
    BuiltSides.reset();
    regenerateVisibility = 0;
    ResetGridAndAI();
    FreeBattleData();
    FreeCurrentOperation();
    BattleSetupPass = PreBattle = 0;
  }

 private:
  static BattleServices QuietServices() {
    BattleServices s = RealBattleServices();
    s.shell.pumpMessages = [] {};
    return s;
  }
  static TaskNeighbours Bindings(const MapVisibilityJob& job) {
    static std::function<void(const char*)> progress;
    progress = job.progress;
    TaskNeighbours n = RealNeighbours();
    n.shell.drawCalcProgress = [](const char* line) {
      if (progress) progress(line);
    };
    n.battleData.orderTeamMove = &HoldBlockAndMove;
    return n;
  }
  ScopedBattleServices services_;
  ScopedNeighbours neighbours_;
};

}  // namespace

bool GenerateMapVisibility(const MapVisibilityJob& job, std::string& err) {
  // The file written is MAP.los in the maps folder, never a path elsewhere.
  if (!PlainName(job.map)) {
    err = job.map + ": not a map name (letters, digits, '_', '-' and '.')";
    return false;
  }
  const fs::path maps = fs::path(job.home) / "Maps";
  const fs::path base = fs::path(job.home) / "Data" / "Base";
  for (const fs::path& p : {base / "Elements.adb", base / "Weapons.adb", base / "Soldiers.adb", base / "AlsTeams.adb",
                            base / "GETeams.adb", base / "Vehicles.adb", maps / (job.map + ".txt"),
                            maps / (job.map + ".btd")})
    if (!fs::is_regular_file(p)) {
      err = p.string() + ": cannot be read";
      return false;
    }
  GenerationScope scope(job);
  LoadDataSetTables(job.home);
  std::array<ForceBlock, 2> forces;
  for (int side = 0; side < 2; ++side) {
    plat::ByteReader reader(job.forces[static_cast<size_t>(side)]);
    if (!ReadForceBlock(reader, forces[static_cast<size_t>(side)]) ||
        !ForceBlockValid(forces[static_cast<size_t>(side)], side)) {
      err = "the test force of side " + std::to_string(side) + " is not a force block";
      return false;
    }
  }
  if (!GetGameSettingsRecord()) CreateGameSettingsRecord();
  Operation& op = *CreateOperation();
  if (!ReadDataSetBattleFile((maps / (job.map + ".btd")).string(), op.battle, err)) return false;
  int pool = 3;
  for (const ForceBlock& f : forces) pool += 6 * f.vehicleCount + 3 * f.soldierCount;
  CreateWeaponPool(pool);
  for (int side = 0; side < 2; ++side)
    if (BuildSideRoster(side, &forces[static_cast<size_t>(side)], 128, 0) != 1) {
      err = "the test force of side " + std::to_string(side) + " cannot be built";
      return false;
    }
  if (LoadMapTextFile((maps / (job.map + ".txt")).string()) != 1) {
    err = (maps / (job.map + ".txt")).string() + ": the map cannot be loaded";
    return false;
  }
  BattleSetupPass = PreBattle = 1;
  regenerateVisibility = 1;
  if (!LoadVisibilityFile((maps / job.map).string())) {
    err = (maps / (job.map + ".los")).string() + ": not written (no test teams, or the file cannot be replaced)";
    return false;
  }
  return true;
}

}  // namespace hf4::harness
