// The battle presentation's entry points as the shell needs them until the
// battle view, battle screen and battle clock are built.
#include "wargame/shell/services_battle.h"

#include <algorithm>
#include <string>
#include <vector>

#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/battle_view/aircraft_wrecks.h"
#include "wargame/battle_view/sprite_store.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/sound_thread.h"
#include "wargame/shell/utilities.h"
#include "wargame/shell/window.h"

namespace hf4 {




// Stand-in: nothing allocated.
void FreeTerrainAndAreaBuffers() {}

}  // namespace hf4
