// The network game screens before the game: "MultiPlayer", the choice
// between hosting and joining, and "HostMultiPlayer", which prepares a
// hosted game (name, password, country, connection, dedicated or not, teams,
// game type and map) from a list of the mission files on disk and in the
// archive, each with the game types it supports. The HostOptions pages
// (hostoptions.h) follow it; the Post Menu's "CYCLE" takes the next map of
// its list.
#pragma once

#include <cstdint>

#include "shooter/menus/menuengine.h"

namespace ks2 {

struct StateRecord;

inline constexpr int32_t kMultiNone = 0, kMultiJoin = 1, kMultiHost = 2, kMultiBack = 4, kMultiQuit = 5;
extern int32_t mp_Result;
extern StateRecord MultiPlayerState;

int32_t mp_Join(MenuButton* button, int32_t event);
int32_t mp_Host(MenuButton* button, int32_t event);
int32_t mp_Back(MenuButton* button, int32_t event);
int32_t mp_ExitGame(MenuButton* button, int32_t event);

// --- HostMultiPlayer -------------------------------------------------------

inline constexpr int kHostMapsMax = 256;
inline constexpr int kGameTypes = 9;
inline constexpr int kHostMapButtons = 5;
// The mask bit of each game type in a mission's flags word, and its name key.
inline constexpr uint32_t kGameTypeBits[kGameTypes] = {0x1000000u,  0x2000000u, 0x20000000u, 0x4000000u, 0x40000000u,
                                                       0x10000000u, 0x80000000u, 0x800000u,   0x8000000u};
// The name key of a game type ("UNKNOWN_GAME_TYPE_MP" outside 0..8).
const char* host_GameTypeKey(int32_t type);
// The types with teams (team deathmatch, team king of the hill, flagball).
inline constexpr uint32_t kTeamGameTypeBits = 0x68000000u;

struct HostMap {
  char fileName[16];  // at most 15 characters
  char title[16];     // at most 15 characters
  int32_t onDisk;     // 1 a loose file, 0 an archive entry
  uint32_t mask;      // the mission's flags word
};

inline constexpr int32_t kHostNone = 0, kHostGear = 6, kHostOptions = 7, kHostBack = 8, kHostQuit = 9;

struct HostScreen {
  HostMap maps[kHostMapsMax];
  int32_t count;
  uint16_t perType[kGameTypes];
  int32_t selected;  // map index, -1 none
  MenuButton* typeButton;  // the selected game type's button (connector lines)
  MenuButton* mapButton;   // the selected map's button when visible
  int32_t result;
};
extern HostScreen hm_Screen;
extern StateRecord HostMultiPlayerState;

// Fills the map list: the loose "*.BMS" files of the current folder (by
// name), then the archive's ".BMS" entries, at most 256; counts per type.
void host_BuildMapList();
// Makes `type` the current game type: its button marked, the team buttons,
// the slider at 0 with its maximum from the type's map count.
void host_SelectGameType(int32_t type);
// The five visible map buttons from the slider position.
void host_FillList();
// -1: the first map of the current type (or none); else that index.
void host_SelectMap(int32_t index);
// The selected mark on the visible button of the selected map.
void host_SetMarks();
void host_ShowTeams();
// The next map of the current type after the selected one, wrapping; the
// game set-up takes its file. Used by the Post Menu's "CYCLE".
void host_NextMap();

int32_t hm_GameName(MenuButton* button, int32_t event);
int32_t hm_GamePassword(MenuButton* button, int32_t event);
int32_t hm_Country(MenuButton* button, int32_t event);
int32_t hm_CTLeft(MenuButton* button, int32_t event);
int32_t hm_CTRight(MenuButton* button, int32_t event);
int32_t hm_STLeft(MenuButton* button, int32_t event);
int32_t hm_STRight(MenuButton* button, int32_t event);
int32_t hm_NTLeft(MenuButton* button, int32_t event);
int32_t hm_NTRight(MenuButton* button, int32_t event);
int32_t hm_GameType(MenuButton* button, int32_t event);
int32_t hm_SelectMap(MenuButton* button, int32_t event);
int32_t hm_MapSlide(MenuButton* button, int32_t event);
int32_t hm_MapUp(MenuButton* button, int32_t event);
int32_t hm_MapDown(MenuButton* button, int32_t event);
int32_t hm_ChangeGear(MenuButton* button, int32_t event);
int32_t hm_HostOptions(MenuButton* button, int32_t event);
int32_t hm_Back(MenuButton* button, int32_t event);
int32_t hm_ExitGame(MenuButton* button, int32_t event);

// Shared by the network screens: a text of section "Menu"; a button's text
// from such a key; a button's state; one '*' per character of a password.
const char* mpmenu_Text(const char* key);
void mpmenu_SetText(const char* button, const char* key);
void mpmenu_SetState(const char* button, int32_t state);
void mpmenu_ShowMasked(const char* button, const char* password);
// The connection type's text: "LAN_/_IPX", "TCP/IP", "MODEM", "SERIAL",
// "SKYROOK" for 0..4.
const char* mpmenu_ConnectionKey(int32_t type);
// A list entry's custom draw (map and session buttons): its look of the
// four-look picture at its own (x, y), its text in the box inside.
void mpmenu_DrawListButton(const MenuButton* button);

}  // namespace ks2
