/*
 * Checks the file layer on a real file system, where names may come with backslashes and in any
 * case. The tests build a temporary folder with exact spellings, then reach the entries through
 * differently spelt names. They go from name handling to listing, copying and renaming, then to
 * drive types, atomic writes and the File class, and end with pipes and devices. Several results
 * depend on earlier steps in the same test, so the order of the lines matters.
 */
#include "platform/core/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <cstring>
#include <fstream>
#include <string_view>
#include <utility>

#include "platform/core/file.h"
#include "platform/core/mapped_file.h"
#include "platform/core/tests/temp_folder.h"

namespace {

using plat::testing::TempFolder;

// Writes with the exact spelling, past the name lookup under test. The stream is a temporary, so
// the file is closed when the statement ends.
void Touch(const std::string& path, const std::string& text = "x") { std::ofstream(path) << text; }

std::string FileText(const std::string& name) {
  auto bytes = plat::ReadWholeFile(name);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
}

// Gives a native path the separators the programs use; the parameter is a copy, so the caller's
// string stays as it was.
std::string Backslashed(std::string path) {
  for (auto& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Runs the test body inside a folder and returns to where it was.
class InFolder {
 public:
  // The old folder is read in the initialiser, before the body changes it.
  explicit InFolder(const std::string& folder) : old_(plat::CurrentFolder()) { plat::SetCurrentFolder(folder); }
  // Runs on an early return from a failed ASSERT too, so later tests don't start inside a deleted
  // folder.
  ~InFolder() { plat::SetCurrentFolder(old_); }

 private:
  std::string old_;
};

TEST(Paths, ResolvesRelativeAndAbsoluteNamesWithoutRegardToCase) {
  TempFolder tmp;
  ASSERT_TRUE(plat::CreateFolders(tmp / "Data/Base"));
  Touch(tmp / "Data/Base/Soldiers.adb");
  // Two entries differing only in case: the exact spelling wins.
  Touch(tmp / "Data/twin.txt");
  Touch(tmp / "Data/TWIN.txt");

  EXPECT_EQ(plat::NativePath(Backslashed(tmp.path()) + "\\DATA\\base\\soldiers.ADB"),
            tmp / "Data/Base/Soldiers.adb");
  InFolder here(tmp.path());
  EXPECT_EQ(plat::NativePath("data\\BASE\\SOLDIERS.adb"), "Data/Base/Soldiers.adb");
  // The leading ".\" and the doubled separator vanish, while the one at the end stays.
  EXPECT_EQ(plat::NativePath(".\\data\\\\Base\\"), "Data/Base/");
  EXPECT_EQ(plat::NativePath("Data\\TWIN.txt"), "Data/TWIN.txt");
  EXPECT_EQ(plat::NativePath("Data\\twin.txt"), "Data/twin.txt");
  // The missing part keeps the caller's spelling: a file about to be made.
  EXPECT_EQ(plat::NativePath("DATA\\New\\Save.SAV"), "Data/New/Save.SAV");
  // Reading goes through the same lookup: one byte is the "x" Touch wrote.
  EXPECT_EQ(plat::ReadWholeFile("DATA\\BASE\\soldiers.adb").value().size(), 1u);
}

TEST(Paths, AShownNameHasOnlySlashesBetweenItsNames) {
  // Either kind of slash becomes "/", and a run of them becomes one; no file is looked up, so case
  // stays as given.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/home/u/Program\\Data\\Base\\Elements.adb", "/home/u/Program/Data/Base/Elements.adb"},
      {"Data\\Base\\", "Data/Base/"},
      {"/\\Data\\\\Maps", "/Data/Maps"},
      {"Plain.txt", "Plain.txt"},
      {"", ""},
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(plat::DisplayPath(name), shown) << name;
}

TEST(Paths, GuardedJoinRefusesEverythingButAPlainName) {
  EXPECT_EQ(plat::JoinGuarded("Games\\Save", "Game1.sav").value(), "Games\\Save\\Game1.sav");
  // A folder that already ends in a separator gets no second one, and below an empty folder gets
  // none at all.
  EXPECT_EQ(plat::JoinGuarded("Temp\\", "a.b").value(), "Temp\\a.b");
  EXPECT_EQ(plat::JoinGuarded("", "..x").value(), "..x");
  // None of these is a plain name: empty, a dot name, or holding a slash, backslash or colon.
  // "..x" above passes because only the whole names "." and ".." are refused.
  for (std::string_view bad : {"", ".", "..", "..\\x", "../x", "a\\b", "a/b", "\\abs", "/abs", "C:", "c:x.txt",
                               "C:\\x", "\\\\server\\share"}) {
    EXPECT_FALSE(plat::JoinGuarded("Games", bad)) << bad;
  }
  // The length of 3 keeps the zero byte in the view; without it the literal would end at "a", a
  // valid name.
  EXPECT_FALSE(plat::JoinGuarded("Games", std::string_view("a\0b", 3)));
}

TEST(Paths, ListsMatchingEntriesWithoutRegardToCase) {
  TempFolder tmp;
  for (auto name : {"A.OP", "b.op", "c.opx", "readme", "d.op.bak"}) Touch(tmp / name);
  ASSERT_TRUE(plat::CreateFolder(tmp / "Sub.op"));
  // Joins the listing into one text, with "/" after folders, so that a comparison checks order,
  // spelling and kind together.
  auto names = [&](const std::string& pattern) {
    std::string out;
    for (auto& e : plat::ListFolder(Backslashed(tmp.path()) + "\\" + pattern))
      out += e.name + (e.folder ? "/ " : " ");
    return out;
  };
  EXPECT_EQ(names("*.op"), "A.OP b.op Sub.op/ ");
  // "?" stands for one character, so "Sub.op" with three before the dot is left out.
  EXPECT_EQ(names("?.OP"), "A.OP b.op ");
  // "*.*" takes "readme" as well, though it has no dot. The order ignores case: "readme" comes
  // before "Sub.op".
  EXPECT_EQ(names("*.*"), "A.OP b.op c.opx d.op.bak readme Sub.op/ ");
  EXPECT_EQ(names("README"), "readme ");
  EXPECT_EQ(names("*.zz"), "");
  EXPECT_TRUE(plat::ListFolder(tmp / "missing/*.op").empty());
}

TEST(Paths, CopiesOverAReadOnlyTargetDeletesAndRenames) {
  TempFolder tmp;
  Touch(tmp / "src.dat", "new");
  Touch(tmp / "dst.dat", "old");
  ASSERT_TRUE(plat::SetReadOnly(tmp / "DST.DAT", true));
  EXPECT_TRUE(plat::GetAttributes(tmp / "dst.dat").readOnly);

  // With false as the last argument an existing target is refused and keeps its content.
  EXPECT_FALSE(plat::CopyFile(tmp / "src.dat", tmp / "dst.dat", false));
  EXPECT_EQ(FileText(tmp / "dst.dat"), "old");
  ASSERT_TRUE(plat::CopyFile(tmp / "SRC.dat", tmp / "Dst.Dat", true)) << plat::LastErrorText();
  EXPECT_EQ(FileText(tmp / "dst.dat"), "new");
  // The copy replaced the read-only file and did not take over its mark.
  EXPECT_FALSE(plat::GetAttributes(tmp / "dst.dat").readOnly);
  EXPECT_EQ(plat::ListFolder(tmp / "*").size(), 2u);  // no temporary file left

  EXPECT_FALSE(plat::CopyFile(tmp / "none", tmp / "x", true));
  EXPECT_FALSE(plat::RenameFile(tmp / "src.dat", tmp / "dst.dat"));  // never replaces
  // Both spellings lead to the same entry, so the rule against replacing an existing target must
  // not stop this rename.
  ASSERT_TRUE(plat::RenameFile(tmp / "SRC.DAT", tmp / "Src.Dat"));  // a change of case
  EXPECT_EQ(plat::ListFolder(tmp / "src.*").at(0).name, "Src.Dat");
  ASSERT_TRUE(plat::RenameFile(tmp / "SRC.DAT", tmp / "moved.dat"));
  // Three bytes are the "new" written to src.dat, so the content moved along with the name.
  EXPECT_EQ(plat::FileSize(tmp / "Moved.dat").value(), 3u);
  EXPECT_FALSE(plat::Exists(tmp / "src.dat"));
  EXPECT_TRUE(plat::DeleteFile(tmp / "MOVED.DAT"));
  EXPECT_FALSE(plat::DeleteFile(tmp / "moved.dat"));
  EXPECT_EQ(plat::LastErrorText(), std::strerror(ENOENT));

  ASSERT_TRUE(plat::CreateFolders(tmp / "a/b/c"));
  EXPECT_TRUE(plat::CreateFolder(tmp / "A/B"));  // already there
  EXPECT_TRUE(plat::IsFolder(tmp / "A\\B\\C"));
  EXPECT_FALSE(plat::DeleteFile(tmp / "a/b/c"));
  // Still holds "c"; the next line removes that one.
  EXPECT_FALSE(plat::DeleteFolder(tmp / "a/b"));  // not empty
  EXPECT_TRUE(plat::DeleteFolder(tmp / "A/B/C"));
  EXPECT_FALSE(plat::FileSize(tmp / "a"));
}

TEST(Paths, ReadOnlyFoldersAreCdRomDrives) {
  TempFolder tmp;
  ASSERT_TRUE(plat::CreateFolder(tmp / "Media"));
  ASSERT_TRUE(plat::CreateFolder(tmp / "Home"));
  // Mode 0555 has no write bit for anyone, which is what makes a folder count as a CD-ROM here;
  // "Home" keeps its write bits.
  ASSERT_EQ(::chmod((tmp / "Media").c_str(), 0555), 0);
  EXPECT_EQ(plat::GetDriveType(tmp / "media\\"), plat::DriveType::CdRom);
  EXPECT_EQ(plat::GetDriveType(tmp / "HOME"), plat::DriveType::Fixed);
  EXPECT_EQ(plat::GetDriveType(tmp / "Missing"), plat::DriveType::Unknown);
  struct statvfs vfs {};
  ASSERT_EQ(::statvfs("/", &vfs), 0);
  // The root folder differs between machines, so the expected type is worked out from its own
  // write bits, and the check is left out where its file system is mounted read-only.
  if ((vfs.f_flag & ST_RDONLY) == 0) {
    struct stat st {};
    ASSERT_EQ(::stat("/", &st), 0);
    EXPECT_EQ(plat::GetDriveType("\\"), (st.st_mode & 0222) ? plat::DriveType::Fixed : plat::DriveType::CdRom);
  }
  EXPECT_TRUE(plat::FreeSpace(tmp.path()).has_value());
}

TEST(Paths, AtomicWriteReplacesWholeOrLeavesThePreviousFile) {
  TempFolder tmp;
  const std::string name = tmp / "save.dat";
  const std::vector<uint8_t> first = {1, 2, 3}, second = {9, 8, 7, 6};
  ASSERT_TRUE(plat::WriteFileAtomic(name, first));
  // An unusual mode, so that the check further down can tell a kept mode from a new file's
  // default.
  ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
  // Makes the next write stop once its temporary file exists but before the rename, so the old
  // content must survive.
  plat::SimulateCrashBeforeNextRename();
  EXPECT_FALSE(plat::WriteFileAtomic(name, second));
  EXPECT_EQ(plat::ReadWholeFile(name).value(), first);
  EXPECT_EQ(plat::ListFolder(tmp / "*").size(), 2u);  // the stray temporary file

  // Another spelling of the same name must replace save.dat, not make a second file beside it.
  ASSERT_TRUE(plat::WriteFileAtomic(tmp / "SAVE.DAT", second));
  EXPECT_EQ(plat::ReadWholeFile(name).value(), second);
  struct stat st {};
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the file keeps its permissions
  EXPECT_FALSE(plat::WriteFileAtomic(tmp / "no/such/folder.dat", first));
  EXPECT_FALSE(plat::ReadWholeFile(tmp.path()));
}

TEST(File, ReadsWritesAndSeeksLikeTheProgramsExpect) {
  TempFolder tmp;
  plat::File f;
  EXPECT_FALSE(f.Open(tmp / "missing.bin", plat::File::Mode::Read));
  EXPECT_EQ(plat::LastErrorText(), std::strerror(ENOENT));
  EXPECT_FALSE(f.Open(tmp.path(), plat::File::Mode::Read));

  ASSERT_TRUE(f.Open(tmp / "Data.bin", plat::File::Mode::Create));
  EXPECT_EQ(f.Write("abcdef", 6), 6);
  // Seek answers the new position. The six bytes end at offset 5, so the write at 10 leaves a gap
  // from 6 to 9 and a size of 11.
  EXPECT_EQ(f.Seek(10, plat::File::Origin::Begin), 10);  // past the end, then a write fills the gap
  EXPECT_EQ(f.Write("z", 1), 1);
  EXPECT_EQ(f.Size(), 11);
  // 11 - 3 = 8, which leaves offsets 8, 9 and 10 for the read below; the last holds the "z".
  EXPECT_EQ(f.Seek(-3, plat::File::Origin::End), 8);
  char buf[8] = {};
  EXPECT_EQ(f.Read(buf, sizeof buf), 3);  // short at the end
  EXPECT_EQ(buf[2], 'z');
  EXPECT_EQ(f.Read(buf, sizeof buf), 0);
  // Cuts the file back to "abcd", so the "!" appended later makes five bytes.
  EXPECT_TRUE(f.Truncate(4));
  EXPECT_TRUE(f.Flush());

  plat::File moved = std::move(f);
  EXPECT_FALSE(f.IsOpen());
  ASSERT_TRUE(moved.IsOpen());
  moved.Close();

  // The moved-from object can be opened again, here under another spelling of the same file.
  ASSERT_TRUE(f.Open(tmp / "DATA.BIN", plat::File::Mode::Append));
  EXPECT_EQ(f.Write("!", 1), 1);
  f.Close();
  ASSERT_TRUE(f.Open(tmp / "data.bin", plat::File::Mode::Read));
  EXPECT_EQ(f.Read(buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "abcd!");
  EXPECT_EQ(f.Write("x", 1), -1);  // opened for reading
}

// A named pipe or a device under a file's name (a saved game's, say) is
// refused by every way of reading a file, at once: opening a pipe would wait
// for a writer that never comes, and a device reads without end.
TEST(File, APipeOrDeviceUnderAFilesNameIsRefusedWithoutWaiting) {
  TempFolder tmp;
  const std::string pipe = tmp / "Saved Game";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Brings the ways to open or read a file down to one shape, true when it succeeded, so that one
  // loop can try them all on both names.
  const std::pair<const char*, std::function<bool(const std::string&)>> openers[] = {
      {"File::Open", [](const std::string& n) { plat::File f; return f.Open(n, plat::File::Mode::Read); }},
      {"File::Open for writing", [](const std::string& n) { plat::File f; return f.Open(n, plat::File::Mode::ReadWrite); }},
      {"ReadWholeFile", [](const std::string& n) { return plat::ReadWholeFile(n).has_value(); }},
      {"MappedFile", [](const std::string& n) { plat::MappedFile m; return m.Open(n, plat::MappedFile::Access::ReadOnly); }},
      {"CopyFile", [&](const std::string& n) { return plat::CopyFile(n, tmp / "copy", true); }},
  };
  for (const std::string& name : {pipe, std::string("/dev/zero")})
    for (const auto& [what, open] : openers) {
      SCOPED_TRACE(std::string(what) + " " + name);
      // Runs on a thread of its own, so an open that waits shows up as a timeout instead of
      // hanging the test.
      auto opened = std::async(std::launch::async, open, name);
      // After ten seconds the failure is recorded, then opening the pipe's other end frees a
      // waiting reader. Without that, get() below would wait for ever.
      if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the open waits for the pipe's writer";
        ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));  // let it go
      }
      EXPECT_FALSE(opened.get());
    }
  // A refused source must not leave a target behind, not even an empty one.
  EXPECT_FALSE(std::ifstream(tmp / "copy").good());
}

}  // namespace
