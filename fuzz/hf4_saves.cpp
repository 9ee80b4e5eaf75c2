// Saved games on any bytes, loaded over the demo campaign data with their
// turn sections, as the set-up screen continues one; what loads is saved and
// loaded again, and the saves list's head readers read the same bytes.
// Refusals are fine; reads outside a buffer, hangs and crashes are not.
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "fuzz/hf4_fuzz_input.h"
#include "platform/backends/headless/headless.h"
#include "platform/core/paths.h"
#include "platform/video/backend.h"
#include "tools/lib/hf4_adb_writer.h"
#include "tools/lib/hf4_campaign_db_writer.h"
#include "tools/lib/hf4_campaign_writer.h"
#include "tools/lib/hf4_map_writer.h"
#include "tools/lib/hf4_resources.h"
#include "tools/lib/hf4_roster_writer.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/campaign_data.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/operation_files.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/services_campaign.h"

namespace {

// The demo campaign data in a folder of this process's own, and a resource
// library holding the texts a load can show.
bool UseDemoData() {
  const std::string root = (std::filesystem::temp_directory_path() /
                            ("hf4_fuzz_saves_" + std::to_string(std::random_device{}())))
                               .string();
  const std::string program = root + "/Program";
  demo::ResourceWriter texts;
  for (uint32_t id : {30025u, 30026u, 30027u, 30014u}) texts.AddText(id, "Hedgefire");
  texts.AddText(hf4::kMsgSavedGameUnopened, "%s cannot be read");
  if (!plat::CreateFolders(program) || !plat::WriteFileAtomic(root + "/HFResourceDLL", texts.Bytes()) ||
      !demo::WriteHf4Databases(program + "/Data/Base") || !demo::WriteHf4NameLists(program + "/Data/Base") ||
      !demo::WriteHf4Maps(program + "/Maps") || !demo::WriteHf4BattleFiles(program + "/Maps") ||
      !demo::WriteHf4CampaignDatabases(program) || !demo::WriteHf4Definitions(program))
    return false;
  plat::UseBackend(plat::BackendKind::Headless);
  hf4::LoadResourceLibraryFrom(root + "/HFResourceDLL");
  hf4::UseDataSetPaths(program);
  hf4::CreateGameSettingsRecord();
  hf4::CreateOperationTurnManager();
  return hf4::LoadCampaignData() == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = UseDemoData();
  if (!ready) return 0;
  // Each refused load shows its message box; the headless desktop ends a run
  // that shows many in a row unanswered, so each input starts it afresh.
  plat::headless::Reset();
  const std::string path = hf4fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  hf4::GameSettingsBlock block;
  hf4::ReadSavedSettingsBlock(path, block);
  hf4::Operation* op = hf4::CreateOperation();
  if (hf4::LoadOperation(op, path, 1) == 1 && hf4::SaveOperation(op, path) == 1) {
    op = hf4::CreateOperation();
    hf4::LoadOperation(op, path, 1);
  }
  hf4::OpDefinition definition;
  hf4::ReadSavedOpHeader(path, block, definition);  // may delete the file
  hf4fuzz::RemoveInput(path);
  return 0;
}
