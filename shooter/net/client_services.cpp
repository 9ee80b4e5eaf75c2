// The program's table of what the client session reaches: the real services
// and, for those whose areas are not built yet, their areas' stand-ins.
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/net/client.h"
#include "shooter/net/notices.h"
#include "shooter/net/score.h"
#include "shooter/net/server.h"
#include "shooter/net/voice.h"
#include "shooter/render/chat.h"
#include "shooter/render/commands.h"
#include "shooter/render/render_modules.h"
#include "shooter/render/terrain.h"
#include "shooter/system/ambient.h"
#include "shooter/system/dialogue.h"
#include "shooter/system/timer.h"
#include "shooter/system/window.h"
#include "shooter/world/blast.h"
#include "shooter/world/effects.h"
#include "shooter/world/world_modules.h"

namespace ks2 {

// Builds the table once, on the first call, through a lambda that runs on the spot; later calls
// return the same object. A plain assignment works where the real function has exactly the entry's
// signature. Elsewhere a lambda without captures adapts it, because only such a lambda converts to
// a function pointer, so none of these may start to capture state.
const ClientServices& com_DefaultServices() {
  static const ClientServices services = [] {
    // The braces set the pointers to null before the assignments, so a new entry of the struct
    // needs its own line here before it is called.
    ClientServices s{};
    s.pumpMessages = sys_PumpMessages;
    s.tickCount = sys_GetTickCount;
    s.localPerson = player_GetLocalDcb;
    s.playerControls = player_Controls;
    s.playerFillAmmo = player_FillAmmo;
    s.playerFillSupplies = player_FillSupplies;
    s.playerSelectWeapon = player_SelectWeapon;
    s.playerSetLoadout = player_SetLoadout;
    s.playerClearDeathView = player_ClearDeathView;
    // The person passed in is dropped: the search takes no argument, so the result does not depend
    // on whom the caller names.
    s.playerFindNearestFlag = [](DCB*) { return player_FindNearestFlag(); };
    s.playerKeepPlacedObject = player_KeepPlacedObject;
    s.playerAimInProgress = player_AimInProgress;
    s.playerAimPoint = player_GetAimPoint;
    s.navigationClear = nav_Clear;
    s.navigationAdd = nav_Add;
    s.navigationAddBase = nav_AddBase;
    s.waypointAdd = [](int32_t x, int32_t y, const char* name, DCB* sender) { waypoint_Add(x, y, name, sender); };
    s.addRound = [](const Shot& shot, DCB* shooter, int type) { AddRound(shot, shooter, type); };
    s.serverAddRound = server_AddRound;
    s.explode = dcb_Explode;
    s.explodeDirectional = dcb_ExplodeDirectional;
    s.explodeLarge = dcb_ExplodeLarge;
    s.spawnEffect = [](int effect, int32_t x, int32_t y, int32_t z) { dcb_SpawnEffect(effect, x, y, z); };
    s.effectCount = effect_StandardCount;
    s.queueBlast = world_QueueBlast;
    s.weaponEntry = weapon_Entry;
    s.weaponDetail = weapon_Detail;
    s.clipSize = weapon_ClipSize;
    s.setColorScheme = model_SetColorScheme;
    s.playObjectSound = dcb_PlaySound;
    s.flushTerrainCaches = terrain_FlushCaches;
    s.terrainLoaded = terrain_IsLoaded;
    s.groundHeight = terrain_GetHeight;
    s.addSystemLine = hud_AddSystemLine;
    s.addChatLine = hud_AddChatLine;
    // The session gives only the command; the second argument is fixed at 0 for all commands
    // pushed this way.
    s.pushCommand = [](int32_t command) { input_PushCommand(command, 0); };
    s.voiceTabOpen = cmap_VoiceTabOpen;
    s.mapSelected = cmap_IsSelected;
    s.mapSelect = cmap_Select;
    s.mapMarkSendTo = cmap_MarkSendTo;
    s.hostBreath = server_HostBreath;
    s.hostRespawnWait = server_HostRespawnWait;
    s.hostStartCountdown = server_StartCountdown;
    s.hostGameName = server_GameName;
    s.storeFinalScores = com_ApplyFinalScores;
    s.cannedMessage = com_ShowCanned;
    s.playerNotice = com_ShowJoinLeave;
    s.voiceSetSlot = [](int slot, int on) { von_SetPlayerHasVoice(slot, on); };
    s.voiceServer = von_SetServer;
    s.voiceKeepAlive = von_KeepAlive;
    s.voiceSelectSlot = [](int slot) { von_SelectPlayer(slot); };
    // The session calls this entry once per client step, so whatever is put here has to be cheap
    // enough to run at that rate.
    s.voiceStep = von_UpdateNames;
    s.soundPlay = sound_Play;
    s.sound3dPlayNow = sound3d_PlayNow;
    s.sound3dPlayAt = sound3d_PlayAt;
    s.dlgPlayLine = dlg_PlayLine;
    return s;
  }();
  // The reference stays good for the rest of the program. The table is const, so replacing an
  // entry, as a test does, is done in a modifiable table such as com_Services.
  return services;
}

}  // namespace ks2
