// The campaign side's entry points as the shell needs them until the
// operations, campaign and front-end screens are built.
#include <memory>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/settings.h"

namespace hf4 {

namespace {
std::unique_ptr<GameSettingsRecord> g_game;
bool g_campaignLoaded = false;
}  // namespace

// Stand-in: the record exists; its fields keep their defaults.
GameSettingsRecord* GetGameSettingsRecord() { return g_game.get(); }
// Stand-in: the player side from the settings, the rest default.
void CreateGameSettingsRecord() {
  g_game = std::make_unique<GameSettingsRecord>();
  g_game->playerSide = static_cast<uint8_t>(GetSetting(23) ? 1 : 0);
}
// Stand-in: frees the record.
void FreeGameSettingsRecord() { g_game.reset(); }

// Stand-in: the battle data model's tables load once, in their order; the
// map index and the battle-group and force-pool databases come with the
// campaign.
int LoadCampaignData() {
  if (g_campaignLoaded) return 1;
  if (InitTerrainData() == -1 || LoadWeaponTypes() == -1 || LoadSoldierTypes() == -1 ||
      LoadVehicleTypes() == -1 || SetUpTeamTables() == -1)
    return -1;
  g_campaignLoaded = true;
  return 1;
}
// Stand-in: frees the battle data model's tables.
void FreeCampaignData() {
  FreeUnitDatabases();
  g_campaignLoaded = false;
}
// Stand-in: no turn manager yet.
void CreateOperationTurnManager() {}
// Stand-in: no turn manager yet.
void DestroyOperationTurnManager() {}
// Stand-in: no operation runs yet.
bool IsOperationEnded() { return false; }
// Stand-in: no file lists yet.
void DestroyGameFileLists() {}
// Stand-in: no command screen yet.
void CommandScreenOnActivate() {}

}  // namespace hf4
