// Data folders and the data-file wrappers. Every file the wargame reads or
// writes is addressed by a folder id and a file name; the DataFile record
// wraps one path with read-oriented operations that answer result codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/file.h"

namespace hf4 {

// Result codes of the folder and file operations.
enum DataFileResult : int {
  kFileOk = 0,
  kFolderMissing = 2,   // the folder does not exist or cannot be entered
  kNotFound = 3,        // not found / changing the directory failed
  kFileError = 4,       // bad folder id, open or read error, short read, wrong mode or state
  kNotOpen = 6,         // not open, or the copy failed
  kSourceMissing = 7,   // source missing, mode 2 copy, or delete failed
  kEndOfFile = 9,       // nothing read
};

inline constexpr int kFolderCount = 32;
inline constexpr uint16_t kInvalidFolder = 32;
// Longest path the program builds (folder, separator and file name).
inline constexpr size_t kMaxPath = 259;

// One entry of the folder table, held by its owner and freed with
// FreeFolderId.
struct FolderId {
  uint16_t index = kInvalidFolder;
};
using FolderIdPtr = std::unique_ptr<FolderId>;

int InitFolderTable();
void FreeSystemFolders();
void StripTrailingBackslash(std::string& text);
// With a parent: registers parent path + "\" (unless `path` starts with one)
// + path. Without: registers `path` (the current folder when empty), reusing
// an entry that already has exactly that path. 0, 2 or 4.
int FindOrAddFolder(const FolderId* parent, std::string_view path, FolderIdPtr* out);
int GetCurrentFolder(int16_t* out);
int SetCurrentFolder(const FolderId& folder);
// The path of an entry (empty for a free or invalid one).
const std::string& GetFolderPath(uint16_t index);
void FreeFolderId(FolderIdPtr& folder);

// The program's folders, registered by CreateDataFolders.
enum class ProgramFolder {
  Home, InstallSource, Videos, Temp, LocalEffects, SavedGames, SavedBattles, Graphics,
  Data, Help, BattleData, Operations, Campaign, BootCamp, Maps, Count
};
// The folder's id, or null while the folders are not set up.
const FolderId* GetProgramFolder(ProgramFolder which);

struct DataFile {
  enum Mode : int { kRead = 1, kNoAccess = 2 };  // kNoAccess: succeeds without touching the disk
  enum State : int { kClosed = 1, kOpen = 2 };
  plat::File handle;
  std::string path;
  int mode = kRead;
  int state = kClosed;
};
using DataFilePtr = std::unique_ptr<DataFile>;

// Builds the record without touching the disk; 4 for a bad folder or a path
// longer than the program builds.
int DataFile_Create(const FolderId& folder, std::string_view name, int mode, DataFilePtr* out);
int DataFile_Exists(DataFile* file, bool* out);
int DataFile_Open(DataFile* file);
int DataFile_Close(DataFile* file);
// Exactly `count` bytes: 0, 9 when nothing was read, 4 on a short read.
int DataFile_Read(DataFile* file, void* buffer, size_t count);
int DataFile_Seek(DataFile* file, uint32_t offset);
int DataFile_GetSize(DataFile* file, int* out);
int DataFile_Delete(DataFile* file);
int DataFile_CopyTo(DataFile* source, DataFile* destination);
int DataFile_Free(DataFilePtr& file);

int SetUpDataFolders();
void CreateDataFolders();
bool LocateInstallSource(FolderIdPtr* out);
// 0 base data, 1 maps, 2 operation data; each ends with a backslash.
const char* GetDataPath(int index);
// The three data paths of the data set whose home folder is `home`, without
// the program's folder set-up: tools and checks read a data set where it
// lies. FreeFolders clears them again.
void UseDataSetPaths(std::string_view home);
void FreeFolders();

}  // namespace hf4
