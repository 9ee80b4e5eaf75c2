/*
 * Checks the game file layer against real files in a temporary folder. Known bytes are written
 * first, then read back through the line and item readers, so each expected count can be worked
 * out from the bytes. Every read starts where the previous one stopped, so the order of the calls
 * within a test matters. The two death tests cover failures that end the program instead of
 * returning an error.
 */
#include "wargame/battle_data/game_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/core/tests/temp_folder.h"
#include "wargame/shell/errors.h"

namespace hf4 {
namespace {

// The stream is a temporary, so the bytes are flushed and the file closed before the function
// returns and a test opens it.
void WriteRaw(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(GameFilesTest, TextLinesInTextAndBinaryMode) {
  plat::testing::TempFolder dir;
  const std::string path = dir / "lines.txt";
  WriteRaw(path, "first\r\nsecond line that is long\rthird\n\nlast");
  GameFilePtr file = OpenGameFile(path, "r");
  ASSERT_TRUE(file);
  char buf[64];
  EXPECT_EQ(ReadTextLine(buf, sizeof buf, *file), 6);
  EXPECT_STREQ(buf, "first\n");  // the carriage return is read as nothing
  // The raw reader keeps at most n - 1 characters and reads on to the line end.
  EXPECT_EQ(ReadTextLineRaw(buf, 7, *file), 6);
  EXPECT_STREQ(buf, "second");
  // The lone carriage return ended the previous raw line. The raw reader drops the line end, hence
  // 5 and not 6.
  EXPECT_EQ(ReadTextLineRaw(buf, sizeof buf, *file), 5);
  EXPECT_STREQ(buf, "third");
  EXPECT_EQ(ReadTextLine(buf, sizeof buf, *file), 1);
  EXPECT_STREQ(buf, "\n");
  EXPECT_EQ(ReadTextLine(buf, 3, *file), 2);  // a long line comes in pieces
  EXPECT_STREQ(buf, "la");
  EXPECT_EQ(ReadTextLine(buf, sizeof buf, *file), 2);
  EXPECT_STREQ(buf, "st");
  EXPECT_EQ(ReadTextLine(buf, sizeof buf, *file), 0);
  EXPECT_STREQ(buf, "");
  CloseGameFile(file);
  EXPECT_FALSE(file);

  file = OpenGameFile(path, "rb");
  // Binary mode keeps the carriage return: 5 letters + 2 line-end characters = 7.
  EXPECT_EQ(ReadTextLine(buf, sizeof buf, *file), 7);
  EXPECT_STREQ(buf, "first\r\n");
}

TEST(GameFilesTest, ItemCountsAndWrites) {
  plat::testing::TempFolder dir;
  const std::string path = dir / "data.bin";
  {
    GameFilePtr file = OpenGameFile(path, "wb");
    const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(WriteGameFile(bytes, 4, 2, *file), 2u);
    // Brings the file to 8 + 2 = 10 bytes, the last two being 1 and 2 again.
    EXPECT_EQ(WriteGameFile(bytes, 1, 2, *file), 2u);
  }
  GameFilePtr file = OpenGameFile(path, "rb");
  uint8_t in[16] = {};
  EXPECT_EQ(ReadGameFile(in, 4, 3, *file), 2u);  // ten bytes hold two whole items of four
  // The incomplete third item is not counted, yet its two bytes still reach the buffer and are
  // used up.
  EXPECT_EQ(in[8], 1);
  EXPECT_EQ(in[9], 2);
  EXPECT_EQ(ReadGameFile(in, 1, 1, *file), 0u);
}

TEST(GameFilesDeathTest, MissingFileEndsTheProgram) {
  plat::testing::TempFolder dir;
  const std::string missing = dir / "missing.adb";
  EXPECT_EXIT(OpenGameFile(missing, "rb"), ::testing::ExitedWithCode(kFailureExitCode), "");
}

TEST(GameFilesDeathTest, WriteThatStoresNothingEndsTheProgram) {
  // Opened through the member, which reports failure, so a system without this device skips the
  // test instead of exiting.
  GameFile full;
  if (!full.Open("/dev/full", "wb")) GTEST_SKIP() << "no /dev/full";
  const char byte = 1;
  EXPECT_EXIT(WriteGameFile(&byte, 1, 1, full), ::testing::ExitedWithCode(kFailureExitCode), "");
}

}  // namespace
}  // namespace hf4
