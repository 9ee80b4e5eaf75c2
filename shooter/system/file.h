// The shooter's file layer: loose files on disk and named entries of PFF
// archives, behind ONE current open file.
//
// Every data file is read through here. Two archives are opened at start-up
// (the main "ks2.pff" and the terrain "terrains.pff"); one of them is
// current and is what the Ex routines search. With an archive current and
// without "/D" (prefer disk) only the archive is searched; with "/D" loose
// files win. The layer is not re-entrant: a caller opens, reads and closes
// before anything else opens a file.
//
// PFF archives (little-endian): a 20-byte header {header size >= 20, -,
// entry count, -, directory offset} and a directory of 32-byte entries
// {-, flags (bit 0: scrambled), -, data offset, data size, -, name[16]}.
// Everything is checked against the file's size when the archive opens; an
// archive that does not hold together is refused. Reads through an entry
// stop at the entry's end.
#pragma once

#include <cstdint>
#include <span>

#include "platform/core/file.h"

namespace ks2 {

constexpr int kPffHeaderSize = 20;
constexpr int kPffEntrySize = 32;
constexpr int kPffNameSize = 16;
constexpr int kPffPathSize = 128;
// The longest name a lookup takes; longer names cannot match and are not found.
constexpr int kPffLookupMax = 31;

// The scrambling stream of flagged entries: a 32-bit state starting at this
// constant, rotated left before each byte, whose low byte is XORed in.
constexpr uint32_t kPffScrambleStart = 0x5EC2A7F1;
constexpr int kPffScrambleRotation = 7;

struct PffEntry {
  uint8_t flags = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  char name[kPffNameSize + 1] = {};  // upper-cased, always terminated
};

struct PffArchive {
  plat::File file;              // open for the whole run
  char path[kPffPathSize] = {};  // as opened (cut to fit)
  uint8_t header[kPffHeaderSize] = {};
  uint32_t entryCount = 0;
  PffEntry* entries = nullptr;  // sorted by name (system pool, "PFF HEADERS")
  PffEntry* currentEntry = nullptr;
  int32_t position = 0;         // read position inside the current entry
  int32_t open = 0;
  int32_t loadedSize = 0;
  int32_t failed = 0;
  int32_t errorBox = 0;
};

// ---- PFF operations on a given archive ----
PffArchive* pff_Open(const char* path);
// Releases an archive's record, directory and handle (the program keeps its
// archives for the run; shutdown and tests release them).
void pff_Close(PffArchive* archive);
const PffEntry* pff_Find(const char* name, PffArchive* archive);
int pff_Exists(const char* name, PffArchive* archive);
int pff_OpenEntry(const char* name, PffArchive* archive);
// Bytes read; never past the current entry's end.
int32_t pff_Read(void* buffer, int32_t n, PffArchive* archive);
int32_t pff_Seek(int32_t offset, int origin, PffArchive* archive);
void* pff_LoadFile(const char* name, PffArchive* archive);
// With a buffer, `capacity` is its size: a larger entry is refused, not read.
int32_t pff_RawLoad(const char* name, void* buffer, PffArchive* archive,
                    int32_t capacity = INT32_MAX);
int32_t pff_FileSize(const char* name, PffArchive* archive);
// Scrambles and unscrambles alike.
void pff_Unscramble(void* buffer, int32_t n);

// ---- the file layer ----
void file_Init();
int file_OpenArchives(const char* mainName, const char* terrainName, const char* folder);
// Releases both archives (shutdown and tests).
void file_CloseArchives();
int file_FindInArchives(const char* name);
void file_SelectMainArchive();
void file_SetCurrentArchive(PffArchive* archive);
PffArchive* file_GetCurrentArchive();
int file_SetPreferDisk(int flag);
int file_SetErrorBoxes(int flag);
// Whether failures to open are shown in boxes (loaders over the layer
// report damaged files the same way).
int file_GetErrorBoxes();
// Size of the last file loaded whole.
int32_t file_GetLastSize();

// 1 when `name` names a file in the folder it is looked up in: not empty,
// no '/', '\\' or ':' and no "..". Names that come from data files or from
// a peer pass this before they reach the layer.
int file_IsPlainName(const char* name);

// Searched as described above.
int file_Exists(const char* name);
int file_OpenEx(const char* name);
int32_t file_FileSizeEx(const char* name);
void* file_LoadFileEx(const char* name);
// With a buffer, `capacity` is its size: a loose file that has grown past it
// since its size was asked for, or an archive entry larger than it (the loose
// copy that was sized is gone by the load), is refused rather than read past
// the buffer.
int32_t file_RawLoaderEx(const char* name, void* buffer, int32_t capacity = INT32_MAX);
int32_t file_Read(void* buffer, int32_t n);
int32_t file_Seek(int32_t offset, int origin);
int file_Close();

// Loose disk files only.
int file_Create(const char* name);
int32_t file_WriteDisk(const void* buffer, int32_t n);
int file_OpenDisk(const char* name);
int file_ExistsOnDisk(const char* name);
int32_t file_ReadDisk(void* buffer, int32_t n);
int32_t file_SeekDisk(int32_t offset, int origin);
int file_CloseDisk();
// The failed flag of the last disk open.
int file_DiskFailed();

}  // namespace ks2
