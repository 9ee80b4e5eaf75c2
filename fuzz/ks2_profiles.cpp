// The profiles file: the input is read as "ks2plyrs.sav" into five default
// profiles. Whatever it holds, every text keeps its terminator and every
// value that indexes a table stays inside it, and a file that was read is
// written back and read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "shooter/menus/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ks2::PlayerProfile profiles[ks2::kProfiles];
  for (ks2::PlayerProfile& p : profiles) ks2::profile_Reset(p);
  const auto version = ks2::profile_Decode(std::span(data, size), profiles);
  for (const ks2::PlayerProfile& p : profiles) {
    if (!std::memchr(p.name, 0, sizeof p.name)) std::abort();
    for (const char* macro : p.chatMacros)
      if (!std::memchr(macro, 0, ks2::kChatMacroSize)) std::abort();
    if (p.face < 0 || p.face >= ks2::kProfileFaces || p.flag < 0 || p.flag >= ks2::kProfileFlags) std::abort();
    if (p.campaign < 0 || p.campaign >= ks2::kProfileCampaigns) std::abort();
    for (int32_t weapon : p.loadout)
      if (weapon < 0 || weapon >= ks2::kProfileWeapons) std::abort();
    for (const ks2::KeyBinding& b : p.bindings)
      if (b.key < 0 || b.key >= ks2::kKeyCodes) std::abort();
  }
  if (version && *version >= 10 && *version <= 12) {
    static ks2::PlayerProfile again[ks2::kProfiles];
    if (ks2::profile_Decode(ks2::profile_Encode(profiles), again) != ks2::kProfileVersion ||
        std::memcmp(again, profiles, sizeof again) != 0)
      std::abort();
  }
  return 0;
}
