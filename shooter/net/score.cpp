/*
 * On the host, keeps the counts a network game is decided by and ends the game when they meet its
 * type's goal. World events raise a slot's statistics and the lasting counters of a team row,
 * while the row's sums are rebuilt from the slots, so server_SumTeamStats has to run before they
 * are read. server_CheckWinConditions judges these numbers and also moves the hill clocks, so the
 * pace of its calls is the pace of those clocks. server_GameOver then sends one table built from
 * the ranking and raises game_MissionOver, which stops further judging. On the receiving side
 * com_ApplyFinalScores turns that table into the score sheet inside the mission statistics and, if
 * wanted, into text.
 */
#include "shooter/net/score.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/core/file.h"
#include "shooter/net/client.h"
#include "shooter/net/messages.h"
#include "shooter/net/rules.h"
#include "shooter/net/server.h"
#include "shooter/system/app.h"
#include "shooter/system/math.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/texttool.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/world_modules.h"
#include "shooter/world/world.h"

namespace ks2 {

ScoreCounters server_ScoreCounters{};

namespace {

constexpr int kHillMarker = 6006;
constexpr int kFlagBlue = 4035, kFlagRed = 4036, kFlagSingle = 4128;
constexpr int kBlameItem = 1066;
// One more than kDrownSteps, so it is the first count past the drowning limit: a death at breath
// 2880 is still not reported as drowning.
constexpr int32_t kDrownedBreath = 2881;  // steps of breath; below it a death is not drowning
// Bits in a person's flags that tell how he was hit. server_OnPlayerKilled reads them to choose
// the death text and the points, and clears those it uses.
constexpr uint32_t kHitMark15 = 0x8000, kHitMark16 = 0x10000, kHitMark20 = 0x100000, kFallDamage = 0x2000000,
                   kHitMark28 = 0x10000000;

PlayerSlot& Slot(int i) { return server_Slots[i]; }
ScoreCounters& Counts() { return server_ScoreCounters; }
int Type() { return game_Setup.gameType; }
bool Network() { return game_Setup.networkGame != 0; }
bool InGame(const PlayerSlot& s) { return s.inUse && s.state == kSlotInGame; }
bool Alive(const DCB* d) { return d && d->itemIndex && !(d->flags & kDcbDestroyed); }
int32_t ItemId(const DCB* d) { return d && d->itemDef ? d->itemDef->id : 0; }
bool TimeIsOut() { return game_TimeLeft == 0; }
bool IsFlag(const DCB* d) {
  const int32_t id = ItemId(d);
  return id == kFlagBlue || id == kFlagRed || id == kFlagSingle;
}
// Types whose players play in teams of their own choosing.
bool TeamType(int type) { return type != 0 && type != 1 && type != 3; }
bool HillType(int type) { return type == 3 || type == 4; }

// Compares pointers and skips unused slots, so a person left behind in a freed slot is not
// matched. Callers must check for -1 before they index a slot with the result.
int SlotOfPerson(const DCB* d) {
  if (!d) return -1;
  for (int i = 0; i < kServerSlots; ++i)
    if (Slot(i).inUse && Slot(i).person == d) return i;
  return -1;
}
int32_t Stat(int slot, ScoreStatistic s) { return Slot(slot).statistics[s]; }
// May go below zero: 3 points, 1 team kill and 1 suicide give 3 - 4 - 1 = -2.
int32_t Score(const int32_t* stats) {
  return stats[kStatPoints] - 4 * stats[kStatTeamKills] - stats[kStatSuicides];
}
// Null for a team number outside the table, so callers can pass a slot's team unchecked but must
// test the result.
TeamRow* TeamOf(int32_t team) { return team >= 0 && team < kTeamRows ? &server_Teams[team] : nullptr; }
int32_t TeamScore(int team) { return Score(server_Teams[team].sums); }

template <class M>
void ToSlot(int slot, int id, const M& m) {
  const std::vector<uint8_t> b = EncodeMessage(m);
  server_QueueTo(slot, id, b);
}
template <class M>
void ToAll(int id, const M& m) {
  const std::vector<uint8_t> b = EncodeMessage(m);
  server_SendToAll(id, b);
}
template <class M>
void ToInGame(int id, const M& m) {
  const std::vector<uint8_t> b = EncodeMessage(m);
  server_SendToInGame(id, b);
}

// The byte 255 stands for nobody: a null pointer, or an object whose number is not in the organics
// table.
uint8_t OrganicByte(const DCB* d) {
  const int32_t n = d ? dcb_Number(d) : -1;
  return static_cast<uint8_t>(n >= 0 && n < kTableSize[kOrganics] ? n : 255);
}
MsgCanned Canned(int kind, const DCB* actor, const DCB* second, int32_t x, int32_t y) {
  MsgCanned m;
  m.kind = static_cast<uint8_t>(kind);
  m.actor = OrganicByte(actor);
  m.second = OrganicByte(second);
  // Positions are 16.16 fixed point and only the whole part is sent, so 0x630000 goes out as 99.
  m.x = static_cast<int16_t>(x >> 16);
  m.y = static_cast<int16_t>(y >> 16);
  return m;
}
void CannedToAll(int kind, const DCB* actor, const DCB* second, int32_t x, int32_t y) {
  ToAll(32, Canned(kind, actor, second, x, y));
}
// One of three texts of the same cause.
int OneOf(int first) { return first + math_Rand() % 3; }

// The ranked players: every used slot with a person (a host without a
// local player has none in slot 0), best first.
std::vector<int> Ranked() {
  std::vector<int> slots;
  for (int i = 0; i < kServerSlots; ++i)
    if (Slot(i).inUse && Slot(i).person && !(i == 0 && Network() && !game_Setup.localPlayer)) slots.push_back(i);
  // The sort is stable, so players that server_CompareScores calls equal keep their slot order and
  // do not swap places between two standings.
  std::stable_sort(slots.begin(), slots.end(), [](int a, int b) { return server_CompareScores(a, b) < 0; });
  return slots;
}

// The team of 1-4 whose value is strictly highest, else 0.
int StrictlyHighest(const int32_t (&values)[5]) {
  // The first pass finds a highest value and the second rejects a tie. With 5, 5, 0, 0 for teams
  // 1-4 best is team 1, team 2 also has 5, and the result is 0. Index 0 is not looked at.
  int best = 1;
  for (int t = 2; t <= 4; ++t)
    if (values[t] > values[best]) best = t;
  for (int t = 1; t <= 4; ++t)
    if (t != best && values[t] >= values[best]) return 0;
  return best;
}
// The first of teams 1-4 whose value reaches the limit, else 0.
int FirstReaching(const int32_t (&values)[5], int32_t limit) {
  // When two teams reach the limit together the lower team number wins. Callers test for a limit
  // above 0 first, since with 0 a team standing at 0 would win at once.
  for (int t = 1; t <= 4; ++t)
    if (values[t] >= limit) return t;
  return 0;
}

// The first marker of this id in the table is the hill. Without one the result is null, and InHill
// then finds nobody inside.
const DCB* HillMarker() {
  for (const DCB& m : world_Used(kMarkers))
    if (m.itemIndex && ItemId(&m) == kHillMarker) return &m;
  return nullptr;
}
bool InHill(const DCB* person, const DCB* hill) {
  if (!Alive(person) || !hill) return false;
  // The marker's speed field holds the hill's radius. Height plays no part, so a person above or
  // below the circle counts as inside.
  const int64_t dx = int64_t{person->x} - hill->x, dy = int64_t{person->y} - hill->y, r = hill->speed;
  // The box test comes first for a reason beyond speed: it bounds dx and dy by r, which keeps the
  // sum of the squares within 64 bits. Without it, two far apart positions could overflow.
  return dx >= -r && dx <= r && dy >= -r && dy <= r && dx * dx + dy * dy <= r * r;
}

// King of the hill, each player alone: a second in the hill counts up, a
// second out of it (or dead) counts down.
int HillSecond() {
  const DCB* hill = HillMarker();
  int32_t best = 0;
  for (int i = 0; i < kServerSlots; ++i) {
    PlayerSlot& s = Slot(i);
    if (!InGame(s) || !s.person) continue;
    if (InHill(s.person, hill)) {
      ++s.hillTime;
      s.statistics[kStatInHill] = 1;
    } else {
      // The clock stops at 0, so a long absence builds up no debt that the player would have to
      // work off.
      s.hillTime = std::max(s.hillTime - 1, 0);
      s.statistics[kStatInHill] = 0;
    }
    // Taken after the update, so the second that completes the limit already counts: with a
    // kothLimit of 5 the game ends on the call that brings a player to 300.
    best = std::max(best, s.hillTime);
  }
  // A hill limit of 0 is no limit: the game runs to its time limit.
  return server_Options.kothLimit > 0 && best >= server_Options.kothLimit * 60 ? 1 : 0;
}

// King of the hill by teams: a team's streak grows while one of its
// members stands in the hill and breaks when none does.
void TeamHillSecond(int32_t (&streaks)[5]) {
  const DCB* hill = HillMarker();
  bool held[5] = {};
  for (int i = 0; i < kServerSlots; ++i) {
    PlayerSlot& s = Slot(i);
    if (!InGame(s) || !s.person) continue;
    const bool in = InHill(s.person, hill);
    s.statistics[kStatInHill] = in ? 1 : 0;
    if (!in) continue;
    // Unlike in HillSecond, a player's own time only grows here. It serves the ranking, while the
    // win depends on the team's unbroken streak.
    ++s.hillTime;
    if (s.team >= 1 && s.team <= 4) held[s.team] = true;
  }
  for (int t = 1; t <= 4; ++t) {
    // The streak lives in the team row between calls. With a kothLimit of 3 a team needs 180 calls
    // in a row, and a single one with nobody inside puts it back to 0. Two teams inside together
    // both keep counting.
    server_Teams[t].hillStreak = held[t] ? server_Teams[t].hillStreak + 1 : 0;
    streaks[t] = server_Teams[t].hillStreak;
  }
}

// The winner of the game by its type, -1 while it goes on.
int Judge() {
  // Calling this has side effects: for types 3 and 4 each call adds a second to the hill clocks. A
  // result of 0 ends the game without a winning team, which is also what the types without teams
  // return.
  const int type = Type();
  const ServerOptions& o = server_Options;
  int32_t values[5] = {};
  switch (type) {
    case 1:
      // A limit of 0 is no limit. Team kills are left out here, so the figure can differ from the
      // one Score gives.
      if (o.maxKills > 0)
        for (int i = 0; i < kServerSlots; ++i)
          if (Slot(i).inUse && Stat(i, kStatPoints) - Stat(i, kStatSuicides) >= o.maxKills) return 0;
      return TimeIsOut() ? 0 : -1;
    case 2: {
      server_SumTeamStats();
      for (int t = 1; t <= 4; ++t) values[t] = TeamScore(t);
      if (o.maxKills > 0)
        if (const int t = FirstReaching(values, o.maxKills)) return t;
      return TimeIsOut() ? StrictlyHighest(values) : -1;
    }
    case 3:
      if (HillSecond()) return 0;
      return TimeIsOut() ? 0 : -1;
    case 4: {
      TeamHillSecond(values);
      if (o.kothLimit > 0)
        if (const int t = FirstReaching(values, o.kothLimit * 60)) return t;
      return TimeIsOut() ? StrictlyHighest(values) : -1;
    }
    case 5: {
      const ScoreCounters& c = Counts();
      // The goal is the number of flags counted at mission start. The test for more than 0 is
      // needed because without such flags 0 captures would already equal the goal.
      if (c.flags[1] > 0 && server_Teams[1].captures >= c.flags[1]) return 1;
      if (c.flags[2] > 0 && server_Teams[2].captures >= c.flags[2]) return 2;
      if (!TimeIsOut()) return -1;
      const int32_t a = server_Teams[1].captures, b = server_Teams[2].captures;
      return a > b ? 1 : b > a ? 2 : 0;
    }
    case 6:
    case 7: {
      const ScoreCounters& c = Counts();
      // The indexes cross on purpose: objectives[2] are the ones team 2 owns and team 1 has to
      // destroy.
      if (c.objectives[2] > 0 && server_Teams[1].objectivesDestroyed >= c.objectives[2]) return 1;
      if (c.objectives[1] > 0 && server_Teams[2].objectivesDestroyed >= c.objectives[1]) return 2;
      if (!TimeIsOut()) return -1;
      // At time out the side that only defended wins.
      if (c.objectives[1] == 0) return 2;
      // Team 1 has objectives at this point. If team 2 has some as well, both sides were attacking
      // and nobody wins; otherwise team 1 was the defender and has held out.
      return c.objectives[2] > 0 ? 0 : 1;
    }
    case 8: {
      // In this type maxKills serves as the capture limit.
      for (int t = 1; t <= 4; ++t) values[t] = server_Teams[t].captures;
      // Without a capture limit no team has won at the first capture.
      if (o.maxKills > 0)
        if (const int t = FirstReaching(values, o.maxKills)) return t;
      return TimeIsOut() ? StrictlyHighest(values) : -1;
    }
    // Type 0 comes here, so cooperative play is never ended by this function.
    default: return -1;
  }
}

int TeamCount() {
  const int type = Type();
  if (!TeamType(type)) return 0;
  // There are games for 2 or 4 teams only, so a setting of 3 gives 4.
  if (type == 2 || type == 4 || type == 8) return std::clamp(server_Options.numTeams, 2, 4) > 2 ? 4 : 2;
  return 2;
}

// Picks the same figure that server_CompareScores ranks by first, so the score column of the final
// table follows the order of its rows.
int32_t TypeScore(int slot) {
  const PlayerSlot& s = Slot(slot);
  switch (Type()) {
    case 3:
    case 4: return s.hillTime;
    case 5:
    case 8: return s.captures;
    case 6:
    case 7: return s.objectives;
    default: return Score(s.statistics);
  }
}

}  // namespace

// --- Start-up and mission start.

void server_LoadTeamNames() {
  for (int i = 0; i < kTeamRows; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "TEAM%03i", i);
    const char* text = texttool_GetGameString("Team Names", key);
    TeamRow& row = server_Teams[i];
    // A missing text gives an empty name, and a long one is cut to the size of the row's field.
    std::snprintf(row.name, sizeof row.name, "%s", text ? text : "");
    row.keep = 1;
  }
}

void server_CountMissionObjects() {
  server_State.startCountdown = server_Options.startDelay * 60;
  ScoreCounters& c = Counts();
  // Cleared first because the loops below only add. These totals are the goals in Judge and have
  // to be taken before play: in type 5 a captured flag is removed from the world, so a later count
  // would come out lower.
  std::fill(std::begin(c.flags), std::end(c.flags), 0);
  std::fill(std::begin(c.objectives), std::end(c.objectives), 0);
  for (const DCB& d : world_Used(kItems)) {
    if (!d.itemIndex) continue;
    if (ItemId(&d) == kFlagBlue) ++c.flags[1];
    if (ItemId(&d) == kFlagRed) ++c.flags[2];
  }
  // The team test also protects the array, which has room for teams 1 and 2 only.
  for (const DCB& d : world_Used(kDecorations))
    if (d.itemIndex && d.itemDef && (d.itemDef->attribBits & kAttribSearchDestroy) && (d.team == 1 || d.team == 2))
      ++c.objectives[d.team];
  server_CountRulesObjects();
  // Cooperative network play starts the events' count a minute back, so
  // that the players are in before the script first judges the mission.
  server_State.eventCounter = Network() && Type() == 0 ? -3720 : 0;
}

void server_SumTeamStats() {
  // Starts from zero each time, so repeated calls do not add up. Only slots in game are summed,
  // which means a player who leaves takes his figures out of his team's score. Captures, destroyed
  // objectives and hill streaks are kept apart in the row and stay.
  for (TeamRow& row : server_Teams) std::fill(std::begin(row.sums), std::end(row.sums), 0);
  for (int i = 0; i < kServerSlots; ++i) {
    const PlayerSlot& s = Slot(i);
    TeamRow* row = TeamOf(s.team);
    if (!InGame(s) || !row) continue;
    // The seven entries of ScoreStatistic. As kStatInHill is 0 or 1 per player, its sum is the
    // number of members standing in the hill.
    for (int k = 0; k < 7; ++k) row->sums[k] += s.statistics[k];
  }
}

int32_t server_PlayerScore(int slot) { return Score(Slot(slot).statistics); }

// --- Winning.

void server_CheckWinConditions() {
  if (game_MissionOver) return;
  if (!Network()) {
    const DCB* me = Slot(0).person;
    // Outside a network game nothing else is judged here; the death of the local person gives
    // result 2.
    if (me && (me->flags & kDcbDestroyed)) server_GameOver(2);
    return;
  }
  const int winner = Judge();
  if (winner >= 0) server_GameOver(winner);
}

void server_GameOver(int32_t result) {
  server_State.running = 0;
  // Keeps a second call from sending another table or counting the game and its win twice.
  if (game_MissionOver) return;
  MsgFinalScores table;
  server_BuildScoreTable(table);
  table.result = static_cast<uint8_t>(result);
  if (Network()) {
    table.another = server_Options.replay && !server_Options.locked ? 1 : 0;
    server_StartEndCountdown();
  }
  for (int i = 0; i < kServerSlots; ++i) {
    PlayerSlot& s = Slot(i);
    if (!s.inUse) continue;
    // Players still joining are moved on too, so that they do not enter a mission that has ended.
    // They get the table like the others.
    if (s.state == kSlotDescribing || s.state == kSlotWorld) s.state = kSlotMissionOver;
    ToSlot(i, 30, table);
  }
  const int type = Type();
  if (type == 2 || type == 4 || type == 5) {
    ++Counts().gamesPlayed;
    if (result >= 1 && result <= 4) ++Counts().wins[result];
  }
  game_MissionOver = 1;
}

int server_CompareScores(int a, int b) {
  const PlayerSlot &x = Slot(a), &y = Slot(b);
  // Gives -1 when the first value is larger, so higher values rank first.
  auto order = [](int32_t first, int32_t second) { return first > second ? -1 : first < second ? 1 : 0; };
  int by = 0;
  switch (Type()) {
    case 3:
    case 4: by = order(x.hillTime, y.hillTime); break;
    case 5:
    case 8: by = order(x.captures, y.captures); break;
    case 6:
    case 7: by = order(x.objectives, y.objectives); break;
    default: break;
  }
  if (by) return by;
  if ((by = order(Score(x.statistics), Score(y.statistics)))) return by;
  if ((by = order(x.statistics[kStatKills], y.statistics[kStatKills]))) return by;
  // Negated because fewer deaths are better: with all else equal, 3 deaths rank before 5.
  return -order(x.statistics[kStatDeaths], y.statistics[kStatDeaths]);
}

void server_BuildScoreTable(MsgFinalScores& table) {
  table = MsgFinalScores{};
  const std::vector<int> ranked = Ranked();
  int n = 0;
  for (int slot : ranked) {
    const PlayerSlot& s = Slot(slot);
    table.organics[n] = OrganicByte(s.person);
    table.score[n] = static_cast<int16_t>(TypeScore(slot));
    table.kills[n] = static_cast<int16_t>(s.statistics[kStatKills]);
    // Limited to what a byte holds: 300 deaths are sent as 255, where a plain cast would wrap to
    // 44.
    table.deaths[n] = static_cast<uint8_t>(std::clamp(s.statistics[kStatDeaths], 0, 255));
    table.flagReturns[n] = static_cast<uint8_t>(std::clamp(s.returns, 0, 255));
    ++n;
  }
  table.ranked = static_cast<uint8_t>(n);
  table.teams = static_cast<uint8_t>(TeamCount());
  server_SumTeamStats();
  for (int t = 0; t < 5; ++t) {
    const TeamRow& row = server_Teams[t];
    table.teamScore[t] = static_cast<int16_t>(Score(row.sums));
    table.teamDeaths[t] = static_cast<int16_t>(row.sums[kStatDeaths]);
    table.teamKills[t] = static_cast<int16_t>(row.sums[kStatKills]);
    table.teamTotal[t] = row.sums[kStatFurther];
    table.teamValue[t] = static_cast<uint8_t>(std::clamp(row.captures, 0, 255));
  }
}

void server_SendStandings() {
  const int type = Type();
  server_SumTeamStats();
  MsgStandings m;
  const ScoreCounters& c = Counts();
  for (int t = 0; t < 5; ++t) {
    const TeamRow& row = server_Teams[t];
    int32_t value = 0;
    switch (type) {
      case 2: value = Score(row.sums); break;
      case 4:
        value = row.hillStreak;
        // Tells whether the team has anyone in the hill as of the last judged second.
        m.teamA[t] = static_cast<uint8_t>(row.sums[kStatInHill] > 0);
        break;
      case 5:
        if (t == 1 || t == 2) value = row.captures, m.teamA[t] = static_cast<uint8_t>(c.flags[t]);
        break;
      case 6:
      case 7:
        if (t == 1 || t == 2) value = row.objectivesDestroyed, m.teamA[t] = static_cast<uint8_t>(c.objectives[t]);
        break;
      case 8: value = row.captures; break;
      default:
        if (t == 1 || t == 2) value = Score(row.sums);
        break;
    }
    m.teamValues[t] = static_cast<int16_t>(value);
  }
  m.bits = static_cast<uint8_t>((TeamType(type) ? 1 : 0) | (type == 3 ? 2 : 0));
  // TeamCount gives 0 for types without teams, and those are sent as 2.
  m.teams = static_cast<uint8_t>(TeamCount() == 4 ? 4 : 2);
  const std::vector<int> ranked = Ranked();
  // The figure shown is not always the one ranked by: in types 5 to 8 the order follows captures
  // or objectives, yet the value sent is the plain score.
  const auto value = [&](int slot) { return HillType(type) ? Slot(slot).hillTime : server_PlayerScore(slot); };
  int n = 0;
  for (int slot : ranked) {
    // The message takes 17 ranked players, and scores for the first 8 only. A player further down
    // still learns his own score from ownScore.
    if (n >= 17) break;
    m.ranking[n] = OrganicByte(Slot(slot).person);
    if (n < 8) m.topScores[n] = static_cast<int16_t>(value(slot));
    ++n;
  }
  m.players = static_cast<uint8_t>(n);
  // The host's own player (slot 0) never reaches the in-game state, yet his
  // scoreboard reads these standings like everyone else's: without them a
  // playing host saw no players and no scores all game long.
  const bool hostPlays = Network() && game_Setup.localPlayer && Slot(0).inUse && Slot(0).person;
  for (int i = 0; i < kServerSlots; ++i) {
    if (!(i == 0 ? hostPlays : InGame(Slot(i)) && !Slot(i).noUpdates)) continue;
    // One message serves everybody; only this field is rewritten for each receiver before it is
    // encoded.
    m.ownScore = static_cast<int16_t>(value(i));
    ToSlot(i, 21, m);
  }
}

void server_SendCanned(int slot, int kind, DCB* named) { ToSlot(slot, 32, Canned(kind, named, nullptr, 0, 0)); }

// --- Events of the world.

void server_OnPlayerKilled(DCB* person) {
  const int victim = SlotOfPerson(person);
  if (victim < 0) return;
  PlayerSlot& v = Slot(victim);
  MsgOrganicKilled killed;
  killed.organic = static_cast<int16_t>(dcb_Number(person));
  killed.life = static_cast<int16_t>(person->life);
  ToInGame(17, killed);
  ++v.statistics[kStatDeaths];
  v.respawnWait = server_Options.timeout;

  DCB* attacker = person->attacker;
  // Stays -1 unless the attacker is a player who holds a slot. The victim is known to be 0 or more
  // here, so an unknown killer cannot be mistaken for a suicide below.
  const int killer = attacker && (attacker->flags & kDcbPlayer) ? SlotOfPerson(attacker) : -1;
  int kind = 22;
  const DCB* actor = person;
  const DCB* second = nullptr;
  // Reads a mark and clears it in one step, so that it does not colour the report of a later
  // death.
  auto takeMark = [&](uint32_t mark) {
    const bool had = (person->flags & mark) != 0;
    person->flags &= ~mark;
    return had;
  };
  if (killer == victim) {
    kind = OneOf(1);
    ++v.statistics[kStatSuicides];
    // Suicide in a competitive network game costs 15 on top of the normal respawn wait.
    if (Network() && Type() != 0) v.respawnWait += 15;
  } else if (killer >= 0) {
    PlayerSlot& k = Slot(killer);
    actor = attacker, second = person;
    if (k.team == v.team) {
      kind = OneOf(7);
      ++k.statistics[kStatTeamKills];
    } else {
      ++k.statistics[kStatKills];
      int32_t points = 1;
      kind = OneOf(4);
      // The first match decides. A flag carrier's death counts as a kill but brings 0 points,
      // whatever the marks say, and he must still hold the flag when this runs. Otherwise mark 28
      // gives 5 points, mark 15 gives 2, mark 16 gives 3 and a plain kill 1. Someone with marks 28
      // and 16 yields 5, and mark 16 stays set.
      if (IsFlag(person->carried)) {
        kind = 24, points = 0;
      } else if (takeMark(kHitMark28)) {
        kind = OneOf(32), points = 5;
      } else if (takeMark(kHitMark15)) {
        kind = OneOf(10), points = 2;
      } else if (takeMark(kHitMark16)) {
        kind = OneOf(13), points = 3;
      }
      k.statistics[kStatPoints] += points;
      // Uses the hill state from the last judged second. The 5 extra seconds count towards the
      // limit in HillSecond.
      if (Type() == 3 && k.statistics[kStatInHill]) k.hillTime += 5;
    }
  } else if (attacker) {
    if (ItemId(attacker) == kBlameItem)
      kind = 25;
    else if (takeMark(kHitMark20))
      kind = OneOf(16);
  } else if (v.breath < kDrownedBreath) {
    if (takeMark(kHitMark20))
      kind = OneOf(16);
    else if (takeMark(kFallDamage))
      kind = 23;
  } else {
    kind = 26;
  }
  // The option silences only this text; the counters above have changed already.
  if (!Network() || server_Options.deathMessages) CannedToAll(kind, actor, second, person->x, person->y);
}

void server_OnOrganicKilled(DCB* organic) {
  if (!organic) return;
  MsgOrganicKilled killed;
  killed.organic = static_cast<int16_t>(dcb_Number(organic));
  killed.life = static_cast<int16_t>(organic->life);
  ToInGame(17, killed);
  DCB* attacker = organic->attacker;
  const int killer = attacker && (attacker->flags & kDcbPlayer) ? SlotOfPerson(attacker) : -1;
  // Without a player as killer the clients still hear of the death, but nobody is credited.
  if (killer < 0) return;
  PlayerSlot& k = Slot(killer);
  if (organic->team == k.team) {
    ++k.statistics[kStatTeamKills];
  } else {
    ++k.statistics[kStatKills];
    ++k.statistics[kStatPoints];
  }
}

void server_OnFlagCaptured(DCB* carrier, DCB* flag) {
  if (!carrier || !flag) return;
  const int32_t id = ItemId(flag);
  // Flags 4035 and 4036 credit a fixed team, whoever carries them. Flag 4128 belongs to no side,
  // so the carrier's team gets the capture.
  TeamRow* row = id == kFlagBlue ? TeamOf(1) : id == kFlagRed ? TeamOf(2) : id == kFlagSingle ? TeamOf(carrier->team)
                                                                                               : nullptr;
  if (row) ++row->captures;
  CannedToAll(19, carrier, nullptr, carrier->x, carrier->y);
  // In type 5 the flag is used up, and the carrier's pointer is cleared before the object goes so
  // that it is not left pointing at a removed one. In other types the flag goes home and can be
  // captured again.
  if (Type() == 5) {
    if (carrier->carried == flag) carrier->carried = nullptr;
    server_RemoveObject(flag);
  } else {
    dcb_DropCarried(carrier);
    dcb_ReturnHome(flag);
  }
  const int slot = SlotOfPerson(carrier);
  if (slot >= 0) ++Slot(slot).captures;
}

void server_OnFlagTaken(DCB* taker, DCB* flag) {
  if (!taker || !game_Setup.isHost) return;
  // With no flag given, the taker's own position is reported.
  const DCB* at = flag ? flag : taker;
  CannedToAll(20, taker, nullptr, at->x, at->y);
  if (game_Setup.localPlayer && Slot(0).person == taker) player_FindNearestFlag();
}

void server_OnFlagReturned(DCB* returner, int32_t x, int32_t y, int32_t) {
  if (!returner) return;
  CannedToAll(21, returner, nullptr, x, y);
  const int slot = SlotOfPerson(returner);
  if (slot >= 0) ++Slot(slot).returns;
}

void server_OnObjectiveDestroyed(DCB* destroyer, DCB* object) {
  const int type = Type();
  if ((type != 6 && type != 7) || !object || !object->itemDef ||
      !(object->itemDef->attribBits & kAttribSearchDestroy))
    return;
  // The credit goes to the side opposing the object's owner, even when no player destroyed it. The
  // destroyer may be null; then only the team count changes.
  if (object->team == 1) ++server_Teams[2].objectivesDestroyed;
  if (object->team == 2) ++server_Teams[1].objectivesDestroyed;
  const int slot = SlotOfPerson(destroyer);
  if (slot >= 0) ++Slot(slot).objectives;
}

// --- Operator and start hold.

void server_EndGameCommand() {
  // Result 0 adds no win, though a team game still raises gamesPlayed. The wins are cleared even
  // if the game was over already.
  server_GameOver(0);
  std::fill(std::begin(Counts().wins), std::end(Counts().wins), 0);
}

void server_ResetGameCounters() {
  Counts().gamesPlayed = 0;
  std::fill(std::begin(Counts().wins), std::end(Counts().wins), 0);
}

int server_StartHoldRunning() { return server_State.startCountdown > 0 ? 1 : 0; }
int server_GameStarted() { return com_GetStartDelay() <= 0 ? 1 : 0; }

// --- The client's final table.

namespace {

std::tm SystemLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm out{};
  // Writes into our own struct, where plain localtime would return a static buffer shared with
  // other callers.
  localtime_r(&now, &out);
  return out;
}

const char* ClientText(const char* key) {
  const char* text = texttool_GetGameString("Client", key);
  return text ? text : "";
}

void AppendScoresFile(const std::string& text) {
  plat::File f;
  // A file that cannot be opened is passed over silently. The sheet is already marked as written
  // by then, so the table is not tried again.
  if (!f.Open("scores.txt", plat::File::Mode::Append)) return;
  f.Write(text.data(), text.size());
}

}  // namespace

std::tm (*score_LocalTime)() = SystemLocalTime;

static_assert(sizeof(ScoreRow) == 40);
// The sheet is copied byte for byte to and from the statistics, so a change to its fields must
// keep this size or the copies would run past one of the two.
static_assert(sizeof(ScoreSheet) == sizeof(MissionStats::scores));

ScoreSheet score_ReadSheet(const MissionStats& stats) {
  ScoreSheet sheet;
  std::memcpy(&sheet, stats.scores, sizeof sheet);
  // The bytes may hold anything, so the count is forced into 0 to 70 before it bounds a loop over
  // the rows: 200 becomes 70. A local row beyond the count becomes -1, which readers take as not
  // ranked.
  sheet.ranked = static_cast<int16_t>(std::clamp<int>(sheet.ranked, 0, kScoreRows));
  if (sheet.localRow >= sheet.ranked) sheet.localRow = -1;
  return sheet;
}

void score_WriteSheet(MissionStats& stats, const ScoreSheet& sheet) { std::memcpy(stats.scores, &sheet, sizeof sheet); }

bool score_LocalRow(const MissionStats& stats, int32_t* kills, int32_t* deaths) {
  const ScoreSheet sheet = score_ReadSheet(stats);
  if (sheet.localRow < 0) return false;
  if (kills) *kills = sheet.rows[sheet.localRow].kills;
  if (deaths) *deaths = sheet.rows[sheet.localRow].deaths;
  return true;
}

std::string score_FileText(const MissionStats& stats, int gameType, const char* gameName, const std::tm& when) {
  static const char* const kTypes[] = {nullptr, "Deathmatch", "Team Deathmatch", "King of the Hill",
                                       "Team King of the Hill", "Capture the Flag"};
  static const char* const kWinners[] = {"None", "Team Blue", "Team Red", "Team Yellow", "Team Violet"};
  const ScoreSheet sheet = score_ReadSheet(stats);
  std::string out;
  char line[160];
  // snprintf returns the length it wanted, not what fitted. For a line of 200 characters the
  // buffer holds 159, so only those are appended; an error, being negative, appends nothing.
  auto add = [&](int n) { out.append(line, static_cast<size_t>(std::clamp(n, 0, int(sizeof line) - 1))); };
  add(std::snprintf(line, sizeof line, "Game Stats for Game: %s\n", gameName ? gameName : ""));
  // Months in tm count from 0 and years from 1900, so month 0 of year 100 prints as 1 and 2000.
  add(std::snprintf(line, sizeof line, "  Date: %i/%i/%i, %i:%02i\n", when.tm_mon + 1, when.tm_mday,
                    when.tm_year + 1900, when.tm_hour, when.tm_min));
  if (gameType >= 1 && gameType <= 5) add(std::snprintf(line, sizeof line, "  Game type: %s\n", kTypes[gameType]));
  if (gameType == 2 || (gameType >= 4 && gameType <= 8)) {
    const int w = stats.winningTeam >= 1 && stats.winningTeam <= 4 ? stats.winningTeam : 0;
    add(std::snprintf(line, sizeof line, "  Winner: %s\n", kWinners[w]));
  }
  out += "  Players ( rank, name, score, kills, deaths )\n";
  for (int i = 0; i < sheet.ranked; ++i) {
    const ScoreRow& r = sheet.rows[i];
    // A name of 16 characters fills its field with no terminator; the extra zero byte here
    // supplies it.
    char name[sizeof r.name + 1] = {};
    std::memcpy(name, r.name, sizeof r.name);
    if (HillType(gameType))
      add(std::snprintf(line, sizeof line, "    %2i %20s %2i:%02i %3i %3i\n", i + 1, name, r.score / 60,
                        r.score % 60, r.kills, r.deaths));
    else
      add(std::snprintf(line, sizeof line, "    %2i %20s %3i %3i %3i\n", i + 1, name, r.score, r.kills, r.deaths));
  }
  out += "\n\n";
  return out;
}

void com_ApplyFinalScores(const MsgFinalScores& scores) {
  // The host raised this flag itself in server_GameOver.
  if (!game_Setup.isHost) game_MissionOver = 1;
  MissionStats& stats = game_Stats;
  // Starts from the stored sheet, not an empty one, to keep fileWritten: a second table for the
  // same mission then updates the rows without adding to the file again.
  ScoreSheet sheet = score_ReadSheet(stats);
  const DCB* me = com_Services.localPerson ? com_Services.localPerson() : nullptr;
  stats.winningTeam = scores.result;
  stats.ownTeam = me ? me->team : 0;
  sheet.teamCount = scores.teams;
  sheet.ranked = static_cast<int16_t>(std::min<int>(scores.ranked, kScoreRows));
  sheet.localRow = -1;
  for (int i = 0; i < sheet.ranked; ++i) {
    ScoreRow& r = sheet.rows[i];
    r = ScoreRow{};
    const DCB* d = world_Table(kOrganics) + scores.organics[i];
    const bool known = d->itemIndex != 0;
    // strncpy pads a short name with zeros but leaves a full 16 characters unterminated, which
    // score_FileText allows for. An organic no longer in use gets a stock text as its name.
    std::strncpy(r.name, known ? d->name : ClientText("STRCLI01"), sizeof r.name);
    r.team = known ? d->team : 0;
    r.score = scores.score[i];
    r.returns = scores.flagReturns[i];
    r.kills = scores.kills[i];
    r.deaths = scores.deaths[i];
    r.organic = scores.organics[i];
    if (me && d == me) sheet.localRow = static_cast<int16_t>(i);
  }
  for (int t = 0; t < 5; ++t) {
    ScoreTeam& team = sheet.teams[t];
    team.score = scores.teamScore[t];
    team.deaths = scores.teamDeaths[t];
    team.kills = scores.teamKills[t];
    team.captures = scores.teamValue[t];
    // A 16.16 ratio: a total of 3 over 2 kills gives 98304, which is 1.5. The product is formed in
    // 64 bits since a total of 32768 would already overflow 32, and the test for kills avoids
    // dividing by zero.
    team.perKill = team.kills ? static_cast<int32_t>(int64_t{scores.teamTotal[t]} * 65536 / team.kills) : -1;
  }
  const bool write = app_Switches.saveScores && game_Setup.networkGame && !sheet.fileWritten;
  // Has to be set before the sheet is stored, or the mark would be lost and the next table
  // appended once more.
  if (write) sheet.fileWritten = 1;
  score_WriteSheet(stats, sheet);
  if (write) AppendScoresFile(score_FileText(stats, game_Setup.gameType, com_GetGameName(), score_LocalTime()));
  // The test against 0 matters because ownTeam is also 0 without a local person, and a game nobody
  // won would otherwise play the winning sound.
  if (scores.result != 0 && scores.result == stats.ownTeam && com_Services.soundPlay) com_Services.soundPlay(499);
}

}  // namespace ks2
