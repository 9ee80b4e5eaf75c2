// "Pre Menu", the state between the menus and the "Game Loop": it applies
// the current profile's key bindings to the command table and, for a network
// game, opens the connection and hosts, or joins and waits for the server's
// verdict, before it shuts the menus down and starts the mission. Failures
// show their text of "ks2error.bin" and go back to a menu.
//
// "Post Menu", the state after a mission: a network host goes on with the
// next mission when its choice says so; otherwise the menus come back at the
// screen of the kind of game just played.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shooter/net/transport.h"

namespace ks2 {

struct StateRecord;
struct PlayerProfile;

inline constexpr int32_t kPreChoose = 0, kPreHost = 1, kPreJoin = 2, kPreWaitVerdict = 4, kPreStart = 5;
// The longest wait for the server's verdict on a join before it counts as a
// time-out (verdict 3).
inline constexpr uint32_t kVerdictWaitMs = 30000;
// The afterMission choices of a network host.
inline constexpr int32_t kAfterMissionNo = 0, kAfterMissionSelected = 1, kAfterMissionCycle = 2;

struct PreMenuData {
  int32_t step;
  uint32_t waitStart;  // tick count when the wait for the verdict began
};
extern PreMenuData pre_State;

extern StateRecord PreMenuState;
extern StateRecord PostMenuState;

// What the Pre Menu reaches of the network; tests put fakes in its place.
struct PreMenuServices {
  int (*serverOpenTransport)(int type, const char* phone, const SerialSettings* serial, const char* address,
                             int port);
  int (*comOpenTransport)(int type, const char* phone, const SerialSettings* serial, const char* address,
                          int portA, int portB);
  int (*hostSession)(const char* name, int unused, int maxPlayers, const char* password, int32_t user1,
                     int32_t user2, int32_t user3, int32_t user4);
  int (*createPlayer)(const char* name, int isServer, const uint8_t* data, size_t length);
  int (*closeSession)();
  int (*enumSessions)();
  int (*joinSession)(SessionNode* node, const char* password);
  int (*waitServerId)();
  void (*sendJoinRequest)(int32_t lobbyValue);
  int32_t (*pollJoinVerdict)();
  uint32_t (*tickCount)();
  int (*pumpMessages)();
  // A failure's text in a message box, then the menus' display again.
  void (*showError)(const char* text);
  // The menus back after a mission, and the host's next map of its list.
  int (*menusInitialize)();
  uint32_t* (*applyMenuDisplay)();
  void (*nextMap)();
};
const PreMenuServices& pre_DefaultServices();
extern PreMenuServices pre_Services;

// The 58 bindings of the profile into the command table's keys and mouse masks.
void pre_ApplyKeyBindings(const PlayerProfile& profile);
// The 32-byte join record of the local player.
void pre_BuildJoinInfo(uint8_t out[32], int32_t voiceId);
// 0, or 1 (cannot open the connection), 2 (cannot host), 3 (cannot create the player).
int pre_StartHost();
// 1 when joined, else 0 (its message shown).
int pre_Join();
int pre_OpenConnection();
void pre_NetworkCleanup();
// The text of a key of "ks2error.bin" (the key itself when missing).
const char* pre_ErrorText(const char* section, const char* key);
// The "MP Errors" key of a join verdict.
const char* pre_VerdictKey(int32_t verdict);

}  // namespace ks2
