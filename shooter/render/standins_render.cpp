// Stand-in: the least of the renderer that lets the shell start.
#include "shooter/render/standins_render.h"

#include <array>
#include <cstddef>

#include "shooter/render/rast.h"
#include "shooter/render/vscreen.h"
#include "shooter/world/game.h"

namespace ks2 {


std::vector<std::string>& standin_Calls() {
  static std::vector<std::string> calls;
  return calls;
}
void standin_Call(const std::string& line) { standin_Calls().push_back(line); }
const uint32_t hud_TextColours[6] = {0xFFFFFFFF, 0x01010101, 0x00FF00, 0x1040FF, 0xFFFF00, 0xFF0000};
uint32_t hud_TextColour = 0xFFFFFFFF;                         // Stand-in: no HUD draws it yet.

}  // namespace ks2
