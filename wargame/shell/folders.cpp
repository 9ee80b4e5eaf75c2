/*
 * Keeps a fixed table of folder paths, hands out ids that index it, and builds, reads, copies and
 * deletes data files by folder id and name. InitFolderTable has to come first, as it blanks the
 * table and fills the three shared entries; SetUpDataFolders then registers the program's folders
 * below the home folder and the install source. A DataFile copies its path out of the table when
 * it is created and does not need the entry afterwards. FreeFolders gives the program's ids back
 * and lets the set-up run again.
 */
#include "wargame/shell/folders.h"

#include <array>
#include <cstdio>

#include "platform/core/paths.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/settings.h"

namespace hf4 {

namespace {

struct FolderEntry {
  bool inUse = false;
  bool shared = false;  // entries 0-2: the path is not freed with the entry
  std::string path;
};
std::array<FolderEntry, kFolderCount> g_folders;

// Guards both ways: GetProgramFolder answers null while it is false, and a second set-up while it
// is true is a fatal error.
bool g_foldersSetUp = false;
std::array<FolderIdPtr, size_t(ProgramFolder::Count)> g_programFolders;
std::array<std::string, 3> g_dataPaths;

const std::string kNoPath;

bool FolderExists(const std::string& path) { return !path.empty() && plat::IsFolder(path); }

// A freed id holds kInvalidFolder, which is 32 and so equals kFolderCount; the range test refuses
// it before the table is touched.
bool ValidIndex(uint16_t index) {
  return index < kFolderCount && g_folders[index].inUse && !g_folders[index].path.empty();
}

int FirstFreeEntry() {
  for (int i = 0; i < kFolderCount; ++i)
    if (!g_folders[i].inUse) return i;
  return -1;
}

FolderIdPtr MakeId(int index) {
  auto id = std::make_unique<FolderId>();
  id->index = static_cast<uint16_t>(index);
  return id;
}

// Ends the program naming a data folder it could not set up. Text 31125
// names it through its one "%s"; any other text is shown with the name after it.
void MissingFolderError(const char* relative) {
  const char* format = GetResString(31125);
  // Named as this system spells it, "/" between the names; the name is
  // the program folder's, so no leading separator makes it look absolute.
  std::string_view name = relative;
  while (!name.empty() && name.front() == '\\') name.remove_prefix(1);
  const std::string shown = plat::DisplayPath(name);
  // A longer message is cut to 511 characters and its terminator.
  char message[512];
  if (IsSingleArgumentFormat(format, "", "s"))
    std::snprintf(message, sizeof message, format, shown.c_str());
  else
    std::snprintf(message, sizeof message, "%s %s", format, shown.c_str());
  FatalError(message);
}

// Registers one data folder or ends the program naming it.
void AddDataFolder(ProgramFolder which, ProgramFolder parent, const char* relative) {
  // The parent must be registered already: with a null parent id FindOrAddFolder would take the
  // relative path for a whole one.
  if (FindOrAddFolder(g_programFolders[size_t(parent)].get(), relative,
                      &g_programFolders[size_t(which)]) != kFileOk)
    MissingFolderError(relative);
}

// Builds one data path into its bounded text, or ends the program.
void BuildDataPath(int index, const std::string& base, const char* format, const char* relative) {
  char path[kMaxPath + 1];
  const int length = std::snprintf(path, sizeof path, format, base.c_str(), relative);
  // snprintf answers the length it wanted to write, so a path of 260 characters or more shows up
  // here although the buffer holds only its first 259.
  if (length < 0 || size_t(length) > kMaxPath) {
    MissingFolderError(relative);
    // Reached when FatalError comes back, as it does while a shutdown is under way; the cut path
    // is not stored.
    return;
  }
  g_dataPaths[index] = path;
}

}  // namespace

int InitFolderTable() {
  // Ids handed out earlier lose their folders here.
  for (FolderEntry& entry : g_folders) entry = FolderEntry{};
  // The home folder, then the system's own folders; this system has no
  // separate Windows or system folder, so both name the root.
  const std::string paths[3] = {plat::CurrentFolder(), "/", "/"};
  for (int i = 0; i < 3; ++i) g_folders[i] = FolderEntry{true, true, paths[i]};
  return 0;
}

void FreeSystemFolders() {
  for (int i = 0; i < 3; ++i) g_folders[i] = FolderEntry{};
}

// Takes off one backslash at most: "Maps\\" becomes "Maps\", and a lone "\" becomes empty.
void StripTrailingBackslash(std::string& text) {
  if (!text.empty() && text.back() == '\\') text.pop_back();
}

// An empty path takes the second branch even when a parent is given, and so registers the current
// folder. With a parent and a path there is no search for an existing entry, so registering the
// same child twice uses two entries. A failure leaves `out` as it was in the parent branch but
// resets it in the other one.
int FindOrAddFolder(const FolderId* parent, std::string_view path, FolderIdPtr* out) {
  if (parent && !path.empty()) {
    if (!ValidIndex(parent->index)) return kFileError;
    const std::string& parentPath = g_folders[parent->index].path;
    if (!FolderExists(parentPath)) return kFileError;
    std::string full = parentPath;
    if (path.front() != '\\') full += '\\';
    full += path;
    // Paths the program builds stay within its path length; a longer one
    // counts as a folder that cannot be entered.
    if (full.size() > kMaxPath || !FolderExists(full)) return kFolderMissing;
    const int index = FirstFreeEntry();
    if (index < 0) return kFileError;
    g_folders[index] = FolderEntry{true, false, std::move(full)};
    *out = MakeId(index);
    return kFileOk;
  }
  std::string full = path.empty() ? plat::CurrentFolder() : std::string(path);
  if (full.size() > kMaxPath || !FolderExists(full)) {
    out->reset();
    return kFolderMissing;
  }
  // The comparison is exact: the same folder with and without a closing backslash takes two
  // entries. Sharing lets the home folder land on entry 0 when the current folder has not changed
  // since InitFolderTable.
  for (int i = 0; i < kFolderCount; ++i) {
    if (g_folders[i].inUse && g_folders[i].path == full) {
      *out = MakeId(i);
      return kFileOk;
    }
  }
  const int index = FirstFreeEntry();
  if (index < 0) {
    out->reset();
    return kFileError;
  }
  g_folders[index] = FolderEntry{true, false, std::move(full)};
  *out = MakeId(index);
  return kFileOk;
}

int GetCurrentFolder(int16_t* out) {
  std::string current = plat::CurrentFolder();
  if (current.empty()) {
    FatalError(GetResString(30453));
    return kNotFound;
  }
  for (int i = 0; i < kFolderCount; ++i) {
    if (!g_folders[i].inUse) continue;
    // Stripped on a copy, because entries such as "Temp\" keep their closing backslash in the
    // table.
    std::string path = g_folders[i].path;
    StripTrailingBackslash(path);
    // Entries are spelled with the program's separators; the current folder
    // comes back in the system's.
    if (path == current || plat::NativePath(path) == current) {
      *out = static_cast<int16_t>(i);
      return kFileOk;
    }
  }
  // The current folder is simply not in the table; `out` is left untouched.
  return kNotFound;
}

int SetCurrentFolder(const FolderId& folder) {
  if (!ValidIndex(folder.index) || !FolderExists(g_folders[folder.index].path)) return kFileError;
  return plat::SetCurrentFolder(g_folders[folder.index].path) ? kFileOk : kNotFound;
}

// The reference points into the table, so its text changes when the entry is freed or filled
// again. Copy it to keep it longer.
const std::string& GetFolderPath(uint16_t index) {
  return index < kFolderCount && g_folders[index].inUse ? g_folders[index].path : kNoPath;
}

void FreeFolderId(FolderIdPtr& folder) {
  if (!folder) return;
  // Shared entries outlive their ids. For the others the entry goes with the first id freed, and
  // any other id that FindOrAddFolder gave for the same entry then has no path.
  if (folder->index < kFolderCount && !g_folders[folder->index].shared) g_folders[folder->index] = FolderEntry{};
  folder->index = kInvalidFolder;
  folder.reset();
}

const FolderId* GetProgramFolder(ProgramFolder which) {
  // The flag goes up before the folders are registered, so during the set-up a folder not reached
  // yet answers null as well.
  return g_foldersSetUp ? g_programFolders[size_t(which)].get() : nullptr;
}

int DataFile_Create(const FolderId& folder, std::string_view name, int mode, DataFilePtr* out) {
  if (!ValidIndex(folder.index)) return kFileError;
  std::string path = g_folders[folder.index].path;
  // back() needs a path that is not empty, which ValidIndex has just ensured.
  if (path.back() != '\\') path += '\\';
  path += name;
  if (path.size() > kMaxPath) return kFileError;
  auto file = std::make_unique<DataFile>();
  file->path = std::move(path);
  file->mode = mode;
  file->state = DataFile::kClosed;
  *out = std::move(file);
  return kFileOk;
}

int DataFile_Exists(DataFile* file, bool* out) {
  if (!file) return kFileError;
  // Answers success but leaves `out` unwritten, so the caller has to preset it.
  if (file->mode == DataFile::kNoAccess) return kFileOk;
  // The test is whether the file opens for reading: one that is there but cannot be opened counts
  // as missing.
  plat::File probe;
  *out = probe.Open(file->path, plat::File::Mode::Read);
  return *out ? kFileOk : kFileError;
}

int DataFile_Open(DataFile* file) {
  if (!file) return kFileError;
  if (file->mode == DataFile::kNoAccess) {
    // Only the state changes and no handle is opened; DataFile_Read and DataFile_Seek refuse this
    // mode.
    file->state = DataFile::kOpen;
    return kFileOk;
  }
  file->handle.Close();
  if (!file->handle.Open(file->path, plat::File::Mode::Read)) return kFileError;
  file->state = DataFile::kOpen;
  return kFileOk;
}

int DataFile_Close(DataFile* file) {
  if (!file || file->state != DataFile::kOpen) return kNotOpen;
  file->handle.Close();
  file->state = DataFile::kClosed;
  return kFileOk;
}

int DataFile_Read(DataFile* file, void* buffer, size_t count) {
  if (!file || file->mode != DataFile::kRead || file->state != DataFile::kOpen || !file->handle.IsOpen())
    return kFileError;
  size_t done = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  // One read may give fewer bytes than asked for, so it goes on until the count is met or a read
  // gives nothing. With 100 bytes wanted and 60 left, done ends at 60 and the answer is
  // kFileError; with none left it is kEndOfFile. A count of 0 succeeds at once.
  while (done < count) {
    const int64_t got = file->handle.Read(bytes + done, count - done);
    if (got < 0) return kFileError;
    if (got == 0) break;
    done += size_t(got);
  }
  if (done == count) return kFileOk;
  return done == 0 ? kEndOfFile : kFileError;
}

int DataFile_Seek(DataFile* file, uint32_t offset) {
  if (!file || file->mode != DataFile::kRead || file->state != DataFile::kOpen || !file->handle.IsOpen())
    return kFileError;
  return file->handle.Seek(offset, plat::File::Origin::Begin) < 0 ? kFileError : kFileOk;
}

int DataFile_GetSize(DataFile* file, int* out) {
  // Needs an open handle, whatever the record's mode.
  if (!file || !file->handle.IsOpen()) return kFileError;
  const int64_t size = file->handle.Size();
  // The result is an int, so a file of 2 GB or more is an error rather than a negative size.
  if (size < 0 || size > INT32_MAX) return kFileError;
  *out = static_cast<int>(size);
  return kFileOk;
}

int DataFile_Delete(DataFile* file) {
  if (!file) return kFileError;
  if (file->state == DataFile::kOpen) {
    if (!file->handle.IsOpen()) return kNotOpen;
    // An open file is closed before it is deleted.
    DataFile_Close(file);
  }
  return plat::DeleteFile(file->path) ? kFileOk : kSourceMissing;
}

// Works on the two paths, not on the records' handles or positions, and overwrites an existing
// destination.
int DataFile_CopyTo(DataFile* source, DataFile* destination) {
  if (!source || !destination || source->mode == DataFile::kNoAccess) return kSourceMissing;
  {
    // The block ends the probe's life before the copy starts.
    plat::File probe;
    if (!probe.Open(source->path, plat::File::Mode::Read)) return kSourceMissing;
  }
  // A read-only destination would otherwise refuse to be overwritten.
  if (plat::Exists(destination->path)) plat::SetReadOnly(destination->path, false);
  return plat::CopyFile(source->path, destination->path, true) ? kFileOk : kNotOpen;
}

int DataFile_Free(DataFilePtr& file) {
  if (file && file->mode != DataFile::kNoAccess && file->state == DataFile::kOpen) DataFile_Close(file.get());
  file.reset();
  return kFileOk;
}

int SetUpDataFolders() {
  if (g_foldersSetUp) FatalErrorExit(GetResString(31003));
  for (std::string& path : g_dataPaths) path.clear();
  g_foldersSetUp = true;
  CreateDataFolders();
  return 0;
}

void CreateDataFolders() {
  using F = ProgramFolder;
  // Only 0 against the rest matters below: with 0 the graphics and maps come from the install
  // source, with any other type from the home folder.
  int installType = GetInstallType();
  if (installType == 2) installType = 1;
  if (plat::CurrentFolder().empty()) FatalErrorExit(GetResString(30452));
  // Home comes first, since the folders and data paths below build on its id.
  if (FindOrAddFolder(nullptr, {}, &g_programFolders[size_t(F::Home)]) != kFileOk)
    FatalErrorExit(GetResString(6));
  // The id names the "Data" folder inside the source, so "Videos" is looked for as
  // <source>\Data\Videos.
  if (!LocateInstallSource(&g_programFolders[size_t(F::InstallSource)])) {
    ShutdownProgram();
    return;
  }
  const F mediaOrHome = installType == 0 ? F::InstallSource : F::Home;
  AddDataFolder(F::Videos, F::InstallSource, "Videos");
  AddDataFolder(F::Temp, F::Home, "Temp\\");
  AddDataFolder(F::LocalEffects, F::Home, "LocalFX\\");
  AddDataFolder(F::SavedGames, F::Home, "Games\\Save\\");
  AddDataFolder(F::SavedBattles, F::Home, "Games\\Battles\\");
  AddDataFolder(F::Graphics, mediaOrHome, "Graphics\\");
  AddDataFolder(F::Data, F::Home, "Data");
  AddDataFolder(F::Help, F::Home, "\\Data\\HELP\\");
  // The table is a fixed array, so this reference stays good while the calls below fill further
  // entries.
  const std::string& home = GetFolderPath(g_programFolders[size_t(F::Home)]->index);
  // The format supplies the separator that the relative name lacks: home "C:\Game" gives
  // "C:\Game\Data\Base\". The call for index 2 has its backslash at the front of the name instead.
  BuildDataPath(0, home, "%s\\%s", "Data\\Base\\");
  BuildDataPath(2, home, "%s%s", "\\Data\\Camp_Ops\\");
  AddDataFolder(F::BattleData, F::Home, "\\Data\\Battles\\");
  AddDataFolder(F::Operations, F::Home, "\\Data\\Ops\\");
  AddDataFolder(F::Campaign, F::Home, "\\Data\\Campaign\\");
  AddDataFolder(F::BootCamp, F::Home, "\\Data\\Bootcamp\\");
  AddDataFolder(F::Maps, mediaOrHome, "Maps\\");
  BuildDataPath(1, GetFolderPath(g_programFolders[size_t(mediaOrHome)]->index), "%s\\%s", "Maps\\");
}

bool LocateInstallSource(FolderIdPtr* out) {
  std::unique_ptr<char[]> stored;
  if (!ReadRegistryString(GetResString(31009), &stored)) FatalErrorExit(GetResString(30023));
  std::string source = stored.get();
  // Goes round until a source lies on a CD drive and has a "Data" folder. A folder that is found
  // elsewhere brings the warning and the question again.
  for (;;) {
    const bool isCd = plat::GetDriveType(source) == plat::DriveType::CdRom;
    if (!isCd) ShowWarning(GetResString(31012));
    StripTrailingBackslash(source);
    // The 5 is the length of "\Data", so a source of up to 254 characters still fits kMaxPath.
    const bool found = source.size() + 5 <= kMaxPath &&
                       FindOrAddFolder(nullptr, source + "\\Data", out) == kFileOk;
    if (found && isCd) {
      // Stored without a closing backslash and without "\Data", the form the next start reads and
      // extends.
      WriteRegistryString(GetResString(31009), source);
      return true;
    }
    switch (AskInstallSource()) {
      case 0:
        break;  // try the same folder again
      case 1:
        source = BrowseForFolder();
        break;
      default:
        ShutdownProgram();
        return false;
    }
  }
}

const char* GetDataPath(int index) {
  return index >= 0 && index < 3 ? g_dataPaths[index].c_str() : "";
}

// Expects a home without a closing backslash, and checks neither that the folders exist nor how
// long the paths get.
void UseDataSetPaths(std::string_view home) {
  const std::string base(home);
  g_dataPaths[0] = base + "\\Data\\Base\\";
  g_dataPaths[1] = base + "\\Maps\\";
  g_dataPaths[2] = base + "\\Data\\Camp_Ops\\";
}

void FreeFolders() {
  for (std::string& path : g_dataPaths) path.clear();
  for (FolderIdPtr& id : g_programFolders) FreeFolderId(id);
  g_foldersSetUp = false;
}

}  // namespace hf4
