// The chat interface's and the demos' neighbours in the program: the real
// services where they are built, the stand-ins of their areas until each
// lands.
#include <cstdio>

#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/net/framing.h"
#include "shooter/net/notices.h"
#include "shooter/net/score.h"
#include "shooter/net/server.h"
#include "shooter/render/chat.h"
#include "shooter/render/commands.h"
#include "shooter/render/demo.h"
#include "shooter/render/hud.h"
#include "shooter/render/render_modules.h"
#include "shooter/world/game.h"
#include "shooter/world/world_modules.h"

namespace ks2 {

const ChatServices& chat_DefaultServices() {
  static const ChatServices services = [] {
    ChatServices s{};
    s.executeCommand = input_ExecuteCommand;
    s.pushCommand = input_PushCommand;
    s.serverScreenShown = input_ServerScreenShown;
    s.localPerson = player_GetLocalDcb;
    s.sendMessage = [](int id, const uint8_t* payload, int length) { QueueClientMessage(id, payload, length); };
    s.setScorePage = hud_SetScorePage;
    s.gameStarted = server_GameStarted;
    // Enter flips the server screen's page where the screen shows; before
    // the start elsewhere it changes nothing.
    s.toggleStartFlag = [] {
      if (game_Setup.isHost && (!game_Setup.localPlayer || input_ServerScreenShown())) server_ToggleStatusPage();
    };
    s.areaX = hud_GetAreaX;
    s.messageFont = [] { return static_cast<const BitmapFont*>(game_SmallFont); };
    s.chatMacro = [](int index) -> const char* {
      static char macro[sizeof game_Options.chatMacros[0] + 1];
      if (index < 0 || index >= 10) return "";
      std::snprintf(macro, sizeof macro, "%.*s", static_cast<int>(sizeof game_Options.chatMacros[0]),
                    game_Options.chatMacros[index]);
      return macro;
    };
    s.senderColour = [] { return game_Options.chatSenderColour; };
    return s;
  }();
  return services;
}

const DemoServices& demo_DefaultServices() {
  static const DemoServices services = [] {
    DemoServices s{};
    s.profileValue = [] { return game_Options.profileValue; };
    s.gpsIcon = [] { return game_Options.gpsIcon; };
    s.setProfileValue = [](int32_t v) { game_Options.profileValue = v; };
    s.setGpsIcon = [](int32_t v) { game_Options.gpsIcon = v; };
    return s;
  }();
  return services;
}

}  // namespace ks2
