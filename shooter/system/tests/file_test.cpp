// The file layer's search order, archive entries and checks of archives.
#include <cstring>
#include <filesystem>

#include "platform/backends/headless/headless.h"
#include "shooter/system/file.h"
#include "shooter/system/tests/files_fixture.h"

namespace ks2 {
namespace {

using testing::Bytes;
using testing::FilesTest;

// Drives the file layer against real files in the fixture's temporary folder. A test typically
// writes loose files or builds an archive, makes the archive current through Mount, then asks for
// a name by existence, size, whole load, raw load or open and read. The current archive, the disk
// preference and the error box switch are state of the layer shared by these calls, so a lookup
// depends on what was set before it. The fixture sets that state up anew before a test and closes
// the mounted archives after it.
TEST_F(FilesTest, SearchOrderOverPreferDiskArchiveLooseFileAndEntry) {
  // The rule in the table: without the preference, a current archive hides the loose file even
  // when it lacks the entry, as in {false, true, true, false}, which finds nothing. With the
  // preference the disk is tried first and the archive second. The entry column makes no
  // difference while no archive is mounted.
  struct Row {
    bool preferDisk, archive, loose, entry;
    const char* found;  // "disk", "pack" or "<none>"
  } rows[] = {
      {false, false, false, false, "<none>"}, {false, false, false, true, "<none>"},
      {false, false, true, false, "disk"},    {false, false, true, true, "disk"},
      {false, true, false, false, "<none>"},  {false, true, false, true, "pack"},
      {false, true, true, false, "<none>"},   {false, true, true, true, "pack"},
      {true, false, false, false, "<none>"},  {true, false, false, true, "<none>"},
      {true, false, true, false, "disk"},     {true, false, true, true, "disk"},
      {true, true, false, false, "<none>"},   {true, true, false, true, "pack"},
      {true, true, true, false, "disk"},      {true, true, true, true, "disk"},
  };
  WriteArchive("with.pff", {{"data.txt", Bytes("pack")}, {"other.txt", Bytes("x")}});
  // An archive that lacks the name is a different case from no archive at all, so it needs an
  // archive of its own with some other entry in it.
  WriteArchive("without.pff", {{"other.txt", Bytes("x")}});
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "prefer " << r.preferDisk << " archive " << r.archive
                                      << " loose " << r.loose << " entry " << r.entry);
    // The folder lasts for the whole test, so a loose file from an earlier row would otherwise
    // still be there.
    plat::DeleteFile("data.txt");
    if (r.loose) WriteLoose("data.txt", "disk");
    // Must come before the preference and the mount: it drops the archive an earlier row made
    // current, which a row without an archive would otherwise still search.
    file_Init();
    file_SetPreferDisk(r.preferDisk);
    if (r.archive) {
      ASSERT_NE(Mount(r.entry ? "with.pff" : "without.pff"), nullptr);
    }
    const bool there = std::strcmp(r.found, "<none>") != 0;
    EXPECT_EQ(file_Exists("data.txt"), there ? 1 : 0);
    // Both texts are 4 bytes long, so the size shows that something was found but not which copy;
    // the loaded text tells them apart.
    EXPECT_EQ(file_FileSizeEx("data.txt"), there ? 4 : -1);
    EXPECT_EQ(LoadText("data.txt"), r.found);
    // Eight zeroed bytes for a 4-byte file leave a terminator behind the data, which the string
    // comparison needs.
    char buffer[8] = {};
    EXPECT_EQ(file_RawLoaderEx("data.txt", buffer), there ? 4 : -1);
    if (there) {
      EXPECT_STREQ(buffer, r.found);
    }
    const int handle = file_OpenEx("data.txt");
    if (!there) {
      EXPECT_EQ(handle, -1);
    } else {
      // Handle 1 stands for an archive entry; a loose file gets some other handle.
      EXPECT_EQ(handle == 1, std::strcmp(r.found, "pack") == 0);
      char read[8] = {};
      EXPECT_EQ(file_Read(read, 8), 4);
      EXPECT_STREQ(read, r.found);
      EXPECT_EQ(file_Close(), 0);
    }
  }
}

TEST_F(FilesTest, NamesMatchWithoutRegardToCase) {
  // The stored names differ in case as well, so folding just the requested name would not find
  // Zeta.BIN.
  WriteArchive("ks2.pff", {{"hud.def", Bytes("hud")}, {"Zeta.BIN", Bytes("z")}});
  ASSERT_NE(Mount("ks2.pff"), nullptr);
  EXPECT_EQ(LoadText("Hud.Def"), "hud");
  EXPECT_EQ(LoadText("zeta.bin"), "z");
  // Too long for any entry name, and for the lookup buffer: simply not there.
  const std::string longName(300, 'h');
  EXPECT_EQ(file_Exists(longName.c_str()), 0);
  EXPECT_EQ(pff_Find(std::string(31, 'q').c_str(), file_GetCurrentArchive()), nullptr);
}

TEST_F(FilesTest, EntryReadsSeeksAndStopsAtItsEnd) {
  // The two entries have different text, so a read running over the end of a.bin would show up as
  // NEXT-ENTRY.
  WriteArchive("ks2.pff", {{"a.bin", Bytes("0123456789")}, {"b.bin", Bytes("NEXT-ENTRY")}});
  ASSERT_NE(Mount("ks2.pff"), nullptr);
  ASSERT_EQ(file_OpenEx("a.bin"), 1);
  EXPECT_EQ(file_Seek(0, 2), 10);  // the entry's size, not the archive's
  // The second argument is the origin: 0 the start, 1 the current position, 2 the end.
  EXPECT_EQ(file_Seek(3, 0), 3);
  char buffer[32] = {};
  EXPECT_EQ(file_Read(buffer, 4), 4);
  EXPECT_STREQ(buffer, "3456");
  // Reading 4 bytes from offset 3 left the position at 7, and 2 back from there is 5.
  EXPECT_EQ(file_Seek(-2, 1), 5);
  // The next read brings 5 bytes, and the cleared buffer ends them with a zero.
  std::memset(buffer, 0, sizeof buffer);
  // A read past the entry's end is short: nothing of the next entry.
  EXPECT_EQ(file_Read(buffer, 20), 5);
  EXPECT_STREQ(buffer, "56789");
  EXPECT_EQ(file_Read(buffer, 20), 0);
  EXPECT_EQ(file_Seek(-1, 0), -1);
  // The refused seek left the position at the end; had it moved to the start, this would read 4
  // bytes.
  EXPECT_EQ(file_Read(buffer, 4), 0);
}

TEST_F(FilesTest, ScrambledEntriesComeBackPlainFromTheLoadersAndRawFromReads) {
  const std::string text = "a scrambled entry, longer than one round of the stream";
  WriteArchive("ks2.pff", {{"secret.def", Bytes(text), true}});
  ASSERT_NE(Mount("ks2.pff"), nullptr);
  // The whole load and the raw load both undo the scrambling themselves; their callers must not do
  // it again.
  EXPECT_EQ(LoadText("secret.def"), text);
  std::vector<char> raw(text.size());
  EXPECT_EQ(file_RawLoaderEx("secret.def", raw.data()), int32_t(text.size()));
  EXPECT_EQ(std::string(raw.begin(), raw.end()), text);

  // Open and read hand over the bytes as stored, so a caller on this path has to run
  // pff_Unscramble itself.
  ASSERT_EQ(file_OpenEx("secret.def"), 1);
  std::vector<uint8_t> stored(text.size());
  EXPECT_EQ(file_Read(stored.data(), int32_t(stored.size())), int32_t(text.size()));
  std::vector<uint8_t> expected = Bytes(text);
  demo::PffScramble(expected);
  EXPECT_EQ(stored, expected);
  // Without this, a scramble that changed nothing would pass the comparisons above.
  EXPECT_NE(stored, Bytes(text));
  pff_Unscramble(stored.data(), int32_t(stored.size()));
  EXPECT_EQ(stored, Bytes(text));
}

TEST_F(FilesTest, ZeroLengthEntryLoadsAsAnEmptyBlock) {
  WriteArchive("ks2.pff", {{"empty.txt", {}}, {"full.txt", Bytes("abc")}});
  ASSERT_NE(Mount("ks2.pff"), nullptr);
  // Leaves the last size at 3, so the 0 expected below must come from loading the empty entry.
  EXPECT_EQ(LoadText("full.txt"), "abc");
  void* block = file_LoadFileEx("empty.txt");
  // Null means a failed load, so an empty entry still has to give a real block, which the caller
  // frees like any other.
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(file_GetLastSize(), 0);
  mem_FreeMem(block);
  EXPECT_EQ(file_FileSizeEx("empty.txt"), 0);
}

TEST_F(FilesTest, WholeLoadsWithoutPoolMemoryReturnNull) {
  plat::headless::Reset();
  WriteLoose("loose.txt", std::string(100, 'l'));
  WriteArchive("ks2.pff", {{"packed.txt", Bytes(std::string(100, 'p'))}});
  ASSERT_NE(Mount("ks2.pff"), nullptr);
  // Switched on so that a box wrongly shown for the lack of memory would be recorded.
  file_SetErrorBoxes(1);
  // The filler takes blocks from 16 MB down to 16 bytes, so the 100 bytes of either load cannot be
  // had from the main pool.
  testing::ExhaustPool(false);
  EXPECT_EQ(file_LoadFileEx("packed.txt"), nullptr);
  // Without the preference the mounted archive would hide loose.txt, and the load would fail for a
  // missing name instead of for memory.
  file_SetPreferDisk(1);
  EXPECT_EQ(file_LoadFileEx("loose.txt"), nullptr);
  // The loose file is closed again, and a full pool is no missing file.
  EXPECT_EQ(file_CloseDisk(), -1);
  EXPECT_TRUE(plat::headless::Recorded().messageBoxes.empty());
  // Sizes and loads into the caller's buffer need no pool memory.
  EXPECT_EQ(file_FileSizeEx("loose.txt"), 100);
  char buffer[100];
  EXPECT_EQ(file_RawLoaderEx("packed.txt", buffer), 100);
  EXPECT_EQ(buffer[99], 'p');
}

TEST_F(FilesTest, AnArchiveCutShortWhileOpenGivesNoLoads) {
  WriteArchive("ks2.pff", {{"a.txt", Bytes("first")}, {"b.txt", Bytes("second entry")}});
  ASSERT_NE(Mount("ks2.pff"), nullptr);
  // Our writer stores the data in order after the 20-byte header: cut into b's.
  std::filesystem::resize_file("ks2.pff", 20 + 5 + 3);
  char buffer[16] = {};
  // The cut at 28 bytes leaves 3 of the entry's 12 bytes. A partial read counts as a failed load,
  // not as a short one.
  EXPECT_EQ(file_RawLoaderEx("b.txt", buffer), -1);
  EXPECT_EQ(LoadText("b.txt"), "<none>");
  // The 5 bytes of a.txt end at offset 25, before the cut. The directory at the file's end is
  // gone, so the lookup works from what was read when the archive was opened.
  EXPECT_EQ(file_RawLoaderEx("a.txt", buffer), 5);
  EXPECT_EQ(LoadText("a.txt"), "first");
}

TEST_F(FilesTest, ALooseFileThatGrewPastTheBufferIsNotRead) {
  WriteLoose("grows.txt", "1234");
  // A null buffer asks for the size alone.
  ASSERT_EQ(file_RawLoaderEx("grows.txt", nullptr), 4);
  WriteLoose("grows.txt", "123456789");  // grew after its size was asked for
  char buffer[6] = {'-', '-', '-', '-', '-', '-'};
  // The last argument is the room in the buffer. Nine bytes do not fit in 4, so the load fails as
  // a whole instead of being cut.
  EXPECT_EQ(file_RawLoaderEx("grows.txt", buffer, 4), -1);
  // The first byte beyond the stated room must keep its mark.
  EXPECT_EQ(buffer[4], '-');
  char room[9];
  EXPECT_EQ(file_RawLoaderEx("grows.txt", room, 9), 9);
  // Preferring the disk, the loose copy is sized; by the load it is gone and
  // the archive's larger entry is found instead.
  WriteArchive("ks2.pff", {{"grows.txt", Bytes("archived and longer")}});
  ASSERT_NE(Mount("ks2.pff"), nullptr);
  // Otherwise the archive would answer first, and the size asked for below would be 19, not 4.
  file_SetPreferDisk(1);
  WriteLoose("grows.txt", "1234");
  ASSERT_EQ(file_RawLoaderEx("grows.txt", nullptr), 4);
  plat::DeleteFile("grows.txt");
  EXPECT_EQ(file_RawLoaderEx("grows.txt", buffer, 4), -1);
  EXPECT_EQ(buffer[4], '-');
  char whole[19];
  EXPECT_EQ(file_RawLoaderEx("grows.txt", whole, 19), 19);
  EXPECT_EQ(std::string(whole, 19), "archived and longer");
}

TEST_F(FilesTest, MainAndTerrainArchives) {
  WriteArchive("ks2.pff", {{"menu.mnu", Bytes("m")}});
  // Created in upper case but passed in lower case below, so the folder has to be found without
  // regard to case.
  ASSERT_TRUE(plat::CreateFolder("KS2SETUP"));
  WriteArchive("KS2SETUP/terrains.pff", {{"hills.tdf", Bytes("t")}});
  // The terrain archive is found in the folder when not beside the program.
  ASSERT_EQ(file_OpenArchives("ks2.pff", "terrains.pff", "ks2setup"), 0);
  PffArchive* mainArchive = file_GetCurrentArchive();
  ASSERT_NE(mainArchive, nullptr);
  // A plain lookup sees the current archive, here the main one, and does not go on to the terrain
  // archive.
  EXPECT_EQ(file_Exists("hills.tdf"), 0);
  // A successful search makes the archive that holds the name the current one, which is why the
  // plain load below then works.
  EXPECT_EQ(file_FindInArchives("hills.tdf"), 1);
  EXPECT_NE(file_GetCurrentArchive(), mainArchive);
  EXPECT_EQ(LoadText("hills.tdf"), "t");
  file_SelectMainArchive();
  EXPECT_EQ(file_GetCurrentArchive(), mainArchive);
  EXPECT_EQ(file_FindInArchives("menu.mnu"), 1);
  EXPECT_EQ(file_GetCurrentArchive(), mainArchive);
  // Moves to the terrain archive first, so the failed search that follows has to go back to the
  // main one by itself.
  file_FindInArchives("hills.tdf");
  EXPECT_EQ(file_FindInArchives("nowhere.bin"), 0);
  EXPECT_EQ(file_GetCurrentArchive(), mainArchive);

  file_CloseArchives();
  // Both archives are required: 0 means both opened, and 1 comes back whichever of them is
  // missing.
  EXPECT_EQ(file_OpenArchives("ks2.pff", "missing.pff", "ks2setup"), 1);
  EXPECT_EQ(file_OpenArchives("missing.pff", "terrains.pff", "ks2setup"), 1);
}

TEST_F(FilesTest, CorruptArchivesAreRefused) {
  std::vector<uint8_t> good;
  ASSERT_TRUE(demo::BuildPff(std::vector<demo::PffFile>{{"one.txt", Bytes("first")},
                                                        {"fifteen-chars.x", Bytes("second")}},
                             &good, nullptr));
  // The header keeps the directory's offset at byte 16. An entry takes 32 bytes, with its data
  // offset at 4, its size at 8 and its name at 16, so the byte patched below is the last of the
  // second name, after its 15 characters.
  const uint32_t directory = testing::GetU32(good, 16);
  // Another writer's name may fill all 16 bytes of its field.
  good[directory + 32 + 16 + 15] = 'y';
  using testing::PutU32;
  // Several values also catch sums done in 32 bits. 0x10000000 entries of 32 bytes wrap to 0, and
  // a directory at 0xFFFFFFF0 with its 64 bytes ends at 0x30, so both would seem to fit.
  const testing::Spoil spoils[] = {
      {"header size below 20", [&](auto& b) { PutU32(b, 0, 19); }},
      {"header size past the end", [&](auto& b) { PutU32(b, 0, 0x7FFFFFFF); }},
      {"huge entry count", [&](auto& b) { PutU32(b, 8, 0x10000000); }},
      {"count past the end", [&](auto& b) { PutU32(b, 8, 3); }},
      {"directory past the end", [&](auto& b) { PutU32(b, 16, 0xFFFFFFF0u); }},
      {"entry data past the end", [&](auto& b) { PutU32(b, directory + 4, uint32_t(b.size())); }},
      {"entry size past the end", [&](auto& b) { PutU32(b, directory + 8, 0xFFFFFFFFu); }},
      {"truncated directory", [&](auto& b) { b.resize(b.size() - 1); }},
      {"truncated header", [&](auto& b) { b.resize(12); }},
  };
  // Each damage goes onto a new copy of the good bytes, so a refusal belongs to that one change.
  testing::ExpectAllRefused(good, spoils, "bad.pff", [](const char* name) { return pff_Open(name) != nullptr; });
  // The untouched archive opens, and a name filling all 16 bytes is found.
  ASSERT_TRUE(plat::WriteFileAtomic("good.pff", good));
  ASSERT_NE(Mount("good.pff"), nullptr);
  // This name has no zero after it in its field, so reading it must stop at 16 characters.
  EXPECT_EQ(LoadText("FIFTEEN-CHARS.XY"), "second");
  EXPECT_EQ(pff_Open("missing.pff"), nullptr);
}

TEST_F(FilesTest, DiskOnlyOperations) {
  // The disk calls take no handle: they work on the one file opened last by file_Create or
  // file_OpenDisk.
  ASSERT_GE(file_Create("Out.Bin"), 0);
  EXPECT_EQ(file_WriteDisk("hello world", 11), 11);
  EXPECT_EQ(file_CloseDisk(), 0);
  EXPECT_EQ(file_ExistsOnDisk("OUT.BIN"), 1);
  EXPECT_EQ(file_DiskFailed(), 0);
  ASSERT_GE(file_OpenDisk("out.bin"), 0);
  EXPECT_EQ(file_SeekDisk(6, 0), 6);
  char buffer[8] = {};
  // From offset 6 of 11 bytes just 5 remain, so asking for 7 gives a short count, not an error.
  EXPECT_EQ(file_ReadDisk(buffer, 7), 5);
  EXPECT_STREQ(buffer, "world");
  EXPECT_EQ(file_CloseDisk(), 0);
  EXPECT_EQ(file_OpenDisk("none.bin"), -1);
  EXPECT_EQ(file_DiskFailed(), 1);
  EXPECT_EQ(file_ExistsOnDisk("none.bin"), 0);
  EXPECT_EQ(file_Create("no-such-folder/x.bin"), -1);
  EXPECT_EQ(file_DiskFailed(), 1);
}

TEST_F(FilesTest, FailuresShowTheirBoxOnlyWhenSwitchedOn) {
  plat::headless::Reset();
  WriteArchive("ks2.pff", {{"here.txt", Bytes("x")}});
  PffArchive* a = Mount("ks2.pff");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(file_OpenEx("gone.txt"), -1);
  EXPECT_TRUE(plat::headless::Recorded().messageBoxes.empty());
  file_SetErrorBoxes(1);
  EXPECT_EQ(file_OpenEx("gone.txt"), -1);
  EXPECT_EQ(file_FileSizeEx("gone.txt"), -1);
  EXPECT_EQ(file_LoadFileEx("gone.txt"), nullptr);
  EXPECT_EQ(file_RawLoaderEx("gone.txt", nullptr), -1);
  EXPECT_EQ(file_Exists("gone.txt"), 0);  // asks only; no box
  // An archive has its own box switch, apart from the layer's, for calls made straight to
  // pff_OpenEntry.
  a->errorBox = 1;
  // Failure is 0 here, unlike the -1 of file_OpenEx.
  EXPECT_EQ(pff_OpenEntry("gone.txt", a), 0);
  EXPECT_EQ(a->failed, 1);
  EXPECT_EQ(file_Create("no-such-folder/x.bin"), -1);
  const auto boxes = plat::headless::Recorded().messageBoxes;
  // Four lookups, one pff_OpenEntry and one file_Create make 6, so file_Exists added none. It is
  // an assertion because the lines below index the list.
  ASSERT_EQ(boxes.size(), 6u);
  EXPECT_EQ(boxes[5].caption, "file_Create");
  const char* captions[] = {"file_OpenEx", "file_FileSizeEx", "file_LoadFileEx", "file_RawLoaderEx"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(boxes[i].caption, captions[i]);
    EXPECT_EQ(boxes[i].text, "Cannot open file gone.txt");
  }
  EXPECT_EQ(boxes[4].caption, "pffmgr");
  EXPECT_EQ(boxes[4].text, "Error reading gone.txt in PFF file ks2.pff.");
}

TEST_F(FilesTest, SettingsReturnThePreviousValue) {
  // The old value comes back so that a caller can change a setting for a while and then restore
  // it.
  EXPECT_EQ(file_SetPreferDisk(1), 0);
  EXPECT_EQ(file_SetPreferDisk(0), 1);
  EXPECT_EQ(file_SetErrorBoxes(1), 0);
  EXPECT_EQ(file_SetErrorBoxes(0), 1);
}

}  // namespace
}  // namespace ks2

namespace ks2 {
namespace {

// Names from data files and peers must stay in the folder they are looked up in.
TEST(PlainName, SeparatorsDrivesAndParentsAreRefused) {
  // Single dots are fine, but "..a" is refused although it names no parent folder: two dots in a
  // row are enough. It is the one name here that starts with a dot, which gives the expected
  // value.
  for (const char* name : {"demo.trn", "a.b.c", "x", "..a"})
    EXPECT_EQ(file_IsPlainName(name), name[0] == '.' ? 0 : 1) << name;
  for (const char* name : {"", "../x", "a/b", "a\\b", "c:x", "a..b", ".."}) EXPECT_EQ(file_IsPlainName(name), 0) << name;
  EXPECT_EQ(file_IsPlainName(nullptr), 0);
}

}  // namespace
}  // namespace ks2
