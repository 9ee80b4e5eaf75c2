// The battle view's later parts as the view update and composition need
// them until each is built.
#include "wargame/battle_view/view_parts.h"

#include "wargame/battle_view/view_surfaces.h"

namespace hf4 {

// Stand-in: no battle panels yet, so none is modal.
bool IsModalPanelUp() { return false; }
// Stand-in: no battle panels yet.
void DrawModalPanel() {}
// Stand-in: no map overlay yet.
void UpdateMapOverlay() {}
// Stand-in: no flame streams yet.
void StepFlameStreams() {}
// Stand-in: no flame streams yet.
void AddFlameStreamItems() {}
// Stand-in: no effects yet.
void StepAndDrawEffects(DrawPort*, float) {}
// Stand-in: no soldier ratings yet; the lowest band.
int SoldierWoundFactor(const Soldier*) { return 0; }
// Stand-in: no soldier ratings yet; the lowest band.
int SoldierCoverRating(const Soldier*) { return 0; }
// Stand-in: no flame streams yet; the stream is not shown.
void StartFlameStream(int, int, float, int) {}
// Stand-in: no effect store yet; the effect is not shown.
void SpawnEffect(int, int, int, float, float, int) {}
// Stand-in: no map overlay yet; nobody stands in a chunk.
void MarkOverlayOccupancy(int, ViewObject*) {}
// Stand-in: no map overlay yet; nothing is hidden.
bool IsHiddenByOverlay(int, const ViewObject*) { return false; }
// Stand-in: the peers' slots carry no indicator kinds yet; none shown.
int PeerIndicatorKind(int, bool) { return 0; }
// Stand-in: no replicated outline colours yet; no outline.
int16_t ReplicatedOutlineColour(const Soldier*) { return static_cast<int16_t>(0x8000); }

}  // namespace hf4
