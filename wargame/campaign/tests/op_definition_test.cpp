/*
 * Pins down the operation definition file and the rules a definition must meet. Tests start from a
 * valid or default definition, encode or write it, read it back and compare; damaged input is made
 * by patching or cutting the encoded bytes. Sizes and offsets are spelled out as numbers, so a
 * change of the layout has to be carried through the sums here. Reading, validating and rating are
 * separate steps: a file that parses may still fail validation.
 */
#include "wargame/campaign/op_definition.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/backends/headless/headless.h"
#include "platform/core/paths.h"
#include "platform/core/tests/run_command.h"
#include "wargame/campaign/tests/campaign_fixture.h"
#include "wargame/shell/tests/shell_fixture.h"

namespace hf4 {
namespace {

// Supplies the battle group table that placements point into by row. The table is a global, so it
// is filled after the base set-up and cleared before the base tear-down.
class Definitions : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    testing::UseBattleGroupRows();
  }
  void TearDown() override {
    BattleGroupDefs.clear();
    ShellTest::TearDown();
  }
  std::string Path(const char* name) { return temp_ / name; }
};

// The writer takes the definition by reference and raises its version field, so the object in
// memory changes along with the file.
TEST_F(Definitions, AWrittenDefinitionReadsBackTheSame) {
  OpDefinition written = testing::ValidOperation();
  written.version = kOpFileVersionOld;  // always written as the current version
  written.description = "Across the river";
  written.briefing[1] = std::string(5000, 'x');  // cut to fit its field with its terminator
  written.option = 1;
  ASSERT_EQ(WriteOpDefinition(Path("a.op"), written), 1);
  EXPECT_EQ(written.version, kOpFileVersion);
  OpDefinition read;
  ASSERT_EQ(ReadOpDefinition(Path("a.op"), read), 1);
  // The 5000 characters come back as 4095, one less than the field, so the expected text is cut by
  // hand before comparing.
  written.briefing[1].resize(kOpBriefingSize - 1);
  EXPECT_EQ(read, written);
  // In order: the fixed part up to side 0's placement count, two placements of 16 bytes, side 1's
  // support level and count, its two placements, two map entries of 3 bytes, the end byte, and
  // three closing integers. Together that is 8617 bytes.
  EXPECT_EQ(plat::FileSize(Path("a.op")), 8526u + 2 * 16 + 8 + 2 * 16 + 2 * 3 + 1 + 12);

  OpDefinition header;
  // The header check fills in the name and kind but stops before the placements, so the lists stay
  // empty.
  EXPECT_EQ(CheckOpFileHeader(Path("a.op"), header), 1);
  EXPECT_EQ(header.name, "Two maps");
  EXPECT_EQ(header.kind, 2);
  EXPECT_TRUE(header.placements[0].empty());
}

// A version 19990323 file, field by field as Python's struct packs it.
constexpr const char* kOldFileScript = R"(
import struct, sys
def text(s, n): b = s.encode(); return b + bytes(n - len(b))
out = text('Old', 260) + text('From the first release', 52) + struct.pack('<ii', 2, 19990323)
out += struct.pack('<bib', 3, 1, 2) + text('Allies', 4096) + text('Axis', 4096)
for side, rows in ((0, (21, 30)), (1, (0, 7))):
    out += struct.pack('<ii', 2 - side, 2)
    for k, row in enumerate(rows):
        out += struct.pack('<ib3xi', row, k, 1 + k)
out += bytes([0, 0, 0, 1, 1, 1, 0xFF]) + struct.pack('<iii', 1, 2, 3)
sys.stdout.buffer.write(out)
)";

TEST_F(Definitions, AnOldFileReadsTwelveBytePlacementsAndIsWrittenAsTheCurrentVersion) {
  if (!plat::testing::HaveCommand("python3")) GTEST_SKIP() << "python3 not installed";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python opens it.
  std::ofstream(Path("old.py")) << kOldFileScript;
  ASSERT_TRUE(plat::testing::RunCommand("python3 " + Path("old.py") + " > " + Path("old.op")));
  OpDefinition d;
  ASSERT_EQ(ReadOpDefinition(Path("old.op"), d), 1);
  EXPECT_EQ(d.version, kOpFileVersionOld);
  EXPECT_EQ(d.description, "From the first release");
  EXPECT_EQ(d.briefing[1], "Axis");
  EXPECT_EQ(d.supportLevel, (std::array<int32_t, 2>{2, 1}));
  // Old placements have 12 bytes: the row, the map, three bytes of padding and the arrival turn.
  // They carry no later map, so that field reads as -1.
  EXPECT_EQ(d.placements[0], (std::vector<OpPlacement>{{21, 0, 1, -1}, {30, 1, 2, -1}}));
  EXPECT_EQ(d.placements[1], (std::vector<OpPlacement>{{0, 0, 1, -1}, {7, 1, 2, -1}}));
  EXPECT_EQ(d.mapState[1], 1);
  EXPECT_EQ(d.mapStartOwner[1], 1);
  // The map list names maps 0 and 1. A map it does not name has state -1.
  EXPECT_EQ(d.mapState[2], -1);
  EXPECT_EQ(d.startTurn, 1);
  EXPECT_EQ(d.resupplyLevel, (std::array<int32_t, 2>{2, 3}));
  EXPECT_TRUE(ValidateOpDefinition(d));

  ASSERT_EQ(WriteOpDefinition(Path("new.op"), d), 1);
  // Each of the four placements grows from 12 to 16 bytes, so the new file is 16 bytes longer.
  EXPECT_EQ(*plat::FileSize(Path("new.op")), *plat::FileSize(Path("old.op")) + 4 * 4);
  OpDefinition again;
  ASSERT_EQ(ReadOpDefinition(Path("new.op"), again), 1);
  EXPECT_EQ(again.version, kOpFileVersion);
  // Writing raised the version in d as well, so it does not differ from what was read back.
  EXPECT_EQ(again, d);
}

TEST_F(Definitions, AnOperationWithoutMapsWritesJustTheEndOfTheMapList) {
  OpDefinition d;
  const std::vector<uint8_t> bytes = EncodeOpDefinition(d);
  ASSERT_EQ(bytes.size(), 8526u + 8 + 1 + 12);
  // The fixed part ends at 8526 and side 1's support level and count take 8 bytes. With no
  // placements and no maps, the end byte follows at once.
  EXPECT_EQ(bytes[8534], 0xFF);
  // kOperationMaps is the answer for "no map", so a caller has to test for it before using the
  // result as an index.
  EXPECT_EQ(FirstDefinitionMap(d), kOperationMaps);
  d.mapState[17] = 2;
  EXPECT_EQ(FirstDefinitionMap(d), 17);
}

TEST_F(Definitions, ValidationChecksEveryRangeInItsOrder) {
  using Change = void (*)(OpDefinition&);
  struct Case {
    const char* what;
    Change change;
    bool valid;
  };
  // Each row changes a fresh valid definition just enough to reach one limit, so a refusal can be
  // traced to that limit. The base starts at turn 2 and runs 4 turns, so arrivals 2 to 5 are
  // accepted and 6 is not. Start turn plus turn count may reach 16 but not pass it: 0 + 16 is
  // accepted, 1 + 16 is refused.
  const Case cases[] = {
      {"as made", [](OpDefinition&) {}, true},
      {"defaults", [](OpDefinition& d) { d = OpDefinition(); }, false},
      {"kind 4", [](OpDefinition& d) { d.kind = 4; }, false},
      {"old version", [](OpDefinition& d) { d.version = kOpFileVersionOld; }, true},
      {"version", [](OpDefinition& d) { d.version = kOpFileVersion + 1; }, false},
      {"no turns", [](OpDefinition& d) { d.turnCount = 0; }, false},
      {"option 3", [](OpDefinition& d) { d.option = 3; }, false},
      {"no maps", [](OpDefinition& d) { d.mapCount = 0; }, false},
      {"support 3", [](OpDefinition& d) { d.supportLevel[1] = 3; }, false},
      {"no placement", [](OpDefinition& d) { d.placements[1].clear(); }, false},
      {"row of the other side", [](OpDefinition& d) { d.placements[0][0].definition = 20; }, false},
      {"row past the table", [](OpDefinition& d) { d.placements[1][0].definition = 42; }, false},
      {"negative row", [](OpDefinition& d) { d.placements[1][0].definition = -1; }, false},
      {"map 43", [](OpDefinition& d) { d.placements[0][0].map = 43; }, false},
      {"arrival = start", [](OpDefinition& d) { d.placements[0][0].arrivalTurn = 2; }, true},
      {"arrival before start", [](OpDefinition& d) { d.placements[0][0].arrivalTurn = 1; }, false},
      {"arrival = start + count", [](OpDefinition& d) { d.placements[0][0].arrivalTurn = 6; }, false},
      {"later map 50", [](OpDefinition& d) { d.placements[1][1].laterMap = 50; }, true},
      {"resupply 4", [](OpDefinition& d) { d.resupplyLevel[0] = 4; }, false},
      {"map state 3", [](OpDefinition& d) { d.mapState[42] = 3; }, false},
      {"start owner 2", [](OpDefinition& d) { d.mapStartOwner[5] = 2; }, false},
      {"start turn 16", [](OpDefinition& d) { d.startTurn = 16; }, false},
      {"start 0 with 16 turns", [](OpDefinition& d) { d.startTurn = 0, d.turnCount = 16; }, true},
      {"start 1 with 16 turns", [](OpDefinition& d) { d.startTurn = 1, d.turnCount = 16; }, false},
      {"start 10 with 16 turns", [](OpDefinition& d) { d.startTurn = 10, d.turnCount = 16;
                                                         // The arrivals move to the new start turn; otherwise
                                                         // they would lie before it and the row would fail
                                                         // for that reason instead of the sum 10 + 16.
                                                         for (auto& side : d.placements)
                                                           for (OpPlacement& p : side) p.arrivalTurn = 10; }, false},
      {"start 12 with 4 turns", [](OpDefinition& d) { d.startTurn = 12; d.placements[0][0].arrivalTurn = 12;
                                                       // 12 + 4 is exactly 16. The arrivals are spread up
                                                       // to turn 15, the last one inside the operation.
                                                       d.placements[0][1].arrivalTurn = 12;
                                                       d.placements[1][0].arrivalTurn = 15;
                                                       d.placements[1][1].arrivalTurn = 13; }, true},
  };
  for (const Case& c : cases) {
    // Validation can alter its argument, so a definition is not reused from one row to the next.
    OpDefinition d = testing::ValidOperation();
    c.change(d);
    EXPECT_EQ(ValidateOpDefinition(d), c.valid) << c.what;
  }
  OpDefinition d = testing::ValidOperation();
  d.placements[1][1].laterMap = 50;
  ASSERT_TRUE(ValidateOpDefinition(d));
  // A later map out of range is no reason to refuse: validation replaces it with -1 and still
  // returns true. Callers must therefore expect the definition to change.
  EXPECT_EQ(d.placements[1][1].laterMap, -1);
}

TEST_F(Definitions, ForceBalanceComparesThePointsOfBothSides) {
  struct Case {
    int points0, points1, code;
  };
  // The code follows the ratio of the two sums. Swapping the sides gives codes that add up to 19:
  // 15 and 4 for 10 against 5, 18 and 1 for 35 against 10, 19 and 0 beyond that. A side without
  // points counts as fully outmatched, and two such sides as even, so zero never ends up as a
  // divisor.
  const Case cases[] = {
      {5, 5, 7},   {10, 5, 15}, {5, 10, 4},  {10, 11, 7}, {10, 12, 6},  // 1.2 starts band 3
      {35, 10, 18}, {36, 10, 19}, {90, 10, 19}, {10, 36, 0}, {10, 35, 1}, {0, 0, 7}, {3, 0, 19}, {0, 3, 0},
  };
  for (const Case& c : cases) {
    OpDefinition d;
    // Points are made by repeating one row per side, so the number of placements sets the ratio,
    // provided rows 21 and 0 are worth the same. 36 against 10 is then 3.6, just over the 3.5 that
    // still gives 18.
    d.placements[0].assign(size_t(c.points0), OpPlacement{21, 0, 0, -1});
    d.placements[1].assign(size_t(c.points1), OpPlacement{0, 0, 0, -1});
    EXPECT_EQ(ForceBalanceCode(d), c.code) << c.points0 << " against " << c.points1;
  }
  OpDefinition unknown;
  unknown.placements[0] = {{21, 0, 0, -1}, {500, 0, 0, -1}, {-3, 0, 0, -1}};
  unknown.placements[1] = {{0, 0, 0, -1}};
  // Rows 500 and -3 are skipped, leaving one placement against one, which is the even code.
  EXPECT_EQ(ForceBalanceCode(unknown), 7);  // rows the table lacks count nothing
}

TEST_F(Definitions, DamagedFilesAreRefusedAndLeaveTheDefinitionAsItWas) {
  const std::vector<uint8_t> good = EncodeOpDefinition(testing::ValidOperation());
  const OpDefinition before;
  // Every truncation, including one inside the map list before its end byte.
  for (size_t size = 0; size < good.size(); ++size) {
    OpDefinition d;
    ASSERT_EQ(ParseOpDefinition(std::span(good).first(size), d), 0) << size;
    ASSERT_EQ(d, before) << size;
  }
  // Overwrites bytes in a copy without changing its length. Nothing checks the end, so offset plus
  // bytes must stay within the file.
  auto patched = [&](size_t offset, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> out = good;
    std::copy(bytes.begin(), bytes.end(), out.begin() + std::ptrdiff_t(offset));
    return out;
  };
  // With two placements a side these come to 8522, 8562 and 8598. They hold only while the valid
  // operation keeps two placements on each side.
  const size_t side0Count = 8522, side1Count = 8526 + 2 * 16 + 4, mapList = side1Count + 4 + 2 * 16;
  // Numbers are stored low byte first, so the two patched counts of side 0 are 2147483647 and -1.
  // A count of 3 for side 1 would take 16 of the 19 bytes left as a third placement, and the file
  // would run out after it. 0xFE is neither a map nor the end byte 0xFF.
  const std::vector<uint8_t> damaged[] = {
      patched(316, {0x22, 0x0A, 0x31, 0x01}),  // version 19990114
      patched(side0Count, {0xFF, 0xFF, 0xFF, 0x7F}),
      patched(side0Count, {0xFF, 0xFF, 0xFF, 0xFF}),
      patched(side1Count, {3, 0, 0, 0}),       // one more placement than the file holds
      patched(mapList, {43}),                   // a map index past the 43 maps
      patched(mapList, {0xFE}),
  };
  for (const auto& bytes : damaged) {
    OpDefinition d;
    EXPECT_EQ(ParseOpDefinition(bytes, d), 0);
    EXPECT_EQ(d, before);
  }
  // Texts without their terminator end inside their fields.
  std::vector<uint8_t> unterminated = good;
  // The name and description fill bytes 0 to 311 and the two briefings bytes 326 to 8517. The 14
  // bytes between them hold the kind, the version and other numbers, and must stay intact for the
  // file to be accepted.
  std::fill(unterminated.begin(), unterminated.begin() + 312, 'A');
  std::fill(unterminated.begin() + 326, unterminated.begin() + 8518, 'B');
  OpDefinition d;
  ASSERT_EQ(ParseOpDefinition(unterminated, d), 1);
  // Each text stops one short of its field, 259 of 260 and 51 of 52, and does not run on into the
  // next field.
  EXPECT_EQ(d.name, std::string(259, 'A'));
  EXPECT_EQ(d.description, std::string(51, 'A'));
  EXPECT_EQ(d.briefing[0], std::string(4095, 'B'));
  EXPECT_EQ(d.briefing[1], std::string(4095, 'B'));
}

TEST_F(Definitions, FilesThatCannotBeOpenedAreWarnedAboutWithTheirPath) {
  OpDefinition d;
  const std::string missing = Path("missing.op");
  EXPECT_EQ(ReadOpDefinition(missing, d), -1);
  EXPECT_EQ(CheckOpFileHeader(missing, d), -1);
  EXPECT_EQ(WriteOpDefinition(Path("no/such/folder/a.op"), d), -1);
  // Three failed calls leave three boxes in call order, so box 2 belongs to the write.
  const auto boxes = plat::headless::Recorded().messageBoxes;
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_NE(boxes[0].text.find(missing), std::string::npos);
  EXPECT_NE(boxes[2].text.find("no/such/folder/a.op"), std::string::npos);
  // A header of another version: the reader says 0 and the header check -1, neither warns.
  std::vector<uint8_t> bytes = EncodeOpDefinition(d);
  // Byte 319 is the highest byte of the version, which starts at 316, so this makes the version
  // one the reader does not know.
  bytes[319] = 0x7F;
  testing::WriteFile(Path("other.op"), bytes);
  EXPECT_EQ(ReadOpDefinition(Path("other.op"), d), 0);
  EXPECT_EQ(CheckOpFileHeader(Path("other.op"), d), -1);
  // The count is still 3: a warning is given for a file that cannot be opened, not for one with
  // the wrong version.
  EXPECT_EQ(plat::headless::Recorded().messageBoxes.size(), 3u);
}

}  // namespace
}  // namespace hf4
