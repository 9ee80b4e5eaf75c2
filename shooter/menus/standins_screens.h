// The screens and services of the front end that later work brings, each the
// least that keeps the program going.
// Stand-in: each screen's own module replaces its entry here.
#pragma once

#include <cstdint>

namespace ks2 {

struct StateRecord;

// Stand-in: a minimal lobby page screen that goes back to "MainMenu" at once.
extern StateRecord SkyrookState;
// The screen the lobby page screen goes back to (set by the screen that
// goes there; null: "MainMenu").
extern StateRecord* lobby_ReturnScreen;

// Stand-in: no lobby registration to remove yet.
void server_UnregisterLobby();
// Stand-in: the lobby page screen's join: no lobby key, address or port yet.
extern char lobby_JoinKey[16];
extern char lobby_JoinAddress[64];
extern char lobby_JoinPort[16];

}  // namespace ks2
