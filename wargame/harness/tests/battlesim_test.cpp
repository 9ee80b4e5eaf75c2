// The battle harness on the demo data set: the golden traces, repeatable
// runs, verify failures, refused battles, bad scenarios and fatal data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/tests/temp_folder.h"
#include "tools/lib/demo_hf4.h"
#include "tools/lib/hf4_map_visibility.h"
#include "tools/lib/hf4_scenarios.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/harness/battle_harness.h"
#include "wargame/harness/scenario.h"
#include "wargame/tasks/grid_pos.h"
#include "wargame/tasks/team_control.h"

namespace hf4::harness {
namespace {

namespace fs = std::filesystem;

const fs::path kGolden = fs::path(HFKS_SOURCE_DIR) / "wargame" / "harness" / "golden";

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class BattlesimTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new plat::testing::TempFolder;
    root_ = fs::path(data_->path()) / "hf4";
    ASSERT_TRUE(demo::WriteHf4DataSet(root_.string()));
    fs::copy_file(fs::path(HFKS_BINARY_DIR) / "wargame" / "resources" / "HFResourceDLL",
                  root_ / "Program" / "HFResourceDLL");
    std::string error;
    ASSERT_TRUE(demo::WriteMapVisibility((root_ / "Program").string(), "Hamlet", {}, error)) << error;
    // Computing the large map's file takes minutes under the sanitizers:
    // there each of the 24 x 24 cells sees only itself. The zones count what
    // each cell sees, so the fullroster golden is recorded over this file.
    std::vector<uint8_t> selfOnly(576 * 4 * 72, 0);
    for (size_t c = 0; c < 576; ++c)
      for (size_t v = 0; v < 4; ++v) selfOnly[(c * 4 + v) * 72 + c / 8] = static_cast<uint8_t>(1u << (c % 8));
    std::ofstream((root_ / "Program" / "Maps" / "Valley.los").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(selfOnly.data()), static_cast<std::streamsize>(selfOnly.size()));
  }
  static void TearDownTestSuite() {
    delete data_;
    data_ = nullptr;
  }
  static std::string Scenario(const std::string& name) { return (root_ / "Scenarios" / (name + ".txt")).string(); }
  int Main(std::initializer_list<std::string> args) {
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    out.clear();
    err.clear();
    return BattlesimMain(static_cast<int>(argv.size()), argv.data(), out, err);
  }
  static plat::testing::TempFolder* data_;
  static fs::path root_;
  plat::testing::TempFolder work;
  std::string out, err;
};
plat::testing::TempFolder* BattlesimTest::data_ = nullptr;
fs::path BattlesimTest::root_;

TEST_F(BattlesimTest, EveryDemoScenarioMatchesItsGoldenTrace) {
  for (const std::string& name : demo::DemoScenarioNames()) {
    if (name == "novisibility") continue;
    EXPECT_EQ(Main({"verify", Scenario(name), (kGolden / name).string()}), kExitRan) << name << "\n" << err;
  }
}

// The line of the event list that starts with `head`; empty without one.
std::string EventLine(const std::string& list, const std::string& head) {
  const size_t at = list.find(head);
  return at == std::string::npos ? std::string() : list.substr(at, list.find('\n', at) - at);
}

TEST_F(BattlesimTest, TheEventListShowsEachSidesPlanAndCommandGroups) {
  const fs::path events = fs::path(work.path()) / "events.txt";
  ASSERT_EQ(Main({"run", Scenario("groups"), "--events", events.string()}), kExitRan) << err;
  const std::string list = Slurp(events);
  for (const std::string side : {"0", "1"}) {
    // Neither side has a battle group: the reset commander bytes, every kind permitted.
    EXPECT_NE(list.find("0 commander permissions " + side + " bytes 0 0 0 0 kinds 111111111111111111\n"),
              std::string::npos) << side;
    EXPECT_NE(list.find("0 commander plan " + side + " kind "), std::string::npos) << side;
    for (int k = 0; k < 5; ++k)
      EXPECT_NE(list.find("0 commander group " + side + "/" + std::to_string(k) + " order "), std::string::npos);
  }
  // The emplaced gun in slot 11 sets the Allied groups out as a gun line:
  // with the teams of slots 4, 12 and 13 it makes group 4, which holds
  // (order 3) and gives no roles.
  const std::string line = EventLine(list, "0 commander group 0/4 ");
  EXPECT_NE(line.find(" order 3 held 0 members"), std::string::npos) << line;
  for (const char* member : {" 0/4:255", " 0/11:255", " 0/12:255", " 0/13:255"})
    EXPECT_NE(line.find(member), std::string::npos) << line << " lacks" << member;
  // The Axis counts as class 0 with a tank, no gun, in slot 14: slot 8 goes to group 3.
  EXPECT_NE(EventLine(list, "0 commander group 1/3 ").find(" 1/8:"), std::string::npos);
  // The same seed deals the same plans and groups.
  ASSERT_EQ(Main({"run", Scenario("groups"), "--events", events.string()}), kExitRan) << err;
  EXPECT_EQ(Slurp(events), list);
}

TEST_F(BattlesimTest, TheComputerGroupsTakeAndRenewTheirOrders) {
  const fs::path events = fs::path(work.path()) / "events.txt";
  ASSERT_EQ(Main({"run", Scenario("group-orders"), "--events", events.string()}), kExitRan) << err;
  EXPECT_EQ(out.rfind("end 7 ", 0), 0u) << out;
  const std::string list = Slurp(events);
  // Battle start anchors every Axis group and gives the groups whose order
  // leads somewhere an objective cell.
  for (int k = 0; k < 5; ++k)
    EXPECT_NE(list.find("0 commander group 1/" + std::to_string(k) + " anchor "), std::string::npos) << k;
  EXPECT_NE(EventLine(list, "0 commander group 1/0 takes order 7 objective ").find(" tile "), std::string::npos);
  // The released reserve takes a new order with its cell later on.
  const size_t released = list.find("commander releases reserves 1");
  ASSERT_NE(released, std::string::npos);
  bool renewedWithCell = false;
  for (size_t at = list.find(" takes order ", released); at != std::string::npos && !renewedWithCell;
       at = list.find(" takes order ", at + 1))
    renewedWithCell = list.substr(at, list.find('\n', at) - at).find(" tile ") != std::string::npos;
  EXPECT_TRUE(renewedWithCell);
  // The Allied orders are handed over.
  EXPECT_NE(list.find("10 player order 0/0 kind 0 handed over"), std::string::npos);
}

TEST_F(BattlesimTest, DemoBattlesEndWithTheirCodes) {
  const std::pair<const char*, const char*> cases[] = {{"infantry", "end 7 "},  {"locations", "end 8 "},
                                                       {"agreement", "end 6 "}, {"withdrawal", "end 5 "},
                                                       {"support", "end 3 "},   {"wounds", "end 3 "},
                                                       {"surrender", "end 2 "}, {"allied-morale", "end 9 "},
                                                       {"axis-morale", "end 10 "}, {"both-morale", "end 11 "},
                                                       {"stances", "end 7 "}, {"exit", "end 7 "},
                                                       {"knockout", "end 7 "}, {"placement", "end 7 "},
                                                       {"move", "end 2 "}, {"assault", "end 2 "},
                                                       {"firefight", "end 2 "},
                                                       {"rout", "end 7 "}, {"prisoners", "end 7 "},
                                                       {"capture", "end 3 "}, {"mine", "end 7 "},
                                                       {"plan", "end 7 "}};
  for (const auto& [name, end] : cases) {
    ASSERT_EQ(Main({"run", Scenario(name)}), kExitRan) << name << err;
    EXPECT_EQ(out.rfind(end, 0), 0u) << name << "\n" << out;
  }
}

// The last lines score the battle as the aftermath counts it, nothing applied:
// "score SIDE LEVEL" and the thirteen counters of the side's record.
TEST_F(BattlesimTest, TheRunEndsWithBothSidesScores) {
  const struct {
    const char* scenario;
    const char* side0;
    const char* side1;
  } cases[] = {
      // The Axis withdrew: every location is the Allies'.
      {"withdrawal", "score 0 4 0 0 0 0 0 0 0 0 0 0 0 0 0\n", "score 1 4 0 0 0 0 0 0 0 0 0 0 0 0 0\n"},
      // Two Axis men dead and four out of action, two of them leaders
      // (crew posts), between the scripted wounds and the squads' fire; the
      // Allied leader out of action.
      {"wounds", "score 0 4 2 4 0 0 0 0 0 0 0 0 0 2 0\n", "score 1 4 0 1 0 0 0 0 0 0 0 0 0 1 0\n"},
      // The Allied tank is knocked out and one of its crew killed at his post.
      {"knockout", "score 0 4 0 0 0 0 0 0 0 0 0 0 0 0 0\n", "score 1 4 0 0 0 1 0 0 0 0 0 0 1 0 0\n"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Main({"run", Scenario(c.scenario)}), kExitRan) << c.scenario << err;
    const size_t at = out.find("score 0 ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string tail = out.substr(at);
    EXPECT_EQ(tail, std::string(c.side0) + c.side1) << c.scenario << "\n" << out;
  }
}

// The squads shoot it out: the Allies fire (action 12) from where they
// hide, take cover under the Axis fire and give up, leaving no team in
// action; the same seed gives the same battle again.
TEST_F(BattlesimTest, AFirefightEndsByFireWithTheSameCasualtiesForTheSameSeed) {
  const fs::path events = fs::path(work.path()) / "events.txt";
  ASSERT_EQ(Main({"run", Scenario("firefight"), "--events", events.string()}), kExitRan) << err;
  const std::string first = out;
  EXPECT_EQ(first.rfind("end 2 ", 0), 0u) << first;
  const std::string list = Slurp(events);
  EXPECT_NE(list.find(" slot 1 code 12"), std::string::npos);
  EXPECT_NE(list.find("message 0/0 2 Taking cover!"), std::string::npos) << list;
  EXPECT_NE(list.find("message 0/0 1 We surrender!"), std::string::npos) << list;
  ASSERT_EQ(Main({"run", Scenario("firefight")}), kExitRan) << err;
  EXPECT_EQ(out, first);
}

// With no orders given, the computer's plans move the Axis infantry and
// anti-tank teams away from the cells the battle start gave them, the gun
// holds where it stands, and every plan that ends is reported; the same seed
// plans the same battle again.
TEST_F(BattlesimTest, TheComputerPlansMoveItsTeamsOnTheirOwn) {
  const fs::path events = fs::path(work.path()) / "events.txt";
  ASSERT_EQ(Main({"run", Scenario("plan"), "--events", events.string()}), kExitRan) << err;
  const std::string first = out;
  const std::string list = Slurp(events);
  EXPECT_TRUE(first.starts_with("end 7 ")) << first;
  // Where battle start put each Axis team, and where it stands at the end.
  const auto tileAfter = [](const std::string& text, const std::string& key) {
    const size_t at = text.find(key);
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + key.size()));
  };
  for (int team : {0, 1}) {
    const std::string id = "1/" + std::to_string(team);
    const int start = tileAfter(list, "0 control moved " + id + " ");
    const size_t line = first.find("team 1 " + std::to_string(team) + " ");
    ASSERT_NE(line, std::string::npos) << first;
    const int end = tileAfter(first.substr(line), " at ");
    EXPECT_GE(start, 0) << list.substr(0, 3000);
    EXPECT_NE(end, start) << id << "\n" << first;
  }
  EXPECT_EQ(tileAfter(first.substr(first.find("team 1 2 ")), " at "), tileAfter(list, "0 control moved 1/2 "));
  for (const char* report : {" kind 6 code 7", " kind 6 code 9"}) EXPECT_NE(list.find(report), std::string::npos) << report;
  ASSERT_EQ(Main({"run", Scenario("plan"), "--events", events.string()}), kExitRan) << err;
  EXPECT_EQ(out, first);
  EXPECT_EQ(Slurp(events), list);
}

// Tanks drive on the gun line step by step (Drive, 17), turn hull and
// turret (Rotate, 18) and fire; a tank is knocked out and its crew bails out.
TEST_F(BattlesimTest, TanksAdvanceOnAGunLineDriveTurnFireAndLoseATank) {
  const fs::path events = fs::path(work.path()) / "events.txt";
  ASSERT_EQ(Main({"run", Scenario("advance"), "--events", events.string()}), kExitRan) << err;
  const std::string list = Slurp(events);
  EXPECT_NE(list.find("action 0/6 slot 1 code 17"), std::string::npos);  // the second tank's driver
  EXPECT_NE(list.find(" slot 1 code 18"), std::string::npos);
  EXPECT_NE(list.find("action 0/2 slot 1 code 12"), std::string::npos);  // the first tank's gunner
  EXPECT_NE(list.find("control moved 0/0 110/"), std::string::npos);     // a tile of its way north
  EXPECT_NE(list.find("We are bailing out of our vehicle!"), std::string::npos);
  EXPECT_NE(out.find("\"Tank 1\" state 3 men 0"), std::string::npos) << out;  // the vehicle left behind
}

// The air strike is sent at the Axis squads once ready (time 10): the
// strafing guns are heard at the due times of their steps, half a unit of
// battle time apart, and the bombs drop with the own side's voice. Each
// sounds with its weapon's fire sound: the demo machine gun's 32, the
// bomb's 30 (heard as it drops).
TEST_F(BattlesimTest, AnAirStrikeStrafesAndBombsAtItsDueTimes) {
  const fs::path events = fs::path(work.path()) / "events.txt";
  ASSERT_EQ(Main({"run", Scenario("airstrike"), "--events", events.string()}), kExitRan) << err;
  const std::string list = Slurp(events);
  EXPECT_NE(list.find("10 air strike 0 at 2340,2100 direction "), std::string::npos) << list.substr(0, 2000);
  EXPECT_NE(list.find("10 voice 94 side 0 at "), std::string::npos);
  EXPECT_NE(list.find("\n10 sound 30 at "), std::string::npos);
  EXPECT_EQ(list.find("\n10 sound 32 at "), std::string::npos);  // no gun is heard before its step is due
  for (const char* due : {"\n11 sound 32 at ", "\n15 sound 32 at ", "\n20 sound 32 at "})
    EXPECT_NE(list.find(due), std::string::npos) << due;
  EXPECT_EQ(list.find("\n21 sound 32 at "), std::string::npos);
}

TEST_F(BattlesimTest, ScriptedWoundsAndSurrenderSpeakAndShowCohesion) {
  const fs::path events = fs::path(work.path()) / "events.txt";
  ASSERT_EQ(Main({"run", Scenario("wounds"), "--events", events.string()}), kExitRan) << err;
  EXPECT_NE(out.find("cohesion 0 "), std::string::npos) << out;
  EXPECT_NE(out.find("cohesion 1 "), std::string::npos) << out;
  const std::string wounds = Slurp(events);
  EXPECT_NE(wounds.find("20 voice 28 side 1"), std::string::npos);  // the Axis leader falls
  EXPECT_NE(wounds.find("40 voice 28 side 0"), std::string::npos);  // then the Allied one
  ASSERT_EQ(Main({"run", Scenario("surrender"), "--events", events.string()}), kExitRan) << err;
  EXPECT_NE(Slurp(events).find("30 message 0/0 1 We surrender!"), std::string::npos);
  EXPECT_NE(out.find("team 0 0 \"Squad 1\" state 2 "), std::string::npos) << out;
}

TEST_F(BattlesimTest, PlayerOrdersAreHandedOverOrRefusedAndFlightEndsTheBattle) {
  const fs::path events = fs::path(work.path()) / "events.txt";
  ASSERT_EQ(Main({"run", Scenario("orders"), "--events", events.string()}), kExitRan) << err;
  EXPECT_TRUE(out.starts_with("end 5 ")) << out;
  const std::string list = Slurp(events);
  // Both orders of one step are handed over in turn; a team the side lacks refuses its order.
  for (const char* line : {"10 sound 77\n", "10 player order 0/0 kind 0 handed over task 2\n",
                           "10 player order 0/0 kind 2 handed over task 2\n",
                           "20 player order 0/5 kind 0 refused\n",
                           "30 player order 1/0 kind 6 handed over task 11\n", "60 withdrawal 1\n"})
    EXPECT_NE(list.find(line), std::string::npos) << line << list;
}

// A move order along three waypoints walks through the real planner: the
// team reports progress at each waypoint before the last, arrives at the
// last, defends there, and the same seed walks the same way again.
TEST_F(BattlesimTest, AWaypointOrderReportsEachWaypointArrivesAndDefends) {
  const fs::path events = fs::path(work.path()) / "events.txt";
  ASSERT_EQ(Main({"run", Scenario("waypoints"), "--events", events.string()}), kExitRan) << err;
  const std::string list = Slurp(events);
  std::vector<std::string> reports;
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);)
    if (line.find(" task report 0/0 ") != std::string::npos || line.find(" task taken 0/0 kind 9") != std::string::npos)
      reports.push_back(line.substr(line.find(' ') + 1));
  const std::vector<std::string> walk = {"task report 0/0 kind 11 code 2", "task report 0/0 kind 1 code 25",
                                         "task report 0/0 kind 1 code 25", "task report 0/0 kind 2 code 0",
                                         "task taken 0/0 kind 9"};
  ASSERT_GE(reports.size(), walk.size()) << list;
  EXPECT_EQ(std::vector<std::string>(reports.begin(), reports.begin() + 5), walk) << list;
  // The path through the cells ends at the last waypoint (tile 63), where the team stands.
  const size_t route = list.find(" route 0/0 ");
  ASSERT_NE(route, std::string::npos);
  EXPECT_NE(list.substr(route, list.find('\n', route) - route).find(" 112 90 "), std::string::npos) << list;
  EXPECT_NE(list.substr(route, list.find('\n', route) - route).rfind(" 63"), std::string::npos) << list;
  const size_t at = out.find("team 0 0 \"Squad 1\" state 0 men ");
  ASSERT_NE(at, std::string::npos) << out;
  const int tile = std::stoi(out.substr(out.find(" at ", at) + 4));
  EXPECT_LE(std::max(std::abs(tile % 12 - 3), std::abs(tile / 12 - 5)), 1) << out;
  const std::string first = out;
  ASSERT_EQ(Main({"run", Scenario("waypoints"), "--events", events.string()}), kExitRan) << err;
  EXPECT_EQ(out, first);
  EXPECT_EQ(Slurp(events), list);
}

TEST_F(BattlesimTest, OnlyTheTeamInItsExitZoneLeavesTheMap) {
  ASSERT_EQ(Main({"run", Scenario("exit")}), kExitRan) << err;
  EXPECT_NE(out.find("team 0 0 \"Section\" state 4 men 0 "), std::string::npos) << out;
  // The routed scouts away from the road split off and stay on the map.
  EXPECT_NE(out.find("team 0 2 \"Scouts\" state 0 "), std::string::npos) << out;
  EXPECT_EQ(out.find("\"Det. Scouts\" state 4 "), std::string::npos) << out;
}

// Allied team 0's current order, row and distance to Axis team 0 at every
// clock step of a run.
struct OrderWatch {
  std::vector<int> currentCodes, rows, distances;
};

TEST_F(BattlesimTest, OrderedTeamsWalkTheirRoutesAssaultRoutAndCaptureALocation) {
  HarnessOptions options;
  OrderWatch watch;
  options.beforeStep = [&](int, Operation&) {
    const Team& t = Sides[0].teams[0];
    const Team& axis = Sides[1].teams[0];
    watch.currentCodes.push_back(t.currentOrder.code);
    watch.rows.push_back(t.position.tile / Map.columns);
    watch.distances.push_back(
        MapDistance(t.position.tile, t.position.subCell, axis.position.tile, axis.position.subCell, 0));
  };
  // The squad walks from the road through the wall's gap to the north.
  ASSERT_EQ(RunScenario(Scenario("move"), options, out, err), kExitRan) << err;
  ASSERT_FALSE(watch.rows.empty());
  EXPECT_GE(watch.rows.front(), 6);
  EXPECT_LE(watch.rows.back(), 2) << out;  // north of the wall (row 3)
  // The assault runs or moves in and closes on the enemy.
  watch = OrderWatch{};
  ASSERT_EQ(RunScenario(Scenario("assault"), options, out, err), kExitRan) << err;
  ASSERT_FALSE(watch.currentCodes.empty());
  EXPECT_NE(std::find(watch.currentCodes.begin(), watch.currentCodes.end(), 15), watch.currentCodes.end());
  // Once it sees the enemy the squad takes up positions on the way, and the
  // Axis squad's fire breaks it while it closes in.
  EXPECT_GT(watch.distances.front(), 24);
  EXPECT_LT(*std::min_element(watch.distances.begin(), watch.distances.end()), watch.distances.front()) << out;
  EXPECT_EQ(out.rfind("end 2 ", 0), 0u) << out;
  // The routed man splits off and leaves through the west road.
  const fs::path events = fs::path(work.path()) / "events.txt";
  ASSERT_EQ(Main({"run", Scenario("rout"), "--events", events.string()}), kExitRan) << err;
  EXPECT_NE(out.find("team 0 1 \"Det. Squad 1\" state 4 men 0 "), std::string::npos) << out;
  EXPECT_NE(out.find("team 0 0 \"Squad 1\" state 0 men 7 "), std::string::npos) << out;
  // A team that has left is not said to leave again on every status pass.
  const std::string rout = Slurp(events);
  size_t left = 0;
  for (size_t at = rout.find("left the battlefield"); at != std::string::npos;
       at = rout.find("left the battlefield", at + 1))
    ++left;
  EXPECT_LE(left, 1u) << rout;
  // Taking the farm leaves the Axis no location: the countdown ends the battle.
  ASSERT_EQ(Main({"run", Scenario("capture"), "--events", events.string()}), kExitRan) << err;
  const std::string capture = Slurp(events);
  EXPECT_NE(capture.find("message 0/0 1 We have taken a victory location."), std::string::npos) << capture;
  EXPECT_NE(capture.find("message 0/0 1 The enemy has lost all its victory locations."), std::string::npos);
  EXPECT_NE(out.find("location 1 1 100 0"), std::string::npos) << out;
}

TEST_F(BattlesimTest, PrisonersAreMarchedOffAndAMineGoesOffUnderAStandingMan) {
  const fs::path events = fs::path(work.path()) / "events.txt";
  ASSERT_EQ(Main({"run", Scenario("prisoners"), "--events", events.string()}), kExitRan) << err;
  EXPECT_NE(Slurp(events).find("message 0/2 1 We surrender!"), std::string::npos);
  EXPECT_NE(out.find("\"Det. Scouts\" state 4 men 0 "), std::string::npos) << out;  // marched off the map
  ASSERT_EQ(Main({"run", Scenario("mine"), "--events", events.string()}), kExitRan) << err;
  const std::string mine = Slurp(events);
  EXPECT_NE(mine.find("message 0/0 1 Mines! We are in a minefield!"), std::string::npos) << mine;
  EXPECT_NE(mine.find(" explosion kind 1 at 12"), std::string::npos) << mine;  // on a mined tile of row 10
}

// Every side that sees the enemy tells the planner of first contact once.
size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The squad's moves reach the task layer's record, each with its event line,
// and the periodic grid pass runs every 100 battle ticks.
TEST_F(BattlesimTest, TheTaskLayerFollowsEveryMoveAndRunsItsPeriodicPass) {
  const fs::path events = fs::path(work.path()) / "events.txt";
  ASSERT_EQ(Main({"run", Scenario("move"), "--events", events.string()}), kExitRan) << err;
  std::istringstream lines(Slurp(events));
  std::vector<long> passes;
  size_t moves = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" long pass") != std::string::npos) passes.push_back(std::stol(line));
    if (line.find(" control moved 0/0 ") != std::string::npos) ++moves;
  }
  ASSERT_GE(passes.size(), 3u);
  for (size_t i = 2; i < passes.size(); ++i) EXPECT_EQ(passes[i] - passes[i - 1], passes[1] - passes[0]) << i;
  EXPECT_GE(moves, 10u);
  HarnessOptions options;
  int checked = 0;
  options.beforeStep = [&](int, Operation&) {
    const Team& squad = Sides[0].teams[0];
    if (!squad.control || !squad.control->position) return;
    GridPos there;
    there.SetTileIndex(squad.position.tile, squad.position.subCell);
    EXPECT_TRUE(squad.control->position->PlaceKey() == there.PlaceKey()) << squad.position.tile;
    ++checked;
  };
  ASSERT_EQ(RunScenario(Scenario("move"), options, out, err), kExitRan) << err;
  EXPECT_GT(checked, 100);
}

TEST_F(BattlesimTest, FirstContactIsToldOncePerSideAndOldWorksAreDugAgain) {
  const fs::path events = fs::path(work.path()) / "events.txt";
  for (const char* name : {"infantry", "assault", "mine"}) {
    ASSERT_EQ(Main({"run", Scenario(name), "--events", events.string()}), kExitRan) << err;
    const size_t contacts = CountOf(Slurp(events), " first contact\n");
    EXPECT_GE(contacts, 1u) << name;
    EXPECT_LE(contacts, 2u) << name;
  }
  // The recorded works come back as old works; the one off the map and the
  // one outside its tile are skipped.
  HarnessOptions options;
  std::array<int16_t, 3> seen{};
  options.beforeStep = [&](int, Operation&) {
    seen = {MapTiles[122].subCellElement[5], MapTiles[40].subCellElement[6], MapTiles[62].subCellElement[5]};
  };
  ASSERT_EQ(RunScenario(Scenario("old-works"), options, out, err), kExitRan) << err;
  EXPECT_EQ(seen[0], OldFoxholeElement);
  EXPECT_EQ(seen[1], OldFoxholeElement);
  EXPECT_EQ(seen[2], OldGunPitElement);
}

// Where every man of a side stands at the first clock step.
std::vector<std::pair<int, int>> FirstPoints(int side) {
  std::vector<std::pair<int, int>> points;
  const BattleSide& s = Sides[static_cast<size_t>(side)];
  for (int i = 0; i < s.soldierCount; ++i)
    points.emplace_back(s.soldiers[static_cast<size_t>(i)].tile, s.soldiers[static_cast<size_t>(i)].subCell);
  return points;
}

TEST_F(BattlesimTest, PlacementTakesTheHouseOnlyForTheTeamSentIntoItAndGivesUpOnACellTheEnemyHolds) {
  const fs::path events = fs::path(work.path()) / "events.txt";
  HarnessOptions options;
  options.eventsFile = events.string();
  std::vector<int> buildingMen(4, 0);
  std::vector<std::pair<int, int>> before, refused, after;
  int teamBefore = -1, destinationAfter = -1;
  std::vector<int> teamOf;
  options.beforeStep = [&](int step, Operation&) {
    const BattleSide& allies = Sides[0];
    if (step == 1) {
      for (int i = 0; i < allies.soldierCount; ++i) {
        const Soldier& man = allies.soldiers[static_cast<size_t>(i)];
        ASSERT_TRUE(man.tile >= 0 && man.tile < Map.tileCount && man.subCell < 16) << i;
        const int element = MapTiles[static_cast<size_t>(man.tile)].subCellElement[man.subCell];
        if (ElementTypes[static_cast<size_t>(element)].losFlags & kLosBuilding) ++buildingMen[man.team];
      }
      // The mortar's gunner has his three assistants beside him.
      const Team& mortar = allies.teams[3];
      const Soldier* gunner = mortar.gunner >= 0 ? &allies.soldiers[static_cast<size_t>(mortar.gunner)] : nullptr;
      ASSERT_NE(gunner, nullptr);
      for (int16_t a : mortar.assistants) {
        ASSERT_GE(a, 0);
        const Soldier& man = allies.soldiers[static_cast<size_t>(a)];
        EXPECT_LE(MapDistance(man.tile, man.subCell, gunner->tile, gunner->subCell, 0), 16) << a;
      }
      for (int i = 0; i < Sides[1].soldierCount; ++i) {
        const Soldier& man = Sides[1].soldiers[static_cast<size_t>(i)];
        if (man.team == 2) {
          EXPECT_EQ(man.status, 7) << i;  // the Axis scouts left the map
        }
      }
    }
    if (BattleTime == 20) {
      before = FirstPoints(0);
      teamBefore = Sides[0].teams[1].position.tile;
      for (int i = 0; i < Sides[0].soldierCount; ++i) teamOf.push_back(Sides[0].soldiers[static_cast<size_t>(i)].team);
    }
    if (BattleTime == 21) {
      refused = FirstPoints(0);
    }
    if (BattleTime == 41) {
      after = FirstPoints(0);
      destinationAfter = Sides[0].teams[1].destination.tile;
    }
  };
  ASSERT_EQ(RunScenario(Scenario("placement"), options, out, err), kExitRan) << err;
  EXPECT_GT(buildingMen[0], 0);
  EXPECT_EQ(buildingMen[1] + buildingMen[2] + buildingMen[3], 0);
  const std::string list = Slurp(events);
  size_t tries = 0;
  for (size_t at = list.find("objective 1/2"); at != std::string::npos; at = list.find("objective 1/2", at + 1))
    ++tries;
  EXPECT_EQ(tries, 6u);
  EXPECT_EQ(list.find("objective 0/"), std::string::npos) << list;
  EXPECT_NE(out.find("team 1 2 \"Scouts\" state 4 men 0 "), std::string::npos) << out;
  // Placed onto an Axis block, the assault squad stands around its cell
  // again (each man on a point the search found there); then it is set down
  // on the road.
  EXPECT_NE(list.find("20 placed 0/1 0"), std::string::npos);
  EXPECT_NE(list.find("40 placed 0/1 1"), std::string::npos);
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(refused.size(), before.size());
  ASSERT_EQ(teamOf.size(), before.size());
  for (size_t i = 0; i < refused.size(); ++i) {
    const int dc = refused[i].first % 12 - teamBefore % 12, dr = refused[i].first / 12 - teamBefore / 12;
    if (teamOf[i] == 1) {
      EXPECT_TRUE(dc >= -1 && dc <= 1 && dr >= -1 && dr <= 1) << i;
    }
  }
  EXPECT_NE(after, before);
  EXPECT_EQ(destinationAfter, 78);
}

// Whether the side alone holds the block of a map tile.
bool SideHoldsTile(int side, int tile) {
  if (tile < 0 || tile >= Map.tileCount) return false;
  const size_t m = static_cast<size_t>(tile % Map.columns / 3 + Map.columns / 3 * (tile / Map.columns / 3));
  if (m >= Megatiles.size()) return false;
  return Megatiles[m].controlFlag[static_cast<size_t>(side)] && !Megatiles[m].controlFlag[static_cast<size_t>(1 - side)];
}

// The zones place every team the scenario does not deploy: on its side's
// blocks, the same again for the same seed; the teams a scenario deploys
// stand the same for every seed.
TEST_F(BattlesimTest, TheZonesPlaceEveryUndeployedTeamOnItsSidesBlocks) {
  const fs::path events = fs::path(work.path()) / "events.txt";
  std::array<std::vector<std::pair<int, int>>, 2> first, second;
  std::vector<std::string> misplaced;
  HarnessOptions options;
  options.steps = 1;
  options.eventsFile = events.string();
  options.beforeStep = [&](int, Operation&) {
    first = {FirstPoints(0), FirstPoints(1)};
    for (int side = 0; side < 2; ++side)
      for (int i = 0; i < Sides[static_cast<size_t>(side)].teamCount; ++i) {
        const Team& t = Sides[static_cast<size_t>(side)].teams[static_cast<size_t>(i)];
        if (t.forceData.teamType >= 0 && !SideHoldsTile(side, t.position.tile))
          misplaced.push_back(std::to_string(side) + "/" + std::to_string(i) + " at " + std::to_string(t.position.tile));
      }
  };
  ASSERT_EQ(RunScenario(Scenario("fullroster"), options, out, err), kExitRan) << err;
  EXPECT_EQ(first[0].size(), 15u * 8u);
  EXPECT_TRUE(misplaced.empty()) << ::testing::PrintToString(misplaced);
  const std::string list = Slurp(events);
  for (const char* side : {"objective group 0 ", "objective group 1 "}) {
    size_t groups = 0;
    for (size_t at = list.find(side); at != std::string::npos; at = list.find(side, at + 1)) ++groups;
    EXPECT_EQ(groups, 15u) << side;
  }
  EXPECT_NE(list.find("objective group 1 Target O (Axis) group at "), std::string::npos) << list;
  options.beforeStep = [&](int, Operation&) { second = {FirstPoints(0), FirstPoints(1)}; };
  ASSERT_EQ(RunScenario(Scenario("fullroster"), options, out, err), kExitRan) << err;
  EXPECT_EQ(first, second);

  // The placement scenario deploys every Allied team.
  options.eventsFile.clear();
  options.seedGiven = true;
  options.seed = 1;
  options.beforeStep = [&](int, Operation&) { first = {FirstPoints(0), {}}; };
  ASSERT_EQ(RunScenario(Scenario("placement"), options, out, err), kExitRan) << err;
  options.seed = 987654;
  options.beforeStep = [&](int, Operation&) { second = {FirstPoints(0), {}}; };
  ASSERT_EQ(RunScenario(Scenario("placement"), options, out, err), kExitRan) << err;
  EXPECT_FALSE(first[0].empty());
  EXPECT_EQ(first, second);
}

TEST_F(BattlesimTest, AControlRectangleOutsideTheMapIsNamed) {
  const fs::path bad = root_ / "Scenarios" / "badcontrol.txt";
  std::ofstream(bad) << "map Hamlet\nforce 0 AlliedSquad.frc\nforce 1 AxisSquad.frc\ncontrol 0 0 3 0 1\n"
                        "control 3 1 4 1 1\n";
  EXPECT_EQ(Main({"run", bad.string()}), kExitUsage);
  EXPECT_NE(err.find("badcontrol.txt:5: control rectangle outside the map's 4 x 4 blocks"), std::string::npos)
      << err;
}

TEST_F(BattlesimTest, ABurningHitKnocksTheTankOutAndItsCrewWalks) {
  const fs::path events = fs::path(work.path()) / "events.txt";
  ASSERT_EQ(Main({"run", Scenario("knockout"), "--events", events.string()}), kExitRan) << err;
  // The crew bails out and stays in its slot as a foot team; the wreck's own
  // team, knocked out, holds nobody.
  EXPECT_NE(out.find("team 0 1 \"Tank A\" state 0 men "), std::string::npos) << out;
  EXPECT_NE(out.find("team 0 2 \"Tank A\" state 5 men 0 "), std::string::npos) << out;
  EXPECT_NE(Slurp(events).find("40 message 0/1 2 We are bailing out of our vehicle!"), std::string::npos);
}

TEST_F(BattlesimTest, AHitOnAVehicleOutsideTheRosterIsRefused) {
  const fs::path bad = root_ / "Scenarios" / "badhit.txt";
  {
    std::ofstream f(bad);
    f << "map Hamlet\nforce 0 Allies.frc\nforce 1 AxisSquad.frc\n\nat 10 hit-vehicle 0 0 0 1\n"
         "at 20 hit-vehicle 1 0 1 16 quiet\n";
  }
  EXPECT_EQ(Main({"run", bad.string()}), kExitUsage);
  EXPECT_NE(err.find("badhit.txt:6: no vehicle 0 on side 1"), std::string::npos) << err;
}

TEST_F(BattlesimTest, ScriptedSmokeRisesDriftsNorthAndThinsOut) {
  // The smoke goes up at time 20 on tile 26 (spread 3, strength 3) and
  // raises tiles 14 and 2 north of it; the decay pass thins it to nothing.
  std::array<int, 3> highest{}, last{};
  HarnessOptions options;
  options.beforeStep = [&](int, Operation&) {
    const int tiles[3] = {26, 14, 2};
    for (size_t i = 0; i < 3; ++i) {
      last[i] = MapTiles[static_cast<size_t>(tiles[i])].effectLevel & 0x0F;
      highest[i] = std::max(highest[i], last[i]);
    }
  };
  ASSERT_EQ(RunScenario(Scenario("smoke"), options, out, err), kExitRan) << err;
  EXPECT_EQ(highest, (std::array<int, 3>{3, 3, 3}));
  EXPECT_EQ(last, (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(out.rfind("end 7 ", 0), 0u) << out;
  // --cover lists every man's ten cover and ten protection values.
  ASSERT_EQ(Main({"run", Scenario("smoke"), "--steps", "5", "--cover"}), kExitRan) << err;
  const size_t at = out.find("cover 1 0 ");
  ASSERT_NE(at, std::string::npos) << out;
  std::istringstream line(out.substr(at + 10, out.find('\n', at) - at - 10));
  std::vector<std::string> values{std::istream_iterator<std::string>(line), {}};
  ASSERT_EQ(values.size(), 21u) << out;
  EXPECT_EQ(values[10], "/");
  EXPECT_NE(values[0] + values[2], "00") << out;  // open ground still gives some cover
  // An effect of another kind is refused with its line.
  const fs::path bad = fs::path(work.path()) / "bad.txt";
  std::ofstream(bad) << "map Hamlet\nforce 0 a\nforce 1 b\nat 5 effect 26 5 3 3 gas\n";
  EXPECT_EQ(Main({"run", bad.string()}), kExitUsage);
  EXPECT_NE(err.find("bad.txt:4: bad effect kind \"gas\""), std::string::npos) << err;
}

TEST_F(BattlesimTest, ASeedGivesTheSameTraceTwiceInOneProcess) {
  const fs::path a = fs::path(work.path()) / "a", b = fs::path(work.path()) / "b";
  const fs::path events = fs::path(work.path()) / "events.txt";
  ASSERT_EQ(Main({"record", Scenario("support"), a.string(), "--seed", "77", "--events", events.string()}), 0) << err;
  const std::string first = Slurp(events);
  ASSERT_EQ(Main({"record", Scenario("support"), b.string(), "--seed", "77", "--events", events.string()}), 0) << err;
  EXPECT_EQ(Slurp(a / "Combat.dbg"), Slurp(b / "Combat.dbg"));
  EXPECT_EQ(first, Slurp(events));
  EXPECT_NE(first.find("air strike is ready."), std::string::npos);
  EXPECT_NE(first.find("commander barrage 1"), std::string::npos);
}

TEST_F(BattlesimTest, AChangedFacingFailsVerifyAtItsStep) {
  HarnessOptions options;
  options.mode = TraceMode::kVerify;
  options.traceDir = (kGolden / "infantry").string();
  options.beforeStep = [](int step, Operation&) {
    if (step == 50) Sides[0].soldiers[0].facing = static_cast<uint8_t>((Sides[0].soldiers[0].facing + 1) % 8);
  };
  ASSERT_EQ(RunScenario(Scenario("infantry"), options, out, err), kExitVerifyFailed);
  EXPECT_NE(err.find("verify failed at step 50, line 149"), std::string::npos) << err;
  EXPECT_NE(err.find("recorded: M: battle, 50"), std::string::npos) << err;
}

TEST_F(BattlesimTest, ShortAndOverLongRecordingsFail) {
  const std::string golden = Slurp(kGolden / "agreement" / "Combat.dbg");
  const fs::path dir = fs::path(work.path()) / "cut";
  fs::create_directories(dir);
  {
    std::ofstream cut(dir / "Combat.dbg", std::ios::binary);
    cut << golden.substr(0, golden.rfind('\n', golden.size() - 2) + 1);
  }
  EXPECT_EQ(Main({"verify", Scenario("agreement"), dir.string()}), kExitVerifyFailed);
  EXPECT_NE(err.find("recorded: (end of recording)"), std::string::npos) << err;
  {
    std::ofstream longer(dir / "Combat.dbg", std::ios::binary);
    longer << golden << "B: battle, 999, 0\n";
  }
  EXPECT_EQ(Main({"verify", Scenario("agreement"), dir.string()}), kExitVerifyFailed);
  EXPECT_NE(err.find("lines"), std::string::npos) << err;
  EXPECT_EQ(Main({"verify", Scenario("agreement"), (fs::path(work.path()) / "none").string()}), kExitVerifyFailed);
}

TEST_F(BattlesimTest, AVerifyFailureShowsTheReplayedLineThatDiffered) {
  const fs::path dir = fs::path(work.path()) / "seeded";
  ASSERT_EQ(Main({"record", Scenario("infantry"), dir.string(), "--steps", "2"}), kExitRan) << err;
  const std::string recorded = Slurp(dir / "Combat.dbg");
  const std::string first = recorded.substr(0, recorded.find('\n'));
  ASSERT_EQ(first.rfind("B: battle, 1, ", 0), 0u) << first;
  // Another seed: the step's first line already differs.
  ASSERT_EQ(Main({"verify", Scenario("infantry"), dir.string(), "--steps", "2", "--seed", "99"}), kExitVerifyFailed);
  EXPECT_EQ(err.rfind("verify failed at step 1, line 1\nrecorded: " + first + "\nreplayed: B: battle, 1, ", 0), 0u)
      << err;
}

TEST_F(BattlesimTest, AScenarioThatIsAFolderAndATraceFolderThatCannotBeWrittenAreNamed) {
  EXPECT_EQ(Main({"run", work.path()}), kExitUsage);
  EXPECT_EQ(err, work.path() + ": cannot be read\n");
  // A folder that cannot be made (a file stands in its way), and one whose
  // recording cannot be opened (a folder stands in its place).
  const fs::path file = fs::path(work.path()) / "plain";
  std::ofstream(file) << "x";
  const fs::path taken = fs::path(work.path()) / "taken";
  fs::create_directories(taken / "Combat.dbg");
  for (const fs::path& dir : {file / "sub", file, taken}) {
    EXPECT_EQ(Main({"record", Scenario("infantry"), dir.string(), "--steps", "2"}), kExitUsage) << dir;
    EXPECT_EQ(err, dir.string() + ": cannot be written\n");
  }
}

// The battle data file is checked as the program checks it: a map byte
// outside the operation's maps or a scored location outside the 25 x 25
// grid is refused.
TEST_F(BattlesimTest, BattleDataTheProgramRefusesIsRefused) {
  const fs::path home = fs::path(work.path()) / "Program";
  fs::copy(root_ / "Program", home, fs::copy_options::recursive);
  const std::string btd = (home / "Maps" / "Hamlet.btd").string();
  const std::string pristine = Slurp(btd);
  constexpr size_t kLocation9 = 5 + 32 * 9;
  const std::vector<std::pair<const char*, std::vector<std::pair<size_t, char>>>> cases = {
      {"map 43", {{4, 43}}},
      {"map -1", {{4, char(0xFF)}}},
      {"scored location in column 25", {{kLocation9, 25}, {kLocation9 + 4, 50}}},
      {"scored location in row 30", {{kLocation9 + 1, 30}, {kLocation9 + 4, 100}}},
  };
  for (const auto& [what, edits] : cases) {
    std::string bytes = pristine;
    for (const auto& [at, value] : edits) bytes[at] = value;
    std::ofstream(btd, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(Main({"run", Scenario("infantry"), "--data", home.string(), "--steps", "2"}), kExitUsage) << what;
    EXPECT_EQ(err, btd + ": damaged battle data\n") << what;
  }
}

TEST_F(BattlesimTest, MissingVisibilityDataRefusesTheBattle) {
  const fs::path dir = fs::path(work.path()) / "refused";
  EXPECT_EQ(Main({"record", Scenario("novisibility"), dir.string()}), kExitRefused);
  EXPECT_EQ(out, "refused: no visibility data for Hamlet\n");
  EXPECT_FALSE(fs::exists(dir / "Combat.dbg"));
}

TEST_F(BattlesimTest, ABadScenarioLineIsNamed) {
  const fs::path bad = root_ / "Scenarios" / "bad.txt";
  {
    std::ofstream f(bad);
    f << "map Hamlet\n# a comment\ntimer abc\n";
  }
  EXPECT_EQ(Main({"run", bad.string()}), kExitUsage);
  EXPECT_NE(err.find("bad.txt:3: bad timer"), std::string::npos) << err;
  EXPECT_EQ(Main({"run"}), kExitUsage);
  EXPECT_EQ(Main({"run", Scenario("infantry"), "--steps", "0"}), kExitUsage);
  EXPECT_EQ(Main({"run", Scenario("infantry"), "--data", work.path()}), kExitUsage);
  EXPECT_NE(err.find("cannot be read"), std::string::npos);
}

TEST_F(BattlesimTest, AFatalDataErrorExitsWith2) {
  const fs::path home = fs::path(work.path()) / "Program";
  fs::copy(root_ / "Program", home, fs::copy_options::recursive);
  fs::resize_file(home / "Data" / "Base" / "Weapons.adb", 20);
  const std::string scenario = Scenario("infantry"), data = home.string();
  auto run = [&] {
    std::string o, e;
    const char* argv[] = {"run", scenario.c_str(), "--data", data.c_str()};
    std::exit(BattlesimMain(4, argv, o, e) == 0 ? 0 : 9);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(kExitUsage), "Weapons.adb");
}

TEST_F(BattlesimTest, StepLimit) {
  ASSERT_EQ(Main({"run", Scenario("locations"), "--steps", "20"}), kExitRan);
  EXPECT_EQ(out.rfind("end 1 ERROR:  Unknown Reason\ntime 20\n", 0), 0u) << out;
}

TEST_F(BattlesimTest, TheTickHookBracketsEachStepsBattleTickAlone) {
  // The benchmark times what lies between the two calls: the battle tick,
  // in which battle time moves on, after the step's own start.
  HarnessOptions options;
  options.steps = 3;
  std::vector<std::string> calls;
  options.beforeStep = [&](int step, Operation&) { calls.push_back(std::to_string(step) + " step"); };
  options.aroundTick = [&](int step, bool after) {
    calls.push_back(std::to_string(step) + (after ? " after " : " before ") + std::to_string(BattleTime));
  };
  ASSERT_EQ(RunScenario(Scenario("locations"), options, out, err), kExitRan) << err;
  const std::vector<std::string> expected = {"1 step", "1 before 0", "1 after 1", "2 step", "2 before 1",
                                             "2 after 2",  "3 step",     "3 before 2", "3 after 3"};
  EXPECT_EQ(calls, expected);
}

struct BadLine {
  const char* text;
  int line;
  const char* reason;
};

TEST(ScenarioTest, RefusesUnknownKeysDuplicatesAndValuesOutOfRange) {
  const std::string head = "map Hamlet\nforce 0 A.frc\nforce 1 B.frc\n";
  const BadLine cases[] = {{"colour red\n", 4, "unknown key \"colour\""},
                           {"seed 1\nseed 2\n", 5, "\"seed\" given twice"},
                           {"supply 0 129\n", 4, "bad supply"},
                           {"supply 2 10\n", 4, "bad side \"2\""},
                           {"force 0 C.frc\n", 4, "\"force 0\" given twice"},
                           {"deploy 0 15 10 0\n", 4, "bad deployment"},
                           {"owner 3 2\n", 4, "bad owner"},
                           {"at 5 fly 1\n", 4, "unknown event \"fly\""},
                           {"at 5 agree\n", 4, "event \"agree\" takes 1 values"},
                           {"at 9 agree 0\nat 5 agree 1\n", 5, "events out of time order"},
                           {"at 5 hit-vehicle 0 0 0\n", 4, "event \"hit-vehicle\" takes 4 values"},
                           {"at 5 hit-vehicle 0 0 0 16 loud\n", 4, "event \"hit-vehicle\" takes 4 values"},
                           {"map ../x\n", 4, "\"map\" given twice"},
                           {"control 0 0 25 0 1\n", 4, "bad control rectangle"},
                           {"control 2 0 1 0 1\n", 4, "bad control rectangle"},
                           {"control 0 0 1 1 3\n", 4, "bad control rectangle"},
                           {"at 5 place 0 1 18\n", 4, "event \"place\" takes 5 values"},
                           {"at 5 place 0 15 18 5\n", 4, "bad placement"},
                           {"at 5 place 0 1 18 16 1\n", 4, "bad placement"},
                           {"at 5 morale 0 1\n", 4, "event \"morale\" takes 3 values"},
                           {"at 5 morale 0 1 8\n", 4, "bad morale state"},
                           {"no-route 0 15\n", 4, "bad no-route team"},
                           {"no-route 1 2\nno-route 1 2\n", 5, "\"no-route 1 2\" given twice"},
                           {"at 5 player-order 0 0 7 40 40\n", 4, "bad player order"},
                           {"at 5 player-order 2 0 0 40 40\n", 4, "bad player order"},
                           {"at 5 player-order 0 15 0 40 40\n", 4, "bad player order"},
                           {"at 5 player-order 0 0 0 40\n", 4, "event \"player-order\" takes 5 values"}};
  for (const BadLine& c : cases) {
    hf4::harness::Scenario s;
    int line = 0;
    std::string error;
    EXPECT_FALSE(ParseScenario(head + c.text, s, line, error)) << c.text;
    EXPECT_EQ(line, c.line) << c.text;
    EXPECT_EQ(error, c.reason) << c.text;
  }
  hf4::harness::Scenario s;
  int line = 0;
  std::string error;
  EXPECT_FALSE(ParseScenario("map ../Hamlet\n", s, line, error));
  EXPECT_EQ(error, "bad map name");
  EXPECT_FALSE(ParseScenario("map Hamlet\nforce 0 A.frc\n", s, line, error));
  EXPECT_EQ(error, "a side has no force block");
  ASSERT_TRUE(ParseScenario(head + "no-route 1 2\nno-route 0 2\nat 3 morale 1 4 1\n", s, line, error)) << error;
  EXPECT_EQ(s.noRoute[1][2], 1);
  EXPECT_EQ(s.noRoute[0][2], 1);
  EXPECT_EQ(s.noRoute[1][1], 0);
  EXPECT_EQ(s.events[0].args, (std::vector<int32_t>{1, 4, 1}));
  ASSERT_TRUE(ParseScenario(head + "deploy 1 3 40 6\nat 0 end 4\r\n", s, line, error)) << error;
  EXPECT_EQ(s.deploy[1][3].tile, 40);
  EXPECT_EQ(s.deploy[1][3].facing, 6);
  ASSERT_EQ(s.events.size(), 1u);
  EXPECT_EQ(s.events[0].args, std::vector<int32_t>{4});
  ASSERT_TRUE(ParseScenario(head + "at 1 hit-vehicle 0 2 1 16 quiet\nat 2 hit-vehicle 1 0 0 2\n", s, line, error))
      << error;
  EXPECT_EQ(s.events[0].args, (std::vector<int32_t>{0, 2, 1, 16, 1}));
  EXPECT_EQ(s.events[1].args, (std::vector<int32_t>{1, 0, 0, 2, 0}));
  // Control rectangles repeat; a placement's mode defaults to the deployment screen's 1.
  ASSERT_TRUE(ParseScenario(head + "control 0 0 3 0 1\ncontrol 1 1 1 2 2\nat 4 place 1 2 40 5\n"
                                   "at 5 place 0 0 41 6 0\n",
                            s, line, error))
      << error;
  ASSERT_EQ(s.control.size(), 2u);
  EXPECT_EQ(s.control[1].row1, 2);
  EXPECT_EQ(s.control[1].holder, 2);
  EXPECT_EQ(s.control[1].line, 5);
  EXPECT_EQ(s.events[0].args, (std::vector<int32_t>{1, 2, 40, 5, 1}));
  EXPECT_EQ(s.events[1].args, (std::vector<int32_t>{0, 0, 41, 6, 0}));
}

}  // namespace
}  // namespace hf4::harness
