// What the shell calls of the operations, campaign and front-end screens.
#pragma once

#include <cstdint>

#include "wargame/campaign/game_settings.h"

namespace hf4 {

// 1 when loaded, -1 after a reported failure.
int LoadCampaignData();
void FreeCampaignData();
void CreateOperationTurnManager();
void DestroyOperationTurnManager();
bool IsOperationEnded();
void DestroyGameFileLists();
void CommandScreenOnActivate();
void FreeBattleData();
// A network client's copy of the operation file at `path` takes its player
// side after a battle.
void StampPlayerSideInOperationFile(const char* path, int side);

}  // namespace hf4
