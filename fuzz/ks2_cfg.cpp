// The settings file: the input is read as "ks2.cfg" over the defaults. Every
// value that indexes a table stays inside it, every text keeps its
// terminator, and what is written reads back the same (texts up to their
// terminators: what follows one is never written).
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#include "fuzz/ks2_fuzz_input.h"
#include "platform/core/paths.h"
#include "platform/core/settings_store.h"
#include "shooter/menus/settings.h"

namespace {

// Every text of the record with its size.
std::array<std::pair<char*, size_t>, 12> Texts(ks2::Settings& s) {
  return {{{s.login_password, sizeof s.login_password},
           {s.game_password, sizeof s.game_password},
           {s.squad_password, sizeof s.squad_password},
           {s.game_name, sizeof s.game_name},
           {s.phone_number, sizeof s.phone_number},
           {s.internet_address, sizeof s.internet_address},
           {s.country, sizeof s.country},
           {s.red_password, sizeof s.red_password},
           {s.blue_password, sizeof s.blue_password},
           {s.yellow_password, sizeof s.yellow_password},
           {s.violet_password, sizeof s.violet_password},
           {s.lobby_server, sizeof s.lobby_server}}};
}

// The record with every byte after a text's terminator cleared, so that two
// records compare by what they hold.
ks2::Settings Held(ks2::Settings s) {
  for (const auto& [field, n] : Texts(s)) {
    const size_t length = strnlen(field, n);
    std::memset(field + length, 0, n - length);
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    // An empty folder of this process's own: no "ks2.cfg" there, and the
    // key for the sealed passwords.
    static const ks2fuzz::OwnFolder folder("ks2_cfg_");
    plat::SetConfigFolderForTests(folder.path.string());
    return plat::SetCurrentFolder(folder.path.string());
  }();
  if (!ready) return 0;
  ks2::settings_Load();
  ks2::settings_ReadText(std::span(data, size));
  ks2::Settings& s = ks2::settings_Values;
  if (s.video_type < 0 || s.video_type > 2 || s.game_res < 1 || s.game_res > 7 || s.mp_gametype < 0 ||
      s.mp_gametype > 8 || s.team_req < 0 || s.team_req > 4 || s.replay < 0 || s.replay > 2 || s.gpsicon < 0 ||
      s.gpsicon > 2 || s.sp_wind < 0 || s.sp_wind > 2 || s.maxplayers < 0 || s.maxplayers > 16)
    std::abort();
  for (const auto& [field, n] : Texts(s))
    if (!std::memchr(field, 0, n)) std::abort();
  ks2::Settings before = Held(s);
  const std::string text = ks2::settings_Text();
  ks2::settings_Load();
  ks2::settings_ReadText(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  before.dual_cpu = s.dual_cpu;
  const ks2::Settings after = Held(s);
  if (std::memcmp(&before, &after, sizeof before) != 0) std::abort();
  return 0;
}
