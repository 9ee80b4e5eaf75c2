// "JoinMultiPlayer": finds the game sessions on the chosen connection
// (network, TCP/IP address, modem, serial cable), shows up to five with
// their players, game type and server kind, and joins the one picked
// through the Pre Menu; it also shows the player's team request, join and
// squad passwords and loadout. Lobby games (connection type 4) go to the
// lobby page screen instead.
#pragma once

#include <cstdint>

#include "shooter/menus/menuengine.h"

namespace ks2 {

struct StateRecord;
struct SessionNode;

inline constexpr int32_t kJoinNone = 0, kJoinGear = 5, kJoinJoin = 6, kJoinLobby = 7, kJoinBack = 8,
                         kJoinQuit = 9;
inline constexpr int kJoinSessionButtons = 5;
// Ticks between two enumerations of a running search (the countdown's start).
inline constexpr int32_t kJoinSearchTicks = 120;
// The game port when the settings hold none.
inline constexpr int32_t kJoinDefaultPort = 3568;

struct JoinScreen {
  int32_t result;
  int32_t countdown;  // ticks to the next enumeration
  int32_t selected;   // 0 none, else the session's position + 1
};
extern JoinScreen jm_Screen;
// The search is running (the menu music plays its search cue meanwhile).
extern int32_t jm_SessionSearch;
// The session the Pre Menu joins: its position in the list, -1 the first.
extern int32_t jm_SelectedSession;
extern StateRecord JoinMultiPlayerState;

// Opens the transport of the connection type and starts searching; nothing
// changes when it cannot open. Stopping enables the session buttons and
// selects the first session found.
void jm_StartSearch();
void jm_StopSearch();
// The five session buttons from the transport's list.
void jm_FillSessions();
// "%s - %d/%d\n%s\n%s" (name, players, limit, game type, server kind), and
// the version when it is not this program's.
void jm_SessionText(const SessionNode& session, char* out, int size);

int32_t jm_CTLeft(MenuButton* button, int32_t event);
int32_t jm_CTRight(MenuButton* button, int32_t event);
int32_t jm_TPLeft(MenuButton* button, int32_t event);
int32_t jm_TPRight(MenuButton* button, int32_t event);
int32_t jm_GamePassword(MenuButton* button, int32_t event);
int32_t jm_SquadPassword(MenuButton* button, int32_t event);
int32_t jm_ChangeGear(MenuButton* button, int32_t event);
int32_t jm_Search(MenuButton* button, int32_t event);
int32_t jm_Join(MenuButton* button, int32_t event);
int32_t jm_SelectSession(MenuButton* button, int32_t event);
int32_t jm_Back(MenuButton* button, int32_t event);
int32_t jm_ExitGame(MenuButton* button, int32_t event);

}  // namespace ks2
