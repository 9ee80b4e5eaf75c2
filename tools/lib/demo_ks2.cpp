#include "tools/lib/demo_ks2.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/core/paths.h"
#include "tools/lib/scratch_folder.h"
#include "tools/lib/demo_ks2_ambient.h"
#include "tools/lib/demo_ks2_files.h"
#include "tools/lib/demo_ks2_fonts.h"
#include "tools/lib/demo_ks2_cmap.h"
#include "tools/lib/demo_ks2_hud.h"
#include "tools/lib/demo_ks2_music.h"
#include "tools/lib/demo_ks2_anims.h"
#include "tools/lib/demo_ks2_items.h"
#include "tools/lib/demo_ks2_menus.h"
#include "tools/lib/demo_ks2_missions.h"
#include "tools/lib/demo_ks2_models.h"
#include "tools/lib/demo_ks2_shell.h"
#include "tools/lib/demo_ks2_sounds.h"
#include "tools/lib/demo_ks2_view.h"
#include "tools/lib/ks2_terrain_writer.h"

namespace demo {

bool WriteKs2DataSet(const std::string& root) {
  std::error_code ec;
  std::filesystem::create_directories(root + "/Program", ec);
  if (ec) {
    std::fprintf(stderr, "demodata: cannot create %s: %s\n", root.c_str(), ec.message().c_str());
    return false;
  }
  std::vector<PffFile> mainFiles = Ks2StringTables();
  if (mainFiles.empty()) return false;
  // The menu font sheets and the mission fonts, stored as they are (streamed reads hand back an
  // entry's stored bytes).
  for (PffFile& sheet : Ks2FontSheets()) mainFiles.push_back(std::move(sheet));
  for (PffFile& font : Ks2MissionFonts()) mainFiles.push_back(std::move(font));
  // The HUD's positions, bars and sprites for every display width.
  for (PffFile& file : Ks2HudFiles()) mainFiles.push_back(std::move(file));
  // The wait picture shown while a mission loads.
  mainFiles.push_back(Ks2WaitPicture());
  // The command map's panels, buttons, cursors and icons.
  for (PffFile& file : Ks2CommandMapFiles()) mainFiles.push_back(std::move(file));
  // The sound trigger banks, unscrambled for the same reason.
  for (PffFile& bank : Ks2SoundBanks()) mainFiles.push_back(std::move(bank));
  // The ambient definitions with their loops, and the campaign mission's
  // radio dialogue with its voices and subtitles.
  for (PffFile& file : Ks2AmbientFiles()) mainFiles.push_back(std::move(file));
  for (PffFile& file : Ks2DialogueFiles()) mainFiles.push_back(std::move(file));
  // The menu score: its scripts in the archive, its stream a loose file.
  mainFiles.push_back({"KS2MUSIC.BIN", Ks2MusicScripts(), false});
  mainFiles.push_back(Ks2ItemDefs());
  for (PffFile& mission : Ks2Missions()) mainFiles.push_back(std::move(mission));
  // The front end: the menu resource file, its string tables, pictures and sounds.
  for (PffFile& file : Ks2MenuFiles()) mainFiles.push_back(std::move(file));
  // The person animations and their PlayAnim map.
  for (PffFile& file : Ks2Animations()) mainFiles.push_back(std::move(file));
  // The models, stored as they are (the model cache streams them).
  for (PffFile& file : Ks2Models()) mainFiles.push_back(std::move(file));
  // The two terrains, stored as they are (the loaders read entries as stored).
  if (!WriteKs2Archives(root + "/Program", mainFiles, Ks2DemoTerrains())) return false;
  if (!WriteKs2ShellFiles(root + "/Program")) return false;
  // The loose mission, first in the quick-mission list.
  for (const PffFile& file : Ks2LooseMissions())
    if (!plat::WriteFileAtomic(root + "/Program/" + file.name, file.data)) {
      std::fprintf(stderr, "demodata: cannot write %s/Program/%s\n", root.c_str(), file.name.c_str());
      return false;
    }
  if (!plat::WriteFileAtomic(root + "/Program/KS2MUSIC.SBF", Ks2MusicStream())) {
    std::fprintf(stderr, "demodata: cannot write %s/Program/KS2MUSIC.SBF\n", root.c_str());
    return false;
  }
  return true;
}

namespace {

// The process's own copy source, removed at exit by the process that made it
// (not by a forked child that ends).
class DataSetSource {
 public:
  DataSetSource() {
    std::error_code ec;
    std::string name = (std::filesystem::temp_directory_path(ec) / "hfks-ks2-data-XXXXXX").string();
    if (ec || !::mkdtemp(name.data())) return;
    owner_ = ::getpid();
    if (WriteKs2DataSet(name)) path_ = name;
    else RemoveTree(name);
  }
  ~DataSetSource() {
    if (!path_.empty() && ::getpid() == owner_) RemoveTree(path_);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  pid_t owner_ = 0;
};

}  // namespace

bool CopyKs2DataSet(const std::string& root) {
  static const DataSetSource source;
  if (source.Path().empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  std::filesystem::copy(source.Path(), root,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    std::fprintf(stderr, "demodata: cannot copy the data set to %s: %s\n", root.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

}  // namespace demo
