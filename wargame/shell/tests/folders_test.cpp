/*
 * Exercises the table of registered folders, the file records opened against those folders, and
 * the set-up of the program's own folders from an installation. The first fixture works on a bare
 * temporary tree, while the second builds a demo installation and makes its program folder current
 * before loading the settings and the table. Fatal paths and paths that quit run inside death
 * tests, where a child process does the exiting and its traced text is matched. A folder must be
 * registered before a file record can be created in it.
 */
#include "wargame/shell/errors.h"
#include "wargame/shell/folders.h"

#include <gtest/gtest.h>

#include "platform/core/paths.h"
#include "platform/core/settings_store.h"
#include "tools/lib/demo_hf4_install.h"
#include "tools/lib/hf4_resources.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/tests/shell_fixture.h"
#include "wargame/shell/trace.h"

namespace hf4 {
namespace {

class Folders : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    std::filesystem::create_directories(temp_ / "a/b");
    InitFolderTable();
  }
  // A folder id registered for an absolute path.
  FolderIdPtr Folder(const std::string& path) {
    FolderIdPtr id;
    EXPECT_EQ(FindOrAddFolder(nullptr, path, &id), kFileOk) << path;
    return id;
  }
};

TEST_F(Folders, TheSameAbsolutePathGivesTheSameEntry) {
  FolderIdPtr first = Folder(temp_ / "a");
  FolderIdPtr second = Folder(temp_ / "a");
  EXPECT_EQ(first->index, second->index);
  // An index below 3 would mean an ordinary folder had landed in one of the table's first three
  // places.
  EXPECT_GE(first->index, 3);
  FolderIdPtr missing;
  EXPECT_EQ(FindOrAddFolder(nullptr, temp_ / "nope", &missing), kFolderMissing);
  EXPECT_EQ(missing, nullptr);
}

TEST_F(Folders, RelativePathsJoinWithOneSeparator) {
  FolderIdPtr a = Folder(temp_ / "a");
  FolderIdPtr b, c;
  // The base has no trailing separator, so one is put between the two parts, and the one ending
  // "b\" is kept. Next, "\b" brings its own leading separator, which must not be doubled.
  ASSERT_EQ(FindOrAddFolder(a.get(), "b\\", &b), kFileOk);
  EXPECT_EQ(GetFolderPath(b->index), (temp_ / "a") + "\\b\\");
  ASSERT_EQ(FindOrAddFolder(a.get(), "\\b", &c), kFileOk);
  EXPECT_EQ(GetFolderPath(c->index), (temp_ / "a") + "\\b");
  FolderIdPtr bad;
  EXPECT_EQ(FindOrAddFolder(a.get(), "zz\\", &bad), kFolderMissing);
  // A default-made id names no entry. That gives kFileError, unlike a valid base with a missing
  // child, which gives kFolderMissing.
  FolderId invalid;
  EXPECT_EQ(FindOrAddFolder(&invalid, "b", &bad), kFileError);
  // The index is copied first because FreeFolderId nulls the pointer it is given.
  const uint16_t index = b->index;
  FreeFolderId(b);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(GetFolderPath(index), "");
}

TEST_F(Folders, TheCurrentFolderIsFoundAmongTheEntries) {
  const std::string before = plat::CurrentFolder();
  FolderIdPtr a = Folder(temp_ / "a");
  FolderIdPtr b;
  ASSERT_EQ(FindOrAddFolder(a.get(), "b\\", &b), kFileOk);
  int16_t found = -1;
  // Both ids are tried because b is nested in a and its stored path ends in a separator, so the
  // match must find the exact entry and not just a parent.
  for (const FolderId* id : {a.get(), b.get()}) {
    ASSERT_EQ(SetCurrentFolder(*id), kFileOk);
    EXPECT_EQ(GetCurrentFolder(&found), kFileOk) << GetFolderPath(id->index);
    EXPECT_EQ(found, id->index);
  }
  // The temporary root was never registered, so it is a real folder that has no entry.
  ASSERT_TRUE(plat::SetCurrentFolder(temp_.path()));
  EXPECT_EQ(GetCurrentFolder(&found), kNotFound);
  plat::SetCurrentFolder(before);
}

TEST_F(Folders, AnOverlongPathIsRefusedAsAMissingFolder) {
  std::string deep = temp_.path();
  // The folders are really created on disk, so the kFolderMissing below comes from the length of
  // the path and not from its absence.
  while (deep.size() < 300) {
    deep += "/dddddddddddddddddddd";
    std::filesystem::create_directories(deep);
  }
  FolderIdPtr id;
  EXPECT_EQ(FindOrAddFolder(nullptr, deep, &id), kFolderMissing);
  FolderIdPtr base = Folder(temp_ / "a");
  DataFilePtr file;
  EXPECT_EQ(DataFile_Create(*base, std::string(300, 'n'), DataFile::kRead, &file), kFileError);
  EXPECT_EQ(file, nullptr);
}

TEST_F(Folders, DataFileReadsExactlyOrSaysWhy) {
  // The name on disk differs in case from the one asked for below, so the lookup has to ignore
  // case.
  testing::WriteFile(temp_ / "a/Data.BIN", {1, 2, 3, 4, 5, 6});
  FolderIdPtr a = Folder(temp_ / "a");
  DataFilePtr file;
  ASSERT_EQ(DataFile_Create(*a, "data.bin", DataFile::kRead, &file), kFileOk);
  bool exists = false;
  EXPECT_EQ(DataFile_Exists(file.get(), &exists), kFileOk);
  EXPECT_TRUE(exists);
  uint8_t bytes[8] = {};
  EXPECT_EQ(DataFile_Read(file.get(), bytes, 2), kFileError);  // not open
  ASSERT_EQ(DataFile_Open(file.get()), kFileOk);
  int size = 0;
  EXPECT_EQ(DataFile_GetSize(file.get(), &size), kFileOk);
  EXPECT_EQ(size, 6);
  EXPECT_EQ(DataFile_Read(file.get(), bytes, 4), kFileOk);
  EXPECT_EQ(bytes[3], 4);
  // Four of the six bytes are gone. Asking for four more fails but still uses up the last two,
  // which is why the next read of a single byte reports the end of the file.
  EXPECT_EQ(DataFile_Read(file.get(), bytes, 4), kFileError);  // only 2 left
  EXPECT_EQ(DataFile_Read(file.get(), bytes, 1), kEndOfFile);
  // The offset counts from the start and works again after the end was reached: offset 1 holds the
  // value 2.
  EXPECT_EQ(DataFile_Seek(file.get(), 1), kFileOk);
  EXPECT_EQ(DataFile_Read(file.get(), bytes, 1), kFileOk);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(DataFile_Close(file.get()), kFileOk);
  EXPECT_EQ(DataFile_Close(file.get()), kNotOpen);
  DataFilePtr copy;
  ASSERT_EQ(DataFile_Create(*a, "copy.bin", DataFile::kRead, &copy), kFileOk);
  // The source was closed above, so copying does not need an open record. The target is the
  // argument, and its file is made by the copy.
  EXPECT_EQ(DataFile_CopyTo(file.get(), copy.get()), kFileOk);
  EXPECT_EQ(plat::FileSize(temp_ / "a/copy.bin"), 6u);
  EXPECT_EQ(DataFile_Delete(copy.get()), kFileOk);
  EXPECT_EQ(DataFile_Delete(copy.get()), kSourceMissing);
  // The roles are swapped here: the deleted copy is now the source.
  EXPECT_EQ(DataFile_CopyTo(copy.get(), file.get()), kSourceMissing);
  EXPECT_EQ(DataFile_Free(file), kFileOk);
  EXPECT_EQ(file, nullptr);
}

TEST_F(Folders, ANoAccessRecordSucceedsWithoutTheDisk) {
  FolderIdPtr a = Folder(temp_ / "a");
  DataFilePtr file;
  ASSERT_EQ(DataFile_Create(*a, "missing.bin", DataFile::kNoAccess, &file), kFileOk);
  // The flag is set to true and then to false before the same call, which proves that the call
  // writes nothing to it, where a single value could match by chance.
  bool exists = true;
  EXPECT_EQ(DataFile_Exists(file.get(), &exists), kFileOk);
  EXPECT_TRUE(exists);  // left as it was
  exists = false;
  EXPECT_EQ(DataFile_Exists(file.get(), &exists), kFileOk);
  EXPECT_FALSE(exists);
  EXPECT_EQ(DataFile_Open(file.get()), kFileOk);
  uint8_t byte;
  EXPECT_EQ(DataFile_Read(file.get(), &byte, 1), kFileError);  // the wrong mode for reading
  EXPECT_EQ(DataFile_Delete(file.get()), kNotOpen);
  DataFilePtr real;
  // The same name with kRead goes to the disk, so the missing file now shows as an error.
  ASSERT_EQ(DataFile_Create(*a, "missing.bin", DataFile::kRead, &real), kFileOk);
  EXPECT_EQ(DataFile_Exists(real.get(), &exists), kFileError);
  EXPECT_FALSE(exists);
  EXPECT_EQ(DataFile_Open(real.get()), kFileError);
}

class DataFolders : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(demo::WriteHf4Installation(temp_ / "demo"));
    ASSERT_TRUE(demo::SealHf4Media(temp_ / "demo"));
    // The installation is the current folder before the settings and the table are loaded, since
    // the tests expect the home folder to be the current one.
    ASSERT_TRUE(plat::SetCurrentFolder(temp_ / "demo/Program"));
    OpenSettingsKey();
    LoadSettings(false);
    InitFolderTable();
  }
  void TearDown() override {
    FreeFolders();
    // The process leaves the temporary installation before the base teardown, so the next test
    // does not start inside it.
    plat::SetCurrentFolder(HFKS_BINARY_DIR);
    ShellTest::TearDown();
  }
};

TEST_F(DataFolders, TheInstallationGivesEveryFolderAndDataPath) {
  SetUpDataFolders();
  const std::string home = plat::CurrentFolder();
  EXPECT_EQ(GetFolderPath(GetProgramFolder(ProgramFolder::Home)->index), home);
  EXPECT_EQ(GetFolderPath(GetProgramFolder(ProgramFolder::Graphics)->index), home + "\\Graphics\\");
  EXPECT_EQ(GetFolderPath(GetProgramFolder(ProgramFolder::Help)->index), home + "\\Data\\HELP\\");
  // Videos come from the media folder and not from the home folder. The path is made canonical to
  // match the stored form, and it has no trailing separator, unlike Graphics and Help.
  EXPECT_EQ(GetFolderPath(GetProgramFolder(ProgramFolder::Videos)->index),
            std::filesystem::weakly_canonical(temp_ / "demo/Media").string() + "\\Data\\Videos");
  EXPECT_STREQ(GetDataPath(0), (home + "\\Data\\Base\\").c_str());
  EXPECT_STREQ(GetDataPath(1), (home + "\\Maps\\").c_str());
  EXPECT_STREQ(GetDataPath(2), (home + "\\Data\\Camp_Ops\\").c_str());
  FreeFolders();
  EXPECT_EQ(GetProgramFolder(ProgramFolder::Home), nullptr);
}

TEST_F(DataFolders, InstallTypeZeroTakesGraphicsAndMapsFromTheSource) {
  std::filesystem::create_directories(temp_ / "demo/Graphics");
  const std::string media = std::filesystem::weakly_canonical(temp_ / "demo/Media").string();
  // The sealed media refuses new folders, so the seal is lifted for the two additions and put
  // back. Left open, the media would count as an ordinary folder and bring up the warning.
  plat::SetReadOnly(media, false);
  std::filesystem::create_directories(media + "/Data/Graphics");
  std::filesystem::create_directories(media + "/Data/Maps");
  plat::SetReadOnly(media, true);
  // This has to follow LoadSettings in SetUp, which would otherwise replace it, and come before
  // the folders are worked out.
  SetSetting(kSetIType, 0);
  SetUpDataFolders();
  EXPECT_EQ(GetFolderPath(GetProgramFolder(ProgramFolder::Graphics)->index), media + "\\Data\\Graphics\\");
  EXPECT_EQ(GetFolderPath(GetProgramFolder(ProgramFolder::Maps)->index), media + "\\Data\\Maps\\");
  EXPECT_STREQ(GetDataPath(1), (media + "\\Data\\Maps\\").c_str());
}

TEST_F(DataFolders, AMissingFolderIsFatalAndNamesIt) {
  std::filesystem::remove_all(temp_ / "demo/Program/LocalFX");
  // The trace goes where the death test can match it. The brackets in the pattern are escaped
  // because they are part of the message.
  SetTraceTarget("-");
  EXPECT_EXIT(SetUpDataFolders(), ::testing::ExitedWithCode(kFailureExitCode),
              "box \\[Hedgefire Error\\] The data folder \"LocalFX/\" is missing");
}

TEST_F(DataFolders, AMissingFolderTextWithOtherConversionsIsNotUsedAsAFormat) {
  demo::ResourceWriter library;
  std::string error;
  ASSERT_TRUE(demo::CompileResourceLibrary(std::string(HFKS_SOURCE_DIR) + "/wargame/resources", &library, &error))
      << error;
  // The replaced text has two %s and a %n. Used as a format it would read and write through
  // arguments nobody passed, so the expected message shows it unchanged with the folder's name
  // after it.
  library.AddText(31125, "Folder %s%s%n gone:");
  testing::WriteFile(temp_ / "HFResourceDLL", library.Bytes());
  // Texts cached from the earlier library are dropped, so the replacement is the one looked up.
  FreeStringCache();
  LoadResourceLibraryFrom(temp_ / "HFResourceDLL");
  std::filesystem::remove_all(temp_ / "demo/Program/LocalFX");
  SetTraceTarget("-");
  EXPECT_EXIT(SetUpDataFolders(), ::testing::ExitedWithCode(kFailureExitCode),
              "box \\[Hedgefire Error\\] Folder %s%s%n gone: LocalFX");
}

TEST_F(DataFolders, SettingUpTwiceIsFatal) {
  SetUpDataFolders();
  SetTraceTarget("-");
  // The child process carries the state of the first set-up, so one more call there is the second
  // one.
  EXPECT_EXIT(SetUpDataFolders(), ::testing::ExitedWithCode(kFailureExitCode), "set up twice");
}

TEST_F(DataFolders, ASourceNotOnACdRomWarnsAndAsks) {
  const std::string media = std::filesystem::weakly_canonical(temp_ / "demo/Media").string();
  plat::SetReadOnly(media, false);  // now an ordinary fixed folder
  plat::headless::QueueAnswer(plat::MessageResult::Ok);  // the warning
  // Nothing else scripted: the question's window is closed, which quits.
  SetTraceTarget("-");
  // The pattern fixes the order: warning, question, then shutdown. It spells out (.|\n)* because a
  // plain dot need not cross a line end. Quitting at the question is a normal exit with code 0.
  EXPECT_EXIT(SetUpDataFolders(), ::testing::ExitedWithCode(0),
              "not on a CD-ROM drive(.|\n)*dialog \\[Installation Source\\](.|\n)*shutdown: end");
}

TEST_F(DataFolders, ASourceWithoutItsDataFolderAsksForTheSourceInsteadOfNamingAFolder) {
  const std::string media = std::filesystem::weakly_canonical(temp_ / "demo/Media").string();
  plat::SetReadOnly(media, false);
  std::filesystem::rename(media + "/Data", media + "/Elsewhere");
  plat::SetReadOnly(media, true);  // still a CD-ROM drive: no warning first
  SetTraceTarget("-");
  // The anchors make the question the first thing traced, so neither a warning nor a
  // missing-folder box may come before it, and the shutdown line must be the last.
  EXPECT_EXIT(SetUpDataFolders(), ::testing::ExitedWithCode(0),
              "^dialog \\[Installation Source\\]\n(.|\n)*shutdown: end\n$");
}

TEST_F(DataFolders, AnUnrecordedSourceIsFatal) {
  // The value is changed after SetUp has loaded the settings, so the fatal exit shows that the
  // source is read when the folders are set up.
  plat::SettingsStore store(kSettingsApp, kSettingsKeyPath);
  ASSERT_TRUE(store.Open());
  ASSERT_TRUE(store.SetDword("InstalledFrom", 1));  // not a text: unreadable
  SetTraceTarget("-");
  EXPECT_EXIT(SetUpDataFolders(), ::testing::ExitedWithCode(kFailureExitCode), "is not recorded");
}

}  // namespace
}  // namespace hf4
