// The least stand-ins for what the display layer needs of parts of the
// program that are not built yet.
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/shell/display_neighbours.h"

namespace hf4 {

// Stand-in: the screen manager keeps no view rectangles yet.
void SetViewRectangles(const plat::Rect&) {}

}  // namespace hf4
