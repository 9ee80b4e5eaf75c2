// What the shell calls of the operations, campaign and front-end screens.
#pragma once

#include <cstdint>

namespace hf4 {

// The record of the current game; built from the settings at start-up.
struct GameSettingsRecord {
  uint8_t playerSide = 0;
  uint8_t networkGame = 0;
  uint8_t gameMode = 1;  // 1 battle, 2 boot camp, 3 operation
  uint8_t battleStarted = 0;
};
GameSettingsRecord* GetGameSettingsRecord();
void CreateGameSettingsRecord();
void FreeGameSettingsRecord();

// 1 when loaded, -1 after a reported failure.
int LoadCampaignData();
void FreeCampaignData();
void CreateOperationTurnManager();
void DestroyOperationTurnManager();
bool IsOperationEnded();
void DestroyGameFileLists();
void CommandScreenOnActivate();
void FreeBattleData();

}  // namespace hf4
