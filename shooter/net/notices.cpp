/*
 * Turns game and network state into on-screen text: one-line messages for events and joins, the
 * in-game scoreboard and player list, and a full-screen server status page. Event messages take
 * their text from the string table, put the players' names in and go to the client's system-line
 * service, with a sound added for flag events. The other screens work in two steps: a builder
 * reads the shared client, server and game state and returns positioned NoticeLine entries, and
 * DrawLines puts them on a virtual screen. The server page also depends on two values kept here,
 * the page selector and a count of drawn frames that moves its activity mark.
 */
#include "shooter/net/notices.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "shooter/menus/settings.h"
#include "shooter/net/client.h"
#include "shooter/net/score.h"
#include "shooter/net/server.h"
#include "shooter/net/transport.h"
#include "shooter/render/render_modules.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/app.h"
#include "shooter/system/diag.h"
#include "shooter/system/texttool.h"
#include "shooter/system/util.h"
#include "shooter/system/timer.h"
#include "shooter/world/game.h"
#include "shooter/world/world.h"

namespace ks2 {

// 0 lists player names in the slot rows; any other value lists two of the slot's traffic counters
// instead.
int32_t server_StatusPage = 0;

namespace {

int32_t g_statusFrames = 0;  // server screens drawn

// The HUD lists' colours: -1 the list's own (white, the system colour).
constexpr int32_t kWhite = -1;
constexpr int32_t kSystemColour = -1;
constexpr int32_t kGrey = static_cast<int32_t>(0xffafafafu);
constexpr int32_t kYellow = static_cast<int32_t>(0xffffff00u);
// Indexed by team, with entry 0 as the fallback for a team outside 1 to 4. Cast to int32_t,
// 0xffffffff becomes -1, the same value as kWhite.
constexpr uint32_t kCannedTeamColours[5] = {0xffffffffu, 0xff1040ffu, 0xffff0000u, 0xffffff00u, 0xffff027fu};
// The player list's team colours: the map's blue and red, yellow, violet.
constexpr uint32_t kListTeamColours[5] = {0xffffff, 0x1040ff, 0xff0000, 0xffff00, 0xff027f};

// The members are function pointers that may be unset, so each caller here tests one before
// calling it.
const ClientServices& S() { return com_Services; }
// Type 0 is not included, though the scoreboard lists single players for it too; code that tests
// only this function treats type 0 as a team game.
bool FreeForAll(int type) { return type == 1 || type == 3; }

// A missing string becomes "", so the result can go straight into a std::string or a %s, neither
// of which accepts null.
const char* Text(const char* section, const char* key) {
  const char* text = texttool_GetGameString(section, key);
  return text ? text : "";
}

// A reference to the function and not a wrapper, because C variable arguments cannot simply be
// passed on. Strings given to %s must be const char*, hence the c_str() calls at the call sites.
std::string (&Format)(const char* format, ...) = util_Format;

// Gives null both for an index outside the organics table and for an entry whose itemIndex is
// zero, so callers have a single case to test.
const DCB* PersonOf(int organic) {
  if (organic < 0 || organic >= kTableSize[kOrganics]) return nullptr;
  const DCB* d = world_Table(kOrganics) + organic;
  return d->itemIndex ? d : nullptr;
}
// strnlen stops at the array's size, so a name that fills the whole field without a terminator is
// still read within bounds. Null gives the STRCLI01 text in place of a name.
std::string NameOf(const DCB* d) {
  return d ? std::string(d->name, strnlen(d->name, sizeof d->name)) : Text("Client", "STRCLI01");
}

// "$A" and "$B" replaced by the two names.
std::string Substitute(const char* text, const std::string& a, const std::string& b) {
  std::string out;
  for (const char* c = text; *c; ++c) {
    // Builds a new string in one pass, so a "$A" inside a player's name is not expanded again. "$A
    // hit $B" with Red and Blue gives "Red hit Blue"; a "$" followed by anything else is copied as
    // it stands.
    if (c[0] == '$' && (c[1] == 'A' || c[1] == 'B')) {
      out += c[1] == 'A' ? a : b;
      ++c;
    } else {
      out += *c;
    }
  }
  return out;
}

// The flag sounds: the local actor's own, his team's at the spot, or the
// other side's there.
void FlagSound(int own, const DCB* actor, const DCB* me, int32_t x, int32_t y) {
  // The null test keeps an unresolved actor from matching an absent local person.
  if (actor && actor == me) {
    if (S().soundPlay) S().soundPlay(own);
    return;
  }
  // Three consecutive sound ids are used: with own = 353, a teammate's event plays 354 and any
  // other 355. If either person is unknown, the last one is used.
  const int id = actor && me && actor->team == me->team ? own + 1 : own + 2;
  const int32_t z = S().groundHeight ? S().groundHeight(x, y) : 0;
  if (S().sound3dPlayAt) S().sound3dPlayAt(id, x, y, z);
}

}  // namespace

// --- Canned messages and notices.

void com_ShowCanned(int kind, int actor, int second, int32_t x, int32_t y) {
  const DCB* a = PersonOf(actor);
  const DCB* b = PersonOf(second);
  const DCB* me = S().localPerson ? S().localPerson() : nullptr;
  // Both flags need a local person; without that test two null pointers would compare equal and an
  // unknown actor would count as the local player.
  const bool actorIsMe = me && a == me;
  const bool involved = me && (a == me || b == me);
  const bool verbose = settings_Values.mp_verbose != 0;
  const int actorTeam = a ? a->team : 0;
  // Stays null when nothing is to be printed. That does not end the function: the flag sounds for
  // kinds 19 to 21 still play.
  const char* key = nullptr;
  int32_t colour = kWhite;
  // Kills: shown to those involved in white, to others only when verbose.
  auto kill = [&](const char* k) {
    if (involved || verbose) key = k, colour = involved ? kWhite : kGrey;
  };
  // Unlike kill, this shows the line whatever the verbose setting; only the colour depends on
  // whose event it is.
  auto death = [&](const char* k) { key = k, colour = actorIsMe ? kWhite : kGrey; };
  switch (kind) {
    case 1:
    case 2:
    case 3: {
      static const char* const kKeys[] = {"STRCND01", "STRCND02", "STRCND03"};
      if (actorIsMe || verbose) key = kKeys[kind - 1], colour = actorIsMe ? kWhite : kGrey;
      break;
    }
    case 4:
    case 5:
    case 6: {
      static const char* const kKeys[] = {"STRCND04", "STRCND05", "STRCND06"};
      kill(kKeys[kind - 4]);
      break;
    }
    case 7:
    case 8:
    case 9: key = "STRCND07"; break;
    case 10:
    case 11:
    case 12: kill("STRCND08"); break;
    case 13:
    case 14:
    case 15: {
      static const char* const kKeys[] = {"STRCND09", "STRCND10", "STRCND11"};
      kill(kKeys[kind - 13]);
      break;
    }
    case 16:
    case 17:
    case 18: key = "STRCND12", colour = kSystemColour; break;
    case 19: {
      static const char* const kKeys[] = {nullptr, "STRCND14", "STRCND13", "STRCND25", "STRCND26"};
      // The table is indexed by team, and its null entry 0 is never reached because of the range
      // test.
      if (actorTeam >= 1 && actorTeam <= 4) key = kKeys[actorTeam];
      colour = kSystemColour;
      break;
    }
    case 20:
      if (game_Setup.gameType == 8) {
        key = "STRCND27";
        colour = static_cast<int32_t>(kCannedTeamColours[actorTeam >= 1 && actorTeam <= 4 ? actorTeam : 0]);
      } else {
        key = actorTeam == 2 ? "STRCND15" : actorTeam == 1 ? "STRCND16" : nullptr;
        colour = kSystemColour;
      }
      break;
    case 21:
      key = actorTeam == 2 ? "STRCND17" : actorTeam == 1 ? "STRCND18" : nullptr;
      colour = kSystemColour;
      break;
    case 22: death("STRCND19"); break;
    case 23: death("STRCND21"); break;
    case 24: key = "STRCND22", colour = involved ? kWhite : kGrey; break;
    case 25: death("STRCND28"); break;
    case 26: death("STRCND29"); break;
    case 27: key = "STRCND33"; break;
    case 28: key = "STRCND34"; break;
    case 29: key = "STRCND31"; break;
    case 30: key = "STRCND32"; break;
    case 31: key = "STRCND35"; break;
    case 32:
    case 33:
    case 34: {
      static const char* const kKeys[] = {"STRCND36", "STRCND37", "STRCND38"};
      if (involved || verbose) key = kKeys[kind - 32], colour = kYellow;
      break;
    }
    // Returns before both the message and the sounds, so an unknown kind has no effect.
    default: return;
  }
  if (key && S().addSystemLine)
    S().addSystemLine(Substitute(Text("Canned Msg", key), NameOf(a), NameOf(b)).c_str(), colour);
  if (kind == 19) FlagSound(353, a, me, x, y);
  if (kind == 20 || kind == 21) FlagSound(350, a, me, x, y);
}

// Only change 1 (join) and 2 (leave) print a line. A join names the team for teams 1 to 4; in a
// team game any other team value prints the bare name. These texts have no second person, so "$B"
// is replaced by nothing.
void com_ShowJoinLeave(const char* name, int team, int change) {
  const std::string who = name ? name : "";
  std::string line;
  if (change == 1) {
    static const char* const kTeamKeys[] = {nullptr, "STRCLI12", "STRCLI13", "STRCLI14", "STRCLI15"};
    if (FreeForAll(game_Setup.gameType))
      line = Substitute(Text("Client", "STRCLI11"), who, "");
    else if (team >= 1 && team <= 4)
      line = Substitute(Text("Client", kTeamKeys[team]), who, "");
    else
      line = who;
  } else if (change == 2) {
    line = Substitute(Text("Client", "STRCLI16"), who, "");
  } else {
    return;
  }
  if (S().addSystemLine) S().addSystemLine(line.c_str(), kGrey);
}

// --- Scoreboards.

std::vector<NoticeLine> com_ScoreboardLines() {
  std::vector<NoticeLine> lines;
  const ClientState& c = com_State;
  // An empty list means there is nothing to draw: outside a network game, once the mission is
  // over, or while another score page is selected.
  if (!game_Setup.networkGame || game_MissionOver || c.scorePage != 0) return lines;
  const int type = game_Setup.gameType;
  int32_t y = hud_TopOffset + 10;
  // Each call moves y down by 25, so the order of the calls is the order on screen. The heading
  // sits at hud_TopOffset + 10 and the first row at + 35.
  auto add = [&](const std::string& text) {
    lines.push_back({30, y, text, hud_TextColour, kVScreenAlignLeft});
    y += 25;
  };
  // The count is clamped because it is used below to index the standings array.
  const int count = std::clamp(c.standingCount, 0, kStandingRows);
  add(Format("%s %i", Text("Client", "STRCLI04"), count));
  const bool hill = (c.standingFlags & 2) != 0;
  auto playerRow = [&](const StandingRow& r) {
    const std::string name(r.name, strnlen(r.name, sizeof r.name));
    // With this flag the score is taken as seconds: 125 prints as " 2:05".
    if (hill && type != 0) return Format("%2i:%02i %s", r.score / 60, r.score % 60, name.c_str());
    return Format("%3i %s", r.score, name.c_str());
  };
  if (type == 0 || FreeForAll(type)) {
    const DCB* me = S().localPerson ? S().localPerson() : nullptr;
    const int32_t own = me ? dcb_Number(me) : -1;
    bool shown = false;
    for (int i = 0; i < std::min(count, 8); ++i) {
      add(playerRow(c.standings[i]));
      shown = shown || c.standings[i].organic == own;
    }
    // Only the first eight rows are listed, so in a free-for-all a local player placed lower gets
    // an extra row at the end. Type 0 gets no such row.
    if (FreeForAll(type) && !shown)
      for (int i = 8; i < count; ++i)
        if (c.standings[i].organic == own) add(playerRow(c.standings[i]));
    return lines;
  }
  static const char* const kTeamKeys[] = {nullptr, "STRCLI05", "STRCLI06", "STRCLI17", "STRCLI18"};
  const int teams = c.teamCount == 4 ? 4 : 2;
  auto team = [&](int t) { return c.teams[t]; };
  switch (type) {
    case 4:
      for (int t = 1; t <= teams; ++t) {
        const TeamStanding s = team(t);
        // The bracketed number is left out when it is zero.
        if (s.a)
          add(Format("%2i:%02i %s (%i)", s.value / 60, s.value % 60, Text("Client", kTeamKeys[t]), s.a));
        else
          add(Format("%2i:%02i %s", s.value / 60, s.value % 60, Text("Client", kTeamKeys[t])));
      }
      break;
    case 5:
    case 6:
    case 7: {
      const DCB* me = S().localPerson ? S().localPerson() : nullptr;
      for (int t = 1; t <= 2; ++t) {
        // The attack-and-defend game shows the local side's line alone.
        if (type == 7 && me && (me->team == 1 || me->team == 2) && me->team != t) continue;
        add(Format("%i %s %i)", team(t).value, Text("Client", t == 1 ? "STRCLI07" : "STRCLI08"), team(t).a));
      }
      break;
    }
    default:
      for (int t = 1; t <= (type == 8 ? 4 : teams); ++t)
        add(Format("%i %s", team(t).value, Text("Client", kTeamKeys[t])));
      break;
  }
  return lines;
}

// Builds the list in the order of the standings. Team games colour each row by the player's
// current team; a player who cannot be resolved, or has no team from 1 to 4, keeps the HUD text
// colour.
std::vector<NoticeLine> com_PlayerListLines() {
  std::vector<NoticeLine> lines;
  const ClientState& c = com_State;
  lines.push_back({512, 120, Text("Client", "STRCLI09"), hud_TextColour, kVScreenAlignCentre});
  const bool ffa = FreeForAll(game_Setup.gameType);
  const int count = std::clamp(c.standingCount, 0, kStandingRows);
  for (int i = 0; i < count; ++i) {
    const StandingRow& r = c.standings[i];
    uint32_t colour = hud_TextColour;
    if (!ffa) {
      const DCB* d = PersonOf(r.organic);
      if (d && d->team >= 1 && d->team <= 4) colour = kListTeamColours[d->team];
    }
    const std::string name(r.name, strnlen(r.name, sizeof r.name));
    // Sixteen rows to a column, columns 250 apart. Entry i = 17 is the second row of the second
    // column: x = 380, y = 30 * 7 = 210.
    lines.push_back({130 + 250 * (i / 16), 30 * (i % 16 + 6), Format("%2i %2i %s", i + 1, r.slot, name.c_str()),
                     colour, kVScreenAlignLeft});
  }
  return lines;
}

namespace {
// Draws nothing without a screen or before the small font is available.
void DrawLines(VirtualScreen* screen, const std::vector<NoticeLine>& lines) {
  if (!screen || !game_SmallFont) return;
  for (const NoticeLine& l : lines)
    vscreen_DrawText(screen, l.x, l.y, 0, l.text.c_str(), game_SmallFont, l.colour, l.alignment);
}
}  // namespace

void com_DrawScoreboard(VirtualScreen* screen) { DrawLines(screen, com_ScoreboardLines()); }

void com_DrawPlayerList(VirtualScreen* screen) {
  // The shading comes first so that the text is drawn over it.
  hud_ShadeRect(screen, 100, 100, 924, 668, 0, 1);
  DrawLines(screen, com_PlayerListLines());
}

// --- The server screen.

std::vector<NoticeLine> server_StatusScreenLines() {
  std::vector<NoticeLine> lines;
  const uint32_t colour = hud_TextColour;
  auto at = [&](int32_t x, int32_t y, const std::string& text, int32_t align = kVScreenAlignLeft) {
    lines.push_back({x, y, text, colour, align});
  };
  const char* free = Text("Server", "STRSRV01");
  for (int k = 0; k < kRemoteSlotsMax; ++k) {
    // Rows cover slots from 1 up; slot 0 is left out here and supplies the name in the title when
    // the connection is not a lobby.
    const int slot = k + 1;
    const PlayerSlot& s = server_Slots[slot];
    std::string row;
    // The order of the tests matters: a slot above the player limit shows dashes even if it is
    // marked in use, and only a slot in use goes on to the page choice.
    if (slot > server_Options.maxPlayers)
      row = "----";
    else if (!s.inUse)
      row = Format("%02i %s", slot, free);
    else if (server_StatusPage == 0)
      row = Format("%02i %s", slot, std::string(s.name, strnlen(s.name, sizeof s.name)).c_str());
    else
      row = Format("%02i %5i %3i", slot, s.traffic[0], s.traffic[2]);
    // The silence count is added on both pages, but only from 2 up, so smaller values do not
    // clutter the row.
    if (s.inUse && slot <= server_Options.maxPlayers && s.silence >= 2) row += Format(" (%i)", s.silence);
    at(32, 48 + 28 * k, row);
  }
  const bool lobby = com_ConnectionType == 4;
  if (lobby)
    at(512, 10, Format("%s %s (%i)", Text("Server", "STRSRV02"), server_Options.lobbyName, server_State.serverId),
       kVScreenAlignCentre);
  else
    at(512, 10,
       Format("%s %s", Text("Server", "STRSRV03"),
              std::string(server_Slots[0].name, strnlen(server_Slots[0].name, sizeof server_Slots[0].name)).c_str()),
       kVScreenAlignCentre);
  const int type = game_Setup.gameType;
  if (type == 2 || type == 4 || type == 5) {
    const ScoreCounters& c = server_ScoreCounters;
    at(800, 100, Text("Server", "STRSRV04"));
    at(800, 130, Format("  %2i %s", c.wins[1], Text("Server", "STRSRV05")));
    at(800, 160, Format("  %2i %s", c.wins[2], Text("Server", "STRSRV06")));
    // Games won by neither side: 10 played with 4 and 5 wins leaves 1.
    at(800, 190, Format("  %2i %s", c.gamesPlayed - c.wins[1] - c.wins[2], Text("Server", "STRSRV07")));
    at(800, 230, Text("Server", "STRSRV08"));
    // Called before the team rows are read below, so building these lines is more than a plain
    // read of server state.
    server_SumTeamStats();
    for (int t = 1; t <= 2; ++t) {
      const TeamRow& row = server_Teams[t];
      const char* name = Text("Server", t == 1 ? "STRSRV05" : "STRSRV06");
      const int32_t y = 230 + 30 * t;
      // Type 4 shows a time, type 5 the captures, and type 2 a net score: 30 points with 2 team
      // kills and 3 suicides gives 30 - 8 - 3 = 19.
      if (type == 4)
        at(800, y, Format("  %2i:%02i %s", row.hillStreak / 60, row.hillStreak % 60, name));
      else
        at(800, y,
           Format("  %2i %s", type == 5 ? row.captures
                                        : row.sums[kStatPoints] - 4 * row.sums[kStatTeamKills] -
                                              row.sums[kStatSuicides],
                  name));
    }
  }
  if (lobby) at(10, 10, Format("%s 0x%04x", Text("Server", "STRSRV09"), server_State.receivePort));
  if (game_TimeLeft >= 0) {
    // Time left is counted in steps of 16 ms: 22500 steps are 360 seconds, shown as 0:06:00. A
    // negative value hides the clock.
    const int32_t seconds = game_TimeLeft * 16 / 1000;
    at(1000, 10, Format("%i:%02i:%02i", seconds / 3600, seconds / 60 % 60, seconds % 60), kVScreenAlignRight);
  }
  const int32_t fps = game_Statistics.frames;
  at(16, 704, fps > 60 ? Format("%s 63+", Text("Server", "STRSRV10")) : Format("%s %i", Text("Server", "STRSRV10"), fps));
  // Capped at 1000 and divided by 10, so 437 shows as 43% and the figure never passes 100%.
  at(200, 704, Format("%s %i%%", Text("Server", "STRSRV17"), std::min(game_Statistics.timerTicks, 1000) / 10));
  // A negative countdown is shown as 0:00.
  const int32_t start = std::max(server_State.startCountdown, 0);
  at(320, 704, Format("%s %i:%02i ", Text("Server", "STRSRV24"), start / 60, start % 60));
  const NetTransportState& t = transport_State();
  at(512, 704, Format("%s %i", Text("Server", "STRSRV11"), t.messagesSent));
  int used = 0;
  for (int i = 1; i < kServerSlots; ++i) used += server_Slots[i].inUse ? 1 : 0;
  at(700, 704, Format("%s %i", Text("Server", "STRSRV25"), used));
  at(16, 736, Format("%s %i", Text("Server", "STRSRV12"), t.messagesReceived));
  at(200, 736, Format("%s %i", Text("Server", "STRSRV13"), t.sendRetries));
  // The activity mark: across and back over 32 frames.
  const int32_t phase = g_statusFrames % 32;
  // x runs from 700 at phase 0 to 780 at phase 16 and back to 705 at phase 31, so the next cycle
  // joins on without a jump.
  at(700 + (phase < 16 ? phase : 32 - phase) * 5, 736, "*");
  return lines;
}

void server_PaintStatusScreen(VirtualScreen* screen) {
  if (!screen) return;
  // Clears the old picture first, since the text covers only part of it. The loop is bounded by
  // both the screen's height and the row table, and rows without memory are skipped.
  for (int32_t row = 0; row < screen->height && row < kVScreenRows; ++row)
    if (screen->colourRows[row]) std::fill(screen->colourRows[row], screen->colourRows[row] + screen->width, 0u);
  DrawLines(screen, server_StatusScreenLines());
}

void server_DrawStatusScreen() {
  static uint32_t last = 0;
  static bool drawn = false;
  const uint32_t now = sys_GetTickCount();
  // Limits drawing to once in 15 ms. The unsigned difference stays right when the tick count
  // wraps: from 0xfffffff8 to 8 is 16. The drawn flag lets the first call through whatever the
  // tick count is.
  if (drawn && now - last < 15) return;
  drawn = true;
  last = now;
  server_PaintStatusScreen(&game_Screen);
  // Counted only for frames really drawn, so calls turned away above do not move the activity
  // mark.
  ++g_statusFrames;
  console_Draw();
  app_PresentFrame();
}

// Flips between 0 and 1; the change appears the next time the status screen is drawn.
void server_ToggleStatusPage() { server_StatusPage ^= 1; }

}  // namespace ks2
