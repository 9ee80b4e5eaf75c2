/*
 * Builds the whole wargame installation under one root by running the writers one after another,
 * each told where its files go. WriteHf4Installation comes first because it makes the folder tree
 * and lifts the read-only state an earlier run left on Media; SealHf4Media comes last because it
 * puts that state back. The first step that returns false ends the run, and what was written up to
 * then stays on disk.
 */
#include "tools/lib/demo_hf4.h"

#include <cstdio>
#include <filesystem>

#include "tools/lib/demo_hf4_install.h"
#include "tools/lib/hf4_adb_writer.h"
#include "tools/lib/hf4_gadget_writer.h"
#include "tools/lib/hf4_help_writer.h"
#include "tools/lib/hf4_campaign_db_writer.h"
#include "tools/lib/hf4_campaign_writer.h"
#include "tools/lib/hf4_images.h"
#include "tools/lib/hf4_lesson_writer.h"
#include "tools/lib/hf4_map_writer.h"
#include "tools/lib/hf4_movies.h"
#include "tools/lib/hf4_roster_writer.h"
#include "tools/lib/hf4_scenarios.h"
#include "tools/lib/hf4_sfx_writer.h"
#include "tools/lib/hf4_credits.h"
#include "tools/lib/hf4_sprite_writer.h"
#include "tools/lib/hf4_terrain_store_writer.h"

namespace demo {

bool WriteHf4DataSet(const std::string& root) {
  std::error_code ec;
  // A folder that already exists is no error here, so a rerun over an earlier data set goes on.
  std::filesystem::create_directories(root + "/Program", ec);
  if (ec) {
    std::fprintf(stderr, "demodata: cannot create %s: %s\n", root.c_str(), ec.message().c_str());
    return false;
  }
  if (!WriteHf4Installation(root)) return false;
  if (!WriteHf4Databases(root + "/Program/Data/Base")) return false;
  if (!WriteHf4Maps(root + "/Program/Maps")) return false;
  if (!WriteHf4NameLists(root + "/Program/Data/Base")) return false;
  if (!WriteHf4SoldierActions(root + "/Program/Data/Base")) return false;
  if (!WriteHf4BattleFiles(root + "/Program/Maps")) return false;
  if (!WriteHf4CampaignDatabases(root + "/Program")) return false;
  if (!WriteHf4Definitions(root + "/Program")) return false;
  if (!WriteHf4LessonScripts(root + "/Program")) return false;
  if (!WriteHf4Images(root)) return false;
  if (!WriteHf4SoundBanks(root + "/Program/LocalFX")) return false;
  if (!WriteHf4Gadgets(root)) return false;
  if (!WriteHf4HelpFiles(root + "/Program/Data/HELP")) return false;
  if (!WriteHf4Sprites(root + "/Program/Graphics")) return false;
  if (!WriteHf4TerrainStore(root + "/Program/Graphics")) return false;
  if (!WriteHf4BattleArchives(root + "/Program")) return false;
  if (!WriteHf4Credits(root + "/Program/Graphics")) return false;
  if (!WriteHf4Scenarios(root + "/Scenarios")) return false;
  // Needs Media writable and its Data/Videos folder present, both the work of
  // WriteHf4Installation, so it has to stay ahead of the sealing.
  if (!WriteHf4Movies(root + "/Media/Data/Videos")) return false;
  return SealHf4Media(root);
}

}  // namespace demo
