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

}  // namespace ks2
