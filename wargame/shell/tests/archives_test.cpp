/*
 * Tests reading entries from archives that each test writes as Test.azp into a temporary folder
 * registered in the folder table. Write stores the bytes and Read returns an entry's contents, or
 * nothing when the name is not found. Cases that end the program run as exit tests, which check
 * the exit code and the message.
 */
#include "wargame/shell/archives.h"

#include <gtest/gtest.h>

#include "tools/lib/hf4_azp_writer.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/tests/shell_fixture.h"
#include "wargame/shell/trace.h"

namespace hf4 {
namespace {

class Archives : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    InitFolderTable();
    ASSERT_EQ(FindOrAddFolder(nullptr, temp_.path(), &folder_), kFileOk);
  }
  void Write(const std::vector<uint8_t>& bytes) { testing::WriteFile(temp_ / "Test.azp", bytes); }
  std::vector<uint8_t> Read(ZFile& archive, const char* name) {
    // An arbitrary starting value, by which the check below can tell that a failed lookup left the
    // size alone.
    uint32_t size = 12345;
    DataFile* file = archive.OpenEntry(name, &size);
    if (!file) {
      EXPECT_EQ(size, 12345u);  // not written when there is no such entry
      return {};
    }
    std::vector<uint8_t> bytes(size);
    EXPECT_EQ(DataFile_Read(file, bytes.data(), size), kFileOk);
    return bytes;
  }
  FolderIdPtr folder_;
};

TEST_F(Archives, EntriesAreFoundWithoutRegardToCaseAndTheFirstWins) {
  Write(demo::WriteAzpArchive({{"T34_NORM.TEX", {1, 2, 3}}, {"shadow.spr", {4}}, {"t34_norm.tex", {9, 9}}}));
  // The file was written as Test.azp, so this also shows that the archive's own name is found
  // whatever its case.
  ZFile archive(*folder_, "test.AZP");
  ASSERT_TRUE(archive.ok());
  EXPECT_EQ(Read(archive, "t34_norm.tex"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(Read(archive, "SHADOW.SPR"), (std::vector<uint8_t>{4}));
  EXPECT_EQ(Read(archive, "T34_NORM.TEX"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(Read(archive, "missing").empty());
}

TEST_F(Archives, AnEmptyArchiveOpensAndHasNoEntries) {
  Write(demo::WriteAzpArchive({}));
  ZFile archive(*folder_, "Test.azp");
  EXPECT_TRUE(archive.ok());
  EXPECT_EQ(archive.OpenEntry("x", nullptr), nullptr);
}

TEST_F(Archives, DamagedDirectoriesAreRefused) {
  // The changes below rely on the layout of this one entry: the count in bytes 0 to 3, the name in
  // 4 to 259, the data offset from 260 and the size from 264. A size of 5 is one more than the
  // four bytes stored.
  const std::vector<uint8_t> good = demo::WriteAzpArchive({{"a", {1, 2, 3, 4}}});
  auto bad = [&](auto change) {
    std::vector<uint8_t> bytes = good;
    change(bytes);
    return bytes;
  };
  const std::vector<std::vector<uint8_t>> cases = {
      bad([](auto& b) { b[0] = 2; }),                         // more entries than the file holds
      bad([](auto& b) { b[0] = b[1] = b[2] = b[3] = 0xFF; }), // a count that overflows the directory size
      bad([](auto& b) { std::fill(b.begin() + 4, b.begin() + 260, 'x'); }),  // a name without terminator
      bad([](auto& b) { b[260] = 0xFF; }),                    // data offset past the end
      bad([](auto& b) { b[264] = 5; }),                       // data size past the end
      bad([](auto& b) { b.resize(2); }),                      // no whole count
  };
  for (const auto& bytes : cases) {
    Write(bytes);
    // The exit test matches its pattern against standard error, where the traced box text has to
    // appear.
    SetTraceTarget("-");
    EXPECT_EXIT(ZFile(*folder_, "Test.azp"), ::testing::ExitedWithCode(kFailureExitCode),
                "box \\[Hedgefire Error\\] An archive of battle artwork is missing or damaged");
  }
}

TEST_F(Archives, AMissingArchiveIsFatal) {
  SetTraceTarget("-");
  EXPECT_EXIT(ZFile(*folder_, "None.azp"), ::testing::ExitedWithCode(kFailureExitCode), "An archive of battle artwork");
}

TEST_F(Archives, ClosingTwiceDoesNothingTheSecondTime) {
  CloseArchives();
  CloseArchives();
  for (int i = 0; i < int(Archive::Count); ++i) EXPECT_EQ(GetArchive(Archive(i)), nullptr);
}

}  // namespace
}  // namespace hf4
