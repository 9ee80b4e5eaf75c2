// Scoring of a network game on the server: the players' statistics, the team
// sums, the win conditions judged once a second, the standings (message 21)
// and the final score table (message 30) that game over sends; and on the
// client, the final table turned into the mission statistics and, with the
// save-scores switch, appended to "scores.txt".
//
// Cooperative play (game type 0) ends through the mission's own events; a
// single-player game ends here only by the local person's death.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace ks2 {

struct DCB;
struct MissionStats;
struct MsgFinalScores;

// The players' statistics, indexes of `PlayerSlot::statistics` and of a team
// row's sums. score = points - 4 x teamKills - suicides.
enum ScoreStatistic {
  kStatInHill = 0,  // 1 while the person stands in the hill this second
  kStatPoints = 1,
  kStatFurther = 2,  // summed and sent, raised by nothing yet
  kStatDeaths = 3,
  kStatKills = 4,
  kStatTeamKills = 5,
  kStatSuicides = 6,
};

// The mission's counts and the games the server has seen.
struct ScoreCounters {
  int32_t flags[3];       // [1] flags 4035 (team 1 captures them), [2] flags 4036
  int32_t objectives[3];  // [t] team t's objectives (decorations with the S&D attribute)
  int32_t gamesPlayed;    // team games (types 2, 4 and 5) ended
  int32_t wins[5];        // by team 1-4
};
extern ScoreCounters server_ScoreCounters;

// Start-up: the team names of keys "TEAM000".."TEAM069" of section "Team
// Names" into `server_Teams`, each row marked to keep its name.
void server_LoadTeamNames();
// Mission start: the start countdown, the flags and objectives, where the
// events slice's count starts.
void server_CountMissionObjects();
void server_SumTeamStats();
// A player's score by the game's everyday rule.
int32_t server_PlayerScore(int slot);
void server_CheckWinConditions();
// Ends the game once: message 30 with `result` (the winning team, 0 none)
// to every used slot; later calls change nothing.
void server_GameOver(int32_t result);
void server_BuildScoreTable(MsgFinalScores& table);
// Negative when slot a ranks before slot b.
int server_CompareScores(int a, int b);
void server_SendStandings();
// Message 32 of `kind` naming `named` to one slot (the receive options).
void server_SendCanned(int slot, int kind, DCB* named);

// Events the world raises.
void server_OnPlayerKilled(DCB* person);
void server_OnOrganicKilled(DCB* organic);
void server_OnFlagCaptured(DCB* carrier, DCB* flag);
void server_OnFlagTaken(DCB* taker, DCB* flag);
void server_OnFlagReturned(DCB* returner, int32_t x, int32_t y, int32_t z);
void server_OnObjectiveDestroyed(DCB* destroyer, DCB* object);

// The operator's end of the game: game over with no winner, the win
// counters cleared.
void server_EndGameCommand();
// Command 106: the games played and the wins.
void server_ResetGameCounters();
// The start hold: 1 while the server's start countdown runs.
int server_StartHoldRunning();
// 1 once the start countdown (the server's on the host, message 28's on a
// client) has run out.
int server_GameStarted();

// The mission statistics' score sheet, laid out in `MissionStats::scores`.
inline constexpr int kScoreRows = 70;
struct ScoreRow {  // 40 bytes
  char name[16];
  int32_t team, score, returns, kills, deaths, organic;
};
struct ScoreTeam {  // teams 0-4
  int32_t score, deaths, kills, captures;
  int32_t perKill;  // the further count x 65536 / kills, -1 without kills
};
struct ScoreSheet {
  int16_t teamCount;
  int16_t ranked;
  int16_t localRow;     // -1: the local player is not ranked
  int16_t fileWritten;  // "scores.txt" has this mission's table
  ScoreRow rows[kScoreRows];
  ScoreTeam teams[5];
  int32_t spare;
};
ScoreSheet score_ReadSheet(const MissionStats& stats);
void score_WriteSheet(MissionStats& stats, const ScoreSheet& sheet);

// Message 30 on the client: the mission statistics, "scores.txt", sound 499
// for a win of the local team.
void com_ApplyFinalScores(const MsgFinalScores& scores);
// The local player's kills and deaths from the sheet; false when he has no row.
bool score_LocalRow(const MissionStats& stats, int32_t* kills, int32_t* deaths);
// The lines appended to "scores.txt" for a final table.
std::string score_FileText(const MissionStats& stats, int gameType, const char* gameName, const std::tm& when);
// The local time the file's date line reads; tests put a fixed one here.
extern std::tm (*score_LocalTime)();

}  // namespace ks2
