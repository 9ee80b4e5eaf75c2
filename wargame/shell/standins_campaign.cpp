// The campaign side's entry points as the shell needs them until the
// operations, campaign and front-end screens are built.
#include <memory>
#include <utility>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/settings.h"

namespace hf4 {

namespace {
ChosenListEntry g_chosenEntry;
std::unique_ptr<OperationTurnManager> g_turnManager;
OperationTurnManager* g_turnManagerForTest = nullptr;
}  // namespace

// Stand-in: no game file lists yet; the entry a test chose, else none.
ChosenListEntry GetChosenListEntry() { return g_chosenEntry; }
void SetChosenListEntryForTest(ChosenListEntry entry) { g_chosenEntry = std::move(entry); }

// Stand-in: a manager that knows no area and no entry yet.
void CreateOperationTurnManager() { g_turnManager = std::make_unique<OperationTurnManager>(); }
// Stand-in: frees the manager.
void DestroyOperationTurnManager() { g_turnManager.reset(); }
OperationTurnManager* GetOperationTurnManager() {
  return g_turnManagerForTest ? g_turnManagerForTest : g_turnManager.get();
}
void SetOperationTurnManagerForTest(OperationTurnManager* manager) { g_turnManagerForTest = manager; }
// Stand-in: no area is contested before the area graph exists.
bool OperationTurnManager::NextContestedArea(int* map, int*, int*) {
  if (map) *map = 255;
  return false;
}
// Stand-in: no entry location and no support before the area graph exists.
void OperationTurnManager::BattleSupport(uint8_t* entrySide1, uint8_t* entrySide0, uint8_t* artillery,
                                         uint8_t* air) {
  for (uint8_t* out : {entrySide1, entrySide0, artillery, air})
    if (out) *out = 255;
}
// Stand-in: no support is assigned before the area graph exists, so none is spent.
void OperationTurnManager::ConsumeSupport(int, bool, bool) {}
// Stand-in: groups stand on no area before the area graph exists; none is removed.
bool OperationTurnManager::RemoveGroup(int, int, Operation*) { return false; }
// Stand-in: no area is pending, so a fought battle changes nothing.
void OperationTurnManager::RecordBattle() {}
// Stand-in: clear weather until the turn tables exist.
int OperationTurnManager::Weather(int) { return 0; }
// Stand-in: no operation runs yet.
bool IsOperationEnded() { return false; }
// Stand-in: no file lists yet.
void DestroyGameFileLists() {}
// Stand-in: no command screen yet.
void CommandScreenOnActivate() {}
// Stand-in: no operation file loader yet.
void StampPlayerSideInOperationFile(const char*, int) {}

}  // namespace hf4
