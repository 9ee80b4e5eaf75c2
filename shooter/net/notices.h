// The texts that tell the players what happens in a network game: the
// canned messages the server sends as numbers (message 32) and the join and
// leave notices (message 84), both as system lines of the HUD; the in-game
// scoreboard and the player list the HUD draws; and the server screen a
// host without a local player draws in place of the game view.
//
// Every text comes from the game string table by key; "$A" in a text is
// replaced by the actor's name, "$B" by the second person's (a person the
// machine does not have reads as the "STRCLI01" text).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ks2 {

struct VirtualScreen;

void com_ShowCanned(int kind, int actor, int second, int32_t x, int32_t y);
void com_ShowJoinLeave(const char* name, int team, int change);

// One text of a 2D page, in virtual coordinates.
struct NoticeLine {
  int32_t x, y;
  std::string text;
  uint32_t colour;
  int32_t alignment;  // kVScreenAlign*
  bool operator==(const NoticeLine&) const = default;
};

// The in-game scoreboard (page 0 of the score pages) and the full player
// list; nothing outside a network game or once the mission is over.
std::vector<NoticeLine> com_ScoreboardLines();
std::vector<NoticeLine> com_PlayerListLines();
void com_DrawScoreboard(VirtualScreen* screen);
void com_DrawPlayerList(VirtualScreen* screen);

// The host's server screen: the slots by name or by traffic, the game, the
// team games' wins, the time left and the machine's figures.
std::vector<NoticeLine> server_StatusScreenLines();
// Clears the screen and draws the server screen's lines on it.
void server_PaintStatusScreen(VirtualScreen* screen);
// At most once per 15 ms: the mission screen painted, the console over it,
// the frame presented.
void server_DrawStatusScreen();
// Enter on the server screen: names or traffic figures.
void server_ToggleStatusPage();
extern int32_t server_StatusPage;  // 0 names, 1 traffic

}  // namespace ks2
