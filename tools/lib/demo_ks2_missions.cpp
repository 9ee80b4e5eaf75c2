#include "tools/lib/demo_ks2_missions.h"

#include "tools/lib/demo_ks2_animals.h"
#include "tools/lib/demo_ks2_script.h"
#include "tools/lib/demo_ks2_vehicles.h"

#include <cstdio>
#include <string>

#include "tools/lib/ks2_terrain_writer.h"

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

// A computer soldier with the demo's "aidata": view cone 120, accuracy 60,
// aggression 40.
BmsObject Soldier(int32_t id, int32_t x, int32_t y, int8_t team, int8_t group, int8_t path, int8_t node) {
  BmsObject o = At(id, x, y);
  o.group = group;
  o.path = path;
  o.node = node;
  o.team = team;
  o.accuracy = 60;
  o.aggression = 40;
  o.viewCone = 120;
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
    BmsObject o = Soldier(p.id, p.x, p.y, 2, p.group, p.path, p.node);
    if (p.x == 200 && p.y == 200) o.z = 3 * kUnit;  // stacked on the 3-unit walls
    o.nameNumber = p.name;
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

namespace {

// The furniture of the main menu's mission, south-east of the squad's
// spawn points: things to shoot that explode, burst, bend or collapse, the
// emitters near the spawn points, and a shed with two pick-ups hanging over
// its roof (group 7) that fall when it breaks. Sixty objects in all: every
// object placed takes the next of sixty staggered first think delays, so
// the soldiers placed after them start as they did before.
void AddFurniture(BmsMission& m) {
  const struct {
    int32_t id, x, y;
  } items[] = {{4048, -60, -260}, {4048, -58, -262}, {4014, -64, -250}, {4073, -66, -246}, {4020, -70, -262},
               {4040, -72, -258}, {4054, -62, -240}, {4071, -56, -250}, {4072, -50, -270}, {4097, -40, -282},
               {4015, -46, -256}, {4019, -48, -252}};
  for (const auto& i : items) m.tables[0].push_back(At(i.id, i.x, i.y));
  for (int k = 0; k < 2; ++k) {
    BmsObject hanging = At(k ? 4045 : 4010, -80 + k, -230);
    hanging.z = 5 * kUnit;
    hanging.group = 7;
    m.tables[0].push_back(hanging);
  }
  const struct {
    int32_t id, x, y;
  } decorations[] = {{1012, -90, -270}, {1011, -95, -250}, {1016, -100, -262}, {1013, -84, -244}, {1015, -74, -226},
                     {1010, -88, -256}, {1018, -92, -240}, {1018, -98, -236}, {1001, -54, -276}, {1002, -52, -280},
                     {1039, -44, -266}, {1040, -42, -262}, {1041, -40, -258}, {1044, -38, -250}, {1046, -36, -246},
                     {1048, -34, -242}, {1049, -32, -238}, {3008, -30, -226}, {3062, -36, -282}, {3073, -10, -250},
                     {3102, -12, -280}, {1019, -170, -318}, {1020, -190, -314}, {1021, -160, -322}};
  for (const auto& d : decorations) m.tables[1].push_back(At(d.id, d.x, d.y));
  // A fenced yard round the shed, a grove of cacti, oaks and palms beyond
  // it, and a stack of crates by the depot.
  for (int k = 0; k < 6; ++k) m.tables[1].push_back(At(1013, -88 + 4 * k, -220));
  for (int k = 0; k < 4; ++k) m.tables[1].push_back(At(1012, -110 - 3 * k, -280 + 5 * k));
  for (int k = 0; k < 2; ++k) m.tables[1].push_back(At(1011, -112 - 6 * k, -250));
  for (int k = 0; k < 3; ++k) m.tables[1].push_back(At(1018, -104 - 4 * k, -232 + 3 * k));
  for (int k = 0; k < 6; ++k) m.tables[1].push_back(At(k & 1 ? 1002 : 1001, -56 + 2 * k, -286));
  BmsObject shed = At(1014, -80, -230);
  shed.group = 7;
  m.tables[1].push_back(shed);
  m.groups[7] = Label("Shed stores");
}

}  // namespace

// The header flag that makes a mission's precipitation fall.
constexpr uint32_t kBmsWeather = 0x8;

// The main menu's mission, in the rain.
BmsMission Ks2MainMenuMission() {
  BmsMission m = Ks2CampaignMission();
  m.stringTable = kKs2DemoMissionStrings;
  m.flags |= kBmsWeather;
  m.precipitation = 1;
  m.triggers = {
      {0, 1, 5, 1},     // 0: the squad has a member alive
      {0, 1, 4, 2},     // 1: the bridge patrol is down, AND
      {0, 1, 4, 3},     // 2: the mast guard is down
      {0, 3, 0, 5},     // 3: bit 5, AND
      {0, 1, 4, 1},     // 4: the squad is down
      {0, 1, 10, 1, 1},  // 5: the squad in the bridge area (marker key 1)
  };
  m.actions = {
      {7, 0, {1}},     {6, 0, {1}},  // 0-1: radio dialogue 1, triggered text 1
      {5, 0, {5, 1}},                // 2: bit 5
      {14, 0, {1}},    {8, 0, {}},   // 3-4: win condition, won
      {15, 0, {1}},    {9, 0, {}},   // 5-6: lose condition, lost
      {3, 5, {2}},                   // 7: the bridge patrol alerted
  };
  // The start greeting; bit 5 once the squad has its member; the win; the
  // loss; the patrol alerted 256 steps after the squad reaches the bridge.
  m.events = {ScriptEvent(0x2, 0, 0, 0, 2), ScriptEvent(0, 0, 1, 2, 1), ScriptEvent(0, 1, 2, 3, 2),
              ScriptEvent(0, 3, 2, 5, 2), ScriptEvent(0, 5, 1, 7, 1)};
  m.events[4].actionDelay = 256;

  // Soldiers for the squad to meet: the mast guard holds his ground, the
  // officer keeps silent, a patrol (group 4) walks the looping path 3
  // within sight of the spawn points, and a rifleman (group 5) fights on
  // the squad's side.
  for (BmsObject& o : m.tables[3]) {
    if (o.group == 3 && o.path == 2) o.placement |= 0x2;  // hold ground
    if (o.itemId == 5038) o.placement |= 0x400;           // silent
  }
  const int32_t first = static_cast<int32_t>(m.tables[2].size());
  const int32_t near[3][2] = {{-185, -255}, {-150, -255}, {-165, -235}};
  for (int i = 0; i < 3; ++i) {
    BmsObject w = At(6005, near[i][0], near[i][1]);
    w.waypointNumber = 4 + i;
    w.radius = 2;
    m.tables[2].push_back(w);
  }
  m.paths[3].nodes = {first, first + 1, first + 2};
  const struct {
    int32_t x, y;
    int8_t team, group, path, node;
  } added[] = {{-185, -255, 2, 4, 3, 1}, {-150, -255, 2, 4, 3, 2}, {-176, -296, 1, 5, 0, 0}};
  for (const auto& a : added) {
    BmsObject o = Soldier(5000, a.x, a.y, a.team, a.group, a.path, a.node);
    o.heading = 90;
    m.tables[3].push_back(o);
  }
  m.groups[4] = Label("Near patrol");
  m.groups[5] = Label("Squad rifleman");
  AddKs2DemoVehicles(&m);
  AddFurniture(m);
  AddKs2DemoAnimals(&m);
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

namespace {
// A multiplayer map on the "demo" terrain, its dialogue and string table
// named by its code.
BmsMission MultiplayerMap(const char* title, const char* code, const char* briefing) {
  BmsMission m;
  m.title = title;
  m.terrain = "demo";
  m.dialogue = code;
  m.stringTable = code;
  m.briefing = briefing;
  return m;
}
}  // namespace

BmsMission Ks2MultiplayerMission() {
  BmsMission m = MultiplayerMap("Crossroads", "D08M01", "Hold the crossroads.");
  // Cooperative, deathmatch, team deathmatch, king of the hill, team king
  // of the hill, capture the flag, both objective games, the flag game.
  m.flags = 0x1000000u | 0x2000000u | 0x20000000u | 0x4000000u | 0x40000000u | 0x10000000u | 0x80000000u |
            0x800000u | 0x8000000u;
  // Items: the blue flag by the blue base, the red flag by the red base,
  // the single flag at the crossroads.
  m.tables[0].push_back(At(4035, -190, -300));
  m.tables[0].push_back(At(4043, -195, -305));
  m.tables[0].push_back(At(4036, 170, 210));
  m.tables[0].push_back(At(4044, 175, 215));
  m.tables[0].push_back(At(4128, 0, 0));
  // Decorations: the objectives, fuel depots, one of team 1, two of team 2.
  const struct {
    int32_t x, y;
    int8_t team;
  } depots[] = {{-170, -290, 1}, {160, 200, 2}, {150, 190, 2}};
  for (const auto& d : depots) {
    BmsObject o = At(3062, d.x, d.y);
    o.team = d.team;
    m.tables[1].push_back(o);
  }
  // Markers: the hill at the crossroads, 12 units across each way, around
  // the free-for-all start points; the spawn points of every kind.
  BmsObject hill = At(6006, 0, 0);
  hill.radius = 12;
  m.tables[2].push_back(hill);
  const struct {
    int32_t start, later, x, y;
  } spawns[] = {{6095, 6002, -4, 4}, {6094, 6001, -200, -290}, {6096, 6003, -190, -310},
                {6097, 6004, 180, 200},   {6098, 6090, 180, -200}, {6099, 6091, -180, 200}};
  for (const auto& k : spawns)
    for (int8_t n = 1; n <= 2; ++n) {
      BmsObject start = At(k.start, k.x + n * 6, k.y);
      start.spawnNumber = n;
      start.heading = 90;
      m.tables[2].push_back(start);
      m.tables[2].push_back(At(k.later, k.x + n * 6, k.y + 12));
    }
  // Air markers: a team 1 start point and a drop point high above the hills.
  BmsObject air = At(6096, -150, -250);
  air.z = 150 * kUnit;
  m.tables[2].push_back(air);
  BmsObject drop = At(6088, 0, 60);
  drop.z = 150 * kUnit;
  m.tables[2].push_back(drop);
  return m;
}

BmsMission Ks2CooperativeMission() {
  BmsMission m = MultiplayerMap("Lakeside", "D08M02", "Take the ridge post from the lakeside camp.");
  m.flags = 0x1000000u;  // cooperative play only
  m.fireMissions = 3;
  m.winConditions[0] = 1;
  // The camp on the east shore of the terrain's lake (the ground about 5
  // units above the water); 50 units west the lake bed lies about 5 units
  // under it. Items: an ammunition box, a supply pack and a field dressing at the
  // water's edge of the camp.
  m.tables[0].push_back(At(4010, -22, 144));
  m.tables[0].push_back(At(4118, -22, 150));
  m.tables[0].push_back(At(4045, -22, 156));
  // Markers: four start points facing the lake, two later ones behind them.
  for (int8_t n = 1; n <= 4; ++n) {
    BmsObject start = At(6094, -16, 134 + 6 * n);
    start.spawnNumber = n;
    start.heading = 180;
    m.tables[2].push_back(start);
  }
  for (int n = 0; n < 2; ++n) m.tables[2].push_back(At(6001, -8, 144 + 8 * n));
  // Organics: the ridge post (group 2), two riflemen holding the hill 200
  // units east of the camp, the fire missions' target.
  for (int n = 0; n < 2; ++n) {
    BmsObject o = Soldier(5000, 150 + 6 * n, 40, 2, 2, 0, 0);
    o.placement |= 0x2;  // hold ground
    o.heading = 90;
    m.tables[3].push_back(o);
  }
  m.groups[1] = Label("Squad");
  m.groups[2] = Label("Ridge post");
  // The script: the ridge post down wins.
  m.triggers = {{0, 1, 4, 2}};
  m.actions = {{14, 0, {1}}, {8, 0, {}}};
  m.events = {ScriptEvent(0, 0, 1, 0, 2)};
  return m;
}

namespace {

// The campaign mission with its script, which wins it within seconds.
std::vector<uint8_t> CampaignFile() {
  BmsMission campaign = Ks2CampaignMission();
  AddKs2DemoScript(&campaign);
  return BuildBms(campaign);
}

// The first quick mission in the snow.
std::vector<uint8_t> SnowyQuickFile() {
  BmsMission quick = Ks2QuickMission();
  quick.flags |= kBmsWeather;
  quick.precipitation = 2;
  return BuildBms(quick);
}

// A terrain's 1024-pixel colour map (its "_col.tga") reduced to 256 x 256 by
// averaging each 4 x 4 block, top row first; empty when the terrain lacks it.
std::vector<uint32_t> ReducedColourMap(const std::string& terrain) {
  const std::string name = terrain + "_col.tga";
  for (const PffFile& f : Ks2DemoTerrains()) {
    if (f.name != name || f.data.size() < 18) continue;
    const int w = f.data[12] | f.data[13] << 8, h = f.data[14] | f.data[15] << 8;
    const size_t first = 18 + f.data[0];
    if (w != 1024 || h != 1024 || f.data.size() < first + size_t{1024} * 1024 * 4) return {};
    std::vector<uint32_t> out(256 * 256);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        uint32_t sum[3] = {};
        for (int dy = 0; dy < 4; ++dy)
          for (int dx = 0; dx < 4; ++dx) {
            // The file's rows run bottom-up.
            const size_t row = static_cast<size_t>(1023 - (4 * y + dy));
            const uint8_t* p = &f.data[first + (row * 1024 + 4 * x + dx) * 4];
            sum[0] += p[2], sum[1] += p[1], sum[2] += p[0];
          }
        out[static_cast<size_t>(y) * 256 + x] = (sum[0] / 16) << 16 | (sum[1] / 16) << 8 | sum[2] / 16;
      }
    return out;
  }
  return {};
}

// The terrain of quick mission D06M0i: the first on the dry ground, the
// others every other one on the green hills.
const char* QuickMissionTerrain(int i) { return i > 1 && i % 2 ? "demo" : "dry"; }

}  // namespace

std::vector<PffFile> Ks2QuickMissions() {
  const char* const titles[] = {"Dry Crossing", "Night Patrol", "Ridge Watch", "Supply Run",
                                "Radio Silence", "Dust Line", "Last Light", "Long Road"};
  std::vector<PffFile> files;
  for (int i = 2; i <= 9; ++i) {
    BmsMission m = Ks2QuickMission();
    char code[8];
    std::snprintf(code, sizeof code, "D06M%02d", i);
    m.title = titles[i - 2];
    m.dialogue = code;
    m.stringTable = code;
    m.terrain = QuickMissionTerrain(i);
    files.push_back({std::string(code) + ".BMS", BuildBms(m), false});
  }
  return files;
}

const std::vector<Ks2CampaignMissionText>& Ks2CampaignMissionTexts() {
  static const std::vector<Ks2CampaignMissionText> texts = {
      {"D03M01", "Cold Landing", "Land on the ice shelf and take the radio hut.", 0},
      {"D03M02", "White Out", "Cross the ice in the storm and clear the depot.", 0},
      {"D03M03", "River Mouth", "Take the jetty where the river meets the lake.", 1},
      {"D03M04", "Tea Hills", "Clear the ridge above the plantation.", 1},
      {"D03M05", "Red Road", "Hold the red dirt road until the column is through.", 1},
      {"D03M06", "Market Day", "Find the arms cache under the market.", 1},
      {"D03M07", "Green Wall", "Break through the forest line by night.", 1},
      {"D03M08", "Falls", "Take the bridge above the falls.", 1},
      {"D03M09", "Pass", "Seize the mountain pass before the snow.", 2},
      {"D03M10", "Vineyard", "Clear the vineyard terraces.", 2},
      {"D03M11", "Old Fort", "Take the old fort on the hill.", 2},
      {"D03M12", "Pipeline", "Guard the pumping station.", 2},
      {"D03M13", "Black Sea", "Clear the harbour front.", 2},
      {"D03M15", "Capital", "End it in the capital.", 2},
      {"D05M01", "Dry Lake", "Cross the dry lake bed to the well.", 3},
      {"D05M02", "Oasis", "Hold the oasis until the trucks arrive.", 3},
      {"D05M03", "Sand Sea", "Find the downed crew among the dunes.", 3},
      {"D05M04", "Border Post", "Take the border post at dawn.", 3},
      {"D05M05", "Dust Storm", "Reach the airstrip through the storm.", 3},
      {"D05M06", "Steppe", "Clear the villages along the steppe road.", 4},
      {"D05M07", "Rail Yard", "Take the rail yard intact.", 4},
      {"D05M08", "Launch Site", "Secure the old launch site.", 4},
      {"D05M09", "Salt Flats", "Cross the salt flats unseen.", 4},
      {"D05M10", "Mine Shaft", "Clear the mine and its shafts.", 4},
      {"D05M11", "Ghost Town", "Search the abandoned town.", 4},
      {"D05M12", "Dam", "Keep the dam from being blown.", 4},
      {"D05M13", "Convoy", "Stop the convoy on the river road.", 4},
      {"D05M15", "Last Stand", "Hold the hill to the end.", 4},
  };
  return texts;
}

std::vector<PffFile> Ks2CampaignMissions() {
  std::vector<PffFile> files;
  int n = 0;
  for (const Ks2CampaignMissionText& t : Ks2CampaignMissionTexts()) {
    BmsMission m = Ks2CampaignMission();
    AddKs2DemoScript(&m);
    m.title = t.title;
    m.dialogue = t.code;
    m.briefing = t.brief;
    if (n++ % 2) m.terrain = "dry";
    // The first region of each campaign (0 and 3) asks for nothing.
    if (t.region != 0 && t.region != 3) m.campaignMask = int32_t{1} << (kKs2CampaignFirstBit + t.region);
    // Won, the mission opens the next region: its bit, then the win.
    m.events[3].firstAction = static_cast<int32_t>(m.actions.size());
    m.events[3].actionCount = 2;
    BmsAction bit;
    bit.kind = 5;
    bit.p[0] = kKs2CampaignFirstBit + t.region + 1;
    bit.p[1] = 1;
    BmsAction won;
    won.kind = 8;
    m.actions.push_back(bit);
    m.actions.push_back(won);
    files.push_back({std::string(t.code) + ".BMS", BuildBms(m), false});
  }
  return files;
}

std::vector<PffFile> Ks2BriefingPictures() {
  std::vector<PffFile> files;
  for (const char* terrain : {"demo", "dry"}) {
    const std::vector<uint32_t> map = ReducedColourMap(terrain);
    if (map.empty()) continue;
    files.push_back({std::string(terrain) + ".JPG", JpegFile(256, 256, map), false});
    // The previews the Quick Mission screen shows beside its list: each
    // mission's terrain map as a picture (the loose mission's too).
    std::vector<uint32_t> opaque(map);
    for (uint32_t& p : opaque) p |= 0xFF000000u;
    const std::vector<uint8_t> preview = Tga32File(256, 256, opaque);
    std::vector<std::string> codes;
    for (int i = 1; i <= 9; ++i)
      if (std::string(terrain) == QuickMissionTerrain(i)) codes.push_back("D06M0" + std::to_string(i));
    if (std::string(terrain) == "demo") codes.push_back("D02M01");
    for (const std::string& code : codes) files.push_back({code + ".TGA", preview, false});
  }
  return files;
}

std::vector<PffFile> Ks2LooseMissions() { return {{"D02M01.BMS", BuildBms(Ks2MainMenuMission()), false}}; }

std::vector<PffFile> Ks2Missions() {
  std::vector<PffFile> files = {{"D01M01.BMS", CampaignFile(), false},
                                {"D02M01.BMS", BuildBms(Ks2MainMenuMission()), false},
                                {"D06M01.BMS", SnowyQuickFile(), false}, Ks2MissionStrings()};
  for (PffFile& f : Ks2QuickMissions()) files.push_back(std::move(f));
  for (PffFile& f : Ks2CampaignMissions()) files.push_back(std::move(f));
  files.push_back({"D08M01.BMS", BuildBms(Ks2MultiplayerMission()), false});
  files.push_back({"D08M02.BMS", BuildBms(Ks2CooperativeMission()), false});
  for (PffFile& f : Ks2BriefingPictures()) files.push_back(std::move(f));
  return files;
}

}  // namespace demo
