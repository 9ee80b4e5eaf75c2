// The battle screen's later parts, each a least body until its part is built.
#include "wargame/battle_view/battle_screen_parts.h"

#include "wargame/battle_view/order_queue.h"
#include "wargame/battle_view/soldier_sprites.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/team_placement.h"
#include "wargame/shell/services_battle.h"

namespace hf4 {

// Stand-in: the battle view never took the drawing over.
void RestoreScreenDrawing() {}
}  // namespace hf4
