/*
 * Decides in a single tick where the program goes once a mission has ended. Result 2 leaves no
 * next state, and a network host whose afterMission choice asks for it goes straight back to the
 * Pre Menu. Otherwise the menu display, menu system and music are brought back, and the screen to
 * show follows from game_Setup or campaign_Flag.
 */
#include "shooter/menus/campaign.h"
#include "shooter/menus/joinmultiplayer.h"
#include "shooter/menus/menures.h"
#include "shooter/menus/menusnd.h"
#include "shooter/menus/multiplayer.h"
#include "shooter/menus/premenu.h"
#include "shooter/menus/settings.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/quickmission.h"
#include "shooter/menus/skyrook.h"
#include "shooter/system/diag.h"
#include "shooter/system/music.h"
#include "shooter/system/state.h"
#include "shooter/world/game.h"

namespace ks2 {

namespace {

// The screen the menus come back at after a mission of this kind.
StateRecord* ReturnScreen() {
  if (game_Setup.networkGame) {
    if (game_Setup.isHost) return &HostMultiPlayerState;
    return game_Setup.connectionType == 4 ? &SkyrookState : &JoinMultiPlayerState;
  }
  return campaign_Flag ? &CampaignState : &QuickMissionState;
}

int32_t PostMenuTick() {
  const int32_t result = game_MissionResult;
  if (result == 2) {
    state_SetNext(nullptr);
    return 1;
  }
  // Result 1 takes even a cycling host back to the menus.
  if (result != 1 && game_Setup.networkGame && game_Setup.isHost &&
      (game_Setup.afterMission == kAfterMissionSelected || game_Setup.afterMission == kAfterMissionCycle)) {
    if (game_Setup.afterMission == kAfterMissionCycle) pre_Services.nextMap();
    state_SetNext(&PreMenuState);
    return 1;
  }
  pre_Services.applyMenuDisplay();
  if (!pre_Services.menusInitialize()) sys_FatalError("MNU_POST: Unable to initialize menu system");
  menumusic_Start();
  if (game_Setup.networkGame) {
    music_SetVar(0, 2);
  } else {
    music_SetVar(0, 1);
    music_SetVar(2, 0);
    music_SetVar(2, result == 1 ? 2 : 1);
  }
  state_SetNext(ReturnScreen());
  // This has to come after ReturnScreen(), which reads the networkGame, isHost and connectionType
  // values zeroed here.
  pre_NetworkCleanup();
  return 1;
}

}  // namespace

StateRecord PostMenuState{"Post Menu", nullptr, PostMenuTick, nullptr, nullptr};

}  // namespace ks2
