// The battle view's later parts as the view update and composition need
// them until each is built.
#include "wargame/battle_view/view_parts.h"

#include "wargame/battle_view/view_surfaces.h"

namespace hf4 {

// Stand-in: no battle panels yet, so none is modal.
bool IsModalPanelUp() { return false; }
// Stand-in: no battle panels yet.
void DrawModalPanel() {}
// Stand-in: no soldier ratings yet; the lowest band.
int SoldierWoundFactor(const Soldier*) { return 0; }
// Stand-in: no soldier ratings yet; the lowest band.
int SoldierCoverRating(const Soldier*) { return 0; }
// Stand-in: the peers' slots carry no indicator kinds yet; none shown.
int PeerIndicatorKind(int, bool) { return 0; }
// Stand-in: no replicated outline colours yet; no outline.
int16_t ReplicatedOutlineColour(const Soldier*) { return static_cast<int16_t>(0x8000); }

}  // namespace hf4
