// The battle view's later parts as the view update and composition need
// them until each is built.
#include "wargame/battle_view/view_parts.h"

#include "wargame/battle_view/view_surfaces.h"

namespace hf4 {

// Stand-in: no battle panels yet, so none is modal.
bool IsModalPanelUp() { return false; }
// Stand-in: no battle panels yet.
void DrawModalPanel() {}

}  // namespace hf4
