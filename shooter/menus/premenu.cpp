/*
 * Carries the player from the menus into a mission with a small step machine kept in
 * pre_State.step. A tick runs one step: the choice leads to hosting or joining, a join goes on to
 * wait for its verdict, and both paths meet at kPreStart. Hosting and joining block inside their
 * tick and repeat the network call until it answers, while the verdict is polled once a tick.
 * Failures go through GiveUp, whose pre_NetworkCleanup clears the network fields of game_Setup and
 * puts the step back to the start.
 */
#include "shooter/menus/joinmultiplayer.h"
#include "shooter/menus/multiplayer.h"
#include "shooter/menus/premenu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shooter/menus/mainmenu.h"
#include "shooter/menus/menures.h"
#include "shooter/menus/menusnd.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/menus/skyrook.h"
#include "shooter/net/client.h"
#include "shooter/net/framing.h"
#include "shooter/net/lobby.h"
#include "shooter/net/server.h"
#include "shooter/net/voice.h"
#include "shooter/render/commands.h"
#include "shooter/system/app.h"
#include "shooter/system/input.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/texttool.h"
#include "shooter/system/timer.h"
#include "shooter/system/window.h"
#include "shooter/world/game.h"

namespace ks2 {

PreMenuData pre_State{};

namespace {

void ShowErrorBox(const char* text) {
  app_MessageBox("Error", text);
  settings_ApplyMenuDisplay();
}

// The loops that ask the network again until it answers (the lobby's
// session search, hosting and joining) wait a moment for the window's
// messages between asks instead of spinning a core.
int PumpWhileWaiting() {
  sys_WaitMessage(10);
  return sys_PumpMessages();
}

}  // namespace

const PreMenuServices& pre_DefaultServices() {
  // The initialisers are matched to the fields of PreMenuServices by position, so a new service
  // must be added at the same place in both lists.
  static const PreMenuServices services{
      server_OpenTransport,   com_OpenTransport,      transport_HostSession, transport_CreatePlayer,
      transport_CloseSession, transport_EnumSessions, transport_JoinSession, transport_WaitServerId,
      com_SendJoinRequest,    com_PollJoinVerdict,    sys_GetTickCount,      PumpWhileWaiting,
      ShowErrorBox,           MNU_INITIALIZE,         settings_ApplyMenuDisplay, host_NextMap,
  };
  return services;
}
// This is a changeable copy: replacing one of its entries leaves the defaults as they were.
PreMenuServices pre_Services = pre_DefaultServices();

namespace {

constexpr int32_t kLobbyConnection = 4;
constexpr int kEscapeKey = 27;

// An Escape pressed since the last look: its key event, or the key held.
bool EscapePressed() {
  bool pressed = kbd_IsKeyDown(kEscapeKey) != 0;
  // Reads records until an all-zero one marks the end, so other keys waiting in the queue are used
  // up too.
  for (;;) {
    const KeyRecord* k = kbd_GetKeyRecord();
    if (k->character == 0 && k->virtualKey == 0) break;
    if (k->virtualKey == kEscapeKey) pressed = true;
  }
  return pressed;
}

void ShowError(const char* section, const char* key) { pre_Services.showError(pre_ErrorText(section, key)); }

void ApplyBinding(const char* command, const KeyBinding& binding) {
  const int32_t id = CommandTable_Find(command);
  // A command without a row is passed over, and the upper bound keeps the write inside
  // CommandTable.
  if (id < 0 || id >= kCommandRows) return;
  CommandRow& row = CommandTable[id];
  row.key = static_cast<int16_t>(binding.key);
  // The mask is written in every case, so a binding without a mouse button clears an earlier one.
  // The built-in "Prone" binding {34, 3, 0} gives key 34 and mask 16.
  switch (binding.mouseKind) {
    case 1: row.mouseMask = 1; break;
    case 2: row.mouseMask = 2; break;
    case 3: row.mouseMask = 16; break;
    default: row.mouseMask = 0; break;
  }
}

// The screen a failed or abandoned join goes back to.
StateRecord* JoinScreen() {
  return game_Setup.connectionType == kLobbyConnection ? &SkyrookState : &JoinMultiPlayerState;
}

// Callers work out `next` before the cleanup zeroes connectionType. JoinScreen() called after the
// cleanup would no longer find a lobby join.
void GiveUp(StateRecord* next) {
  pre_NetworkCleanup();
  state_SetNext(next);
}

void PreMenuEnter() {
  menumusic_Stop();
  if (const PlayerProfile* p = profile_Current()) pre_ApplyKeyBindings(*p);
  pre_State.step = kPreChoose;
  if (!game_Setup.networkGame) {
    MNU_SHUTDOWN();
    // With the next state set here, PreMenuTick returns before it reaches the step switch.
    state_SetNext(&GameLoopState);
  }
  // Makes PostMenuTick return to the menus after the mission instead of going on with another one.
  if (game_Setup.localPlayer) game_Setup.afterMission = kAfterMissionNo;
}

// The session search of a lobby join: the transport is opened at the
// lobby's address and sessions are asked for until one answers.
bool FindLobbySession() {
  if (!pre_Services.comOpenTransport(kLobbyConnection, nullptr, nullptr, lobby_JoinAddress,
                                     std::atoi(lobby_JoinPort), settings_Values.mp_gameport))
    return false;
  // The loop below ends on a count other than zero, so sessions left from an earlier search must
  // go first.
  transport_ClearSessionList();
  while (transport_State().sessionCount == 0) {
    pre_Services.enumSessions();
    pre_Services.pumpMessages();
    if (EscapePressed() || SysMgr.quit) return false;
  }
  // pre_Join takes its session from this index; 0 picks the first one found.
  jm_SelectedSession = 0;
  return true;
}

void JoinStep() {
  // A lobby search that fails or is abandoned goes to the main menu without a message, while a
  // failed pre_Join goes back to the join screen.
  if (game_Setup.connectionType == kLobbyConnection && !FindLobbySession()) {
    GiveUp(&MainMenuState);
    return;
  }
  if (!pre_Join()) {
    GiveUp(JoinScreen());
    return;
  }
  pre_State.step = kPreWaitVerdict;
  pre_State.waitStart = pre_Services.tickCount();
  pre_Services.sendJoinRequest(lobby_JoinKey[0] ? std::atoi(lobby_JoinKey) : 0);
}

// Handles one poll per tick: 0 means no answer yet, 1 lets the mission start, and other values are
// turned into an error text.
void VerdictStep() {
  int32_t verdict = pre_Services.pollJoinVerdict();
  if (verdict == 0) {
    // Nobody need ever answer: Escape gives up as the join does, and a
    // server silent for too long counts as a time-out.
    if (EscapePressed()) {
      GiveUp(JoinScreen());
      return;
    }
    // Unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFF00 and a
    // present count of 0x100 give 0x200, or 512 ms. The time-out comes at exactly 30000 ms.
    if (pre_Services.tickCount() - pre_State.waitStart < kVerdictWaitMs) return;
    verdict = 3;
  }
  if (verdict == 1) {
    pre_State.step = kPreStart;
    return;
  }
  ShowError("MP Errors", pre_VerdictKey(verdict));
  GiveUp(&MainMenuState);
}

int32_t PreMenuTick() {
  MNU_UPDATE();
  // A next state may already be set, as PreMenuEnter does for a game without a network; no step
  // may run then.
  if (state_GetNext()) return 1;
  switch (pre_State.step) {
    case kPreChoose:
      pre_State.step = game_Setup.isHost ? kPreHost : kPreJoin;
      break;
    case kPreHost:
      if (const int error = pre_StartHost()) {
        // Indexed by the result of pre_StartHost, 1 to 3. The first entry only fills the place of
        // 0, which means success.
        static constexpr const char* kKeys[] = {"", "STRE_NOINITPRO", "STRE_CANTHOST", "STRE_NOCREATEHOST"};
        ShowError("Generic Error Strings", kKeys[error]);
        GiveUp(&MainMenuState);
      } else {
        pre_State.step = kPreStart;
      }
      break;
    case kPreJoin: JoinStep(); break;
    case kPreWaitVerdict: VerdictStep(); break;
    case kPreStart:
      MNU_SHUTDOWN();
      state_SetNext(&GameLoopState);
      break;
    default: break;
  }
  // Quitting overrides whatever next state the step has just set. It must return 1 itself, because
  // the last line would answer 0 for a null next state.
  if (SysMgr.quit) {
    MNU_FREELISTS();
    state_SetNext(nullptr);
    return 1;
  }
  return state_GetNext() != nullptr;
}

}  // namespace

StateRecord PreMenuState{"Pre Menu", PreMenuEnter, PreMenuTick, nullptr, nullptr};

const char* pre_ErrorText(const char* section, const char* key) {
  const TexttoolEntry* e = texttool_FindString(texttool_ErrorTable, section, key);
  return e && e->text ? e->text : key;
}

// VerdictStep deals with 0 and 1 itself, so they do not get here from it; a verdict without a case
// of its own, such as 4, gets the unknown text.
const char* pre_VerdictKey(int32_t verdict) {
  switch (verdict) {
    case 2: return "CVOLDVERSION";
    case 3: return "CVTIMEOUT";
    case 5: return "CVNEWVERSION";
    case 6: return "CVBADBUILD";
    case 7: return "CVBADSPASS";
    case 8: return "CVBANNED";
    case 9: return "CVCLOSED";
    default: return "CVUNKNOWN";
  }
}

void pre_ApplyKeyBindings(const PlayerProfile& profile) {
  for (int i = 0; i < kProfileBindings; ++i) {
    const char* command = kProfileBindingNames[i];
    ApplyBinding(command, profile.bindings[i]);
    // The profile has no binding of its own for "attack_2", so it follows "attack_1".
    if (std::strcmp(command, "attack_1") == 0) ApplyBinding("attack_2", profile.bindings[i]);
  }
}

void pre_BuildJoinInfo(uint8_t out[32], int32_t voiceId) {
  std::memset(out, 0, 32);
  // At most 11 bytes are copied, so byte 11 stays zero and ends the text before the packed fields
  // begin at byte 12.
  std::memcpy(out, settings_Values.squad_password, strnlen(settings_Values.squad_password, 11));
  // Seven bits hold the appearance and the top bit the alternative model: appearance 5 with
  // altModel set gives 0x85.
  out[12] = static_cast<uint8_t>((game_Setup.appearance & 0x7f) | (game_Setup.altModel ? 0x80 : 0));
  const int32_t* l = game_Setup.loadout;  // sidearm, primary, secondary, auxiliary gear, grenade
  // The record's order differs from the loadout's: the sidearm, l[0], comes fourth, at byte 16.
  out[13] = static_cast<uint8_t>(l[1]);
  out[14] = static_cast<uint8_t>(l[2]);
  out[15] = static_cast<uint8_t>(l[3]);
  out[16] = static_cast<uint8_t>(l[0]);
  out[17] = static_cast<uint8_t>(l[4]);
  out[18] = static_cast<uint8_t>(settings_Values.team_req);
  // The voice id is stored low byte first: 0x1234 puts 0x34 in byte 20 and 0x12 in byte 21. Higher
  // bits are dropped.
  out[20] = static_cast<uint8_t>(voiceId & 0xff);
  out[21] = static_cast<uint8_t>((voiceId >> 8) & 0xff);
}

int pre_OpenConnection() {
  const Settings& s = settings_Values;
  switch (s.mp_service) {
    case 0: return pre_Services.serverOpenTransport(0, nullptr, nullptr, nullptr, 0);
    case 1:
    case kLobbyConnection:
      return pre_Services.serverOpenTransport(s.mp_service, nullptr, nullptr, s.internet_address, s.mp_gameport);
    case 2: return pre_Services.serverOpenTransport(2, s.phone_number, nullptr, nullptr, 0);
    case 3: {
      SerialSettings serial{};
      serial.port = static_cast<uint32_t>(s.com_port);
      serial.baudRate = static_cast<uint32_t>(s.baud_rate);
      return pre_Services.serverOpenTransport(3, nullptr, &serial, nullptr, 0);
    }
    default: return 0;
  }
}

// Opens the connection, hosts the session, then creates the host's player. Failures 1 and 2 close
// nothing here; PreMenuTick does that through GiveUp.
int pre_StartHost() {
  const Settings& s = settings_Values;
  if (!pre_OpenConnection()) return 1;
  const int32_t type = s.mp_service;
  // Types 2 and 3 host without the game password.
  const char* password = type == 2 || type == 3 ? "" : s.game_password;
  const PlayerProfile* profile = profile_Current();
  char playerName[16];
  std::snprintf(playerName, sizeof playerName, "%s", s.dedicated || !profile ? "Host" : profile->name);
  const bool serial = type == 3;
  if (serial) sys_ShowCursor(true);
  int answer;
  // An answer of 1 means ask again and a negative one is a failure. A dedicated host asks for one
  // place more: maxplayers 16 becomes 17.
  while ((answer = pre_Services.hostSession(s.game_name, 0, s.maxplayers + (s.dedicated ? 1 : 0), password,
                                            s.mp_gametype, s.dedicated, static_cast<int32_t>(app_PackedVersion),
                                            0)) == 1)
    pre_Services.pumpMessages();
  if (serial) sys_ShowCursor(false);
  if (answer < 0) return 2;
  settings_ToGame();
  server_Init();
  uint8_t info[kJoinInfoSize];
  pre_BuildJoinInfo(info, type == kLobbyConnection ? von_ClientInit() : 0);
  if (pre_Services.createPlayer(playerName, 1, info, sizeof info) != 0) {
    // The session already exists at this point, so it is closed before the failure is reported.
    pre_Services.closeSession();
    return 3;
  }
  server_SetLocalPlayer(playerName, game_Setup.appearance, game_Setup.altModel, game_Setup.loadout);
  packetInterval = PacketIntervalFor(game_Setup.connectionType);
  return 0;
}

int pre_Join() {
  com_InitClient();
  const int count = transport_State().sessionCount;
  // Rejects an empty list and a selection past its end; a negative selection is taken as the first
  // session below.
  if (count == 0 || jm_SelectedSession >= count) return 0;
  SessionNode* node = transport_FindSessionByNumber(jm_SelectedSession < 0 ? 0 : jm_SelectedSession);
  if (!node) return 0;
  game_Setup.gameType = node->user[0];
  int answer;
  while ((answer = pre_Services.joinSession(node, settings_Values.login_password)) == 1) {
    pre_Services.pumpMessages();
    // Giving up returns 0 without a message, unlike the refusals below.
    if (EscapePressed() || SysMgr.quit) return 0;
  }
  if (answer < 0) {
    ShowError("MP Errors", answer == -2 ? "CVINCORRECTPW" : answer == -3 ? "CVSERVERFULL" : "CVUNKNOWNJOIN");
    return 0;
  }
  settings_ToGame();
  uint8_t info[kJoinInfoSize];
  pre_BuildJoinInfo(info, game_Setup.connectionType == kLobbyConnection ? von_ClientInit() : 0);
  answer = pre_Services.createPlayer(game_Setup.playerName, 0, info, sizeof info);
  if (answer == 0) {
    pre_Services.waitServerId();
    packetInterval = PacketIntervalFor(game_Setup.connectionType);
    return 1;
  }
  if (answer == -3) {
    ShowError("MP Errors", "CVSERVERFULL");
  } else {
    ShowError("MP Errors", "CVUNABLETOCREATE");
    pre_Services.closeSession();
  }
  return 0;
}

// Both GiveUp and PostMenuTick end a network game here. Values such as isHost or connectionType
// that are still needed must be read before the call.
void pre_NetworkCleanup() {
  server_UnregisterLobby();
  pre_State.step = kPreChoose;
  game_Setup.networkGame = 0;
  game_Setup.connectionType = 0;
  game_Setup.isHost = 0;
  game_Setup.localPlayer = 0;
  game_Setup.playerLimit = 0;
  game_Setup.gameType = 0;
  von_Shutdown();
  transport_ClearSessionList();
  // The session is closed before the transport that carries it. After a failed createPlayer it may
  // have been closed already, so closeSession must accept a second call.
  pre_Services.closeSession();
  transport_Close();
  server_Init();
  com_InitClient();
}

}  // namespace ks2
