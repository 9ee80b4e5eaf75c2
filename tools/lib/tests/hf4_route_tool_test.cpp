// hf4grid route on the demo Valley map: a route from one river bank to the
// other crosses at the bridge, and the cells' own crossing costs, searched
// independently by networkx, agree that the bridge's cell is the only way
// over the river.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "tools/lib/demo_hf4.h"

namespace hf4_route_tool_checks {
namespace {

using plat::testing::RunTool;

struct RouteNode {
  int x = 0, y = 0, waypoint = 0, cost = 0;
};

std::vector<RouteNode> ParseRoute(const std::string& text) {
  std::vector<RouteNode> nodes;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    RouteNode n;
    int index = 0, tile = 0, column = 0, row = 0, sub = 0, subCell = 0;
    if (std::sscanf(line.c_str(), "node %d tile %d %d index %d cell %d %d sub %d subcell %d waypoint %d cost %d", &index,
                    &n.x, &n.y, &tile, &column, &row, &sub, &subCell, &n.waypoint, &n.cost) == 10)
      nodes.push_back(n);
  }
  return nodes;
}

// The demo data set is written once for the suite.
class RouteToolTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new plat::testing::TempFolder;
    written_ = demo::WriteHf4DataSet(*folder_ / "hf4");
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(written_); }
  std::string Tool(const std::string& args) const {
    return std::string(HFKS_BINARY_DIR) + "/tools/hf4grid " + args;
  }
  inline static plat::testing::TempFolder* folder_ = nullptr;
  inline static bool written_ = false;
  plat::testing::TempFolder dir_;
  std::string home_ = *folder_ / "hf4/Program";
};

// Valley is 74 x 74 tiles; the river runs down columns 49 and 50, the
// bridge carries the road over it on row 37.
TEST_F(RouteToolTest, ARouteOverTheRiverCrossesAtTheBridge) {
  for (int caution : {0, 2, 5}) {
    const auto run = RunTool(Tool("route '" + home_ + "' Valley " + std::to_string(20 * 74 + 40) + " " +
                                  std::to_string(20 * 74 + 60) + " 1 " + std::to_string(caution)),
                             dir_.path());
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<RouteNode> nodes = ParseRoute(run.out);
    ASSERT_GE(nodes.size(), 3u) << run.out;
    EXPECT_EQ(nodes.front().x, 40);
    EXPECT_EQ(nodes.back().x, 60);
    EXPECT_EQ(nodes.front().waypoint, 1);
    EXPECT_EQ(nodes.back().waypoint, 1);
    bool bridge = false;
    for (size_t i = 0; i + 1 < nodes.size(); ++i) {
      EXPECT_GT(nodes[i].cost, 0) << run.out;
      const RouteNode &a = nodes[i], &b = nodes[i + 1];
      // The segment that takes the route from the west bank to the east.
      if (a.x < 49 && b.x > 50) ADD_FAILURE() << "a segment jumps the river\n" << run.out;
      if ((a.x >= 49 && a.x <= 50) || (b.x >= 49 && b.x <= 50) || (a.x < 49 && b.x > 50))
        bridge |= (a.y == 37 || b.y == 37);
    }
    EXPECT_TRUE(bridge) << run.out;
  }
}

TEST_F(RouteToolTest, RefusesTilesOffTheMapAndUnknownClasses) {
  for (const std::string args : {"99999 5 1 2", "-1 5 1 2", "5 5476 1 2", "5 6 21 2", "5 6 -1 2", "5 6 1 6", "x 6 1 2"}) {
    const auto run = RunTool(Tool("route '" + home_ + "' Valley " + args), dir_.path());
    EXPECT_EQ(run.code, 2) << args;
    EXPECT_TRUE(run.out.empty()) << args;
  }
  EXPECT_EQ(RunTool(Tool("route '" + home_ + "' Nowhere 1 2 1 2"), dir_.path()).code, 1);
}

TEST_F(RouteToolTest, TheCellsAgreeThatTheBridgeIsTheOnlyCrossing) {
  if (!plat::testing::RunCommand("python3 -c 'import networkx' 2>/dev/null"))
    GTEST_SKIP() << "python3 with networkx (python3-networkx) not installed";
  const auto cells = RunTool(Tool("cells '" + home_ + "' Valley"), dir_.path());
  ASSERT_EQ(cells.code, 0) << cells.err;
  const std::string json = dir_ / "cells.json";
  std::ofstream(json) << cells.out;
  // Infantry (group 0) from cell (13, 6) on the west bank to (20, 6) on the
  // east; the bridge's cell is column 16, row 12.
  const std::string script = dir_ / "check.py";
  std::ofstream(script) << R"(import json, sys, networkx as nx
d = json.load(open(sys.argv[1]))
steps = [(0, -1), (1, -1), (1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1)]
g = nx.DiGraph()
for c in d["cells"]:
    for j, (dc, dr) in enumerate(steps):
        if not c["crossingBlocked"][j][0]:
            g.add_edge((c["column"], c["row"]), (c["column"] + dc, c["row"] + dr), weight=c["crossingCost"][j][0])
a, b = (13, 6), (20, 6)
print(nx.dijkstra_path_length(g, a, b))
path = nx.dijkstra_path(g, a, b)
print(1 if (16, 12) in path else 0)
g.remove_node((16, 12))
print(1 if nx.has_path(g, a, b) else 0)
)";
  const auto out = plat::testing::RunCommand("python3 '" + script + "' '" + json + "'");
  ASSERT_TRUE(out);
  long length = 0;
  int throughBridge = -1, without = -1;
  ASSERT_EQ(std::sscanf(out->c_str(), "%ld %d %d", &length, &throughBridge, &without), 3) << *out;
  EXPECT_GT(length, 0);
  EXPECT_EQ(throughBridge, 1);
  EXPECT_EQ(without, 0);
}

}  // namespace
}  // namespace hf4_route_tool_checks
