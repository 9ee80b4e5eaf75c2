/*
 * Builds the demo games by running the wargame's own campaign code without a screen.
 * WriteHf4DemoSaves first sets up the state that code shares (video backend, resource library,
 * data paths, campaign data, turn manager), then SaveNewGame turns each table row into a saved
 * operation. After that a shipped battle definition is written again under a new name and
 * description. The shared state is released at the end whether or not the steps succeeded.
 */
#include "tools/lib/hf4_demo_saves.h"

#include <cstdio>

#include "platform/core/paths.h"
#include "platform/video/backend.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/battle_prep.h"
#include "wargame/campaign/campaign_data.h"
#include "wargame/campaign/op_definition.h"
#include "wargame/campaign/operation_files.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/services_campaign.h"

namespace demo {

namespace {

struct DemoSave {
  const char* definition;  // under Data
  int gameMode;
  const char* name;  // typed by the player: no extension
};
constexpr DemoSave kSaves[] = {
    {"Ops/TwoVillages.op", 2, "Two Villages"},
    {"Campaign/Hedgerows.op", 3, "Hedgerow Campaign"},
};

// Returns false so that a step can be written as "test || Fail(...)", which prints only on failure
// and leaves the whole expression false.
bool Fail(const std::string& what) {
  std::fprintf(stderr, "demodata: %s\n", what.c_str());
  return false;
}

// As the game set-up screen starts a new operation: built from its
// definition, the turn manager reset for it, saved as the working file.
bool SaveNewGame(const std::string& program, const DemoSave& s) {
  hf4::Operation* op = hf4::CreateOperation();
  hf4::GameSettingsBlock block;
  block.playerSide = 0;
  const std::string definition = program + "/Data/" + s.definition;
  if (hf4::NewOperationFromDefinition(op, definition, s.gameMode, block) != 1)
    return Fail(definition + " cannot be built");
  if (!hf4::GetOperationTurnManager()->Reset(op)) return Fail("the areas of " + definition + " cannot be built");
  return hf4::SaveOperation(op, program + "/Games/Save/" + s.name) == 1 || Fail(std::string(s.name) + " not saved");
}

}  // namespace

bool WriteHf4DemoSaves(const std::string& root, const std::string& library) {
  const std::string program = root + "/Program";
  // Tested before any shared state is set up, so this early return has nothing to release.
  if (!plat::Exists(library)) return Fail(library + " cannot be read");
  plat::UseBackend(plat::BackendKind::Headless);
  hf4::LoadResourceLibraryFrom(library);
  hf4::UseDataSetPaths(program);
  bool ok = hf4::LoadCampaignData() == 1 || Fail("the campaign data of " + program + " cannot be loaded");
  hf4::CreateOperationTurnManager();
  // Once ok is false the remaining saves are skipped, yet control still reaches the release calls
  // below.
  for (const DemoSave& s : kSaves) ok = ok && SaveNewGame(program, s);
  // A battle of the player's own, as the scenario editor saves one.
  hf4::OpDefinition battle;
  const std::string own = program + "/Games/Battles/Crossroads at Dawn";
  ok = ok && hf4::ReadOpDefinition(program + "/Data/Battles/Crossroads.op", battle) == 1;
  battle.description = "The crossroads before dawn";
  ok = ok && (hf4::WriteOpDefinition(own, battle) == 1 || Fail(own + " not written"));
  hf4::DestroyOperationTurnManager();
  hf4::FreeCurrentOperation();
  hf4::FreeCampaignData();
  hf4::FreeFolders();
  hf4::FreeStringCache();
  return ok;
}

}  // namespace demo
