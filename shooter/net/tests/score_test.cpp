/*
 * Runs the server's scoring rules in small scripted worlds and checks the counters they change and
 * the messages they queue, then follows the final table into the client's statistics and score
 * file. A typical test places players and objects, sets the game type and options, calls a scoring
 * entry point and reads the result from the globals or from SentAs. The state is global, so table
 * tests rebuild the world or blank the fields they use before a row. In the expected messages a
 * player's organic number is his slot plus 10, so slot 1 appears as 11 and slot 2 as 12.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "shooter/net/score.h"
#include "shooter/net/tests/score_world.h"
#include "shooter/system/sysmgr.h"
#include "shooter/world/world_modules.h"

namespace score_checks {
namespace {

using namespace ks2;
using score_world::kBlamed;
using score_world::kBlue;
using score_world::kHill;
using score_world::kObjective;
using score_world::kRed;

class ScoreTest : public score_world::ScoreWorldTest {
 protected:
  // The result of the message 30 slot 1 was sent, -1 none.
  static int Result() {
    // Takes the newest message when several were queued. Zero can't stand for "none", because it
    // is a real result: the game ended without a winning team.
    const auto sent = SentAs<MsgFinalScores>(1, 30);
    return sent.empty() ? -1 : sent.back().result;
  }
  // The hill at (0, 0), ten units across each way.
  static void Hill() {
    // The hill's reach goes into speed as 16.16 fixed point. The cases count (3, 4), 5 units from
    // the centre, as inside and (8, 8), about 11.3 units away, as outside.
    DCB* hill = Put(kMarkers, 0, kHill);
    hill->speed = 10 << 16;
  }
  // Takes whole units and stores 16.16 fixed point, so 3 becomes 196608. No other coordinate is
  // touched.
  static void At(DCB* d, int32_t x, int32_t y) { d->x = x << 16, d->y = y << 16; }
};

// --- Win conditions, one table of scripted worlds over every game type.

TEST_F(ScoreTest, EveryGameTypeEndsByItsRule) {
  struct Case {
    const char* what;
    int type;
    // Runs after the fixture is rebuilt and the game type is set, just before the win check, so it
    // can change any option or counter the rule reads.
    std::function<void()> world;
    int result;  // -1: the game goes on
    // Looks at side effects that the result can't show; left empty where the result is enough.
    std::function<void()> check;
  };
  // Writes the counter straight into the slot, so a case can start one step from its limit without
  // playing out the kills.
  auto stat = [](int slot, ScoreStatistic s, int32_t v) { server_Slots[slot].statistics[s] = v; };
  // One player a side, slot 1 on team 1 and slot 2 on team 2. Neither is moved, and the hill cases
  // count on an unmoved player standing inside the hill.
  auto teams2 = [] { Player(1, 1, "Ann"), Player(2, 2, "Bob"); };
  // The numbers sit just beside each rule's edge. Four points less two suicides is 2, short of 3;
  // eight points less 4 for one team kill is 4, short of 5. The hill limit is in minutes and hill
  // time in seconds, so 59 plus the second gained in this check reaches a limit of 1. A limit of 0
  // means no limit, even with 5000 seconds, and a side with no flags to capture doesn't make the
  // other side win.
  const Case cases[] = {
      // Deathmatch: points less suicides reach max_kills; the time limit.
      {"dm kills", 1, [&] { Player(1, 6, "Ann"), server_Options.maxKills = 3, stat(1, kStatPoints, 3); }, 0, {}},
      {"dm suicides count against", 1,
       [&] { Player(1, 6, "Ann"), server_Options.maxKills = 3, stat(1, kStatPoints, 4), stat(1, kStatSuicides, 2); },
       -1, {}},
      {"dm no limit", 1, [&] { Player(1, 6, "Ann"), server_Options.maxKills = 0, stat(1, kStatPoints, 40); }, -1, {}},
      {"dm time out", 1, [&] { Player(1, 6, "Ann"), game_TimeLeft = 0; }, 0, {}},
      {"dm time left", 1, [&] { Player(1, 6, "Ann"), game_TimeLeft = 5; }, -1, {}},
      // Team deathmatch: the first team to max_kills; at time out a tie is no winner.
      {"tdm reach", 2, [&] { teams2(), server_Options.maxKills = 5, stat(2, kStatPoints, 5); }, 2, {}},
      {"tdm team kills cost 4", 2,
       [&] { teams2(), server_Options.maxKills = 5, stat(2, kStatPoints, 8), stat(2, kStatTeamKills, 1); }, -1, {}},
      {"tdm tie at time out", 2, [&] { teams2(), stat(1, kStatPoints, 3), stat(2, kStatPoints, 3), game_TimeLeft = 0; },
       0, {}},
      {"tdm higher at time out", 2,
       [&] { teams2(), stat(1, kStatPoints, 3), stat(2, kStatPoints, 4), game_TimeLeft = 0; }, 2, {}},
      // King of the hill: a second in the hill up, out of it (or dead) down.
      {"koth reaches the limit", 3,
       [&] { Hill(), At(Player(1, 6, "Ann"), 3, 4), server_Options.kothLimit = 1, server_Slots[1].hillTime = 59; }, 0,
       [] { EXPECT_EQ(server_Slots[1].statistics[kStatInHill], 1); }},
      {"koth outside loses a second", 3,
       [&] { Hill(), At(Player(1, 6, "Ann"), 8, 8), server_Slots[1].hillTime = 5; }, -1,
       [] {
         // One call of the win check stands for one second, so 5 becomes 4, and the in-hill
         // statistic reads 0 for a player outside.
         EXPECT_EQ(server_Slots[1].hillTime, 4);
         EXPECT_EQ(server_Slots[1].statistics[kStatInHill], 0);
       }},
      {"koth dead in the hill loses a second", 3,
       [&] {
         // The player is left where he was placed, inside the hill, so the lost second can only
         // come from the destroyed flag.
         Hill();
         DCB* d = Player(1, 6, "Ann");
         d->flags |= kDcbDestroyed;
         server_Slots[1].hillTime = 5;
       },
       -1, [] { EXPECT_EQ(server_Slots[1].hillTime, 4); }},
      {"koth never below 0", 3, [&] { Hill(), At(Player(1, 6, "Ann"), 80, 0); }, -1,
       [] { EXPECT_EQ(server_Slots[1].hillTime, 0); }},
      {"koth without a hill limit", 3,
       [&] { Hill(), At(Player(1, 6, "Ann"), 3, 4), server_Options.kothLimit = 0, server_Slots[1].hillTime = 5000; },
       -1, {}},
      {"tkoth without a hill limit", 4, [&] { Hill(), teams2(), server_Options.kothLimit = 0; }, -1, {}},
      {"koth time out", 3, [&] { Hill(), Player(1, 6, "Ann"), game_TimeLeft = 0; }, 0, {}},
      // Team king of the hill: streaks per team.
      {"tkoth streak wins", 4,
       [&] {
         // Only team 2's player leaves the hill, so team 1 holds it alone.
         Hill(), teams2(), At(server_Slots[2].person, 50, 0);
         // Team 1's 59 grows to 60 seconds, the one-minute limit, in the same check that drops
         // team 2's streak from 30 to 0. A streak doesn't count down as a single player's hill
         // time does; it is lost at once.
         server_Options.kothLimit = 1, server_Teams[1].hillStreak = 59, server_Teams[2].hillStreak = 30;
       },
       1, [] { EXPECT_EQ(server_Teams[2].hillStreak, 0); }},
      {"tkoth streak grows", 4, [&] { Hill(), teams2(), server_Teams[1].hillStreak = 3; }, -1,
       [] {
         // The team's streak and the player's own hill time advance together. In this type a
         // player outside keeps his time, as the next case shows with 9 staying 9, while in type 3
         // he would lose a second.
         EXPECT_EQ(server_Teams[1].hillStreak, 4);
         EXPECT_EQ(server_Slots[1].hillTime, 1);
       }},
      {"tkoth out keeps hill time", 4,
       [&] { Hill(), teams2(), At(server_Slots[1].person, 50, 0), At(server_Slots[2].person, 50, 0),
             server_Slots[1].hillTime = 9; },
       -1, [] { EXPECT_EQ(server_Slots[1].hillTime, 9); }},
      {"tkoth higher at time out", 4,
       [&] { Hill(), teams2(), At(server_Slots[1].person, 50, 0), server_Teams[2].hillStreak = 7, game_TimeLeft = 0; },
       2, {}},
      {"tkoth tie at time out", 4,
       [&] { Hill(), teams2(), At(server_Slots[1].person, 50, 0), At(server_Slots[2].person, 50, 0),
             game_TimeLeft = 0; },
       0, {}},
      // Capture the flag: all of one's flags captured; at time out more captures.
      {"ctf all flags", 5, [&] { teams2(), server_ScoreCounters.flags[1] = 1, server_Teams[1].captures = 1; }, 1, {}},
      {"ctf red flags", 5,
       [&] { teams2(), server_ScoreCounters.flags[2] = 2, server_Teams[2].captures = 2, server_Teams[1].captures = 1; },
       2, {}},
      {"ctf no flags no win", 5, [&] { teams2(); }, -1, {}},
      {"ctf tie at time out", 5,
       [&] { teams2(), server_Teams[1].captures = 1, server_Teams[2].captures = 1, game_TimeLeft = 0; }, 0, {}},
      {"ctf more at time out", 5, [&] { teams2(), server_Teams[1].captures = 2, game_TimeLeft = 0; }, 1, {}},
      // Objectives: the other side's all destroyed; at time out the defender.
      {"obj team 1 destroys all", 6,
       [&] { teams2(), server_ScoreCounters.objectives[2] = 2, server_Teams[1].objectivesDestroyed = 2; }, 1, {}},
      {"obj team 2 destroys all", 7,
       [&] { teams2(), server_ScoreCounters.objectives[1] = 1, server_Teams[2].objectivesDestroyed = 1; }, 2, {}},
      {"obj time out, team 1 has none", 7,
       [&] { teams2(), server_ScoreCounters.objectives[2] = 2, game_TimeLeft = 0; }, 2, {}},
      {"obj time out, both have", 6,
       [&] { teams2(), server_ScoreCounters.objectives[1] = 1, server_ScoreCounters.objectives[2] = 1, game_TimeLeft = 0; },
       0, {}},
      {"obj time out, only team 1 has", 7,
       [&] { teams2(), server_ScoreCounters.objectives[1] = 3, game_TimeLeft = 0; }, 1, {}},
      // The flag game of four teams.
      {"flag game reach", 8, [&] { teams2(), server_Options.maxKills = 3, server_Teams[3].captures = 3; }, 3, {}},
      {"flag game without a capture limit", 8, [&] { teams2(), server_Options.maxKills = 0; }, -1, {}},
      {"flag game highest at time out", 8,
       [&] { teams2(), server_Teams[4].captures = 2, server_Teams[1].captures = 1, game_TimeLeft = 0; }, 4, {}},
      {"flag game tie at time out", 8,
       [&] { teams2(), server_Teams[4].captures = 2, server_Teams[1].captures = 2, game_TimeLeft = 0; }, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The framework has already called SetUp for this test, so the pair closes that world first
    // and opens a new one. The last row's world is closed by the framework's own TearDown.
    TearDown();
    SetUp();
    // Set after SetUp, so that the fixture's setup can't replace it, and before the world is built
    // and judged.
    game_Setup.gameType = c.type;
    c.world();
    server_CheckWinConditions();
    EXPECT_EQ(Result(), c.result);
    // A result of 0 still ends the mission, so the test is for 0 or more and not for a nonzero
    // result.
    EXPECT_EQ(game_MissionOver, c.result >= 0 ? 1 : 0);
    // Calling an empty std::function throws, so rows without a check are skipped here.
    if (c.check) c.check();
  }
}

// The lone player sits in slot 0, so the message is read from there and not through Result, which
// looks at slot 1. The check runs once with him alive and once dead, and only the destroyed flag
// differs.
TEST_F(ScoreTest, ASinglePlayerDeathIsGameOver2AndTheResultReachesTheMissionStatistics) {
  game_Setup.networkGame = 0;
  DCB* me = Player(0, 1, "Solo");
  server_CheckWinConditions();
  EXPECT_EQ(game_MissionOver, 0);
  me->flags |= kDcbDestroyed;
  server_CheckWinConditions();
  EXPECT_EQ(game_MissionOver, 1);
  const auto sent = SentAs<MsgFinalScores>(0, 30);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].result, 2);
}

// --- Points.

TEST_F(ScoreTest, KillsScoreByTheirMarksAndTheScoreIsPointsLessTeamKillsAndSuicides) {
  struct Case {
    const char* what;
    int killerTeam;
    // Bits put into the victim's flags before the kill: 0x8000 is bit 15, 0x10000 bit 16 and
    // 0x10000000 bit 28. They decide how many points the kill is worth.
    uint32_t marks;
    bool carrier;
    // The line is picked from a run of kinds, so the test accepts a range: first kind 10 with 3
    // kinds allows 10, 11 and 12.
    int firstKind, kinds;  // the canned kinds one of which is sent
    // Points and kills are counted apart: mark 28 gives 5 points for 1 kill, and the flag carrier
    // gives a kill but no points. A team kill gives neither and costs 4, so its score is 0 - 4 =
    // -4.
    int32_t points, kills, teamKills, score;
  } cases[] = {
      {"plain", 2, 0, false, 4, 3, 1, 1, 0, 1},
      {"mark 15", 2, 0x8000, false, 10, 3, 2, 1, 0, 2},
      {"mark 16", 2, 0x10000, false, 13, 3, 3, 1, 0, 3},
      {"mark 28", 2, 0x10000000, false, 32, 3, 5, 1, 0, 5},
      {"flag carrier", 2, 0x10000000, true, 24, 1, 0, 1, 0, 0},
      {"team kill", 1, 0, false, 7, 3, 0, 0, 1, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    game_Setup.gameType = 2;
    DCB* victim = Player(1, 1, "Ann");
    DCB* killer = Player(2, c.killerTeam, "Bob");
    victim->flags |= c.marks;
    victim->attacker = killer;
    // The carrier row has the same mark 28 as the row before it. Carrying the flag takes
    // precedence, so the kill earns 0 points instead of 5 and the mark stays set.
    if (c.carrier) victim->carried = Put(kItems, 0, kBlue);
    // An odd value that must come back as the victim's respawn wait.
    server_Options.timeout = 7;
    server_OnPlayerKilled(victim);
    const PlayerSlot& k = server_Slots[2];
    EXPECT_EQ(k.statistics[kStatPoints], c.points);
    EXPECT_EQ(k.statistics[kStatKills], c.kills);
    EXPECT_EQ(k.statistics[kStatTeamKills], c.teamKills);
    EXPECT_EQ(server_PlayerScore(2), c.score);
    EXPECT_EQ(server_Slots[1].statistics[kStatDeaths], 1);
    EXPECT_EQ(server_Slots[1].respawnWait, 7);
    EXPECT_EQ(victim->flags & c.marks & ~0u, c.carrier ? c.marks : 0u);  // a used mark is cleared
    const auto canned = SentAs<MsgCanned>(0, 32);
    ASSERT_EQ(canned.size(), 1u);
    EXPECT_GE(canned[0].kind, c.firstKind);
    EXPECT_LT(canned[0].kind, c.firstKind + c.kinds);
    EXPECT_EQ(canned[0].actor, 12);  // the killer
    EXPECT_EQ(canned[0].second, 11);
    EXPECT_EQ(SentAs<MsgOrganicKilled>(1, 17).size(), 1u);
  }
}

TEST_F(ScoreTest, DeathsWithoutAPlayerToBlameAndSuicides) {
  struct Case {
    const char* what;
    int type, network;
    // Who the attacker is: the victim himself, an item of the blamed type, or an organic that
    // belongs to no player. With all three false no attacker is set.
    bool self, blamed, otherAttacker;
    uint32_t marks;
    // Separates two deaths with the same mark: 2880 still counts as a fall, kind 23, and 2881 as
    // drowning, kind 26.
    int32_t breath;
    int firstKind, kinds;
    // A suicide adds 15 to the timeout of 4 only in the network deathmatch row, giving 19.
    // Cooperative play and a game without a network keep the plain 4, though the suicide is still
    // counted.
    int32_t respawnWait, suicides;
  } cases[] = {
      {"suicide in deathmatch", 1, 1, true, false, false, 0, 0, 1, 3, 4 + 15, 1},
      {"suicide in cooperative play", 0, 1, true, false, false, 0, 0, 1, 3, 4, 1},
      {"suicide alone", 1, 0, true, false, false, 0, 0, 1, 3, 4, 1},
      {"the blamed item", 1, 1, false, true, false, 0x100000, 0, 25, 1, 4, 0},
      {"another killer, mark 20", 1, 1, false, false, true, 0x100000, 0, 16, 3, 4, 0},
      {"another killer", 1, 1, false, false, true, 0, 0, 22, 1, 4, 0},
      {"no killer, mark 20", 1, 1, false, false, false, 0x100000, 0, 16, 3, 4, 0},
      {"a fall", 1, 1, false, false, false, 0x2000000, 2880, 23, 1, 4, 0},
      {"no killer", 1, 1, false, false, false, 0, 0, 22, 1, 4, 0},
      {"drowned", 1, 1, false, false, false, 0x2000000, 2881, 26, 1, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    game_Setup.gameType = c.type;
    game_Setup.networkGame = c.network;
    server_Options.timeout = 4;
    DCB* victim = Player(1, 6, "Ann");
    victim->flags |= c.marks;
    server_Slots[1].breath = c.breath;
    if (c.self) victim->attacker = victim;
    // The blamed item comes with mark 20 set and must win over it: kind 25 is expected, not one of
    // the mark's kinds 16 to 18.
    if (c.blamed) victim->attacker = Put(kItems, 3, kBlamed);
    if (c.otherAttacker) victim->attacker = Put(kOrganics, 40, score_world::kPerson);
    server_OnPlayerKilled(victim);
    EXPECT_EQ(server_Slots[1].respawnWait, c.respawnWait);
    EXPECT_EQ(server_Slots[1].statistics[kStatSuicides], c.suicides);
    // There are no points in these rows, so the score is just minus the suicides.
    EXPECT_EQ(server_PlayerScore(1), -c.suicides);
    const auto canned = SentAs<MsgCanned>(0, 32);
    ASSERT_EQ(canned.size(), 1u);
    EXPECT_GE(canned[0].kind, c.firstKind);
    EXPECT_LT(canned[0].kind, c.firstKind + c.kinds);
    // With no player to blame, the victim is the one named first.
    EXPECT_EQ(canned[0].actor, 11);
  }
  // Without death messages a network game sends no canned line.
  server_Options.deathMessages = 0;
  game_Setup.networkGame = 1;
  Player(2, 7, "Cid");
  server_OnPlayerKilled(server_Slots[2].person);
  // The one message is the line left by the last table row, since the queue wasn't drained; this
  // death must add nothing to it.
  EXPECT_EQ(SentAs<MsgCanned>(0, 32).size(), 1u);
}

TEST_F(ScoreTest, AKillFromInsideTheHillGivesFiveHillSeconds) {
  game_Setup.gameType = 3;
  DCB* victim = Player(1, 6, "Ann");
  victim->attacker = Player(2, 7, "Bob");
  // The bonus follows the killer's in-hill statistic, set here by hand with no hill in the world.
  // With it set, 10 becomes 15; once it is cleared, a second kill leaves 15.
  server_Slots[2].statistics[kStatInHill] = 1;
  server_Slots[2].hillTime = 10;
  server_OnPlayerKilled(victim);
  EXPECT_EQ(server_Slots[2].hillTime, 15);
  server_Slots[2].statistics[kStatInHill] = 0;
  server_OnPlayerKilled(victim);
  EXPECT_EQ(server_Slots[2].hillTime, 15);
}

TEST_F(ScoreTest, ComputerSoldiersFlagsAndObjectivesCountForTheirPlayersAndTeams) {
  game_Setup.gameType = 6;
  DCB* ann = Player(1, 1, "Ann");
  DCB* bob = Player(2, 2, "Bob");
  DCB* soldier = Put(kOrganics, 60, score_world::kPerson);
  // The same soldier is killed twice by Ann, who is on team 1. As a member of team 2 he gives a
  // kill and a point; moved to team 1 he gives a team kill and nothing else.
  soldier->team = 2;
  soldier->attacker = ann;
  server_OnOrganicKilled(soldier);
  soldier->team = 1;
  server_OnOrganicKilled(soldier);
  EXPECT_EQ(server_Slots[1].statistics[kStatKills], 1);
  EXPECT_EQ(server_Slots[1].statistics[kStatPoints], 1);
  EXPECT_EQ(server_Slots[1].statistics[kStatTeamKills], 1);

  DCB* objective = Put(kDecorations, 0, kObjective);
  objective->team = 2;
  Put(kDecorations, 1, kObjective)->team = 1;
  Put(kDecorations, 2, kObjective)->team = 2;
  // Counts the objectives standing in the world by their own team, so it has to run after all
  // three are placed: one for team 1, two for team 2.
  server_CountMissionObjects();
  EXPECT_EQ(server_ScoreCounters.objectives[1], 1);
  EXPECT_EQ(server_ScoreCounters.objectives[2], 2);
  // The credit goes to the destroyer's team and slot, not to the team that owned the objective.
  server_OnObjectiveDestroyed(ann, objective);
  server_OnObjectiveDestroyed(ann, Put(kItems, 5, kBlue));  // not an objective
  EXPECT_EQ(server_Teams[1].objectivesDestroyed, 1);
  EXPECT_EQ(server_Slots[1].objectives, 1);

  // Flags: a capture counts for the flag's team and goes home outside capture the flag.
  game_Setup.gameType = 8;
  DCB* flag = Put(kItems, 7, score_world::kSingle);
  // The home position lives in the flag's ai record, so that must exist before the capture can
  // send the flag back to x = 5.
  flag->ai = ai_Alloc(flag);
  flag->ai->homeX = 5 << 16;
  bob->carried = flag;
  server_OnFlagCaptured(bob, flag);
  EXPECT_EQ(server_Teams[2].captures, 1);
  EXPECT_EQ(server_Slots[2].captures, 1);
  EXPECT_EQ(bob->carried, nullptr);
  EXPECT_EQ(flag->x, 5 << 16);
  server_OnFlagReturned(ann, 1 << 16, 2 << 16, 0);
  EXPECT_EQ(server_Slots[1].returns, 1);
  server_OnFlagTaken(ann, flag);
  std::vector<int> kinds;
  for (const MsgCanned& m : SentAs<MsgCanned>(0, 32)) kinds.push_back(m.kind);
  // In order of the calls: captured is 19, returned 21 and taken 20.
  EXPECT_EQ(kinds, (std::vector<int>{19, 21, 20}));
  // Capture the flag removes a captured flag from the world.
  game_Setup.gameType = 5;
  DCB* red = Put(kItems, 8, kRed);
  ann->carried = red;
  server_OnFlagCaptured(ann, red);
  // Ann is on team 1, yet team 2's count rises from 1 to 2, because the red flag counts for its
  // own side.
  EXPECT_EQ(server_Teams[2].captures, 2);
  // Item index 0 marks the object as no longer an item in the world.
  EXPECT_EQ(red->itemIndex, 0);
  EXPECT_EQ(ann->carried, nullptr);
}

TEST_F(ScoreTest, ScoresCompareByTheTypesOwnValueThenScoreKillsAndDeaths) {
  struct Side {
    int32_t hillTime, captures, objectives, points, kills, deaths;
  };
  struct Case {
    int type;
    Side a, b;
    // The type's own value outranks everything else: in type 3, ten hill seconds beat five with 9
    // points and 9 kills. Type 1 ignores hill time, so 3 points beat 2 points with 9 hill seconds.
    // With score and kills equal, fewer deaths come first, and equal deaths give 0.
    int order;  // < 0 a first
  } cases[] = {
      {3, {10, 0, 0, 0, 0, 0}, {5, 0, 0, 9, 9, 0}, -1},
      {4, {5, 0, 0, 9, 0, 0}, {5, 0, 0, 1, 0, 0}, -1},
      {5, {0, 1, 0, 0, 0, 0}, {0, 2, 0, 9, 0, 0}, 1},
      {8, {0, 3, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0}, -1},
      {6, {0, 0, 1, 0, 0, 0}, {0, 0, 2, 0, 0, 0}, 1},
      {1, {9, 0, 0, 2, 0, 0}, {0, 0, 0, 3, 0, 0}, 1},
      {1, {0, 0, 0, 3, 5, 0}, {0, 0, 0, 3, 4, 0}, -1},
      {2, {0, 0, 0, 3, 4, 1}, {0, 0, 0, 3, 4, 2}, -1},
      {2, {0, 0, 0, 3, 4, 2}, {0, 0, 0, 3, 4, 2}, 0},
  };
  for (const Case& c : cases) {
    game_Setup.gameType = c.type;
    for (int i : {1, 2}) {
      const Side& s = i == 1 ? c.a : c.b;
      PlayerSlot& p = server_Slots[i];
      // Blanking the slot stands in for a full fixture reset, so nothing from the previous row can
      // decide a tie.
      p = PlayerSlot{};
      p.hillTime = s.hillTime, p.captures = s.captures, p.objectives = s.objectives;
      p.statistics[kStatPoints] = s.points, p.statistics[kStatKills] = s.kills, p.statistics[kStatDeaths] = s.deaths;
    }
    const int order = server_CompareScores(1, 2);
    // Only the sign of the comparison matters, so any positive value becomes 1 and any negative
    // value -1.
    EXPECT_EQ((order > 0) - (order < 0), c.order) << "type " << c.type;
  }
}

// --- Game over and the final table.

TEST_F(ScoreTest, GameOverSendsTheRankedTableToEveryUsedSlotOnce) {
  game_Setup.gameType = 2;
  server_Options.replay = 1;
  Player(0, 1, "Host");
  Player(1, 1, "Ann");
  Player(2, 2, "Bob");
  server_Slots[3].inUse = 1;  // still loading the world
  server_Slots[3].state = kSlotWorld;
  server_Slots[2].statistics[kStatPoints] = 4;
  server_Slots[2].statistics[kStatKills] = 4;
  // More than the table's field can hold; the message must show 255 and not a wrapped value.
  server_Slots[2].statistics[kStatDeaths] = 300;
  server_Slots[1].statistics[kStatPoints] = 2;
  server_Slots[1].returns = 2;
  server_GameOver(2);
  EXPECT_EQ(server_State.running, 0);
  EXPECT_EQ(server_State.endCountdown, kEndCountdownSteps);
  EXPECT_EQ(server_Slots[3].state, kSlotMissionOver);
  // Slot 3 gets the table too, although it has no person yet; it is told of the end but not
  // ranked, which is why only three are ranked below.
  for (int slot : {0, 1, 2, 3}) EXPECT_EQ(Sent(slot, 30).size(), 1u) << slot;
  const MsgFinalScores t = SentAs<MsgFinalScores>(1, 30)[0];
  EXPECT_EQ(t.result, 2);
  EXPECT_EQ(t.another, 1);
  EXPECT_EQ(t.teams, 2);
  ASSERT_EQ(t.ranked, 3);
  EXPECT_EQ(std::vector<int>(t.organics, t.organics + 3), (std::vector<int>{12, 11, 10}));
  EXPECT_EQ(t.score[0], 4);
  EXPECT_EQ(t.deaths[0], 255);
  // Player columns are indexed by rank, not by slot: Ann is second, so her two returns are at
  // index 1. The team columns below are indexed by team number.
  EXPECT_EQ(t.flagReturns[1], 2);
  // Team 1 is Ann's 2 plus the host's 0.
  EXPECT_EQ(t.teamScore[1], 2);
  EXPECT_EQ(t.teamScore[2], 4);
  EXPECT_EQ(server_ScoreCounters.gamesPlayed, 1);
  EXPECT_EQ(server_ScoreCounters.wins[2], 1);

  // A second game over changes nothing.
  server_Slots[1].statistics[kStatPoints] = 50;
  server_GameOver(1);
  for (int slot : {0, 1, 2, 3}) EXPECT_EQ(Sent(slot, 30).size(), 1u) << slot;
  EXPECT_EQ(server_ScoreCounters.gamesPlayed, 1);
  EXPECT_EQ(server_ScoreCounters.wins[1], 0);

  // The operator's end clears the wins; command 106 the games too.
  game_MissionOver = 0;
  // With the mission-over flag cleared by hand, this end counts as another game, so games played
  // goes from 1 to 2 while the wins are wiped.
  server_EndGameCommand();
  EXPECT_EQ(server_ScoreCounters.wins[2], 0);
  EXPECT_EQ(server_ScoreCounters.gamesPlayed, 2);
  server_ResetGameCounters();
  EXPECT_EQ(server_ScoreCounters.gamesPlayed, 0);
}

TEST_F(ScoreTest, TheStandingsRankThePlayersAndGiveEachHisOwnValue) {
  game_Setup.gameType = 3;
  Player(1, 6, "Ann");
  Player(2, 7, "Bob");
  server_Slots[1].hillTime = 30;
  server_Slots[2].hillTime = 90;
  server_SendStandings();
  // The at call throws when no message was sent, so a missing one fails the test instead of
  // reading past the end.
  const MsgStandings a = SentAs<MsgStandings>(1, 21).at(0);
  const MsgStandings b = SentAs<MsgStandings>(2, 21).at(0);
  EXPECT_EQ(a.players, 2);
  EXPECT_EQ(a.ranking[0], 12);
  EXPECT_EQ(a.topScores[0], 90);
  EXPECT_EQ(a.bits, 2);
  EXPECT_EQ(a.ownScore, 30);
  EXPECT_EQ(b.ownScore, 90);
  // A playing host's scoreboard reads them too; a dedicated host has no
  // scoreboard to fill.
  EXPECT_TRUE(Sent(0, 21).empty());
  // Empties the earlier standings, so that index 0 below is the message from the next call.
  DrainQueues();
  server_Slots[2].hillTime = 10;
  Player(0, 5, "Host");
  // An idle slot doesn't keep the playing host out: he is ranked first with 60 and gets his own
  // copy.
  server_Slots[0].state = kSlotIdle;
  server_Slots[0].hillTime = 60;
  server_SendStandings();
  const MsgStandings h = SentAs<MsgStandings>(0, 21).at(0);
  EXPECT_EQ(h.players, 3);
  EXPECT_EQ(h.ranking[0], 10);
  EXPECT_EQ(h.ownScore, 60);
  DrainQueues();
  // With no local player the host counts as dedicated. Slot 0 then drops out of the ranking too,
  // and the player count falls from 3 to 2.
  game_Setup.localPlayer = 0;
  server_SendStandings();
  EXPECT_TRUE(Sent(0, 21).empty());
  EXPECT_EQ(SentAs<MsgStandings>(1, 21).at(0).players, 2);
  game_Setup.localPlayer = 1;
  // Team types: the team values, bit 0.
  DrainQueues();
  game_Setup.gameType = 5;
  server_Slots[1].team = 1, server_Slots[2].team = 2;
  server_Teams[1].captures = 2;
  server_ScoreCounters.flags[1] = 3;
  server_SendStandings();
  const MsgStandings c = SentAs<MsgStandings>(1, 21).at(0);
  EXPECT_EQ(c.bits, 1);
  // For this type the value is the team's captures, and teamA carries the number of its flags
  // counted in the mission.
  EXPECT_EQ(c.teamValues[1], 2);
  EXPECT_EQ(c.teamA[1], 3);
}

TEST_F(ScoreTest, TheStartHoldIsTheStartCountdown) {
  server_Options.startDelay = 2;
  server_CountMissionObjects();
  // The delay is in seconds and the countdown in steps, 60 to the second: 2 gives 120.
  EXPECT_EQ(server_State.startCountdown, 120);
  EXPECT_EQ(server_StartHoldRunning(), 1);
  EXPECT_EQ(server_GameStarted(), 0);
  server_State.startCountdown = 0;
  EXPECT_EQ(server_StartHoldRunning(), 0);
  EXPECT_EQ(server_GameStarted(), 1);
  // Cooperative network play starts the events' count a minute back.
  game_Setup.gameType = 0;
  server_CountMissionObjects();
  // The minute is 3600 steps, and the start countdown's 120 come on top: -(3600 + 120) = -3720.
  EXPECT_EQ(server_State.eventCounter, -3720);
  game_Setup.networkGame = 0;
  server_CountMissionObjects();
  EXPECT_EQ(server_State.eventCounter, 0);
}

TEST_F(ScoreTest, TeamNamesComeFromTheTableAndKeepTheirRows) {
  server_LoadTeamNames();
  // The rows are marked as kept even though no name was found for them.
  EXPECT_EQ(server_Teams[0].keep, 1);
  EXPECT_EQ(server_Teams[69].keep, 1);
  EXPECT_STREQ(server_Teams[3].name, "");  // the test table has no team names
}

// --- The client's table and "scores.txt".

std::tm FixedClock() {
  std::tm t{};
  // Years count from 1900 and months from 0, so month 2 is March and the file shows 3/7/2026,
  // 9:05.
  t.tm_year = 2026 - 1900, t.tm_mon = 2, t.tm_mday = 7, t.tm_hour = 9, t.tm_min = 5;
  return t;
}

std::string ReadFile(const char* name) {
  plat::File f;
  // A file that can't be opened gives this marker, which keeps a missing file apart from an empty
  // one.
  if (!f.Open(name, plat::File::Mode::Read)) return "<none>";
  std::string text(static_cast<size_t>(f.Size()), '\0');
  f.Read(text.data(), text.size());
  return text;
}

TEST_F(ScoreTest, TheFinalTableBecomesTheMissionStatisticsAndScoresTxt) {
  struct Case {
    int type, result;
    // The exact text expected. Team deathmatch names the winning team and prints plain scores;
    // king of the hill prints the score as minutes and seconds, 125 becoming 2:05. An organic
    // number that matches no player is listed as Someone.
    const char* file;
  } cases[] = {
      {2, 1,
       "Game Stats for Game: Friday\n"
       "  Date: 3/7/2026, 9:05\n"
       "  Game type: Team Deathmatch\n"
       "  Winner: Team Blue\n"
       "  Players ( rank, name, score, kills, deaths )\n"
       "     1                  Ann   5   6   1\n"
       "     2              Someone  -4   0   3\n"
       "\n\n"},
      {3, 0,
       "Game Stats for Game: Friday\n"
       "  Date: 3/7/2026, 9:05\n"
       "  Game type: King of the Hill\n"
       "  Players ( rank, name, score, kills, deaths )\n"
       "     1                  Ann  2:05   6   1\n"
       "     2              Someone  0:-4   0   3\n"
       "\n\n"},
  };
  score_LocalTime = FixedClock;
  app_Switches.saveScores = 1;
  std::snprintf(server_Options.gameName, sizeof server_Options.gameName, "Friday");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    plat::DeleteFile("scores.txt");
    // Old statistics and the old file are both cleared, so the comparison sees only what this row
    // wrote.
    game_Stats = MissionStats{};
    game_Setup.gameType = c.type;
    DCB* me = Player(1, 1, "Ann");
    // Names the machine's own player, whose organic number 11 picks his row out of the table for
    // score_LocalRow.
    com_Services.localPerson = [] { return server_Slots[1].person; };
    com_Services.soundPlay = [](int32_t id) { EXPECT_EQ(id, 499); };
    MsgFinalScores t;
    t.result = static_cast<uint8_t>(c.result);
    t.ranked = 2;
    t.teams = 2;
    t.organics[0] = 11, t.score[0] = c.type == 3 ? 125 : 5, t.kills[0] = 6, t.deaths[0] = 1, t.flagReturns[0] = 2;
    t.organics[1] = 99, t.score[1] = -4, t.kills[1] = 0, t.deaths[1] = 3;  // nobody this machine knows
    t.teamKills[1] = 6, t.teamTotal[1] = 3, t.teamValue[1] = 2;
    com_ApplyFinalScores(t);
    com_ApplyFinalScores(t);  // written once however often it comes
    EXPECT_EQ(ReadFile("scores.txt"), c.file);
    EXPECT_EQ(game_Stats.winningTeam, c.result);
    EXPECT_EQ(game_Stats.ownTeam, me->team);
    int32_t kills = 0, deaths = 0;
    ASSERT_TRUE(score_LocalRow(game_Stats, &kills, &deaths));
    EXPECT_EQ(kills, 6);
    EXPECT_EQ(deaths, 1);
    const ScoreSheet sheet = score_ReadSheet(game_Stats);
    EXPECT_EQ(sheet.rows[0].returns, 2);
    EXPECT_EQ(sheet.teams[1].captures, 2);
    // A 16.16 ratio of team total to team kills: 3 / 6 is 32768, one half. Team 2 has no kills to
    // divide by and gets -1 instead.
    EXPECT_EQ(sheet.teams[1].perKill, 3 * 65536 / 6);
    EXPECT_EQ(sheet.teams[2].perKill, -1);
  }
  // Without the switch, or outside a network game, no file.
  for (int network : {1, 0}) {
    plat::DeleteFile("scores.txt");
    game_Stats = MissionStats{};
    // Each pass lacks just one condition: first the network game without the switch, then the
    // switch without a network game.
    app_Switches.saveScores = network ? 0 : 1;
    game_Setup.networkGame = network;
    com_ApplyFinalScores(MsgFinalScores{});
    EXPECT_EQ(ReadFile("scores.txt"), "<none>");
  }
  app_Switches.saveScores = 0;
  // The clock and the switch are globals that outlive this test, so both are put back for the
  // tests after it.
  score_LocalTime = [] { return std::tm{}; };
}

TEST_F(ScoreTest, AWonSinglePlayerMissionReachesTheMissionStatisticsThroughTheLoopback) {
  game_Setup.networkGame = 0;
  DCB* me = Player(0, 1, "Solo");
  me->team = 1;
  server_Slots[0].statistics[kStatKills] = 3;
  com_Services.localPerson = [] { return server_Slots[0].person; };
  com_Services.soundPlay = [](int32_t) {};
  com_ResetFraming();
  server_GameOver(1);  // the mission script's win
  // The final table is only queued until this point; flushing makes it a packet that the client
  // side can fetch and parse.
  server_FlushAll();
  FetchedPacket packet;
  // Stops the test when nothing arrived, so an unfilled packet is never parsed.
  ASSERT_TRUE(com_FetchClientPacket(packet));
  com_ParseIncomingMessage(packet.data, packet.size);
  EXPECT_EQ(game_Stats.winningTeam, 1);
  int32_t kills = 0, deaths = 0;
  ASSERT_TRUE(score_LocalRow(game_Stats, &kills, &deaths));
  // The 3 kills have gone from the server's slot through the packet into the client's statistics,
  // and were found through localPerson, which names slot 0 here.
  EXPECT_EQ(kills, 3);
}

}  // namespace
}  // namespace score_checks
