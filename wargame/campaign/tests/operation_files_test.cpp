// Saved games over the demo data set: a save read back whole, the sections
// of an operation without marks and of a single battle, the oldest save
// version converted (bytes made by Python's struct module), saves that
// fail half-way leaving the old file, and damaged files refused.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/battle_prep.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/operation_files.h"
#include "wargame/campaign/tests/demo_campaign_fixture.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/shell/folders.h"

namespace hf4::testing {
namespace operation_files_checks {

// Where section 13 starts in a save whose sides have k and m placements.
size_t MarksOffset(size_t k, size_t m) { return 680 + 320 + 6 + 8192 + 8 + 8 + 16 * (k + m) + 86 + 12 + 260 + 176 + 4; }

std::vector<uint8_t> Bytes(const std::string& path) { return plat::ReadWholeFile(path).value_or(std::vector<uint8_t>{}); }

std::vector<uint8_t> MarkBytes(const MapMarkList& list) {
  plat::ByteWriter w;
  for (int k = 0; k < list.count; ++k) {
    const MapMark& m = list.records[size_t(k)];
    w.i16(m.tile);
    w.u8(m.subCell);
    w.u8(m.kindAndFlags);
    w.u8(m.valueA);
    w.u8(m.valueB);
    w.i32(m.valueC);
  }
  return w.Take();
}

std::vector<uint8_t> ScoreBytes(const SideScore& s) {
  plat::ByteWriter w;
  for (int16_t c : s.counters) w.i16(c);
  for (int32_t v : {s.locationScore, s.resultLevel, s.pointsAtStart, s.pointsAtTally}) w.i32(v);
  return w.Take();
}

class Saves : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = folder_.path() + "/Program";
    ASSERT_TRUE(UseDemoCampaignDataSet(program_));
    CreateGameSettingsRecord();
    path_ = folder_ / "Saved";
    // A phase that ends without battles saves to the game's file.
    GetGameSettingsRecord()->playerSide = 0;
    GetGameSettingsRecord()->gamePath = path_;
    SetOperationTurnManagerForTest(&manager_);
  }
  void TearDown() override {
    SetOperationTurnManagerForTest(nullptr);
    FreeCurrentOperation();
    FreeCampaignData();
    FreeGameSettingsRecord();
    FreeFolders();
    FreeStringCache();
  }
  // A new game of the demo definition, as the set-up screen starts it.
  Operation* NewGame(const std::string& definition, int mode) {
    Operation* op = CreateOperation();
    GameSettingsBlock block;
    block.playerSide = 0;
    EXPECT_EQ(NewOperationFromDefinition(op, program_ + "/Data/" + definition, mode, block), 1);
    if (mode != 1) {
      EXPECT_TRUE(manager_.Reset(op));
      manager_.BeginTurn();
    }
    return op;
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& box : plat::headless::Recorded().messageBoxes) texts.push_back(box.text);
    return texts;
  }
  std::vector<uint8_t> TurnSection() const {
    plat::ByteWriter w;
    manager_.Write(w);
    return w.Take();
  }

  plat::testing::TempFolder folder_;
  std::string program_, path_;
  OperationTurnManager manager_;
};

TEST_F(Saves, ALoadGivesBackWhatWasSavedAndResetsTheBattle) {
  Operation* op = NewGame("Ops/TwoVillages.op", 2);
  // Three marks on map 1, the oldest first.
  op->battle.map = 1;
  for (int k = 0; k < 3; ++k) AddMapMark(10 + k, k, 7, 1, 0, 1, 20 + k, k, -1, op);
  op->battle.value = 1234;  // the battle record is never saved
  op->battleScores[1].counters[4] = 9;
  op->battleScores[1].resultLevel = -3;
  op->operationScores[0].locationScore = 150;
  op->weather = 2;
  op->grids[6][100] = 0;
  op->battle.controlGrid[7] = 1;
  op->settings.turn = 1;
  op->owners[1][2] = 2;
  op->endCode = 5;
  op->agreeToEnd = {1, 0};
  op->sideFlags = {0, 0};
  op->battleState = 3;
  op->result = 2;
  op->campaignFlag = 1;
  ASSERT_EQ(SaveOperation(op, path_), 1);
  const Operation before = *op;
  const std::vector<uint8_t> turns = TurnSection();

  // The trailing record of the mark list carries nothing.
  std::vector<uint8_t> bytes = Bytes(path_);
  const size_t marks = MarksOffset(op->definition.placements[0].size(), op->definition.placements[1].size());
  ASSERT_EQ(bytes[marks], 1);
  const size_t trailing = marks + 3 + 3 * 12;
  for (size_t k = 0; k < 12; ++k) EXPECT_EQ(bytes[trailing + k], 0);
  for (size_t k = 0; k < 12; ++k) bytes[trailing + k] = 0xA5;
  ASSERT_TRUE(plat::WriteFileAtomic(path_, bytes));

  Operation* loaded = CreateOperation();
  manager_.Reset(nullptr);
  ASSERT_EQ(LoadOperation(loaded, path_, 1), 1);
  EXPECT_EQ(loaded->definition, before.definition);
  EXPECT_EQ(EncodeSettingsBlock(loaded->settings, loaded->battle.controlGrid),
            EncodeSettingsBlock(before.settings, before.battle.controlGrid));
  EXPECT_EQ(loaded->fileName, before.fileName);
  EXPECT_EQ(loaded->grids, before.grids);
  for (int side = 0; side < 2; ++side) {
    EXPECT_EQ(ScoreBytes(loaded->battleScores[size_t(side)]), ScoreBytes(before.battleScores[size_t(side)]));
    EXPECT_EQ(ScoreBytes(loaded->operationScores[size_t(side)]), ScoreBytes(before.operationScores[size_t(side)]));
  }
  EXPECT_EQ(loaded->battleGroups, before.battleGroups);
  EXPECT_EQ(loaded->forcePools, before.forcePools);
  for (int map = 0; map < kOperationMaps; ++map) {
    EXPECT_EQ(loaded->marks[size_t(map)].count, map == 1 ? 3 : -1);
    EXPECT_EQ(MarkBytes(loaded->marks[size_t(map)]), MarkBytes(before.marks[size_t(map)]));
  }
  EXPECT_EQ(loaded->marks[1].records[0].tile, 10);
  EXPECT_EQ(loaded->hasOwners, before.hasOwners);
  EXPECT_EQ(loaded->owners, before.owners);
  EXPECT_EQ(loaded->weather, 2);
  EXPECT_EQ(loaded->campaignFlag, 1);
  EXPECT_EQ(loaded->locationPoints, before.locationPoints);
  // The battle's end bytes and the result are those of a fresh battle; the
  // battle record is not read back.
  EXPECT_EQ(loaded->endCode, 0);
  EXPECT_EQ(loaded->agreeToEnd, (std::array<uint8_t, 2>{0, 0}));
  EXPECT_EQ(loaded->sideFlags, (std::array<uint8_t, 2>{1, 1}));
  EXPECT_EQ(loaded->battleState, 0);
  EXPECT_EQ(loaded->result, 0);
  EXPECT_EQ(loaded->battle.value, -1);
  // The turn manager was rebuilt and took its section.
  EXPECT_EQ(TurnSection(), turns);
  EXPECT_TRUE(manager_.LoadedFromFile());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Saves, AnOperationEndsAPhaseWithNothingLeftBeforeItIsSavedASingleBattleDoesNot) {
  Operation* op = NewGame("Ops/TwoVillages.op", 2);
  manager_.ResolveTurn();
  ASSERT_EQ(manager_.PendingCount(), 0);
  ASSERT_EQ(manager_.Phase(), 0);
  ASSERT_EQ(SaveOperation(op, path_), 1);
  EXPECT_EQ(manager_.Phase(), 1);
  plat::ByteWriter sections;
  op->Save(sections);
  EXPECT_EQ(Bytes(path_).size(), sections.size() + manager_.SectionSize());

  // A single battle: no turn section, the manager untouched.
  manager_.Reset(nullptr);
  Operation* single = NewGame("Battles/Crossroads.op", 1);
  manager_.ResolveTurn();
  const std::vector<uint8_t> turns = TurnSection();
  single->hasOwners.fill(0);
  const OpDefinition definition = single->definition;
  ASSERT_EQ(SaveOperation(single, path_), 1);
  EXPECT_EQ(TurnSection(), turns);
  plat::ByteWriter alone;
  single->Save(alone);
  const std::vector<uint8_t> bytes = Bytes(path_);
  EXPECT_EQ(bytes, alone.bytes());
  // Without marks and owners each list is its end byte alone.
  const size_t marks = MarksOffset(single->definition.placements[0].size(), single->definition.placements[1].size());
  EXPECT_EQ(bytes[marks], 0xFF);
  EXPECT_EQ(bytes[marks + 1], 0xFF);
  // It loads without the turn manager, also when asked for the turn section.
  Operation* loaded = CreateOperation();
  EXPECT_EQ(LoadOperation(loaded, path_, 1), 1);
  EXPECT_EQ(loaded->definition, definition);
  EXPECT_EQ(TurnSection(), turns);
}

// The oldest save version and others, made by Python's struct module: an
// operation on maps 0 (side 0) and 1 (side 1) with one placement a side,
// no groups, one pool and one grid (19990323) or all 43.
constexpr const char* kSaveScript = R"PY(
import struct, sys
save_version, header_version = int(sys.argv[1]), int(sys.argv[2])
out = bytearray()
block = struct.pack('<b3xiiii', 0, 0, 3, 2, 2) + bytes(10) + bytes([1, 0, 0, 0, 0, 0])
block += struct.pack('<ii', 0, 2) + bytes([2]) * 625 + bytes(1) + struct.pack('<hh2xi', 0, 2, 0)
assert len(block) == 680
out += block
out += b'Old Op'.ljust(260, b'\0') + b'From the old days'.ljust(52, b'\0')
out += struct.pack('<ii', 2, header_version) + struct.pack('<bib', 2, 0, 2)
out += b'Allies'.ljust(4096, b'\0') + b'Axis'.ljust(4096, b'\0')
out += struct.pack('<iiii', 0, 0, 1, 1)
for definition, m in ((21, 0), (0, 1)):
    if header_version == 19990323:
        out += struct.pack('<ib3xi', definition, m, 0)
    else:
        out += struct.pack('<ib3xib3x', definition, m, 0, -1)
states = [0, 1] + [-1] * 41
out += struct.pack('<43b', *states) + struct.pack('<43b', *states)
out += struct.pack('<iii', 0, 3, 3)
out += b'Games\\Save\\old'.ljust(260, b'\0') + bytes(4 * 44)
out += struct.pack('<i', save_version)
out += bytes([0]) + struct.pack('<h', 1) + struct.pack('<hBBBB2xi', 40, 3, 7, 5, 2, -1) + bytes(12) + b'\xff'
out += b'\xff'
out += struct.pack('<i', 0)
out += struct.pack('<iii', 1, 0, 0) + struct.pack('<i', -1)
if save_version > 19990813:
    out += struct.pack('<i', 77)
out += struct.pack('<i', 1)
out += bytes([2]) * (625 if save_version == 19990323 else 43 * 625)
out += bytes([3, 0, 0, 1, 1, 0]) + struct.pack('<i', 0) + b'\0'
sys.stdout.buffer.write(out)
)PY";

class OldSaves : public Saves {
 protected:
  // The script's save of that version, or empty when Python cannot run.
  std::string Made(int saveVersion, int headerVersion) {
    const std::string script = folder_ / "save.py";
    std::ofstream(script) << kSaveScript;
    const std::string out = folder_ / ("v" + std::to_string(saveVersion) + "-" + std::to_string(headerVersion));
    if (!plat::testing::RunCommand("python3 " + script + " " + std::to_string(saveVersion) + " " +
                                   std::to_string(headerVersion) + " > " + out))
      return {};
    return out;
  }
};

TEST_F(OldSaves, TheOldestVersionTakesItsShortPlacementsAndBuildsEveryGridAgain) {
  if (!plat::testing::HaveCommand("python3")) GTEST_SKIP() << "python3 not installed";
  const std::string path = Made(19990323, 19990323);
  ASSERT_FALSE(path.empty());
  Operation* op = CreateOperation();
  ASSERT_EQ(LoadOperation(op, path, 0), 1);
  EXPECT_EQ(op->saveVersion, kSaveVersion);
  EXPECT_EQ(op->definition.name, "Old Op");
  EXPECT_EQ(op->definition.placements[0], (std::vector<OpPlacement>{{21, 0, 0, -1}}));
  EXPECT_EQ(op->definition.placements[1], (std::vector<OpPlacement>{{0, 1, 0, -1}}));
  // The one grid in the file gives way to the start turn's placements.
  for (uint8_t cell : op->grids[0]) ASSERT_EQ(cell, 0);
  for (uint8_t cell : op->grids[1]) ASSERT_EQ(cell, 1);
  for (uint8_t cell : op->grids[2]) ASSERT_EQ(cell, 2);
  // The pool's total is worked out from the table for the player's strength
  // and turn 0.
  ASSERT_EQ(op->forcePools.count(), 1);
  EXPECT_EQ(op->forcePools.pools[0].total, op->forcePools.pools[0].Total(GetGameSettingsRecord()->strength[0], 0));
  EXPECT_NE(op->forcePools.pools[0].total, 77);
  ASSERT_EQ(op->marks[0].count, 1);
  EXPECT_EQ(op->marks[0].records[0].tile, 40);
  EXPECT_EQ(op->marks[0].records[0].valueC, -1);
  EXPECT_EQ(op->endCode, 0);
  // The points of both maps came from their battle data files.
  EXPECT_GT(op->locationPoints[0][0] + op->locationPoints[1][0], 0);
}

TEST_F(OldSaves, PoolTotalsAreReadOnlyFromCurrentSavesAndOtherVersionsFailAfterReadingEverything) {
  if (!plat::testing::HaveCommand("python3")) GTEST_SKIP() << "python3 not installed";
  const struct {
    int saveVersion;
    int result;
    bool totalRead;
  } cases[] = {{19990917, 1, true}, {19990813, -1, false}, {19990500, -1, false}, {19991231, -1, true}};
  for (const auto& c : cases) {
    const std::string path = Made(c.saveVersion, 19990813);
    ASSERT_FALSE(path.empty());
    Operation* op = CreateOperation();
    EXPECT_EQ(LoadOperation(op, path, 0), c.result) << c.saveVersion;
    // Everything was read: the last section too.
    EXPECT_EQ(op->definition.description, "From the old days");
    EXPECT_EQ(op->weather, 1) << c.saveVersion;
    ASSERT_EQ(op->forcePools.count(), 1);
    EXPECT_EQ(op->forcePools.pools[0].total == 77, c.totalRead) << c.saveVersion;
    EXPECT_EQ(op->grids[1][0], 2);  // the grids as written
  }
}

TEST_F(Saves, AMissingBattleFileIsReportedAndItsMapScoresNothing) {
  Operation* op = NewGame("Ops/TwoVillages.op", 2);
  ASSERT_EQ(SaveOperation(op, path_), 1);
  const std::string btd = program_ + "/Maps/" + OperationMapNames[1].data() + ".btd";
  ASSERT_TRUE(plat::DeleteFile(btd));
  const auto points = op->locationPoints;
  plat::headless::Reset();
  Operation* loaded = CreateOperation();
  EXPECT_EQ(LoadOperation(loaded, path_, 0), 1);
  for (int32_t points : loaded->locationPoints[1]) EXPECT_EQ(points, 0);
  EXPECT_EQ(loaded->locationPoints[0], points[0]);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(std::string(OperationMapNames[1].data()) + ".btd"), std::string::npos) << boxes[0];
}

TEST_F(Saves, ASaveThatFailsHalfWayLeavesTheOldSaveLoadable) {
  Operation* op = NewGame("Ops/TwoVillages.op", 2);
  ASSERT_EQ(SaveOperation(op, path_), 1);
  const std::vector<uint8_t> old = Bytes(path_);
  op->weather = 3;

  // The file system refuses to hold more than 4096 bytes of a file.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int result = SaveOperation(op, path_);
  setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(Bytes(path_), old);

  // The program stops before the new file takes the old one's name.
  plat::SimulateCrashBeforeNextRename();
  EXPECT_EQ(SaveOperation(op, path_), -1);
  EXPECT_EQ(Bytes(path_), old);

  Operation* loaded = CreateOperation();
  manager_.Reset(nullptr);
  EXPECT_EQ(LoadOperation(loaded, path_, 1), 1);
  EXPECT_EQ(loaded->weather, 0);
  // A folder that is not there: reported with the path.
  plat::headless::Reset();
  EXPECT_EQ(SaveOperation(loaded, folder_ / "gone/Saved"), -1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("gone/Saved"), std::string::npos);
}

TEST_F(Saves, DamagedSavesAreRefused) {
  Operation* op = NewGame("Ops/TwoVillages.op", 2);
  op->battle.map = 0;
  AddMapMark(5, 1, 7, 0, 0, 0, 3, 1, -1, op);
  ASSERT_EQ(SaveOperation(op, path_), 1);
  const std::vector<uint8_t> good = Bytes(path_);
  const size_t marks = MarksOffset(op->definition.placements[0].size(), op->definition.placements[1].size());
  const size_t owners = marks + 3 + 2 * 12 + 1;
  const size_t states = 680 + 320 + 6 + 8192 + 16 + 16 * (op->definition.placements[0].size() +
                                                         op->definition.placements[1].size());
  ASSERT_EQ(good[owners - 1], 0xFF);
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"player side 2", 0, {2}},
      {"game mode 9", 40, {9}},
      {"grid cell 3", 44, {3}},
      {"definition kind 4", 680 + 312, {4}},
      {"header of an unknown version", 680 + 316, {0, 0, 0, 0}},
      {"turn count 17", 680 + 320, {17}},
      {"map state 3", states, {3}},
      {"mark list of map 43", marks, {43}},
      {"2001 marks", marks + 1, {0xD1, 0x07}},
      {"-1 marks", marks + 1, {0xFF, 0xFF}},
      {"owners of map 200", owners, {200, 0}},
      {"owner 3", owners + 1, {3}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + std::ptrdiff_t(c.offset));
    ASSERT_TRUE(plat::WriteFileAtomic(path_, bad));
    Operation* loaded = CreateOperation();
    EXPECT_EQ(LoadOperation(loaded, path_, 0), -1) << c.what;
  }
  // Cut anywhere, the file is refused (every read inside its bytes).
  for (size_t size : {size_t(0), size_t(679), size_t(1000), marks + 2, owners, good.size() - 1}) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(size));
    ASSERT_TRUE(plat::WriteFileAtomic(path_, cut));
    Operation* loaded = CreateOperation();
    manager_.Reset(nullptr);
    EXPECT_EQ(LoadOperation(loaded, path_, 1), -1) << size;
  }
  // A file that is not there is reported.
  plat::headless::Reset();
  EXPECT_EQ(LoadOperation(CreateOperation(), folder_ / "none", 0), -1);
  EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(Saves, TheHeadReadersTakeTheBlockAndTheDefinitionAndDeleteSingleBattleWorkingFiles) {
  Operation* op = NewGame("Ops/TwoVillages.op", 2);
  op->settings.turn = 1;
  ASSERT_EQ(SaveOperation(op, path_), 1);
  GameSettingsBlock block;
  ASSERT_EQ(ReadSavedSettingsBlock(path_, block), 1);
  EXPECT_EQ(block.turn, 1);
  EXPECT_EQ(block.gameMode, 2);
  OpDefinition definition;
  ASSERT_EQ(ReadSavedOpHeader(path_, block, definition), 1);
  EXPECT_EQ(definition, op->definition);
  EXPECT_EQ(ReadSavedSettingsBlock(folder_ / "none", block), -1);
  EXPECT_EQ(ReadSavedOpHeader(folder_ / "none", block, definition), -1);

  Operation* single = NewGame("Battles/Crossroads.op", 1);
  const std::string working = folder_ / "Working";
  ASSERT_EQ(SaveOperation(single, working), 1);
  EXPECT_EQ(ReadSavedOpHeader(working, block, definition), 0);
  EXPECT_FALSE(plat::Exists(working));
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace operation_files_checks
}  // namespace hf4::testing
