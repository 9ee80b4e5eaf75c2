// The settings file: the input is read as "ks2.cfg" over the defaults. Every
// value that indexes a table stays inside it, every text keeps its
// terminator, and what is written reads back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <span>
#include <string>

#include "platform/core/paths.h"
#include "platform/core/settings_store.h"
#include "shooter/menus/settings.h"

namespace {

bool Terminated(const char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    // An empty folder of this process's own: no "ks2.cfg" there, and the
    // key for the sealed passwords.
    const auto path = std::filesystem::temp_directory_path() / ("ks2_cfg_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path);
    plat::SetConfigFolderForTests(path.string());
    return plat::SetCurrentFolder(path.string());
  }();
  if (!ready) return 0;
  ks2::settings_Load();
  ks2::settings_ReadText(std::span(data, size));
  const ks2::Settings& s = ks2::settings_Values;
  if (s.video_type < 0 || s.video_type > 2 || s.game_res < 1 || s.game_res > 7 || s.mp_gametype < 0 ||
      s.mp_gametype > 8 || s.team_req < 0 || s.team_req > 4 || s.replay < 0 || s.replay > 2 || s.gpsicon < 0 ||
      s.gpsicon > 2 || s.sp_wind < 0 || s.sp_wind > 2 || s.maxplayers < 0 || s.maxplayers > 16)
    std::abort();
  for (const auto& [field, n] :
       {std::pair{s.login_password, sizeof s.login_password}, {s.game_password, sizeof s.game_password},
        {s.squad_password, sizeof s.squad_password}, {s.game_name, sizeof s.game_name},
        {s.phone_number, sizeof s.phone_number}, {s.internet_address, sizeof s.internet_address},
        {s.country, sizeof s.country}, {s.red_password, sizeof s.red_password},
        {s.blue_password, sizeof s.blue_password}, {s.yellow_password, sizeof s.yellow_password},
        {s.violet_password, sizeof s.violet_password}, {s.lobby_server, sizeof s.lobby_server}})
    if (!Terminated(field, n)) std::abort();
  ks2::Settings before = s;
  const std::string text = ks2::settings_Text();
  ks2::settings_Load();
  ks2::settings_ReadText(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  before.dual_cpu = s.dual_cpu;
  if (std::memcmp(&before, &s, sizeof before) != 0) std::abort();
  return 0;
}
