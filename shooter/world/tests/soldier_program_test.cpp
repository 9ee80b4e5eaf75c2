// The program as a whole with its computer soldiers: in the mission the
// main menu plays, the bridge patrol (group 2) reports its markers and walks
// on towards the next ones, and a soldier of the patrol near the spawn
// points finds the player's person standing in his view.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "shooter/net/client.h"
#include "shooter/net/server.h"
#include "shooter/system/state.h"
#include "shooter/system/tests/shell_fixture.h"
#include "shooter/world/tests/demo_mission_run.h"
#include "shooter/world/game.h"
#include "shooter/world/mission.h"
#include "shooter/world/player.h"
#include "shooter/world/script.h"
#include "shooter/world/soldier.h"
#include "shooter/world/update.h"
#include "shooter/world/world.h"

namespace ks2::testing {
namespace soldier_program_checks {

// Every object's first think falls within the first 60 steps (the
// staggered start delays), however many objects the mission holds.
constexpr int32_t kFirstStep = 60;
constexpr int32_t kLookStep = 120;

struct Seen {
  int patrol = 0;               // soldiers of group 2 on path 1
  int64_t toGoalFirst = 0, toGoalLast = 0;  // their summed distance to their nodes
  uint32_t reportedFirst = 0;   // group 2's nodes of path 1 reported by then
  DCB* found = nullptr;
  DCB* me = nullptr;
};
Seen& S() {
  static Seen s;
  return s;
}

// The summed ground distance of group 2's path followers to their nodes.
int64_t ToGoals(int* count) {
  int64_t sum = 0;
  *count = 0;
  for (DCB& d : world_Used(kOrganics)) {
    if (!d.itemIndex || d.group != 2 || !d.ai || d.ai->pathIndex != 1) continue;
    uint32_t heading = 0, finalHeading = 0;
    int32_t distance = 0, radius = 0;
    if (!ai_GetPathGoal(&d, &heading, &distance, &radius, &finalHeading)) continue;
    sum += distance;
    ++*count;
  }
  return sum;
}

void Watch(int32_t step) {
  Seen& s = S();
  if (step == kFirstStep) {
    s.toGoalFirst = ToGoals(&s.patrol);
    s.reportedFirst = script_State.nodeReached[2][1];
  }
  if (step == kLookStep) {
    int count = 0;
    s.toGoalLast = ToGoals(&count);
    // A soldier of the near patrol turned towards the player's person.
    s.me = player_GetLocalDcb();
    for (DCB& d : world_Used(kOrganics)) {
      if (!d.itemIndex || d.group != 4 || !s.me) continue;
      d.heading = math_Atan2(s.me->x - d.x, s.me->y - d.y);
      int32_t chance = 0, nearest = 0;
      s.found = ai_FindTarget(&d, &chance, &nearest);
      break;
    }
  }
}

TEST_F(ShellTest, SoldiersPatrolAndSeeThePlayerInTheDemoMission) {
  S() = Seen{};
  ASSERT_TRUE(PlayDemoMission("2500 close\n", Watch));
  const Seen& s = S();
  ASSERT_GT(game_StepCount, kLookStep);
  EXPECT_EQ(s.patrol, 2);
  // Both start on their markers (nodes 0 and 1): reported, then on to the next.
  EXPECT_EQ(s.reportedFirst, 0x3u);
  EXPECT_LT(s.toGoalLast, s.toGoalFirst) << "the patrol walks towards its next markers";
  ASSERT_NE(s.me, nullptr);
  EXPECT_EQ(s.found, s.me);
  app_Shutdown();
}

}  // namespace soldier_program_checks
}  // namespace ks2::testing
