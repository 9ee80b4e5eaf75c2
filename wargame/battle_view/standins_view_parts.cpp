// The battle view's later parts as the view update and composition need
// them until each is built.
#include "wargame/battle_view/view_parts.h"

#include "wargame/battle_view/view_surfaces.h"

namespace hf4 {

// Stand-in: no boot camp lessons yet; scrolling is free.
bool IsLessonScrollLocked() { return false; }
// Stand-in: no boot camp lessons yet.
void RefreshLessonArrows() {}
// Stand-in: no battle panels yet, so none is modal.
bool IsModalPanelUp() { return false; }
// Stand-in: no battle panels yet.
void DrawModalPanel() {}
// Stand-in: no ground marks yet.
void PlaceDueHitMarks() {}
// Stand-in: no map sprites yet.
void MarkMapSpritesInView(int, int, int, int) {}
// Stand-in: no victory flags yet.
void UpdateVictoryFlags() {}
// Stand-in: no soldier monitor yet.
bool IsSoldierMonitorShown() { return false; }
// Stand-in: no soldier monitor yet.
void DrawSoldierMonitor() {}
// Stand-in: no soldier monitor yet.
void RefreshSoldierMonitorRows() {}
// Stand-in: no soldier ratings yet; the lowest band.
int SoldierWoundFactor(const Soldier*) { return 0; }
// Stand-in: no soldier ratings yet; the lowest band.
int SoldierCoverRating(const Soldier*) { return 0; }
// Stand-in: no effects yet; the flash is not shown.
void SpawnWeaponFlash(int, int, int, int) {}
// Stand-in: the peers' slots carry no indicator kinds yet; none shown.
int PeerIndicatorKind(int, bool) { return 0; }
// Stand-in: no replicated outline colours yet; no outline.
int16_t ReplicatedOutlineColour(const Soldier*) { return static_cast<int16_t>(0x8000); }

}  // namespace hf4
