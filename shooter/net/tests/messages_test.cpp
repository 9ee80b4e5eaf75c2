#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "shooter/net/message_table.h"
#include "shooter/net/messages.h"

// The file's own namespace: its helpers share names with its neighbours'
// in the unity build.
namespace messages_checks {
namespace {

using namespace ks2;

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(MessageTable, DefinedRowsAndTheRowOfFortySix) {
  std::vector<int> ids;
  for (const MessageRow& row : DefinedMessageRows()) ids.push_back(row.id);
  EXPECT_EQ(ids.size(), 88u);
  for (int id = 0; id < 256; ++id) {
    const bool defined = id >= 1 && id <= 90 && id != 22 && id != 49;
    const MessageRow& row = com_MessageTable[id];
    EXPECT_EQ(std::count(ids.begin(), ids.end(), id), defined ? 1 : 0) << id;
    if (!defined) {
      EXPECT_TRUE(row.id == 0 && row.flags == 0 && row.size == 0) << id;
    }
    if (defined) {
      EXPECT_EQ(row.id, id);
      EXPECT_EQ(row.flags & ~3, 0) << "no defined row uses flag 4: " << id;
    }
  }
  // The refusal of a fire mission travels as its grant does.
  EXPECT_EQ(com_MessageTable[46].flags, com_MessageTable[45].flags);
  EXPECT_EQ(com_MessageTable[46].size, 0);
  // Only chat and keyword commands carry their own length.
  for (int id = 0; id < 256; ++id) EXPECT_EQ(IsVariable(com_MessageTable[id]), id == 18 || id == 64) << id;
}

TEST(MessageTable, SortingAShuffledCopyGivesIdOrder) {
  MessageTable shuffled = com_MessageTable;
  std::mt19937 random(7);
  std::shuffle(std::begin(shuffled.rows), std::end(shuffled.rows), random);
  SortMessageTable(shuffled);
  for (int id = 1; id < 256; ++id) {
    EXPECT_EQ(shuffled[id].flags, com_MessageTable[id].flags) << id;
    EXPECT_EQ(shuffled[id].size, com_MessageTable[id].size) << id;
  }
}

TEST(MessageTable, ServerBlocksReplaceRowsButHostileRowsAreRefused) {
  MessageTable table = com_MessageTable;
  MsgTableBlock block;
  block.block = 2;
  for (int i = 0; i < 32; ++i) block.rows[i] = {uint8_t(64 + i), com_MessageTable[64 + i].flags, com_MessageTable[64 + i].size};
  block.rows[75 - 64].size = 3;        // a change the client follows
  block.rows[72 - 64].flags = 0x12;    // unknown flag bits
  block.rows[73 - 64].size = -4;       // would step backwards
  block.rows[74 - 64].size = 603;      // more than a queued payload holds
  block.rows[76 - 64].size = 602;      // the largest there is room for
  const std::vector<uint8_t> bytes = EncodeMessage(block);
  const std::span<const uint8_t> rows = std::span(bytes).subspan(4);
  EXPECT_EQ(ApplyMessageTableBlock(table, 2, rows), 3);
  EXPECT_EQ(table[75].size, 3);
  EXPECT_EQ(table[76].size, 602);
  EXPECT_EQ(table[72].flags, com_MessageTable[72].flags);
  EXPECT_EQ(table[73].size, com_MessageTable[73].size);
  EXPECT_EQ(table[74].size, com_MessageTable[74].size);

  MessageTable untouched = com_MessageTable;
  EXPECT_EQ(ApplyMessageTableBlock(untouched, 8, rows), -1);
  EXPECT_EQ(ApplyMessageTableBlock(untouched, -1, rows), -1);
  EXPECT_EQ(ApplyMessageTableBlock(untouched, 2, rows.first(127)), -1);
  EXPECT_EQ(std::memcmp(&untouched, &com_MessageTable, sizeof untouched), 0);
}

TEST(MessageCatalogue, EveryIdHasALayoutOfItsRowsSizeInEachOfItsDirections) {
  std::set<std::pair<int, int>> layouts;
  for (const MessageCatalogueEntry& e : MessageCatalogue()) {
    EXPECT_TRUE(layouts.insert({e.id, e.direction}).second) << e.id;
    const MessageRow& row = com_MessageTable[e.id];
    EXPECT_EQ(e.variable, IsVariable(row)) << e.id;
    if (e.variable) {
      EXPECT_EQ(e.size, 4) << "an empty text: length, one byte, NUL";
    } else {
      EXPECT_EQ(e.size, row.size) << e.id;
    }
  }
  for (uint8_t id : ClientToServerIds()) EXPECT_NE(FindMessage(id, kToServer), nullptr) << int(id);
  for (uint8_t id : ServerToClientIds()) EXPECT_NE(FindMessage(id, kToClient), nullptr) << int(id);
  for (uint8_t id : UnsentIds()) EXPECT_NE(FindMessage(id, kToClient), nullptr) << int(id);
  for (const MessageRow& row : DefinedMessageRows()) {
    const auto in = [&](std::span<const uint8_t> ids) { return std::count(ids.begin(), ids.end(), row.id) > 0; };
    EXPECT_TRUE(in(ClientToServerIds()) || in(ServerToClientIds()) || in(UnsentIds())) << int(row.id);
  }
  // Ids that travel both ways with two layouts.
  for (int id : {11, 19, 67}) EXPECT_NE(FindMessage(id, kToServer), FindMessage(id, kToClient)) << id;
  EXPECT_EQ(FindMessage(22, kToClient), nullptr);
  EXPECT_EQ(FindMessage(91, kToServer), nullptr);
}

// Every layout against the samples Python's struct module packs from its own
// description of them: the fields read are the fields packed, encoding them
// again gives the same bytes, and the table's row holds the sample's size.
TEST(MessageCatalogue, LayoutsMatchAnIndependentPacker) {
  if (!plat::testing::HaveCommand("python3")) GTEST_SKIP() << "python3 not installed";
  plat::testing::TempFolder dir;
  const std::string script = std::string(HFKS_SOURCE_DIR) + "/shooter/net/tests/message_samples.py";
  ASSERT_TRUE(plat::testing::RunCommand("python3 " + script + " " + dir.path()));
  int checked = 0;
  for (const MessageCatalogueEntry& e : MessageCatalogue()) {
    const std::string base = dir / (std::to_string(e.id) + "_" + std::to_string(e.direction));
    SCOPED_TRACE(base);
    const std::vector<uint8_t> bytes = ReadBytes(base + ".bin");
    const std::string fields = ReadText(base + ".txt");
    if (!e.variable) {
      EXPECT_EQ(int(bytes.size()), com_MessageTable[e.id].size);
    }
    std::string printed;
    ASSERT_TRUE(e.print(bytes, printed));
    EXPECT_EQ(printed, fields);
    std::vector<uint8_t> again;
    ASSERT_TRUE(e.reencode(bytes, again));
    EXPECT_EQ(again, bytes);
    ++checked;
  }
  EXPECT_EQ(checked, 91);
}

TEST(MessageCatalogue, APayloadShorterThanItsLayoutIsDropped) {
  for (const MessageCatalogueEntry& e : MessageCatalogue()) {
    if (e.variable || e.size == 0) continue;
    const std::vector<uint8_t> shortPayload(size_t(e.size - 1), 0x41);
    std::string out;
    std::vector<uint8_t> again;
    EXPECT_FALSE(e.decodes(shortPayload)) << e.id;
    EXPECT_FALSE(e.print(shortPayload, out)) << e.id;
    EXPECT_FALSE(e.reencode(shortPayload, again)) << e.id;
  }
}

TEST(MessageCatalogue, ChatPayloadsMustCarryTheirLengthAndNul) {
  MsgChat chat;
  chat.channel = 2;
  chat.text = "Ann: go";
  const std::vector<uint8_t> good = EncodeMessage(chat);
  ASSERT_EQ(good.size(), 2u + 1 + 7 + 1);
  EXPECT_EQ(good[0], good.size());
  MsgChat read;
  ASSERT_TRUE(DecodeMessage(good, read));
  EXPECT_EQ(read.text, "Ann: go");
  EXPECT_EQ(read.channel, 2);

  std::vector<uint8_t> noNul = good;
  noNul.back() = '!';
  std::vector<uint8_t> lengthTooBig = good;
  lengthTooBig[0] += 1;
  std::vector<uint8_t> lengthTooSmall = good;
  lengthTooSmall[0] = 1;
  const std::vector<uint8_t> onlyLength = {2, 0};
  for (const auto& bad : {noNul, lengthTooBig, lengthTooSmall, onlyLength}) EXPECT_FALSE(DecodeMessage(bad, read));
}

TEST(PackedHeight, SignedForRoundsAndPlayersNeverNegativeForOwnPosition) {
  const int32_t x = 0x00123456, y = -0x00654321, ground = 40 << 16;
  struct Case {
    int32_t height;
    bool isSigned;
    int32_t expected;  // height read back
  } cases[] = {
      {0x00034500, true, 0x00034500},     // 3.27 units above: kept to 1/256
      {0x000345ff, true, 0x00034500},     // bits below 8 are not sent
      {-0x00020000, true, -0x00020000},   // below the ground comes out below it
      {-0x00000100, true, -0x00000100},
      {0x7fff00, true, 0x7fff00},         // the highest a signed byte holds
      {0x00c00000, true, 0x7fff00},       // far above: clamped, not wrapped below the ground
      {-0x01000000, true, -0x800000},     // far below: clamped
      {-0x00020000, false, 0},            // own position: never below the ground
      {0x00c01200, false, 0x00c01200},    // unsigned room up to 255 units
      {0x01000000, false, 0xffff00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    const PackedXY packed = PackHeight(x, y, c.height, c.isSigned);
    const Position p = UnpackHeight(packed.x, packed.y, ground, c.isSigned);
    EXPECT_EQ(p.x, x & ~0xff);
    EXPECT_EQ(p.y, y & ~0xff);
    EXPECT_EQ(p.z, ground + c.expected);
  }
  // A packed x with a high height byte means below the ground only where the height is signed.
  EXPECT_EQ(UnpackHeight(0xff, 0, 0, true).z, -0x10000);
  EXPECT_EQ(UnpackHeight(0xff, 0, 0, false).z, 0xff0000);
}

TEST(Angles, TopBitsGoAndComeBack) {
  EXPECT_EQ(Angle16(0x8123abcdu), int16_t(0x8123));
  EXPECT_EQ(FromAngle16(int16_t(0x8123)), 0x81230000u);
  EXPECT_EQ(Angle8(0xfe123456u), 0xfe);
  EXPECT_EQ(FromAngle8(0xfe), 0xfe000000u);
}

TEST(Keywords, CommandTransformIsUndoneForTextAndMessage70IsAnsweredInKind) {
  for (int c = 0; c < 0x80; ++c) EXPECT_EQ(UntransformCommandByte(TransformCommandByte(uint8_t(c))), c);
  // The arithmetic shift fills the high nibble of bytes above 127.
  EXPECT_EQ(TransformCommandByte(0x9a) ^ kKeywordCommandByte, 0xf9);
  EXPECT_EQ(EncodeMessage(AnswerToMessage70()), std::vector<uint8_t>(8, 0));
}

}  // namespace
}  // namespace messages_checks
