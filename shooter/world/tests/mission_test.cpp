/*
 * Writes small mission files with the mission writer, reads them back and checks what arrives in
 * the world tables, the mission data, the setup and the script state. The full load fills all of
 * these, while the header probes and the spawn point reader only hand back values for a list or a
 * map. Nearly all of it is global state, so the fixture sets it up before every test and puts it
 * back afterwards. Files are named without a folder, because the fixture first moves into a
 * temporary one.
 */
#include "shooter/world/mission.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/tests/temp_folder.h"
#include "shooter/system/file.h"
#include "shooter/system/math.h"
#include "shooter/system/mem.h"
#include "shooter/system/diag.h"
#include "shooter/world/script.h"
#include "shooter/world/world.h"
#include "tools/lib/bms_writer.h"
#include "tools/lib/pff_writer.h"

namespace ks2 {
namespace {

constexpr int32_t kSoldierId = 5000, kMarkerId = 6005, kKeyId = 6013, kStartId = 6038, kCrateId = 4000;

// The box observer captures nothing, so the texts it receives are gathered in a global that SetUp
// empties.
std::vector<std::string> g_boxes;

class MissionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    math_InitSineTable();
    ASSERT_EQ(mem_Init(), 0);  // the script's arrays come from the pool
    std::memset(items_, 0, sizeof items_);
    // Index 0 is a filler: objects with an undefined id end up with item index 0, so the ids that
    // tests look for start at index 1.
    const int32_t ids[] = {1, kSoldierId, kMarkerId, kKeyId, kStartId, kCrateId};
    for (int i = 0; i < 6; ++i) {
      items_[i].id = ids[i];
      items_[i].type = ids[i] >= 6000 ? 7 : 6;
    }
    // This bit gives the soldier its AI data; the tests that read its path through ai depend on
    // it.
    items_[1].attribBits = 0x4;  // aidata
    itemdef_SetTable(items_, 6);
    world_Services = world_DefaultServices();
    world_Setup = WorldSetup{};
    g_boxes.clear();
    sys_SetBoxObserver([](const char* caption, const char* text) {
      g_boxes.push_back(std::string(caption) + ": " + text);
    });
    file_Init();
    // Remembered before the move into the temporary folder, so that TearDown can go back.
    previous_ = plat::CurrentFolder();
    ASSERT_TRUE(plat::SetCurrentFolder(tmp_.path()));
  }
  void TearDown() override {
    script_Reset();
    sys_SetBoxObserver(nullptr);
    file_CloseArchives();
    file_Init();
    // Leaves the temporary folder before tmp_ is destroyed, which happens only after TearDown.
    plat::SetCurrentFolder(previous_);
    // The item table points at items_, a member of the fixture, so it is let go before the fixture
    // dies.
    itemdef_SetTable(nullptr, 0);
    world_Services = world_DefaultServices();
    world_Setup = WorldSetup{};
  }
  static void Write(const char* name, const std::vector<uint8_t>& bytes) {
    // A failed ASSERT leaves only this helper; the test that called it runs on.
    ASSERT_TRUE(plat::WriteFileAtomic(name, bytes));
  }
  // A small mission: a soldier on a looping three-node path, markers, a
  // one-node path, names and a script block.
  static demo::BmsMission Small() {
    demo::BmsMission m;
    m.title = "Test Mission";
    m.terrain = "terra";
    m.stringTable = "D01M01";
    m.colourScheme = 2;
    m.windSpeed = 12;
    demo::BmsObject soldier;
    soldier.itemId = kSoldierId;
    soldier.group = 3;
    soldier.path = 1;
    // Counted from 0, so this is the last node of the three-node path.
    soldier.node = 2;
    m.tables[0].push_back(soldier);
    for (int i = 0; i < 4; ++i) {
      demo::BmsObject marker;
      marker.itemId = kMarkerId;
      marker.x = i << 16;
      m.tables[2].push_back(marker);
    }
    // Nodes are indexes into the marker table: path 1 uses markers 0 to 2, path 2 only marker 3.
    m.paths[1].nodes = {0, 1, 2};
    m.paths[2].nodes = {3};
    m.names = {{7, "Alpha"}, {8, "A name longer than fifteen"}};
    m.events.resize(2);
    m.actions.resize(1);
    return m;
  }

  ItemDef items_[6];
  plat::testing::TempFolder tmp_;
  std::string previous_;
};

TEST_F(MissionTest, LoadFillsTablesPathsGroupsNamesAndHeader) {
  Write("M.BMS", demo::BuildBms(Small()));
  ASSERT_EQ(mission_Load("M.BMS", nullptr, 1), 1);
  const MissionHeader* h = mission_GetHeader();
  EXPECT_STREQ(h->title, "Test Mission");
  EXPECT_STREQ(h->terrainName, "terra");
  EXPECT_EQ(h->colourScheme, 2);
  EXPECT_EQ(h->windSpeed, 12);
  EXPECT_EQ(world_Setup.colourScheme, 2);
  EXPECT_EQ(world_Tables.count[kItems], 1);
  EXPECT_EQ(world_Tables.count[kMarkers], 4);
  const DCB& soldier = world_Table(kItems)[0];
  EXPECT_EQ(soldier.itemIndex, 1);
  EXPECT_EQ(soldier.group, 3);
  ASSERT_NE(soldier.ai, nullptr);
  EXPECT_EQ(soldier.ai->pathIndex, 1);
  EXPECT_EQ(soldier.ai->pathNode, 2);
  EXPECT_EQ(mission_Data.paths[1].nodeCount, 3);
  EXPECT_EQ(mission_Data.paths[1].flags & kPathOneNode, 0u);
  EXPECT_EQ(mission_Data.paths[2].flags & kPathOneNode, kPathOneNode);
  EXPECT_EQ(mission_Data.names[0].number, 7);
  EXPECT_STREQ(mission_Data.names[0].name, "Alpha");
  EXPECT_STREQ(mission_Data.names[1].name, "A name longer t");  // cut to 15
  EXPECT_STREQ(mission_FileName(), "M.BMS");
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(MissionTest, ProbesAndReaderAgreeOnWhatIsAMission) {
  struct Case {
    const char* what;
    uint8_t version;
    bool badMagic;
    bool write;
    int full, probe;
  } cases[] = {
      {"version 15", 15, false, true, 1, 1},
      {"version 16", 16, false, true, 1, 0},
      {"version 14", 14, false, true, 0, 0},
      {"bad magic", 15, true, true, 0, 0},
      {"missing", 15, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    // Removes the file of the case before, or the "missing" case would find it.
    std::remove("P.BMS");
    demo::BmsMission m = Small();
    m.version = c.version;
    std::vector<uint8_t> bytes = demo::BuildBms(m);
    if (c.badMagic) bytes[1] = 'X';
    if (c.write) Write("P.BMS", bytes);
    MissionHeader h;
    // Filled with a pattern, so the check below shows that a refused probe clears the whole header
    // and does not merely leave it alone.
    std::memset(&h, 0xAB, sizeof h);
    EXPECT_EQ(mission_ReadHeader("P.BMS", &h), c.probe) << c.what;
    if (!c.probe) {
      MissionHeader zero{};
      EXPECT_EQ(std::memcmp(&h, &zero, sizeof h), 0) << c.what;
    } else {
      EXPECT_STREQ(h.title, "Test Mission");
    }
    EXPECT_EQ(mission_ReadHeaderFromDisk("P.BMS", &h), c.probe) << c.what;
    EXPECT_EQ(mission_Load("P.BMS", nullptr, 1), c.full) << c.what;
    // The last argument must not change whether a file is accepted, so both values are tried.
    EXPECT_EQ(mission_Load("P.BMS", nullptr, 0), c.full) << c.what;
  }
}

TEST_F(MissionTest, ProbeSearchesArchivesFirstAndRestoresPreferDisk) {
  demo::BmsMission loose = Small();
  // The two copies differ only in title, which shows where the probe read from.
  loose.title = "Loose";
  Write("Q.BMS", demo::BuildBms(loose));
  std::vector<demo::PffFile> files{{"Q.BMS", demo::BuildBms(Small())}};
  std::string error;
  ASSERT_TRUE(demo::WritePff("ks2.pff", files, &error)) << error;
  ASSERT_EQ(mem_Init(), 0);
  ASSERT_EQ(mem_InitSysPool(), 0);
  ASSERT_EQ(mem_InitTempPool(), 0);
  PffArchive* archive = pff_Open("ks2.pff");
  ASSERT_NE(archive, nullptr);
  file_SetCurrentArchive(archive);
  // Set to prefer the disk, yet the probe has to answer from the archive.
  file_SetPreferDisk(1);
  MissionHeader h;
  EXPECT_EQ(mission_ReadHeader("Q.BMS", &h), 1);
  EXPECT_STREQ(h.title, "Test Mission");
  // The call returns the setting it replaces, so this 1 shows that the probe put the preference
  // back.
  EXPECT_EQ(file_SetPreferDisk(1), 1);
  // The archive is taken out of use before it is closed, so that file lookups no longer refer to
  // it.
  file_SetCurrentArchive(nullptr);
  pff_Close(archive);
  mem_ReleaseAll();
}

TEST_F(MissionTest, CountsOverTheLimitShowABoxAndSkipTheSurplus) {
  demo::BmsMission m = Small();
  demo::BmsObject crate;
  crate.itemId = kCrateId;
  // Replaces the soldier too: 1025 crates, one over the limit.
  m.tables[0].assign(1025, crate);
  m.tables[0][1023].itemId = 99;  // not defined: an empty slot, still counted
  Write("B.BMS", demo::BuildBms(m));
  ASSERT_EQ(mission_Load("B.BMS", nullptr, 1), 1);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Error: Too many items 1025 (max is 1024)");
  EXPECT_EQ(world_Tables.count[kItems], 1024);
  EXPECT_EQ(world_Table(kItems)[1022].itemIndex, 5);
  EXPECT_EQ(world_Table(kItems)[1023].itemIndex, 0);
  EXPECT_EQ(world_Tables.count[kMarkers], 4);  // the file position was kept
  EXPECT_EQ(mission_Data.paths[1].nodeCount, 3);
  EXPECT_STREQ(mission_Data.names[0].name, "Alpha");

  // Exactly at the limit no box may appear.
  m.tables[0].resize(1024);
  Write("B.BMS", demo::BuildBms(m));
  g_boxes.clear();
  ASSERT_EQ(mission_Load("B.BMS", nullptr, 1), 1);
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(MissionTest, IndexesOutOfRangeCountAsNone) {
  struct Case {
    const char* what;
    int8_t group, path, node;
    int32_t nodeCount;   // of path 1 (-1: its three nodes)
    int32_t firstNode;   // of path 1
    int expectGroup, expectPath;
  } cases[] = {
      {"sound", 5, 1, 2, -1, 0, 5, 1},
      {"group 64", 64, 1, 0, -1, 0, 0, 1},
      {"group -1", -1, 1, 0, -1, 0, 0, 1},
      {"path -1", 0, -1, 0, -1, 0, 0, 0},
      {"start node past the path", 0, 1, 3, -1, 0, 0, 0},
      {"node count 33", 0, 1, 0, 33, 0, 0, 0},
      {"node index past the markers", 0, 1, 0, -1, 4, 0, 0},
  };
  for (const Case& c : cases) {
    demo::BmsMission m = Small();
    m.tables[0][0].group = c.group;
    m.tables[0][0].path = c.path;
    m.tables[0][0].node = c.node;
    m.paths[1].nodeCount = c.nodeCount;
    m.paths[1].nodes[0] = c.firstNode;
    Write("V.BMS", demo::BuildBms(m));
    ASSERT_EQ(mission_Load("V.BMS", nullptr, 1), 1) << c.what;
    const DCB& d = world_Table(kItems)[0];
    EXPECT_EQ(d.group, c.expectGroup) << c.what;
    ASSERT_NE(d.ai, nullptr);
    EXPECT_EQ(d.ai->pathIndex, c.expectPath) << c.what;
    // A count over 32 must not survive the load, since later code may go by it when it walks the
    // nodes.
    EXPECT_LE(mission_Data.paths[1].nodeCount, 32) << c.what;
  }
  // The start-node byte of a keyed marker is its key and stays as it is.
  demo::BmsMission m = Small();
  demo::BmsObject key;
  key.itemId = kKeyId;
  key.node = 99;
  m.tables[2].push_back(key);
  Write("K.BMS", demo::BuildBms(m));
  ASSERT_EQ(mission_Load("K.BMS", nullptr, 1), 1);
  // The fifth marker, after the four from Small. Its byte lands in speed, and 99 passes although
  // no path is that long.
  EXPECT_EQ(world_Table(kMarkers)[4].speed, 99);
}

TEST_F(MissionTest, TruncatedFilesAreRefused) {
  const std::vector<uint8_t> good = demo::BuildBms(Small());
  // The cuts fall near the start, further in and close to the end; the last lacks a single byte,
  // and even that is refused.
  for (size_t cut : {size_t{100}, size_t{520 + 50}, good.size() - 300, good.size() - 1}) {
    Write("T.BMS", std::vector<uint8_t>(good.begin(), good.begin() + cut));
    EXPECT_EQ(mission_Load("T.BMS", nullptr, 1), 0) << cut;
  }
}

TEST_F(MissionTest, SpawnPointsAreListedOnTheMap) {
  demo::BmsMission m = Small();
  auto spawn = [](int8_t number, int32_t x, int32_t y, uint32_t placement) {
    demo::BmsObject o;
    o.itemId = kCrateId;
    o.spawnNumber = number;
    o.x = x;
    o.y = y;
    o.team = 2;
    o.placement = placement;
    return o;
  };
  m.tables[0].push_back(spawn(1, 40 << 18, 10 << 18, 0));
  // Numbers 2 and 3 are left out of the result because of their placement bits 0x10 and 0x40,
  // while 0x80 on number 4 does not exclude it.
  m.tables[0].push_back(spawn(2, 0, 0, 0x10));
  m.tables[0].push_back(spawn(3, 0, 0, 0x40));
  m.tables[1].push_back(spawn(4, -(8 << 18), -(6 << 18), 0x80));
  m.tables[1].push_back(spawn(5, 0, 0, 0));
  for (int32_t x : {1 << 18, 3 << 18}) {
    demo::BmsObject start;
    start.itemId = kStartId;
    start.x = x;
    start.y = 2 << 18;
    m.tables[2].push_back(start);
  }
  Write("S.BMS", demo::BuildBms(m));
  int32_t out[4][4] = {};
  int32_t sx = 0, sy = 0;
  // The limit of 2 holds although the array has four rows, so number 5 is not listed.
  ASSERT_EQ(mission_ReadSpawnPoints("S.BMS", out, 2, &sx, &sy), 2);
  EXPECT_EQ(out[0][0], 1);
  // The map's centre is 512 and a step is 1 << 18: x gives 512 + 40 = 552, and y runs downwards,
  // 512 - 10 = 502.
  EXPECT_EQ(out[0][1], 552);
  EXPECT_EQ(out[0][2], 502);
  EXPECT_EQ(out[0][3], 2);
  EXPECT_EQ(out[1][0], 4);
  EXPECT_EQ(out[1][1], 504);
  EXPECT_EQ(out[1][2], 518);
  // The last start marker wins: 512 + 3 = 515, where the mean of the two would give 514.
  EXPECT_EQ(sx, 515);
  EXPECT_EQ(sy, 510);
  EXPECT_EQ(mission_ReadSpawnPoints("none.BMS", out, 2, &sx, &sy), 0);
}

}  // namespace
}  // namespace ks2

namespace ks2 {
namespace {

// The script is read with the mission, its area trigger bound to the keyed
// markers just placed, and every load (a restart too) inverts the toggle.
TEST_F(MissionTest, ScriptIsReadBoundAndToggledByEveryLoad) {
  demo::BmsMission m = Small();
  for (int32_t x : {10, 20}) {
    demo::BmsObject key;
    key.itemId = kKeyId;
    key.x = x << 16;
    key.y = x << 16;
    key.node = 9;  // the marker key
    m.tables[2].push_back(key);
  }
  demo::BmsEvent e;
  e.triggerCount = 2;
  m.events = {e};
  // The 9 in the first trigger is the key shared by the two markers above; the second trigger
  // tests the toggle.
  m.triggers = {{0x2, 1, 10, 3, 9, 0}, {0, 4, 0, 0, 0, 0}};
  m.actions.clear();
  Write("S.BMS", demo::BuildBms(m));
  ASSERT_EQ(mission_Load("S.BMS", nullptr, 1), 1);
  ASSERT_EQ(script_State.eventCount, 1);
  // Small has markers 0 to 3, so the two keyed ones are 4 and 5, and the load writes those indexes
  // into the trigger.
  EXPECT_EQ(script_State.triggers[0].p2, 4);
  EXPECT_EQ(script_State.triggers[0].p3, 5);
  // The later checks compare with this value rather than a fixed one, so the test does not depend
  // on where the toggle starts. The second load flips it and the third brings it back.
  const int32_t first = script_State.toggle;
  EXPECT_EQ(trigger_Test(&script_State.triggers[1]), first);
  ASSERT_EQ(mission_Load("S.BMS", nullptr, 1), 1);
  EXPECT_NE(script_State.toggle, first);
  EXPECT_EQ(trigger_Test(&script_State.triggers[1]), script_State.toggle);
  ASSERT_EQ(mission_Load("S.BMS", nullptr, 1), 1);
  EXPECT_EQ(script_State.toggle, first);
}

}  // namespace
}  // namespace ks2
