/*
 * Checks the demo operations, campaign databases, battle files and saves, partly in process and
 * partly by running the hf4camp tool on data written to a temporary folder. The first three tests
 * read the demo specs directly; the later ones write files, run the tool's dump, new or phases
 * command and search or compare the printed text. Two embedded Python scripts decode the same
 * files independently, so the writers and the tool are not just checked against themselves. The
 * first test fills the global hf4::BattleGroupDefs and empties it again. In the tool tests the
 * files must be written before the tool runs, and damage to a file comes last, after the intact
 * one has been read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <fstream>

#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "tools/lib/demo_hf4.h"
#include "tools/lib/hf4_campaign_db_writer.h"
#include "tools/lib/hf4_campaign_writer.h"
#include "tools/lib/hf4_demo_saves.h"
#include "tools/lib/hf4_map_writer.h"
#include "tools/lib/hf4_roster_writer.h"
#include "wargame/campaign/area_graph.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/net/transfer.h"
#include "platform/core/paths.h"
#include "wargame/shell/tests/shell_fixture.h"

namespace {

using plat::testing::RunCommand;

TEST(Hf4CampaignTest, DemoDefinitionsAreValidOverTheirBattleGroupRows) {
  // The parsed rows land in a global table that the loops below index by row number, so this has
  // to succeed before anything else is checked.
  ASSERT_TRUE(hf4::ParseBattleGroupDefs(demo::BattleGroupsAdb(demo::DemoBattleGroupDefs()), hf4::BattleGroupDefs));
  ASSERT_EQ(hf4::BattleGroupDefs.size(), 42u);
  // Rows 0 to 20 belong to side 1 and rows 21 to 41 to side 0, 21 rows for each side. Row 21 is
  // thus the first of side 0, which the database tests below rely on.
  for (size_t k = 0; k < 42; ++k) EXPECT_EQ(hf4::BattleGroupDefs[k].side, k <= 20 ? 1 : 0) << k;
  for (demo::DemoDefinition& d : demo::DemoDefinitions()) {
    EXPECT_TRUE(hf4::ValidateOpDefinition(d.definition)) << d.path;
    EXPECT_EQ(hf4::FirstDefinitionMap(d.definition), 0) << d.path;
    // Each group is placed once, on a row of its side, on a map of the operation.
    std::set<int> rows;
    // The set of rows is declared outside this loop, so it spans both sides: a row listed by side
    // 0 and again by side 1 counts as a duplicate too.
    for (int side = 0; side < 2; ++side)
      for (const hf4::OpPlacement& p : d.definition.placements[size_t(side)]) {
        // A placement's definition is a row number in the global table, not a pointer or a name,
        // so a renumbered table would silently give the group to the other side without this
        // check.
        EXPECT_EQ(hf4::BattleGroupDefs[size_t(p.definition)].side, side) << d.path << " row " << p.definition;
        // insert().second is false when the row is already in the set, which is how a group placed
        // twice shows up.
        EXPECT_TRUE(rows.insert(p.definition).second) << d.path << " row " << p.definition;
        // A mapState of -1 marks a map that is not part of the operation, so a group placed there
        // would have no ground to stand on.
        EXPECT_NE(d.definition.mapState[size_t(p.map)], -1) << d.path << " map " << int(p.map);
      }
  }
  // The table outlives the test, so it is emptied to keep these rows from leaking into later tests
  // in the same process.
  hf4::BattleGroupDefs.clear();
}

// Checks the links between maps in two passes: the first gathers the map numbers, the second
// follows the roads out of each battle file.
TEST(Hf4CampaignTest, TheOperationMapsAreJoinedByRoadsTheStrategicMapShows) {
  std::set<int> indices;
  for (const demo::DemoOperationMap& m : demo::DemoOperationMaps()) {
    // Gathered in full before any link is checked, because a road may lead to a map that comes
    // later in the list.
    indices.insert(m.index);
    // Index.mpi gives a name 9 bytes, as the Python reader below cuts it (43 names in 387 bytes),
    // so 8 characters leave room for the closing zero.
    EXPECT_LE(m.map.name.size(), 8u) << m.map.name;
  }
  // Counts distinct numbers, since the set drops repeats; two maps with the same index would count
  // once.
  EXPECT_GE(indices.size(), 6u);
  for (const demo::DemoOperationMap& m : demo::DemoOperationMaps()) {
    // Maps 0 and 1 have their battle files from one builder and the maps above them from another,
    // so both builders' roads are covered here.
    const demo::BattleFileSpec b = m.index <= 1 ? demo::DemoBattleFile(m.map.name, m.index, 4, 4)
                                                : demo::DemoHinterlandBattleFile(m.map.name, m.index);
    int roads = 0;
    for (const demo::BattleLocationSpec& l : b.locations) {
      // Only a location worth exactly 50 points whose link is not 254 is taken as a road to
      // another map; other locations are passed over.
      if (l.points != 50 || l.link == 254) continue;
      ++roads;
      EXPECT_TRUE(indices.count(l.link)) << m.map.name << " to " << l.link;
      // Being in the operation is not enough: BorderSlot must also know the pair, and gives -1
      // when it has no slot for a border between the two maps.
      EXPECT_NE(hf4::BorderSlot(m.index, l.link), -1) << m.map.name << " to " << l.link;
    }
    // Without this the loop would pass for a map whose locations were all skipped, as the checks
    // above would not have run at all.
    EXPECT_GE(roads, 1) << m.map.name;
  }
}

// The campaign's name is held in two places, string 19461 of the resource library and the
// definition itself. Both are compared with the same constant so that neither can drift from the
// other.
TEST(Hf4CampaignTest, TheCampaignIsNamedByItsLibraryText) {
  hf4::LoadResourceLibraryFrom(hf4::testing::BuiltResource("HFResourceDLL"));
  EXPECT_STREQ(hf4::GetResString(19461), demo::kCampaignName);
  // Comes after the comparison above, which is the last use of the string the library handed out.
  hf4::FreeStringCache();
  EXPECT_EQ(demo::DemoDefinitions()[2].definition.name, demo::kCampaignName);
  // Kind 3 at index 2 pins the place of the campaign in the list; inserting a definition before it
  // would break this test.
  EXPECT_EQ(demo::DemoDefinitions()[2].definition.kind, 3);
}

// The definition file read with Python's struct, printed as hf4camp prints it.
constexpr const char* kReader = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
pos = 0
def take(fmt):
    global pos
    values = struct.unpack_from('<' + fmt, data, pos)
    pos += struct.calcsize('<' + fmt)
    return values
def text(n):
    raw = take('%ds' % n)[0]
    return raw.split(b'\0')[0].decode('latin-1').replace('\\', '\\\\').replace('\r', '\\r').replace('\n', '\\n')
def line(name, value): print('%s = %s' % (name, value))
line('name', text(260)); line('description', text(52))
kind, version = take('ii'); line('kind', kind); line('version', version)
line('turnCount', take('b')[0]); line('option', take('i')[0]); line('mapCount', take('b')[0])
briefings = [text(4096), text(4096)]
for side in range(2): line('briefing[%d]' % side, briefings[side])
size = 12 if version == 19990323 else 16
for side in range(2):
    support, count = take('ii')
    line('supportLevel[%d]' % side, support); line('placementCount[%d]' % side, count)
    for k in range(count):
        if size == 16: definition, m, arrival, later = take('ib3xib3x')
        else: (definition, m, arrival), later = take('ib3xi'), -1
        at = 'placement[%d][%d].' % (side, k)
        line(at + 'definition', definition); line(at + 'map', m)
        line(at + 'arrivalTurn', arrival); line(at + 'laterMap', later)
while True:
    index = take('B')[0]
    if index == 0xFF: break
    state, owner = take('bb')
    line('map[%d].state' % index, state); line('map[%d].startOwner' % index, owner)
line('startTurn', take('i')[0])
for side in range(2): line('resupplyLevel[%d]' % side, take('i')[0])
)";

// Runs both readers on the same definition files and wants identical text, so a change to the
// tool's line names, order or escapes must be made in kReader as well.
TEST(Hf4CampaignTest, TheDumpToolPrintsWhatPythonReads) {
  if (!RunCommand("command -v python3 >/dev/null 2>&1")) GTEST_SKIP() << "python3 not installed";
  plat::testing::TempFolder dir;
  ASSERT_TRUE(demo::WriteHf4Definitions(dir.path()));
  const std::string script = dir / "reader.py";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python opens it.
  std::ofstream(script) << kReader;
  const std::string tool = std::string(HFKS_BINARY_DIR) + "/tools/hf4camp";
  for (const demo::DemoDefinition& d : demo::DemoDefinitions()) {
    const std::string file = dir / d.path;
    const auto dumped = RunCommand(tool + " dump " + file);
    const auto read = RunCommand("python3 " + script + " " + file);
    ASSERT_TRUE(dumped && read) << d.path;
    // The script reads 12-byte placements for version 19990323 and 16-byte ones otherwise. The
    // shorter kind has no later map, and the script prints laterMap as -1 for it, so the tool must
    // do the same.
    EXPECT_EQ(*dumped, *read) << d.path;
    // Two readers that agree could still both be reading a wrongly written file, so one value is
    // also traced back to the spec in memory.
    EXPECT_NE(dumped->find("placement[1][0].definition = " + std::to_string(d.definition.placements[1][0].definition) +
                           "\n"),
              std::string::npos)
        << d.path;
  }
  // A file that does not exist and one that is no definition (the Python script itself) must both
  // make the tool fail, not print an empty dump.
  EXPECT_FALSE(RunCommand(tool + " dump " + (dir / "missing.op") + " 2>/dev/null"));
  EXPECT_FALSE(RunCommand(tool + " dump " + script + " 2>/dev/null"));
}

// Reads the demo campaign databases by their documented layouts.
constexpr const char* kDatabaseReader = R"(
import struct, sys, zlib
program = sys.argv[1]
index = open(program + '/Maps/Index.mpi', 'rb').read()
assert len(index) == 387
names = [index[9 * i:9 * i + 9].split(b'\0')[0].decode() for i in range(43)]
print('maps', names[0], names[1], sum(1 for n in names[2:] if n))
data = open(program + '/Data/Base/BGroups.adb', 'rb').read()
n, packed = struct.unpack_from('<ii', data, 38)
raw = zlib.decompress(data[46:46 + packed])
assert len(raw) == n * 168 and 46 + packed == len(data)
sides = [struct.unpack_from('<b', raw, k * 168 + 60)[0] for k in range(n)]
row = raw[21 * 168:22 * 168]
print('groups', n, sides.count(1), sides[:21] == [1] * 21, struct.unpack_from('<i', row, 0)[0],
      row[4:56].split(b'\0')[0].decode(), struct.unpack_from('<i', row, 56)[0],
      list(struct.unpack_from('<15i', row, 68))[:5], list(row[154:158]), struct.unpack_from('<i', row, 164)[0])
data = open(program + '/Data/Base/FPools.adb', 'rb').read()
pools, n, packed = struct.unpack_from('<iii', data, 38)
raw = zlib.decompress(data[50:50 + packed])
assert len(raw) == n * 424 and 50 + packed == len(data)
last = raw[(n - 1) * 424:n * 424]
print('pools', pools, n, struct.unpack_from('<i', last, 0)[0], last[4:55].split(b'\0')[0].decode(), last[55],
      struct.unpack_from('<ii', last, 56), struct.unpack_from('<4i', last, 64))
)";

// The script asserts the record sizes and that the packed data ends exactly at the end of the
// file, then prints sample fields. A failed assertion ends Python with an error, so no text comes
// back to compare.
TEST(Hf4CampaignTest, TheCampaignDatabasesAsPythonReadsThem) {
  if (!RunCommand("command -v python3 >/dev/null 2>&1")) GTEST_SKIP() << "python3 not installed";
  plat::testing::TempFolder dir;
  ASSERT_TRUE(demo::WriteHf4CampaignDatabases(dir.path()));
  const std::string script = dir / "databases.py";
  std::ofstream(script) << kDatabaseReader;
  const auto read = RunCommand("python3 " + script + " " + dir.path());
  ASSERT_TRUE(read);
  // Row 21 is the one the script cuts out of the unpacked table at bytes 21 * 168 to 22 * 168.
  const hf4::BattleGroupDef row = demo::DemoBattleGroupDefs()[21];
  const auto v = row.commanderValues;
  // Spelled as Python prints it: True, lists in square brackets, tuples in round ones, ", "
  // between items. The map count leaves out two because the script prints names 0 and 1 themselves
  // and counts from the third on. The last of the 240 pool rows holds pool 2 and cell (15, 4),
  // which fits 3 pools of 16 by 5 cells.
  const std::string expected =
      "maps " + demo::DemoSmallMap().name + " " + demo::DemoLargeMap().name + " " +
      std::to_string(demo::DemoOperationMaps().size() - 2) + "\n" +
      "groups 42 21 True 21 " + row.name + " 0 [" + std::to_string(row.teamKinds[0]) + ", " +
      std::to_string(row.teamKinds[1]) + ", " + std::to_string(row.teamKinds[2]) + ", " +
      std::to_string(row.teamKinds[3]) + ", " + std::to_string(row.teamKinds[4]) + "] [" + std::to_string(v[0]) +
      ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) + ", " + std::to_string(v[3]) + "] 0\n" +
      "pools 3 240 2 Axis Kampfgruppe 1 (15, 4) (0, 1, 10, 1)\n";
  EXPECT_EQ(*read, expected);
}

}  // namespace

namespace {

TEST(Hf4CampaignTest, TheDumpToolReadsTheCampaignDatabasesAndBattleFiles) {
  plat::testing::TempFolder dir;
  ASSERT_TRUE(demo::WriteHf4DataSet(dir.path()));
  const std::string program = dir / "Program";
  const std::string tool = std::string(HFKS_BINARY_DIR) + "/tools/hf4camp dump ";
  // The patterns end in a newline to pin the whole value: "link = 1\n" does not match a link of 10
  // or 12.
  const struct {
    const char* file;
    const char* line;
  } rows[] = {
      {"/Maps/Index.mpi", "map[1] = Valley\n"},
      {"/Maps/Hamlet.btd", "location[3].link = 1\n"},
      {"/Maps/Valley.btd", "location[3].name = to The Reich\n"},
      {"/Maps/Valley.btd", "location[2].link = 0\n"},
      {"/Data/Base/BGroups.adb", "group[21].side = 0\n"},
      {"/Data/Base/FPools.adb", "pool[1].cell[4][15][0].count = 14\n"},
  };
  for (const auto& r : rows) {
    const auto dumped = RunCommand(tool + program + r.file);
    ASSERT_TRUE(dumped) << r.file;
    EXPECT_NE(dumped->find(r.line), std::string::npos) << r.file << ": " << r.line;
  }
  // The script above reads two 4-byte numbers from offset 38, so the fixed part ends at 46. At 45
  // bytes the second number has lost its last byte. The cut comes after the loop, which needs the
  // file whole.
  std::filesystem::resize_file(program + "/Data/Base/BGroups.adb", 45);
  EXPECT_FALSE(RunCommand(tool + program + "/Data/Base/BGroups.adb 2>/dev/null"));
}

// Looks for lines that must be printed and, per operation, for one text that must not appear.
TEST(Hf4CampaignTest, TheNewToolBuildsAnOperationAsANewGameDoes) {
  plat::testing::TempFolder dir;
  ASSERT_TRUE(demo::WriteHf4DataSet(dir.path()));
  const std::string program = dir / "Program";
  std::filesystem::copy_file(hf4::testing::BuiltResource("HFResourceDLL"), program + "/HFResourceDLL");
  const std::string tool = std::string(HFKS_BINARY_DIR) + "/tools/hf4camp new ";
  // The absent text closes a gap the expected lines leave. For TwoVillages, grid row 23 must be
  // there and row 24 not, so map 1 has exactly 24 rows numbered from 0. For Crossroads, "teams =
  // 0" would match any group, so its absence says that no group is left without teams, while group
  // 1 of TwoVillages is expected to have none.
  const struct {
    const char* file;
    std::vector<const char*> lines;
    const char* absent;
  } rows[] = {
      // Each side's groups start on the map it holds; nobody enters.
      {"/Data/Ops/TwoVillages.op",
       {"groupCount = 6\n", "group[0].side = 0\n", "group[0].holding = 1\n", "group[3].arrivalTurn = 2\n",
        "group[1].teams = 0\n", "poolCount = 2\n", "entry[0] = -1\n", "entry[1] = -1\n", "map[0].owner[3] = 0\n",
        "map[1].owner[3] = 1\n", "map[0].grid[3] = 0000\n", "map[1].grid[23] = 111111111111111111111111\n"},
       "map[1].grid[24]"},
      // Side 1 enters the hamlet by its east road; the groups are requisitioned.
      {"/Data/Battles/Crossroads.op",
       {"kind = 1\n", "entry[0] = -1\n", "entry[1] = 3\n", "map[0].grid[0] = 0222\n", "map[0].grid[2] = 0211\n",
        "map[0].owner[2] = 0\n", "map[0].owner[3] = 1\n"},
       "teams = 0\n"},
  };
  for (const auto& r : rows) {
    // Error output is dropped, so the lines are looked for in standard output alone.
    const auto printed = RunCommand(tool + program + r.file + " 2>/dev/null");
    ASSERT_TRUE(printed) << r.file;
    for (const char* line : r.lines) EXPECT_NE(printed->find(line), std::string::npos) << r.file << ": " << line;
    EXPECT_EQ(printed->find(r.absent), std::string::npos) << r.file << ": " << r.absent;
  }
  // Not a definition, and a definition outside any data set.
  EXPECT_FALSE(RunCommand(tool + program + "/Maps/Hamlet.txt 2>/dev/null"));
  // The same file was accepted inside the data set above, so a failure here comes from its new
  // place beside Program, not from its contents.
  std::filesystem::copy_file(program + "/Data/Ops/TwoVillages.op", dir / "Loose.op");
  EXPECT_FALSE(RunCommand(tool + (dir / "Loose.op") + " 2>/dev/null"));
}

// Runs phases with fixed seeds: one run against a recorded text, one repeated to show that it is
// reproducible, and one played to the end with a save.
TEST(Hf4CampaignTest, ThePhasesOfTheDemoOperationRunAsRecorded) {
  plat::testing::TempFolder dir;
  ASSERT_TRUE(demo::WriteHf4DataSet(dir.path()));
  const std::string program = dir / "Program";
  std::filesystem::copy_file(hf4::testing::BuiltResource("HFResourceDLL"), program + "/HFResourceDLL");
  const std::string tool = std::string(HFKS_BINARY_DIR) + "/tools/hf4camp phases " + program;
  const auto printed = RunCommand(tool + "/Data/Ops/TwoVillages.op --seed 1 --count 8 2>/dev/null");
  ASSERT_TRUE(printed);
  // Opened in binary so that line ends reach the comparison untouched. A missing recording reads
  // as empty text and then fails to match. Changing the phase output on purpose means recording
  // this file anew.
  std::ifstream in(std::string(HFKS_SOURCE_DIR) + "/tools/lib/tests/golden/hf4camp_phases.txt", std::ios::binary);
  // The extra parentheses around the first iterator keep the compiler from reading this line as a
  // function declaration.
  const std::string recorded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(*printed, recorded);
  // The campaign draws its weather and capacities from the seed.
  const std::string campaign = tool + "/Data/Campaign/Hedgerows.op --count 4 2>/dev/null --seed ";
  // The command ends in "--seed " so that the number can be appended here. The redirection stands
  // before it, which the shell accepts anywhere on the line.
  const auto first = RunCommand(campaign + "5");
  ASSERT_TRUE(first);
  // Compares the optionals whole, so a second run that fails is a mismatch as well.
  EXPECT_EQ(RunCommand(campaign + "5"), first);
  // The computer's groups take the last area held against them on the
  // second day's morning.
  EXPECT_NE(first->find("phase 2: turn 3 8:00 am"), std::string::npos) << *first;
  // From the first morning to the end, every battle and phase through the
  // game's file; the last one saved is a game the dump tool reads.
  const std::string save = program + "/Games/Save/Run";
  const std::string toTheEnd = tool + "/Data/Ops/TwoVillages.op --seed 1 --count 64 --save " + save + " 2>&1";
  const auto run = RunCommand(toTheEnd);
  ASSERT_TRUE(run);
  EXPECT_NE(run->find("  battle on map "), std::string::npos) << *run;
  // The closing line is 17 characters long with its newline. Taking the smaller of 17 and the size
  // keeps the start position from wrapping below zero: for 5 characters of output it is 0 and the
  // whole text is compared.
  EXPECT_EQ(run->substr(run->size() - std::min<size_t>(run->size(), 17)), "  operation over\n") << *run;
  // The second run finds the first one's save at the same path, so this also shows that an earlier
  // save does not change the result. The dump below reads the file as this second run left it.
  EXPECT_EQ(RunCommand(toTheEnd), run);
  const auto dumped = RunCommand(std::string(HFKS_BINARY_DIR) + "/tools/hf4camp dump " + save + " 2>&1");
  ASSERT_TRUE(dumped);
  EXPECT_NE(dumped->find("turnSection.read = 1\n"), std::string::npos) << *dumped;
  // Not an operation, and bad options.
  EXPECT_FALSE(RunCommand(tool + "/Data/Battles/Crossroads.op 2>/dev/null"));
  // A count that is not a number and, next, a seed with no value after it must both be refused
  // rather than replaced by a default.
  EXPECT_FALSE(RunCommand(tool + "/Data/Ops/TwoVillages.op --count x 2>/dev/null"));
  EXPECT_FALSE(RunCommand(tool + "/Data/Ops/TwoVillages.op --seed 2>/dev/null"));
}

// Each save is dumped and searched for lines from several sections; turnSection.read = 1 is
// expected of the two games, but not asked of the battle.
TEST(Hf4CampaignTest, TheDemoSavesAreGamesTheDumpToolReadsSectionBySection) {
  plat::testing::TempFolder dir;
  ASSERT_TRUE(demo::WriteHf4DataSet(dir.path()));
  const std::string library = hf4::testing::BuiltResource("HFResourceDLL");
  ASSERT_TRUE(demo::WriteHf4DemoSaves(dir.path(), library));
  const std::string program = dir / "Program";
  std::filesystem::copy_file(library, program + "/HFResourceDLL");
  // The quote opened here is closed by the callers after the file name, because the saves have
  // spaces in their names.
  const std::string tool = std::string(HFKS_BINARY_DIR) + "/tools/hf4camp dump \"" + program;
  const struct {
    const char* file;
    std::vector<const char*> lines;
  } rows[] = {
      {"/Games/Save/Two Villages",
       {"settings.gameMode = 2\n", "name = Two Villages\n", "kind = 2\n", "saveVersion = 19990917\n",
        "campaign = 0\n", "groupCount = 6\n", "map[0].owners = ", "turnSection.read = 1\n", "turnSection.turn = 0\n"}},
      {"/Games/Save/Hedgerow Campaign",
       {"settings.gameMode = 3\n", "kind = 3\n", "campaign = 1\n", "endCode = 0\n", "turnSection.read = 1\n"}},
      {"/Games/Battles/Crossroads at Dawn", {"kind = 1\n", "description = The crossroads before dawn\n"}},
  };
  for (const auto& r : rows) {
    const auto printed = RunCommand(tool + r.file + "\" 2>&1");
    ASSERT_TRUE(printed) << r.file;
    for (const char* line : r.lines) EXPECT_NE(printed->find(line), std::string::npos) << r.file << ": " << line;
  }
  // A save cut short is refused.
  std::filesystem::resize_file(program + "/Games/Save/Two Villages", 20000);
  // The save was read in full by the loop above, so only its shortening to 20000 bytes can make
  // the dump fail now.
  EXPECT_FALSE(RunCommand(tool + "/Games/Save/Two Villages\" 2>/dev/null"));
}

// A network transfer file of a demo save: the dump tells its kind and both
// sizes as Python's zlib finds them, and whether the stream unpacks.
TEST(Hf4CampaignTest, TheDumpToolReadsATransferFileAsPythonsZlibDoes) {
  plat::testing::TempFolder dir;
  std::vector<uint8_t> source(70000);
  // The squares modulo 251 fit a byte and repeat every 251 bytes; for example, i = 16 gives 256 %
  // 251 = 5. The data is thus the same on each run and packs well.
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * i % 251);
  auto file = *hf4::PackTransferBytes(source, hf4::kTransferWorkingFile);
  const std::string path = dir / "nettrans.adb";
  ASSERT_TRUE(plat::WriteFileAtomic(path, file));
  const auto dumped = RunCommand(std::string(HFKS_BINARY_DIR) + "/tools/hf4camp dump " + path + " 2>&1");
  ASSERT_TRUE(dumped);
  // The packed stream starts after 9 bytes of header, the same 9 that the Python line skips with
  // d[9:].
  const std::string packed = std::to_string(file.size() - 9);
  for (const std::string& line : {std::string("kind = 1\n"), std::string("unpacked size = 70000\n"),
                                 "packed size = " + packed + "\n", std::string("unpacks = yes\n")})
    EXPECT_NE(dumped->find(line), std::string::npos) << line << *dumped;
  // The script stands in single quotes for the shell, so its own double quotes reach Python
  // unchanged.
  const auto python = RunCommand("python3 -c 'import sys,zlib; d=open(sys.argv[1],\"rb\").read(); "
                                 "print(len(zlib.decompress(d[9:])))' " + path);
  ASSERT_TRUE(python);
  EXPECT_EQ(*python, "70000\n");
  // Flips four bits of a byte in the middle, well past the header, and leaves the length alone, so
  // that only the stream is damaged.
  file[file.size() / 2] ^= 0x55;
  ASSERT_TRUE(plat::WriteFileAtomic(path, file));
  const auto damaged = RunCommand(std::string(HFKS_BINARY_DIR) + "/tools/hf4camp dump " + path + " 2>&1");
  // A damaged stream is not an error for the dump: it still ends well and reports the fault in its
  // "unpacks" line.
  ASSERT_TRUE(damaged);
  EXPECT_NE(damaged->find("unpacks = no\n"), std::string::npos) << *damaged;
}

}  // namespace
