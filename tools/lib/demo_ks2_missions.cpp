#include "tools/lib/demo_ks2_missions.h"

namespace demo {

namespace {
constexpr int32_t kUnit = 0x10000;

BmsObject At(int32_t id, int32_t x, int32_t y) {
  BmsObject o;
  o.itemId = id;
  o.x = x * kUnit;
  o.y = y * kUnit;
  return o;
}
}  // namespace

BmsMission Ks2CampaignMission() {
  BmsMission m;
  m.title = "Bridgehead";
  m.terrain = "demo";
  m.dialogue = "D01M01";  // the mission file's own base name
  m.stringTable = "D01M01";
  m.windSpeed = 10;
  m.windDirection = 270;
  m.winConditions[0] = 1;
  m.loseConditions[0] = 1;
  m.briefing = "Take the bridge and hold the radio mast.";
  // Player spawn points and two soldiers with names, groups and paths.
  for (int8_t spawn = 1; spawn <= 4; ++spawn) {
    BmsObject p = At(5300, -200 + spawn * 8, -300);
    p.spawnNumber = spawn;
    p.team = 1;
    p.heading = 90;
    m.tables[0].push_back(p);
  }
  BmsObject patrol = At(5000, 100, 120);
  patrol.nameNumber = 1;
  patrol.group = 1;
  patrol.path = 1;
  patrol.node = 0;
  patrol.team = 2;
  m.tables[0].push_back(patrol);
  BmsObject guard = At(5000, 160, 40);
  guard.nameNumber = 4;
  guard.group = 2;
  guard.path = 2;
  guard.team = 2;
  m.tables[0].push_back(guard);
  m.tables[0].push_back(At(4000, 150, 60));
  m.tables[1].push_back(At(3001, 200, 200));
  // Markers: three waypoints of the loop, the guard's post, the start marker.
  const int32_t loop[3][2] = {{100, 120}, {140, 160}, {60, 160}};
  for (int i = 0; i < 3; ++i) {
    BmsObject w = At(6005, loop[i][0], loop[i][1]);
    w.waypointNumber = i + 1;
    m.tables[2].push_back(w);
  }
  m.tables[2].push_back(At(6006, 160, 40));
  m.tables[2].push_back(At(6038, -180, -300));
  m.paths[1].nodes = {0, 1, 2};
  m.paths[2].nodes = {3};
  m.names = {{1, "Patrol"}, {2, "Guard"}};
  return m;
}

std::vector<PffFile> Ks2Missions() {
  BmsMission quick = Ks2CampaignMission();
  quick.title = "Skirmish";
  quick.dialogue = "D06M01";
  quick.stringTable = "D06M01";
  return {{"D01M01.BMS", BuildBms(Ks2CampaignMission()), false}, {"D06M01.BMS", BuildBms(quick), false}};
}

}  // namespace demo
