// The campaign checks that run over the demo data set: its databases, name
// lists, maps, battle data files and definitions written under a program
// folder, the resource library loaded on the headless back end and the
// campaign's data loaded from the set.
#pragma once

#include <string>

#include "platform/backends/headless/headless.h"
#include "platform/video/backend.h"
#include "tools/lib/hf4_adb_writer.h"
#include "tools/lib/hf4_campaign_db_writer.h"
#include "tools/lib/hf4_campaign_writer.h"
#include "tools/lib/hf4_map_writer.h"
#include "tools/lib/hf4_roster_writer.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/campaign/campaign_data.h"
#include "wargame/shell/folders.h"

namespace hf4::testing {

// False when a file of the set cannot be written or the data cannot be loaded.
inline bool UseDemoCampaignDataSet(const std::string& program) {
  plat::UseBackend(plat::BackendKind::Headless);
  plat::headless::Reset();
  LoadResourceLibraryFrom(std::string(HFKS_BINARY_DIR) + "/wargame/resources/HFResourceDLL");
  if (!demo::WriteHf4Databases(program + "/Data/Base") || !demo::WriteHf4NameLists(program + "/Data/Base") ||
      !demo::WriteHf4Maps(program + "/Maps") || !demo::WriteHf4BattleFiles(program + "/Maps") ||
      !demo::WriteHf4CampaignDatabases(program) || !demo::WriteHf4Definitions(program))
    return false;
  UseDataSetPaths(program);
  SetCampaignLoadStepsForTest({});
  return LoadCampaignData() == 1;
}

}  // namespace hf4::testing
