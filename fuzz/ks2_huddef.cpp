// "hud.def": the input is read as the HUD layout for two display widths and
// the whole HUD drawn from it into a frame with guard pixels around it;
// whatever positions the file holds, nothing may be written past the frame.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/ks2_fuzz_input.h"
#include "shooter/render/chat.h"
#include "shooter/render/hud.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/def.h"
#include "shooter/world/player.h"
#include "shooter/world/weapons.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ks2fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  constexpr uint32_t kGuard = 0xA5A5A5A5;
  static bool lines = false;
  if (!lines) {
    ks2::hud_AddChatLine("a chat line", -1);
    ks2::hud_AddSystemLine("a system line", -1);
    lines = true;
  }
  // A pistol in hand with more rounds than its magazine holds: the rounds
  // bar runs past its box.
  static bool weapons = false;
  if (!weapons) {
    ks2::weapons_Init();
    weapons = true;
  }
  ks2::player_Local = ks2::LocalPlayer{};
  ks2::player_Local.kit[0] = 4;
  ks2::player_Local.ready[1] = 1;
  ks2::player_Local.rounds[1] = 70;
  for (const int width : {640, 320}) {
    const int height = width * 3 / 4, margin = 4, stride = width + 2 * margin;
    std::vector<uint32_t> colour(static_cast<size_t>(stride) * (height + 2 * margin), kGuard);
    std::vector<uint32_t> depth(colour.size(), kGuard);
    const size_t first = static_cast<size_t>(margin) * stride + margin;
    ks2::VirtualScreen screen{};
    ks2::VScreenFrame frame{width, height, stride * 4, colour.data() + first, depth.data() + first};
    ks2::vscreen_Attach(&screen, &frame);
    ks2::vscreen_ResetClip(&screen);
    ks2::hud_Load(width);  // the stores and the width; no "hud.def" here
    ks2::hud_ReadDefLine(nullptr, 0);
    ks2::def_ReadFile(path.c_str(), ks2::hud_ReadDefLine, 0);
    ks2::hud_Layout.x[0] = 1;
    ks2::hud_Draw(&screen);
    for (int y = 0; y < height + 2 * margin; ++y)
      for (int x = 0; x < stride; ++x) {
        const bool inside = y >= margin && y < height + margin && x >= margin && x < width + margin;
        const size_t at = static_cast<size_t>(y) * stride + x;
        if (!inside && (colour[at] != kGuard || depth[at] != kGuard)) __builtin_trap();
      }
  }
  ks2::player_Local = ks2::LocalPlayer{};
  ks2fuzz::RemoveInput(path);
  return 0;
}
