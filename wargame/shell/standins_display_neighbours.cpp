// The least stand-ins for what the display layer needs of parts of the
// program that are not built yet.
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/shell/display_neighbours.h"

namespace hf4 {

// Stand-in: the screen manager keeps no view rectangles yet.
void SetViewRectangles(const plat::Rect&) {}
// Stand-in: the battle view does not track dirty rectangles yet.
bool IsTrackingDirtyRects() { return false; }
// Stand-in: nothing is tracked, so nothing to clear.
void ClearDirtyTracking() {}
// Stand-in: there is no battle view port yet.
DrawPort* GetBattleViewPort() { return nullptr; }
// Stand-in: no dirty-rectangle list yet.
void AddDirtyRect(const plat::Rect&) {}

}  // namespace hf4
