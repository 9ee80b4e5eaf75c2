// The battle screen's later parts, each a least body until its part is built.
#include "wargame/battle_view/battle_screen_parts.h"

#include "wargame/battle_view/order_queue.h"
#include "wargame/battle_view/soldier_sprites.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/team_placement.h"
#include "wargame/shell/services_battle.h"

namespace hf4 {

// Stand-in: no map sprites yet.
void PlaceTileElementSprites() {}
// Stand-in: no map sprites yet.
void PlaceVictoryLabels() {}
// Stand-in: no map sprites yet.
void PlaceWreckSprites() {}
// Stand-in: no roster list yet.
void CreateRosterList() {}
// Stand-in: the battle view never took the drawing over.
void RestoreScreenDrawing() {}
// Stand-in: no boot camp lessons yet.
void BootCampSetup() {}
// Stand-in: no boot camp lessons yet.
void BeginBootCamp() {}
// Stand-in: no boot camp lessons yet.
void BootCampTeardown() {}
// Stand-in: no boot camp lessons yet; every order passes.
bool BootCampCheckOrder(PlayerOrder*) { return true; }
// Stand-in: no boot camp lessons yet.
void BootCampOrderCompleted(PlayerOrder*) {}
}  // namespace hf4
