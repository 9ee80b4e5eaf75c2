#include "tools/lib/demo_ks2_missions.h"

#include "tools/lib/demo_ks2_script.h"

#include <string>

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

std::vector<uint8_t> Label(const std::string& text) { return {text.begin(), text.end()}; }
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

  // Items: a supply crate to destroy, a mine on the road, two pick-ups.
  BmsObject crate = At(4000, 150, 60);
  crate.team = 2;
  m.tables[0].push_back(crate);
  m.tables[0].push_back(At(4054, 120, 140));
  m.tables[0].push_back(At(4010, -170, -280));
  m.tables[0].push_back(At(4045, -165, -285));
  // A supply pack, the two flags and their bases, the single flag, the
  // documents by the mast and a tripwire across the road.
  m.tables[0].push_back(At(4118, -160, -280));
  m.tables[0].push_back(At(4035, 170, 210));
  m.tables[0].push_back(At(4036, -190, -310));
  m.tables[0].push_back(At(4043, -195, -305));
  m.tables[0].push_back(At(4044, 175, 215));
  m.tables[0].push_back(At(4128, 0, 0));
  m.tables[0].push_back(At(4008, 162, 46));
  m.tables[0].push_back(At(1066, 110, 130));
  // Decorations: the farm house, the radio mast of the guards' group, a pine,
  // a fence and barracks.
  m.tables[1].push_back(At(3001, 200, 200));
  BmsObject mast = At(1042, 160, 44);
  mast.group = 3;
  m.tables[1].push_back(mast);
  m.tables[1].push_back(At(1016, 90, 100));
  // Beside the squad's spawn points, for shots to meet: a see-through
  // fence and barracks with a breakable door, window and chimney.
  m.tables[1].push_back(At(1013, -150, -300));
  m.tables[1].push_back(At(3072, -130, -300));

  // Markers 0-2: the patrol's waypoints, 3: the guard's post, 4: the start
  // marker, 5-8: the squad's spawn points, 9-10: the corners of the bridge
  // area (marker key 1).
  const int32_t loop[3][2] = {{100, 120}, {140, 160}, {60, 160}};
  for (int i = 0; i < 3; ++i) {
    BmsObject w = At(6005, loop[i][0], loop[i][1]);
    w.waypointNumber = i + 1;
    w.radius = 2;
    m.tables[2].push_back(w);
  }
  m.tables[2].push_back(At(6006, 160, 40));
  m.tables[2].push_back(At(6038, -180, -300));
  for (int8_t spawn = 1; spawn <= 4; ++spawn) {
    BmsObject p = At(6094, -200 + spawn * 8, -300);
    p.spawnNumber = spawn;
    p.team = 1;
    p.heading = 90;
    m.tables[2].push_back(p);
  }
  for (int corner = 0; corner < 2; ++corner) {
    BmsObject c = At(6013, 80 + corner * 40, 110 + corner * 30);
    c.node = 1;  // the marker key
    m.tables[2].push_back(c);
  }
  // Markers 11-12: ambient loops near the squad's spawn points, birds (6045)
  // and night crickets (6070).
  m.tables[2].push_back(At(6045, -185, -290));
  m.tables[2].push_back(At(6070, -175, -312));

  // Organics: two soldiers of the bridge patrol (group 2) on the looping
  // path 1, the guard (group 3) at his post on the one-node path 2, and an
  // officer who is there only in single player.
  const struct {
    int32_t id, name, x, y;
    int8_t group, path, node;
  } people[] = {{5000, 1, 100, 120, 2, 1, 0},
                {5000, 2, 140, 160, 2, 1, 1},
                {5000, 4, 160, 40, 3, 2, 0},
                {5038, 3, 170, 50, 3, 0, 0},
                {5000, 0, 200, 200, 0, 0, 0}};  // the lookout on the farm house's roof
  for (const auto& p : people) {
    BmsObject o = At(p.id, p.x, p.y);
    if (p.x == 200 && p.y == 200) o.z = 3 * kUnit;  // stacked on the 3-unit walls
    o.nameNumber = p.name;
    o.group = p.group;
    o.path = p.path;
    o.node = p.node;
    o.team = 2;
    o.accuracy = 60;
    o.aggression = 40;
    o.viewCone = 120;
    m.tables[3].push_back(o);
  }
  // Path 1 loops (flag bit 0 clear); path 2 has one node, which the reader
  // marks as stop-at-end.
  m.paths[1].nodes = {0, 1, 2};
  m.paths[2].nodes = {3};
  m.groups[1] = Label("Squad");
  m.groups[2] = Label("Bridge patrol");
  m.groups[3] = Label("Mast guard");
  m.names = {{1, "Patrol"}, {2, "Guard"}, {3, "Bridge"}};

  // The script: a greeting at the start; the bridge area alerts the patrol
  // and calls the radio after 256 steps; both enemy groups gone wins, the
  // squad gone loses.
  auto trigger = [](int32_t kind, int32_t subkind, int32_t p1, int32_t p2) {
    BmsTrigger t;
    t.kind = kind;
    t.subkind = subkind;
    t.p1 = p1;
    t.p2 = p2;
    return t;
  };
  auto action = [](int32_t kind, int32_t subkind, int32_t p1, int32_t p2) {
    BmsAction a;
    a.kind = kind;
    a.subkind = subkind;
    a.p[0] = p1;
    a.p[1] = p2;
    return a;
  };
  m.triggers = {trigger(1, 4, 2, 0), trigger(1, 4, 3, 0), trigger(1, 10, 1, 1), trigger(1, 4, 1, 0)};
  m.actions = {action(6, 0, 1, 0),  action(14, 0, 1, 0), action(8, 0, 0, 0), action(3, 5, 2, 0),
               action(7, 0, 1, 0),  action(15, 0, 1, 0), action(9, 0, 0, 0)};
  auto event = [](uint32_t flags, int32_t trig, int8_t trigs, int32_t act, int8_t acts, int16_t delay) {
    BmsEvent e;
    e.flags = flags;
    e.firstTrigger = trig;
    e.triggerCount = trigs;
    e.firstAction = act;
    e.actionCount = acts;
    e.actionDelay = delay;
    return e;
  };
  m.events = {event(2, 0, 0, 0, 1, 0), event(0, 0, 2, 1, 2, 0), event(0, 2, 1, 3, 2, 256), event(0, 3, 1, 5, 2, 0)};
  return m;
}

BmsMission Ks2QuickMission() {
  BmsMission quick = Ks2CampaignMission();
  quick.title = "Skirmish";
  quick.terrain = "dry";
  quick.dialogue = "D06M01";
  quick.stringTable = "D06M01";
  quick.briefing = "Clear the bridge.";
  return quick;
}

std::vector<PffFile> Ks2Missions() {
  BmsMission campaign = Ks2CampaignMission();
  AddKs2DemoScript(&campaign);
  // The main menu's single-player mission (campaign 1 + 1, mission 1) is
  // the campaign mission again.
  const std::vector<uint8_t> campaignFile = BuildBms(campaign);
  return {{"D01M01.BMS", campaignFile, false}, {"D02M01.BMS", campaignFile, false},
          {"D06M01.BMS", BuildBms(Ks2QuickMission()), false}, Ks2MissionStrings()};
}

}  // namespace demo
