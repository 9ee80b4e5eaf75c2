// What the area-graph and turn-manager checks share: an operation with
// groups of both sides, hand-made area graphs (maps, roads with the side
// that holds each, entry areas) and scripted campaign draws.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/area_graph.h"
#include "wargame/campaign/battle_groups.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/tests/campaign_fixture.h"

namespace hf4::testing {

// A road: an exit location of `from` leading to `to`, held by `owner`.
struct Link {
  int from, to, owner;
};
// A group of a side on a map.
struct Place {
  int map, side, group;
};

// The campaign's draws scripted for one check.
class Draws {
 public:
  explicit Draws(std::initializer_list<int> draws) {
    g_draws.assign(draws);
    g_drawsTaken = 0;
    SetCampaignRandomForTest(&ScriptedDraw);
  }
  ~Draws() { SetCampaignRandomForTest(nullptr); }
};

inline void SetLocation(OperationArea& area, int k, int32_t points, int link, const char* name) {
  auto& l = area.locations[size_t(k)];
  l.fill(0);
  std::memcpy(l.data() + 4, &points, 4);
  std::strncpy(reinterpret_cast<char*>(l.data() + 8), name, 20);
  l[29] = static_cast<uint8_t>(link);
}

class AreaGraphFixture : public ::testing::Test {
 protected:
  static constexpr int kGroups = 12;

  void SetUp() override {
    UseBattleGroupRows();
    CreateGameSettingsRecord();
    GameSettingsRecord& game = *GetGameSettingsRecord();
    game.playerSide = 0;
    game.networkGame = 0;
    game.aid.fill(0);
    op = CreateOperation();
    op->definition.resupplyLevel = {3, 3};
    for (int g = 0; g < kGroups; ++g) op->battleGroups.Add(g, -1, 0, 0);
  }
  void TearDown() override {
    SetCampaignRandomForTest(nullptr);
    graph.reset();
    FreeCurrentOperation();
    FreeGameSettingsRecord();
    BattleGroupDefs.clear();
  }

  // Areas of the maps (in map order) joined by the roads.
  void Build(std::vector<int> maps, const std::vector<Link>& links, const std::vector<std::pair<int, int>>& entries) {
    graph.reset();
    std::sort(maps.begin(), maps.end());
    for (auto& points : op->locationPoints) points.fill(0);
    for (auto& owners : op->owners) owners.fill(0);
    OperationArea* last = nullptr;
    for (int map : maps) {
      auto* a = new OperationArea(map);
      op->definition.mapState[size_t(map)] = 2;
      if (last) {
        last->next = a;
        a->previous = last;
      } else {
        graph.reset(a);
      }
      last = a;
    }
    head = graph.get();
    std::vector<int> used(kOperationMaps, 0);
    for (const Link& l : links) {
      OperationArea* from = head->FindAreaOfMap(l.from);
      const int k = used[size_t(l.from)]++;
      SetLocation(*from, k, 50, l.to, "Road");
      op->locationPoints[size_t(l.from)][size_t(k)] = 50;
      op->owners[size_t(l.from)][size_t(k)] = static_cast<uint8_t>(l.owner);
      from->neighbours[size_t(from->neighbourCount++)] = head->FindAreaOfMap(l.to);
    }
    for (auto [map, side] : entries) head->FindAreaOfMap(map)->entrySide = static_cast<uint8_t>(side);
  }

  // The group becomes a group of the side (a definition row of that side)
  // standing on the map.
  void Put(const Place& p) {
    BattleGroup& g = op->battleGroups.groups[size_t(p.group)];
    g.side = static_cast<int8_t>(p.side);
    g.definition = p.side == 0 ? 21 + p.group : p.group;
    if (p.map >= 0) head->FindAreaOfMap(p.map)->groups[size_t(p.side)] = p.group;
  }
  int Def(int group) const { return op->battleGroups.groups[size_t(group)].definition; }

  Operation* op = nullptr;
  std::unique_ptr<OperationArea> graph;
  OperationArea* head = nullptr;
};

}  // namespace hf4::testing
