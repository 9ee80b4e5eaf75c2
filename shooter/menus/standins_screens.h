// The screens and services of the front end that later work brings, each the
// least that keeps the program going.
// Stand-in: each screen's own module replaces its entry here.
#pragma once

#include <cstdint>

namespace ks2 {

struct StateRecord;

// Stand-in: minimal screens that go back to "MainMenu" at once.
extern StateRecord SkyrookState;
extern StateRecord MultiPlayerState;
extern StateRecord HostMultiPlayerState;
extern StateRecord JoinMultiPlayerState;

// Stand-in: JoinMultiPlayer's selected session (its index in the session
// list), the first until that screen lands.
extern int32_t jm_SelectedSession;
// Stand-in: the host's map list keeps the current mission.
void host_NextMap();
// Stand-in: no lobby registration to remove yet.
void server_UnregisterLobby();
// Stand-in: the lobby page screen's join: no lobby key, address or port yet.
extern char lobby_JoinKey[16];
extern char lobby_JoinAddress[64];
extern char lobby_JoinPort[16];

}  // namespace ks2
