// Files and folders under the programs' Windows-style names.
//
// The programs name files as "Data\\Base\\Soldiers.adb", relative to the
// current folder or absolute. Every call here takes such a name: "\\" becomes
// "/" and each component that exists is matched without regard to case, so
// data written on a case-blind system is found as the programs spell it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The native path for a program's name. Components that exist are matched
// without regard to case; the rest keep the caller's spelling (so the result
// also names a file about to be created).
std::string NativePath(std::string_view name);

// A program's name as the user reads it in a message: "/" between the
// names, as everywhere on this system ("\\" becomes "/", a doubled
// separator one). Nothing on disk is looked at.
std::string DisplayPath(std::string_view name);

// Joins a name that came from a file or a network peer under `folder`.
// Refuses (nullopt) an empty name, a name holding "/" or "\\", "." or "..",
// a drive letter ("C:"), an absolute name or a NUL byte.
std::optional<std::string> JoinGuarded(std::string_view folder, std::string_view name);

struct FileAttributes {
  bool exists = false;
  bool folder = false;
  bool readOnly = false;   // no write permission for this user
  uint64_t size = 0;
  int64_t modifiedUnix = 0;  // seconds since 1970
};

FileAttributes GetAttributes(std::string_view name);
bool Exists(std::string_view name);
bool IsFolder(std::string_view name);
std::optional<uint64_t> FileSize(std::string_view name);
bool SetReadOnly(std::string_view name, bool readOnly);

// Copies a file; with `overwrite` an existing target is replaced even when it
// is read-only. The copy is written atomically.
bool CopyFile(std::string_view from, std::string_view to, bool overwrite);
bool DeleteFile(std::string_view name);
bool RenameFile(std::string_view from, std::string_view to);
bool CreateFolder(std::string_view name);     // one level; true if it exists
bool CreateFolders(std::string_view name);    // every missing level
bool DeleteFolder(std::string_view name);     // empty folders only

struct FolderEntry {
  std::string name;  // as stored on disk
  bool folder = false;
  uint64_t size = 0;
};
// Lists the entries of a folder matching a pattern with "*" and "?" (without
// regard to case), e.g. "Data\\Ops\\*.op". "." and ".." are never listed.
std::vector<FolderEntry> ListFolder(std::string_view pattern);

std::optional<uint64_t> FreeSpace(std::string_view name);

// Drive types without drive letters: asked about a drive root, the answer is
// for the folder itself. A folder on a read-only filesystem, or whose own
// permission bits allow no writing at all, is a CD-ROM drive; any other
// existing folder is a fixed drive; a missing one is unknown.
enum class DriveType { Unknown, Fixed, CdRom };
DriveType GetDriveType(std::string_view folder);

// Whole-file reading and atomic writing (temporary file, fsync, rename), for
// every place a program saves user data.
std::optional<std::vector<uint8_t>> ReadWholeFile(std::string_view name);
bool WriteFileAtomic(std::string_view name, std::span<const uint8_t> bytes);
// For tests: the calling thread's next atomic write stops after its
// temporary file is written and synced, as a crash before the rename would,
// and fails; the temporary file stays behind.
void SimulateCrashBeforeNextRename();

std::string CurrentFolder();
bool SetCurrentFolder(std::string_view name);
// The folder holding the running executable.
std::string ProgramFolder();

// The system's text for the last failure of a platform call on this thread
// (kept from its errno, so later calls that touch errno do not change it).
std::string LastErrorText();

}  // namespace plat
