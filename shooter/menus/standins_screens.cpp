// Stand-in: the least of the screens that later work brings.
#include "shooter/menus/standins_screens.h"

#include "shooter/menus/mainmenu.h"
#include "shooter/system/state.h"

namespace ks2 {

namespace {

// Stand-in: a screen that goes back to the main menu at once.
int32_t BackToMainMenu() {
  state_SetNext(&MainMenuState);
  return 1;
}

}  // namespace

StateRecord SkyrookState{"Skyrook", nullptr, BackToMainMenu, nullptr, nullptr};                  // Stand-in: minimal.
StateRecord* lobby_ReturnScreen = nullptr;

char lobby_JoinKey[16] = {};         // Stand-in: no lobby key.
char lobby_JoinAddress[64] = {};     // Stand-in: no lobby address.
char lobby_JoinPort[16] = {};        // Stand-in: no lobby port.
void server_UnregisterLobby() {}     // Stand-in: nothing registered.

}  // namespace ks2
