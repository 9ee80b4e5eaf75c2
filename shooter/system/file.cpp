// The file layer: the one current file, the search order over loose files
// and the current archive, whole-file loads and the archive set-up.
#include "shooter/system/file.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/core/paths.h"
#include "platform/ui/message_box.h"
#include "shooter/system/file_state.h"
#include "shooter/system/mem.h"

namespace ks2 {

namespace {

// One file is current at a time, held either in `disk` or as an entry of `entryArchive`. Opening a
// disk file clears `entryArchive` and `entryOpen`, and SelectArchive closes `disk`, so reads
// cannot reach a file left over from the other side.
struct FileLayer {
  plat::File disk;              // the current disk file, when it is one
  int32_t handle = -1;          // the number handed out for it
  // Disk handles count up from 16, clear of the 1 that file_OpenEx returns for an archive entry.
  int32_t nextHandle = 16;
  int32_t lastSize = 0;
  PffArchive* current = nullptr;   // searched by the Ex routines
  PffArchive* entryArchive = nullptr;  // its handle is the current handle
  PffArchive* mainArchive = nullptr;
  PffArchive* terrainArchive = nullptr;
  int32_t entryOpen = 0;
  int32_t preferDisk = 0;
  int32_t failed = 0;
  int32_t errorBoxes = 0;
};
FileLayer g_layer;

enum class Where { Nowhere, Disk, Archive };

// Silent unless file_SetErrorBoxes turned the boxes on. A long name is cut to fit the text buffer.
void CannotOpen(const char* caption, const char* name) {
  if (!g_layer.errorBoxes) return;
  char text[300];
  std::snprintf(text, sizeof text, "Cannot open file %s", name);
  plat::ShowMessageBox({caption, text, plat::MessageIcon::Error});
}

bool LooseFileThere(const char* name) {
  const plat::FileAttributes attributes = plat::GetAttributes(name);
  return attributes.exists && !attributes.folder;
}

// The search order shared by every Ex routine.
Where Locate(const char* name) {
  if (!name) return Where::Nowhere;
  // With a name present both loose and in the archive, preferDisk 1 gives Disk and preferDisk 0
  // gives Archive. A preferred loose file that is missing still falls through to the archive, and
  // with no archive current the disk is searched whatever the flag says.
  if ((g_layer.preferDisk || !g_layer.current) && LooseFileThere(name)) return Where::Disk;
  if (g_layer.current && pff_Exists(name, g_layer.current)) return Where::Archive;
  return Where::Nowhere;
}

// Opens a loose file read-only as the current file; its size, or -1.
int64_t OpenDiskForLoad(const char* name) {
  if (file_OpenDisk(name) < 0) return -1;
  // Seeking to the end yields the size but leaves the position there, so a reader has to rewind
  // first, as ReadDiskWhole does.
  const int64_t size = g_layer.disk.Seek(0, plat::File::Origin::End);
  // Sizes are handed on as int32_t, so a file over 2147483647 bytes is closed and refused here;
  // the casts in the callers rely on it.
  if (size < 0 || size > std::numeric_limits<int32_t>::max()) {
    file_CloseDisk();
    return -1;
  }
  return size;
}

// Reads the whole open disk file into `buffer` and closes it.
bool ReadDiskWhole(void* buffer, int64_t size) {
  // An empty file counts as read without calling Read. A short read is a failure, though part of
  // the buffer may already be filled.
  bool ok = g_layer.disk.Seek(0, plat::File::Origin::Begin) == 0 &&
            (size == 0 || g_layer.disk.Read(buffer, static_cast<size_t>(size)) == size);
  file_CloseDisk();
  return ok;
}

plat::File::Origin ToOrigin(int origin) {
  if (origin == 1) return plat::File::Origin::Current;
  if (origin == 2) return plat::File::Origin::End;
  return plat::File::Origin::Begin;
}

}  // namespace

namespace file_state {
// Leaves `entryOpen` alone: file_OpenEx sets it once pff_OpenEntry has succeeded, and file_Read
// and file_Seek go to the archive only when both fields are set.
void SelectArchive(PffArchive* archive) {
  g_layer.disk.Close();
  g_layer.entryArchive = archive;
}
// Each field is compared on its own because one archive can fill several: after file_OpenArchives
// the main archive is also the current one. A pointer left behind would dangle once the archive is
// released.
void ForgetArchive(PffArchive* archive) {
  if (g_layer.entryArchive == archive) {
    g_layer.entryArchive = nullptr;
    g_layer.entryOpen = 0;
  }
  if (g_layer.current == archive) g_layer.current = nullptr;
  if (g_layer.mainArchive == archive) g_layer.mainArchive = nullptr;
  if (g_layer.terrainArchive == archive) g_layer.terrainArchive = nullptr;
}
void SetLastSize(int32_t size) { g_layer.lastSize = size; }
}  // namespace file_state

// The archive pointers are dropped here, not released, so open archives need file_CloseArchives
// first.
void file_Init() { g_layer = FileLayer(); }

// Returns 0 on success and 1 on failure. The layer's fields are written only after both archives
// have opened, so a failed call leaves the earlier selection in place.
int file_OpenArchives(const char* mainName, const char* terrainName, const char* folder) {
  PffArchive* mainArchive = pff_Open(mainName);
  if (!mainArchive) return 1;
  mainArchive->errorBox = 0;
  PffArchive* terrain = pff_Open(terrainName);
  if (!terrain && folder) {
    char path[512];
    // Second try for the terrain archive: folder "maps" and name "terrains.pff" give
    // "maps\terrains.pff".
    std::snprintf(path, sizeof path, "%s\\%s", folder, terrainName);
    terrain = pff_Open(path);
  }
  if (!terrain) {
    // The main archive is not yet recorded in the layer, so nothing else could release it later.
    pff_Close(mainArchive);
    return 1;
  }
  terrain->errorBox = 0;
  g_layer.mainArchive = mainArchive;
  g_layer.terrainArchive = terrain;
  g_layer.current = mainArchive;
  return 0;
}

void file_CloseArchives() {
  PffArchive* archives[] = {g_layer.mainArchive, g_layer.terrainArchive};
  for (PffArchive* a : archives) pff_Close(a);
}

// More than a query: it makes the archive that holds the name current, so the Ex calls that follow
// search that one. The main archive wins when both hold the name, and becomes current again when
// neither does.
int file_FindInArchives(const char* name) {
  if (g_layer.mainArchive && pff_Exists(name, g_layer.mainArchive)) {
    g_layer.current = g_layer.mainArchive;
    return 1;
  }
  if (g_layer.terrainArchive && pff_Exists(name, g_layer.terrainArchive)) {
    g_layer.current = g_layer.terrainArchive;
    return 1;
  }
  g_layer.current = g_layer.mainArchive;
  return 0;
}

void file_SelectMainArchive() { g_layer.current = g_layer.mainArchive; }
void file_SetCurrentArchive(PffArchive* archive) { g_layer.current = archive; }
PffArchive* file_GetCurrentArchive() { return g_layer.current; }

// Returns the old flag so that a caller can change it for a while and put it back.
int file_SetPreferDisk(int flag) {
  const int previous = g_layer.preferDisk;
  g_layer.preferDisk = flag;
  return previous;
}

int file_SetErrorBoxes(int flag) {
  const int previous = g_layer.errorBoxes;
  g_layer.errorBoxes = flag;
  return previous;
}

int file_GetErrorBoxes() { return g_layer.errorBoxes; }

int32_t file_GetLastSize() { return g_layer.lastSize; }

int file_IsPlainName(const char* name) {
  if (!name || !name[0]) return 0;
  // The test for ".." covers the whole name, so "a..b" is refused as well as "..".
  if (std::strpbrk(name, "/\\:") || std::strstr(name, "..")) return 0;
  return 1;
}

int file_Exists(const char* name) { return Locate(name) != Where::Nowhere ? 1 : 0; }

// Returns a disk handle of 16 or more, 1 for an archive entry, or -1. A file that was located but
// would not open leaves the switch by `break` and shares the error box with one that was not
// found.
int file_OpenEx(const char* name) {
  switch (Locate(name)) {
    case Where::Disk: {
      const int handle = file_OpenDisk(name);
      if (handle >= 0) return handle;
      break;
    }
    case Where::Archive:
      if (pff_OpenEntry(name, g_layer.current)) {
        g_layer.entryOpen = 1;
        return 1;
      }
      break;
    case Where::Nowhere:
      break;
  }
  CannotOpen("file_OpenEx", name);
  return -1;
}

int32_t file_FileSizeEx(const char* name) {
  switch (Locate(name)) {
    case Where::Disk: {
      // Measuring a loose file opens it as the current file and closes it again, so a disk file or
      // entry the caller had open is no longer current afterwards.
      const int64_t size = OpenDiskForLoad(name);
      if (size < 0) break;
      file_CloseDisk();
      return static_cast<int32_t>(size);
    }
    case Where::Archive:
      return pff_FileSize(name, g_layer.current);
    case Where::Nowhere:
      break;
  }
  CannotOpen("file_FileSizeEx", name);
  return -1;
}

// The caller owns the returned block. Only a failure to locate or open a loose file reaches the
// error box; running out of memory or a failed read returns null without one.
void* file_LoadFileEx(const char* name) {
  switch (Locate(name)) {
    case Where::Disk: {
      const int64_t size = OpenDiskForLoad(name);
      if (size < 0) break;
      void* block = mem_GetMemEx(static_cast<size_t>(size), 4, 0, "LOADED FILE");
      if (!block) {
        file_CloseDisk();
        return nullptr;
      }
      if (!ReadDiskWhole(block, size)) {
        mem_FreeMem(block);
        return nullptr;
      }
      g_layer.lastSize = static_cast<int32_t>(size);
      return block;
    }
    case Where::Archive:
      return pff_LoadFile(name, g_layer.current);
    case Where::Nowhere:
      break;
  }
  CannotOpen("file_LoadFileEx", name);
  return nullptr;
}

int32_t file_RawLoaderEx(const char* name, void* buffer, int32_t capacity) {
  switch (Locate(name)) {
    case Where::Disk: {
      const int64_t size = OpenDiskForLoad(name);
      if (size < 0) break;
      // A null buffer asks for the size alone, and the capacity is then ignored.
      if (!buffer) {
        file_CloseDisk();
      } else if (size > capacity) {
        file_CloseDisk();
        break;
      } else if (!ReadDiskWhole(buffer, size)) {
        break;
      }
      return static_cast<int32_t>(size);
    }
    case Where::Archive:
      return pff_RawLoad(name, buffer, g_layer.current, capacity);
    case Where::Nowhere:
      break;
  }
  CannotOpen("file_RawLoaderEx", name);
  return -1;
}

int32_t file_Read(void* buffer, int32_t n) {
  if (g_layer.entryOpen && g_layer.entryArchive) return pff_Read(buffer, n, g_layer.entryArchive);
  return file_ReadDisk(buffer, n);
}

int32_t file_Seek(int32_t offset, int origin) {
  if (g_layer.entryOpen && g_layer.entryArchive) return pff_Seek(offset, origin, g_layer.entryArchive);
  return file_SeekDisk(offset, origin);
}

int file_Close() {
  // An entry is read through its archive's own handle, which stays open, so there is no disk file
  // to close.
  if (g_layer.entryOpen) return 0;
  return file_CloseDisk();
}

int file_Create(const char* name) {
  g_layer.entryOpen = 0;
  g_layer.entryArchive = nullptr;
  if (!name || !g_layer.disk.Open(name, plat::File::Mode::Create)) {
    g_layer.failed = 1;
    g_layer.handle = -1;
    CannotOpen("file_Create", name ? name : "");
    return -1;
  }
  g_layer.failed = 0;
  g_layer.handle = g_layer.nextHandle++;
  return g_layer.handle;
}

int32_t file_WriteDisk(const void* buffer, int32_t n) {
  // Zero bytes succeed even with no file open; a negative count or a closed file gives -1.
  if (!g_layer.disk.IsOpen() || n <= 0) return n == 0 ? 0 : -1;
  return static_cast<int32_t>(g_layer.disk.Write(buffer, static_cast<size_t>(n)));
}

// Clearing the entry fields first sends later file_Read and file_Seek calls to the disk file. On
// failure nothing is left open, not even the disk file that was current before.
int file_OpenDisk(const char* name) {
  g_layer.entryOpen = 0;
  g_layer.entryArchive = nullptr;
  if (!name || !LooseFileThere(name) || !g_layer.disk.Open(name, plat::File::Mode::Read)) {
    g_layer.disk.Close();
    g_layer.failed = 1;
    g_layer.handle = -1;
    return -1;
  }
  g_layer.failed = 0;
  g_layer.handle = g_layer.nextHandle++;
  // Starting again at 16 keeps handles positive, since callers take a negative value as failure.
  if (g_layer.nextHandle > 0x7FFF0000) g_layer.nextHandle = 16;
  return g_layer.handle;
}

// Also sets the flag that file_DiskFailed reports, so a check made between an open and that call
// replaces the open's result.
int file_ExistsOnDisk(const char* name) {
  const bool there = name && LooseFileThere(name);
  g_layer.failed = there ? 0 : 1;
  return there ? 1 : 0;
}

int32_t file_ReadDisk(void* buffer, int32_t n) {
  if (!g_layer.disk.IsOpen() || n <= 0) return n == 0 ? 0 : -1;
  return static_cast<int32_t>(g_layer.disk.Read(buffer, static_cast<size_t>(n)));
}

int32_t file_SeekDisk(int32_t offset, int origin) {
  if (!g_layer.disk.IsOpen()) return -1;
  const int64_t position = g_layer.disk.Seek(offset, ToOrigin(origin));
  // A position that does not fit the int32_t result is reported as -1 rather than cut.
  if (position < 0 || position > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(position);
}

int file_CloseDisk() {
  // Closing with nothing open gives -1 and leaves the failed flag as it was.
  if (!g_layer.disk.IsOpen()) return -1;
  g_layer.disk.Close();
  g_layer.handle = -1;
  return 0;
}

int file_DiskFailed() { return g_layer.failed; }

}  // namespace ks2
