// The start-up load, the map index, the battle data files and the
// battle-group and force-pool databases.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/video/backend.h"
#include "tools/lib/hf4_adb_writer.h"
#include "tools/lib/hf4_campaign_db_writer.h"
#include "tools/lib/hf4_roster_writer.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/campaign/battle_groups.h"
#include "wargame/campaign/campaign_data.h"
#include "wargame/campaign/force_pools.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/shell/errors.h"

namespace hf4::test {
namespace {

// The stream is a temporary that closes at the end of the statement, so the whole file is on disk
// before a reader opens it. An existing file of that name is replaced, which lets a test write
// Bridge.btd again with other bytes.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The recording fakes of the start-up steps.
std::vector<int> g_ran;
// The number of the step that reports failure; -1 matches no step, so all of them succeed.
int g_failing = -1;
// Each N makes a separate function, so eight plain function pointers can tell the log which of
// them ran without carrying any data.
template <int N>
int Step() {
  // Logged before the result is chosen, so the failing step appears in g_ran as well.
  g_ran.push_back(N);
  return N == g_failing ? -1 : 1;
}

TEST(CampaignLoad, RunsItsStepsInOrderStopsAtTheFirstFailureAndLoadsOnce) {
  const CampaignLoadStep steps[] = {&Step<0>, &Step<1>, &Step<2>, &Step<3>, &Step<4>, &Step<5>, &Step<6>, &Step<7>};
  for (int failing = 0; failing < 8; ++failing) {
    // Installed again in each round, so every round starts its load from step 0 with the next step
    // failing.
    SetCampaignLoadStepsForTest(steps);
    g_ran.clear();
    g_failing = failing;
    EXPECT_EQ(LoadCampaignData(), -1) << failing;
    std::vector<int> expected;
    // The failing step is itself expected: with failing = 2 the log is 0, 1, 2 and steps 3 to 7
    // are absent.
    for (int k = 0; k <= failing; ++k) expected.push_back(k);
    EXPECT_EQ(g_ran, expected) << failing;
  }
  SetCampaignLoadStepsForTest(steps);
  g_failing = -1;
  g_ran.clear();
  EXPECT_EQ(LoadCampaignData(), 1);
  EXPECT_EQ(g_ran.size(), 8u);
  g_ran.clear();
  // After a success the loader answers 1 without running a step; the failed loads above did not
  // count as loaded.
  EXPECT_EQ(LoadCampaignData(), 1);
  EXPECT_TRUE(g_ran.empty());
  // The steps array is local to this test, so it is taken out of the loader before the test
  // returns.
  SetCampaignLoadStepsForTest({});
}

TEST(MapIndex, NamesEndInsideTheirNineBytesAndAShortFileLeavesTheRestEmpty) {
  std::vector<uint8_t> bytes = demo::BuildMapIndex({"Hamlet", "Valley"});
  // Fills the third nine-byte name, bytes 18 to 26, leaving no room for a terminator. The parser
  // has to end it itself, so the ninth character is lost and "ABCDEFGH" is read back.
  std::memcpy(&bytes[9 * 2], "ABCDEFGHI", 9);  // nine characters, no NUL
  // Leaves 31 bytes: three whole names and four bytes of a fourth.
  bytes.resize(9 * 3 + 4);
  // A leftover in an entry beyond the end of the data, to show that parsing empties such entries
  // instead of leaving old names in place.
  OperationMapNames[10][0] = 'X';
  ParseMapIndex(bytes);
  EXPECT_STREQ(OperationMapNames[0].data(), "Hamlet");
  EXPECT_STREQ(OperationMapNames[1].data(), "Valley");
  EXPECT_STREQ(OperationMapNames[2].data(), "ABCDEFGH");
  EXPECT_STREQ(OperationMapNames[10].data(), "");
  // The table is global, so names left here would be seen by later tests.
  for (auto& name : OperationMapNames) name.fill(0);
}

// Battle data files in a folder of the test's own (the maps path is empty
// without the data folders, so files are read from the working folder).
class BattleFileReaders : public RosterTest {
 protected:
  // Gives map 5 the name Bridge, so that asking for map 5 reads Bridge.btd and Bridge.txt. The
  // seven bytes copied include the terminator. The battle file carries map byte 9, not 5, so a
  // test can tell which of the two numbers ended up in the operation.
  void SetUp() override {
    RosterTest::SetUp();
    plat::UseBackend(plat::BackendKind::Headless);
    plat::headless::Reset();
    std::memcpy(OperationMapNames[5].data(), "Bridge", 7);
    spec_.battleValue = 77;
    spec_.mapIndex = 9;  // the file's own map byte
    spec_.mapName = "Bridge";
    spec_.locations = {{2, 1, 200, "Church", 254}, {0, 0, 0, "Nothing", 254}, {3, 3, 50, "Exit", 4}};
    spec_.briefing = {"Side zero orders.", "Side one orders."};
    Write(spec_);
    std::ofstream("Bridge.txt", std::ios::binary) << "10\r\nThe Bridge\r\n12\r\n15\r\n5\r\n6\r\n";
  }
  void TearDown() override {
    for (auto& name : OperationMapNames) name.fill(0);
    RosterTest::TearDown();
  }
  // Offset 5 + 28 is byte 28 of the first location, since the 32-byte locations begin at offset 5.
  // A value other than zero is stored there so that a load which clears the byte can be told from
  // one that copies it.
  static void Write(const demo::BattleFileSpec& spec, int runTimeByte = 9) {
    std::vector<uint8_t> bytes = demo::BuildBattleFile(spec);
    bytes[5 + 28] = static_cast<uint8_t>(runTimeByte);
    WriteBytes("Bridge.btd", bytes);
  }
  // Gives an empty text when no box was shown, so a search in it fails as an ordinary expectation
  // instead of reading the back of an empty list.
  static std::string LastBox() {
    const auto boxes = plat::headless::Recorded().messageBoxes;
    return boxes.empty() ? "" : boxes.back().text;
  }
  // A member is constructed before SetUp runs, so the folder is in place when SetUp writes its
  // files by bare name.
  InTempFolder work_;
  demo::BattleFileSpec spec_;
};

TEST_F(BattleFileReaders, LoadBattleBlockFillsTheBattleAndTheMapSize) {
  auto op = std::make_unique<Operation>();
  // Values a fresh battle must not keep: the load has to put the strikes back to 0 and the
  // artillery targets back to -1.
  op->airStrikeReady = {1, 1};
  op->artilleryTarget = {40, 41};
  ASSERT_TRUE(LoadBattleBlock(op.get(), 5, 0, 1));
  EXPECT_EQ(op->battle.value, 77);
  EXPECT_EQ(op->battle.map, 9);  // byte 4 wins over the index asked for
  EXPECT_EQ(op->battle.locations[0].value, 200);
  EXPECT_EQ(op->battle.locations[0].raw[28], 0);  // the run-time byte cleared
  EXPECT_EQ(op->battle.locations[2].raw[29], 4);  // the exit's link kept
  EXPECT_EQ(op->battle.mapName, "Bridge");
  EXPECT_EQ(op->battle.briefing[1], "Side one orders.");
  EXPECT_EQ(op->battle.summary.columns, 12);
  EXPECT_EQ(op->battle.summary.rows, 15);
  EXPECT_EQ(op->defender, 1);
  EXPECT_EQ(op->airStrikeReady, (std::array<uint8_t, 2>{0, 0}));
  EXPECT_EQ(op->artilleryTarget, (std::array<int16_t, 2>{-1, -1}));
  // Column 2, row 1 of a 12-column map is megatile 2 + 4 x 1; the location
  // without points at column 0, row 0 is no location.
  EXPECT_TRUE(IsVictoryLocationMegatile(6, op.get()));
  EXPECT_FALSE(IsVictoryLocationMegatile(0, op.get()));
  // Without an operation there are no locations to match, so the answer is false.
  EXPECT_FALSE(IsVictoryLocationMegatile(6, nullptr));
}

TEST_F(BattleFileReaders, LocationsAndSideTextsComeFromTheirOffsets) {
  std::vector<uint8_t> bytes = demo::BuildBattleFile(spec_);
  // Side 1's text starts at 4430 exactly: a text written there alone reads back.
  std::memset(&bytes[334], 'a', 4096);
  // Side 0's field runs from 334 to 334 + 4096 - 1 = 4429 and is filled without a terminator, so
  // reading side 1 even one byte early would give a text starting with 'a'.
  std::memcpy(&bytes[4430], "exact\0", 6);
  WriteBytes("Bridge.btd", bytes);
  std::array<char, 4096> text{};
  ASSERT_TRUE(ReadMapSideText(text, 5, 1));
  EXPECT_STREQ(text.data(), "exact");
  ASSERT_TRUE(ReadMapSideText(text, 5, 0));
  EXPECT_EQ(std::strlen(text.data()), 4095u);  // a full field ends inside the buffer
  std::array<uint8_t, 320> locations{};
  ASSERT_TRUE(ReadMapLocations(locations, 5));
  EXPECT_EQ(locations[0], 2);
  EXPECT_EQ(locations[1], 1);
  EXPECT_EQ(locations[2 * 32 + 29], 4);
  // A map without a file: a warning with the path, an empty text.
  text[0] = 'x';
  EXPECT_FALSE(ReadMapSideText(text, 6, 0));
  EXPECT_EQ(text[0], 0);
  // Map 6 has an empty name in the table, and the path in the warning shows it as a question mark.
  EXPECT_NE(LastBox().find("?.btd"), std::string::npos);
}

TEST_F(BattleFileReaders, OutOfRangeIndicesAreRefusedLikeAMissingFile) {
  struct Row {
    const char* what;
    int mapByte;
    int column, row, points;
    bool ok;
  };
  // The rows stand on both sides of the limits: map byte 42 and column 24 are accepted, 43 and 25
  // are not. A location with no points is not checked, so its column and row of 200 do no harm.
  const Row rows[] = {
      {"in range", 42, 24, 24, 50, true},
      {"map byte 43", 43, 1, 1, 50, false},
      {"map byte 255", 255, 1, 1, 50, false},
      {"column 25", 3, 25, 1, 50, false},
      {"row 200", 3, 1, 200, 100, false},
      {"no points, anywhere", 3, 200, 200, 0, true},
  };
  for (const Row& r : rows) {
    demo::BattleFileSpec spec = spec_;
    spec.mapIndex = r.mapByte;
    spec.locations = {{r.column, r.row, r.points, "Here", 254}};
    Write(spec);
    auto op = std::make_unique<Operation>();
    // Clears the recorded boxes, so the text looked at below belongs to this row and not to an
    // earlier refusal.
    plat::headless::Reset();
    EXPECT_EQ(LoadBattleBlock(op.get(), 5, 0, 0), r.ok) << r.what;
    if (r.ok) continue;
    EXPECT_EQ(op->battle.map, -1) << r.what;  // nothing changed
    EXPECT_NE(LastBox().find("Bridge.btd"), std::string::npos) << r.what;
  }
  // A short file too.
  std::vector<uint8_t> bytes = demo::BuildBattleFile(spec_);
  // The file's length is exact: losing its last byte is enough for a refusal.
  bytes.pop_back();
  WriteBytes("Bridge.btd", bytes);
  auto op = std::make_unique<Operation>();
  EXPECT_FALSE(LoadBattleBlock(op.get(), 5, 0, 0));
}

// Carries the text of a fatal report out to the test as an exception.
struct Reported {
  std::string text;
};
// The hook must not return to its caller, so it throws: the test gets control back with the text
// and the process goes on.
[[noreturn]] void ThrowReported(std::string_view text) { throw Reported{std::string(text)}; }

// A map index too short for the first name would leave every map unnamed: it
// is reported as the damaged file it is. One name is enough to load.
TEST_F(BattleFileReaders, AMapIndexShorterThanOneNameIsReportedAsDamaged) {
  const std::vector<uint8_t> index = demo::BuildMapIndex({"Hamlet", "Valley"});
  SetFatalExitHook(&ThrowReported);
  // Size 8 is the edge, one byte short of a nine-byte name.
  for (const size_t size : {size_t{0}, size_t{1}, size_t{8}}) {
    WriteBytes("Index.mpi", std::vector<uint8_t>(index.begin(), index.begin() + static_cast<std::ptrdiff_t>(size)));
    try {
      LoadMapIndex();
      // Reached when the load returned instead of reporting the damage.
      ADD_FAILURE() << size << " bytes were taken";
    } catch (const Reported& r) {
      EXPECT_NE(r.text.find("Index.mpi"), std::string::npos) << r.text;
    }
  }
  WriteBytes("Index.mpi", std::vector<uint8_t>(index.begin(), index.begin() + 9));
  EXPECT_EQ(LoadMapIndex(), 1);
  SetFatalExitHook(nullptr);
  EXPECT_STREQ(OperationMapNames[0].data(), "Hamlet");
  EXPECT_STREQ(OperationMapNames[1].data(), "");
}

// The databases' bytes as the writers make them.
std::vector<uint8_t> GroupsFile(int32_t count, const std::vector<BattleGroupDef>& rows) {
  // Builds 38 bytes of header, the count at offset 38, the packed size at 42 and the packed rows
  // from 46. The count is written as given and not taken from the rows, so a test can make the two
  // disagree.
  std::vector<uint8_t> raw;
  for (const auto& d : rows) {
    const auto rec = demo::EncodeBattleGroupDef(d);
    raw.insert(raw.end(), rec.begin(), rec.end());
  }
  const auto packed = demo::Pack(raw);
  plat::ByteWriter w;
  w.FixedString("header", 38);
  w.i32(count);
  w.i32(static_cast<int32_t>(packed.size()));
  w.Bytes(packed);
  return w.Take();
}

// A row that passes every check, for tests to damage one field at a time.
BattleGroupDef Row(int id, int side) {
  BattleGroupDef d;
  d.id = id;
  d.name = "Group";
  d.groupClass = 2;
  d.side = static_cast<int8_t>(side);
  d.movePriority = 3;
  d.teamKinds[0] = 7;
  d.text = "Text";
  d.commanderValues = {1, 2, 3, 4};
  d.image = 5;
  d.forcePool = 0;
  return d;
}

TEST(BattleGroupDatabase, ReadsRowsAndRefusesWhatWouldIndexOutside) {
  std::vector<BattleGroupDef> table;
  ASSERT_TRUE(ParseBattleGroupDefs(GroupsFile(2, {Row(0, 1), Row(1, 0)}), table));
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[1].side, 0);
  EXPECT_EQ(table[1].commanderValues, (std::array<uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(table[1].text, "Text");
  // A shorter stream leaves the last rows empty.
  ASSERT_TRUE(ParseBattleGroupDefs(GroupsFile(3, {Row(0, 1)}), table));
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[2].id, -1);
  EXPECT_EQ(table[2].side, -1);
  // An empty row is not checked.
  BattleGroupDef empty;
  // A class far out of range, since 6 is already refused below; it passes here because the row
  // counts as empty.
  empty.groupClass = 99;
  EXPECT_TRUE(ParseBattleGroupDefs(GroupsFile(1, {empty}), table));

  // Changes one field of an otherwise good row, so a refusal can be put down to that field.
  auto bad = [](auto change) {
    BattleGroupDef d = Row(0, 0);
    change(d);
    return GroupsFile(1, {d});
  };
  std::vector<uint8_t> beyond = GroupsFile(1, {Row(0, 0)});
  beyond[42] += 1;  // packed size past the file
  // The last entry, 45 zero bytes, is one short of the 46 that precede the packed rows.
  const std::vector<uint8_t> refused[] = {
      GroupsFile(1, {Row(0, 0), Row(1, 0)}),  // unpacks to more rows than counted
      GroupsFile(-1, {}),
      GroupsFile(200000, {Row(0, 0)}),  // more than 16 MiB of rows
      beyond,
      bad([](BattleGroupDef& d) { d.side = 2; }),
      bad([](BattleGroupDef& d) { d.groupClass = 6; }),
      bad([](BattleGroupDef& d) { d.teamKinds[3] = 39; }),
      bad([](BattleGroupDef& d) { d.teamKinds[3] = -2; }),
      std::vector<uint8_t>(45, 0),
  };
  for (const auto& bytes : refused) {
    EXPECT_FALSE(ParseBattleGroupDefs(bytes, table));
    // A refusal also empties the table; the first one finds a row there from the parse above.
    EXPECT_TRUE(table.empty());
  }
  // A row's pool is checked against the loaded pools.
  ForcePoolTable.assign(1, ForcePoolRow{});
  EXPECT_TRUE(BattleGroupPoolsValid({Row(0, 0), empty}));
  BattleGroupDef far = Row(1, 0);
  far.forcePool = 1;
  EXPECT_FALSE(BattleGroupPoolsValid({far}));
  ForcePoolTable.clear();
}

// Force pools over team types of side 0 with the given kinds and values.
class Pools : public ::testing::Test {
 protected:
  // Cells name team types by their position here: 0, 3 and 4 are of kind 7 with values 10, 40 and
  // 40, 1 is of kind 13 worth 20, and 2 is of kind 15 worth 30. Both sides get the same types.
  void SetUp() override {
    TeamTypes[0].clear();
    for (auto [kind, value] : std::vector<std::pair<int, int>>{{7, 10}, {13, 20}, {15, 30}, {7, 40}, {7, 40}}) {
      TeamType t;
      t.kind = kind;
      t.threatWeight = static_cast<int16_t>(value);
      TeamTypes[0].push_back(t);
    }
    TeamTypes[1] = TeamTypes[0];
  }
  void TearDown() override {
    FreeForcePools();
    FreeCurrentOperation();
    TeamTypes[0].clear();
    TeamTypes[1].clear();
  }
  // Each cell is a pair of team type index and count, for pool 0 of side 0 at the given strength
  // and turn.
  static demo::ForcePoolEntrySpec Entry(int strength, int turn, std::vector<std::array<int32_t, 2>> cells) {
    demo::ForcePoolEntrySpec e;
    e.pool = 0;
    e.name = "Reserve";
    e.side = 0;
    e.strength = strength;
    e.turn = turn;
    e.cells = std::move(cells);
    return e;
  }
  // A failed assertion leaves this helper alone, not the calling test, which then goes on with
  // whatever the table holds.
  static void Install(const std::vector<demo::ForcePoolEntrySpec>& entries) {
    ASSERT_TRUE(ParseForcePools(demo::ForcePoolsAdb(1, entries), ForcePoolTable));
  }
};

TEST_F(Pools, TheDatabaseKeepsWholeEntriesAndRefusesBadFields) {
  std::vector<uint8_t> raw = demo::EncodeForcePoolEntry(Entry(1, 2, {{0, 5}}));
  const auto second = demo::EncodeForcePoolEntry(Entry(1, 3, {{1, 6}}));
  // The file below claims two entries but holds one and a part of another. The whole entry is kept
  // and the partial one is dropped without refusing the file.
  raw.insert(raw.end(), second.begin(), second.begin() + 200);  // half an entry
  auto file = [](int pools, int entries, const std::vector<uint8_t>& records) {
    const auto packed = demo::Pack(records);
    plat::ByteWriter w;
    w.FixedString("header", 38);
    w.i32(pools);
    w.i32(entries);
    w.i32(static_cast<int32_t>(packed.size()));
    w.Bytes(packed);
    return w.Take();
  };
  std::vector<ForcePoolRow> table;
  ASSERT_TRUE(ParseForcePools(file(1, 2, raw), table));
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].index, 0);
  EXPECT_EQ(table[0].name, "Reserve");
  // Cells are found by strength, then turn, then position: strength 1, turn 2, first cell. Turn 3
  // belonged to the partial entry and stays empty.
  EXPECT_EQ(table[0].cells[1][2][0], (PoolCell{0, 5}));
  EXPECT_FALSE(table[0].cells[1][3][0].has_value());

  auto one = [&](demo::ForcePoolEntrySpec e) { return demo::ForcePoolsAdb(1, {e}); };
  // A good entry that each refusal below copies and changes in one field. Pool 1 is past the
  // single pool counted, and team type 5 is past the five types, 0 to 4.
  demo::ForcePoolEntrySpec e = Entry(0, 0, {{0, 1}});
  const std::vector<std::vector<uint8_t>> refused = {
      file(1, 1, raw),  // more than one entry unpacked
      file(1, -1, {}),
      file(-1, 0, {}),
      [&] { auto x = e; x.pool = 1; return one(x); }(),
      [&] { auto x = e; x.side = 2; return one(x); }(),
      [&] { auto x = e; x.strength = 5; return one(x); }(),
      [&] { auto x = e; x.turn = 16; return one(x); }(),
      [&] { auto x = e; x.cells = {{5, 1}}; return one(x); }(),
  };
  for (const auto& bytes : refused) {
    EXPECT_FALSE(ParseForcePools(bytes, table));
    EXPECT_TRUE(table.empty());
  }
}

TEST_F(Pools, CountsComeIntoPlayScaledInOperations) {
  Install({Entry(2, 4, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 10}})});
  // Kind 1 gets the table's counts; kinds 2 and 3 get two thirds rounded up, so 4 becomes 3 and 10
  // becomes 7, and a count of 1 is not lost.
  const std::pair<int, std::vector<int32_t>> kinds[] = {{1, {1, 2, 3, 4, 10}}, {2, {1, 2, 2, 3, 7}},
                                                        {3, {1, 2, 2, 3, 7}}};
  for (const auto& [kind, expected] : kinds) {
    // The pool is not told the kind: Refill goes by the current operation, so this has to come
    // first.
    CreateOperation()->definition.kind = kind;
    ForcePool pool;
    pool.poolIndex = 0;
    ASSERT_TRUE(pool.Refill(2, 4));
    for (size_t c = 0; c < expected.size(); ++c) EXPECT_EQ(pool.cells[c]->count, expected[c]) << kind;
    int32_t sum = 0;
    for (int32_t n : expected) sum += n;
    // The total is added up after scaling: 1 + 2 + 2 + 3 + 7 = 15, where two thirds of the full 20
    // would round up to 14.
    EXPECT_EQ(pool.total, sum);
  }
}

TEST_F(Pools, ARefillFromAnEmptyCellFreesTheCellInPlay) {
  // A team type of -1 marks an empty cell, here the first cell at turn 1.
  Install({Entry(0, 0, {{0, 3}, {1, 2}}), Entry(0, 1, {{-1, 0}, {1, 2}})});
  ForcePool pool;
  pool.poolIndex = 0;
  pool.Refill(0, 0);
  EXPECT_EQ(pool.TakeTeam(7), 0);
  pool.Refill(0, 1);
  EXPECT_FALSE(pool.cells[0].has_value());
  // The count is replaced, not added to: 2 in play and 2 in the table stay 2.
  EXPECT_EQ(pool.cells[1]->count, 2);
}

TEST_F(Pools, TakeTeamPicksTheBestOfTheKindThenTheSubstitutes) {
  // The order of the cells differs from that of the types, so the results below are seen to be
  // team type indices: type 3 sits in cell 1.
  Install({Entry(0, 0, {{0, 1}, {3, 1}, {4, 1}, {1, 1}, {2, 1}})});
  ForcePool pool;
  pool.poolIndex = 0;
  pool.Refill(0, 0);
  EXPECT_EQ(pool.TakeTeam(7), 3);   // value 40, the first of two
  EXPECT_EQ(pool.TakeTeam(7), 4);
  EXPECT_EQ(pool.TakeTeam(7), 0);
  EXPECT_EQ(pool.TakeTeam(7), -1);  // kind 7's substitutes (8, 9) are not here
  EXPECT_EQ(pool.TakeTeam(14), 2);  // kinds 13 and 15 stand in; 15 is worth more
  EXPECT_EQ(pool.TakeTeam(14), 1);
  EXPECT_EQ(pool.TakeTeam(14), -1);
  EXPECT_EQ(ForcePool::SubstituteKinds(30).size(), 10u);
  EXPECT_TRUE(ForcePool::SubstituteKinds(5).empty());
}

TEST_F(Pools, StrengthAndTheSavedFormRoundTrip) {
  Install({Entry(3, 2, {{0, 2}, {1, 2}})});
  ForcePoolList list;
  EXPECT_EQ(list.Add(0), 0);
  EXPECT_TRUE(list.Contains(0));
  EXPECT_EQ(list.IndexOf(7), -1);
  // Side 0 at strength 3 and turn 2, the one entry installed, which brings in 2 + 2 = 4 teams.
  ASSERT_TRUE(list.RefillSide(0, 3, 2));
  ForcePool& pool = list.pools[0];
  EXPECT_EQ(pool.StrengthPercent(), 100);
  pool.TakeTeam(7);
  // One of the four teams is gone, so 3 / 4 gives 75.
  EXPECT_EQ(pool.StrengthPercent(), 75);
  EXPECT_TRUE(pool.GiveBackTeam(0));
  EXPECT_TRUE(pool.GiveBackTeam(0));
  // The second return makes five teams against a total of four, and the percentage stops at 100.
  EXPECT_EQ(pool.StrengthPercent(), 100);  // beyond the total
  // No cell of this pool holds team type 3, so there is nowhere to put the team back.
  EXPECT_FALSE(pool.GiveBackTeam(3));

  plat::ByteWriter w;
  list.Save(w);
  const auto bytes = w.Take();
  ForcePoolList loaded;
  plat::ByteReader r(bytes);
  ASSERT_TRUE(loaded.Load(r, kSaveVersion));
  EXPECT_EQ(loaded, list);
  // An older save stores no total: it is the table's for the player's
  // strength and the current turn.
  std::vector<uint8_t> old(bytes.begin(), bytes.end() - 4);
  Operation* op = CreateOperation();
  op->definition.startTurn = 1;
  // The current turn is the start turn plus this one, 1 + 1 = 2, which with strength 3 for side 0
  // finds the installed entry and its total of 4.
  op->settings.turn = 1;
  CreateGameSettingsRecord();
  GetGameSettingsRecord()->playerSide = 0;
  GetGameSettingsRecord()->strength = {3, 0};
  plat::ByteReader oldReader(old);
  ASSERT_TRUE(loaded.Load(oldReader, kOpFileVersion));
  EXPECT_EQ(loaded.pools[0].total, 4);
  // TearDown does not free this record, so the test does it here.
  FreeGameSettingsRecord();
  // Truncated or damaged saves are refused.
  for (size_t cut : {size_t(3), size_t(10), bytes.size() - 1}) {
    plat::ByteReader shortReader(bytes.data(), cut);
    EXPECT_FALSE(loaded.Load(shortReader, kSaveVersion)) << cut;
    EXPECT_EQ(loaded.count(), 0);
  }
  // A count of 0x7FFFFFFF, low byte first, with four bytes behind it: the load has to refuse it.
  const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0};
  plat::ByteReader hugeReader(huge, sizeof huge);
  EXPECT_FALSE(loaded.Load(hugeReader, kSaveVersion));
  std::vector<uint8_t> badCell = bytes;
  badCell[12] = 45;  // the first cell number
  plat::ByteReader badReader(badCell);
  EXPECT_FALSE(loaded.Load(badReader, kSaveVersion));
}

}  // namespace
}  // namespace hf4::test
