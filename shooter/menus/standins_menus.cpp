// Stand-in: the settings and profiles the shell and the game reach until
// their own modules land.
#include "shooter/menus/standins_menus.h"

#include "shooter/menus/menuengine.h"
#include "shooter/menus/menusnd.h"
#include "shooter/system/app.h"
#include "shooter/system/diag.h"
#include "shooter/system/display.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/vblit.h"
#include "shooter/system/window.h"
#include "shooter/world/game.h"

namespace ks2 {

void settings_Load() {}                                       // Stand-in: defaults only.
int settings_Save() { return 1; }                             // Stand-in: nothing to write yet.
void profile_Save() {}                                        // Stand-in: no profiles yet.
void profile_SetDefaultBindings(std::span<const uint8_t>) {}  // Stand-in: no profiles yet.
GameOptions game_Options{};  // Stand-in: the defaults of the settings and profiles.
int32_t settings_MusicVolume = 255;  // Stand-in: the settings file's default.
int32_t settings_DialogueVolume = 255;  // Stand-in: full dialogue volume until the settings land.
int32_t jm_SessionSearch = 0;       // Stand-in: no session search yet.
int32_t lobby_PaneShown = 0;        // Stand-in: no lobby page yet.
int32_t lobby_CloseRequest = 0;     // Stand-in: no lobby page yet.
void pagelet_OnKeyDown(int32_t) {}  // Stand-in: no page pane yet.
void pagelet_OnKeyUp(int32_t) {}    // Stand-in: no page pane yet.
void pagelet_OnChar(int32_t) {}     // Stand-in: no page pane yet.
// Stand-in: the set-up stays as filled; the record and play requests of
// the command line are mirrored into it.
void settings_ToGame() {
  game_Setup.demoRecord = app_Switches.recordDemo;
  game_Setup.demoPlayback = app_Switches.playDemo;
}
void settings_FromGame() {}                                   // Stand-in: no settings record yet.
void settings_KeepDisplay(int, int) {}                        // Stand-in: no settings record yet.
void profile_RecordMission(const MissionStats&) {}            // Stand-in: no profiles yet.

}  // namespace ks2
