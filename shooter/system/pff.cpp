// PFF archives: opening and checking the directory, lookups by name, reads
// bounded by the entry, whole-entry loads and the entry scrambling.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/ui/message_box.h"
#include "shooter/system/file.h"
#include "shooter/system/file_state.h"
#include "shooter/system/mem.h"

namespace ks2 {

namespace {

// Directory names and lookup keys both pass through here, which makes lookups ignore ASCII case.
// Bytes outside a to z stay as they are, whatever the locale.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Byte order comparison, as the standard string comparison does.
int CompareNames(const char* a, const char* b) { return std::strcmp(a, b); }

// Reads and checks the header and the directory; false when the archive
// does not hold together within its file.
bool ReadDirectory(PffArchive& a) {
  const int64_t fileSize = a.file.Size();
  if (fileSize < kPffHeaderSize) return false;
  if (a.file.Seek(0, plat::File::Origin::Begin) != 0) return false;
  if (a.file.Read(a.header, kPffHeaderSize) != kPffHeaderSize) return false;
  plat::ByteReader header(a.header, kPffHeaderSize);
  const uint32_t headerSize = header.u32();
  header.Skip(4);
  const uint32_t count = header.u32();
  header.Skip(4);
  const uint32_t directory = header.u32();
  if (headerSize < kPffHeaderSize || headerSize > fileSize) return false;
  // Widened to 64 bits before multiplying, so a huge count cannot wrap to a small size and pass
  // the bounds check below.
  const uint64_t directoryBytes = uint64_t{count} * kPffEntrySize;
  if (uint64_t{directory} + directoryBytes > uint64_t(fileSize)) return false;

  if (count > 0) {
    void* block = mem_GetSysMem(sizeof(PffEntry) * count, "PFF HEADERS");
    if (!block) return false;
    // Stored in the archive at once, so that when a later check fails, pff_Close finds the block
    // and frees it.
    a.entries = static_cast<PffEntry*>(block);
    // The block is raw memory; the entries have to be constructed before their fields are
    // assigned.
    std::uninitialized_default_construct_n(a.entries, count);
  }
  a.entryCount = count;
  std::vector<uint8_t> raw(directoryBytes);
  if (a.file.Seek(directory, plat::File::Origin::Begin) != directory) return false;
  if (directoryBytes && a.file.Read(raw.data(), raw.size()) != int64_t(directoryBytes)) return false;
  plat::ByteReader dir(raw);
  for (uint32_t i = 0; i < count; ++i) {
    PffEntry& e = a.entries[i];
    dir.Skip(2);
    e.flags = dir.u8();
    dir.Skip(1);
    e.offset = dir.u32();
    e.size = dir.u32();
    dir.Skip(4);
    dir.Bytes(e.name, kPffNameSize);
    e.name[kPffNameSize] = '\0';
    for (char* c = e.name; *c; ++c) *c = UpperAscii(*c);
    // The sum is taken in 64 bits because offset plus size can exceed 32. Sizes above INT32_MAX
    // are refused since reads, seeks and load results carry them as int32_t.
    if (uint64_t{e.offset} + e.size > uint64_t(fileSize) || e.size > INT32_MAX) return false;
  }
  if (!dir.ok()) return false;
  // pff_Find does a binary search, so the order must come from the same comparison and be made
  // after the names are upper-cased.
  std::sort(a.entries, a.entries + count,
            [](const PffEntry& x, const PffEntry& y) { return CompareNames(x.name, y.name) < 0; });
  return true;
}

int64_t EntryStart(const PffArchive* a) { return a->currentEntry ? a->currentEntry->offset : 0; }

}  // namespace

// Returns null on any failure. Once the archive is constructed, pff_Close does the cleanup,
// including for a directory that was only partly read.
PffArchive* pff_Open(const char* path) {
  void* block = mem_GetSysMem(sizeof(PffArchive), "PFF STRUCT");
  if (!block) return nullptr;
  auto* a = new (block) PffArchive();
  std::snprintf(a->path, sizeof a->path, "%s", path);
  if (!a->file.Open(path, plat::File::Mode::Read) || !ReadDirectory(*a)) {
    pff_Close(a);
    return nullptr;
  }
  a->open = 1;
  a->failed = 0;
  return a;
}

void pff_Close(PffArchive* archive) {
  if (!archive) return;
  // Done while the archive still exists, so the shared file state is not left referring to a freed
  // block.
  file_state::ForgetArchive(archive);
  if (archive->entries) mem_FreeSysMem(archive->entries);
  // The archive was built by placement new in a pool block, so its destructor has to be called by
  // hand before the block is released.
  archive->~PffArchive();
  mem_FreeSysMem(archive);
}

const PffEntry* pff_Find(const char* name, PffArchive* archive) {
  if (!archive || !name) return nullptr;
  char key[kPffLookupMax + 1];
  const size_t length = std::strlen(name);
  // A name that cannot fit the lookup buffer cannot match an entry either.
  if (length > kPffLookupMax) {
    archive->failed = 1;
    return nullptr;
  }
  // The bound is inclusive so that the terminating zero is copied too.
  for (size_t i = 0; i <= length; ++i) key[i] = UpperAscii(name[i]);
  const PffEntry* first = archive->entries;
  const PffEntry* last = archive->entries + archive->entryCount;
  const PffEntry* found = std::lower_bound(
      first, last, key, [](const PffEntry& e, const char* k) { return CompareNames(e.name, k) < 0; });
  // lower_bound gives the first name not less than the key, which may be a different name or the
  // end, hence the equality test.
  if (found == last || CompareNames(found->name, key) != 0) {
    archive->failed = 1;
    return nullptr;
  }
  return found;
}

int pff_Exists(const char* name, PffArchive* archive) { return pff_Find(name, archive) ? 1 : 0; }

int pff_OpenEntry(const char* name, PffArchive* archive) {
  if (!archive) return 0;
  const PffEntry* entry = pff_Find(name, archive);
  if (!entry) {
    if (archive->errorBox) {
      char text[300];
      std::snprintf(text, sizeof text, "Error reading %s in PFF file %s.", name, archive->path);
      plat::ShowMessageBox({"pffmgr", text, plat::MessageIcon::Error});
    }
    archive->failed = 1;
    return 0;
  }
  // The archive has a single current entry and position: opening another entry replaces both, and
  // later reads and seeks apply to the new one.
  archive->currentEntry = const_cast<PffEntry*>(entry);
  file_state::SelectArchive(archive);
  archive->file.Seek(entry->offset, plat::File::Origin::Begin);
  archive->position = 0;
  archive->failed = 0;
  return 1;
}

// Returns the bytes read and advances the position by that many. With size 100, position 90 and n
// 20, it reads 10; the next call returns 0. Failures also return 0.
int32_t pff_Read(void* buffer, int32_t n, PffArchive* archive) {
  if (!archive || !archive->currentEntry || n <= 0) return 0;
  const int64_t size = archive->currentEntry->size;
  const int64_t position = archive->position;
  // Stops at the entry's end: callers see a short read there.
  if (position < 0 || position >= size) return 0;
  const int64_t wanted = std::min<int64_t>(n, size - position);
  // The archive's handle is shared by every entry; read at the entry's place.
  if (archive->file.Seek(EntryStart(archive) + position, plat::File::Origin::Begin) < 0) return 0;
  const int64_t got = archive->file.Read(buffer, static_cast<size_t>(wanted));
  if (got <= 0) return 0;
  archive->position += static_cast<int32_t>(got);
  return static_cast<int32_t>(got);
}

// Origin 1 counts from the position, 2 from the entry's end, and anything else from its start:
// offset -10 with origin 2 in a 100-byte entry gives 90. The result may lie outside the entry,
// where pff_Read returns 0.
int32_t pff_Seek(int32_t offset, int origin, PffArchive* archive) {
  if (!archive || !archive->currentEntry) return -1;
  int64_t base = 0;
  if (origin == 1) base = archive->position;
  if (origin == 2) base = archive->currentEntry->size;
  const int64_t position = base + offset;
  archive->position = static_cast<int32_t>(std::clamp<int64_t>(position, INT32_MIN, INT32_MAX));
  if (position >= 0) archive->file.Seek(EntryStart(archive) + position, plat::File::Origin::Begin);
  archive->failed = 0;
  return archive->position;
}

void* pff_LoadFile(const char* name, PffArchive* archive) {
  if (!pff_OpenEntry(name, archive)) return nullptr;
  const int32_t size = pff_Seek(0, 2, archive);
  // The size was found by seeking to the end; without this rewind the read below would return
  // nothing.
  pff_Seek(0, 0, archive);
  archive->loadedSize = size;
  file_state::SetLastSize(size);
  void* block = mem_GetMemEx(static_cast<size_t>(size), 4, 0, "PFF LOADED FILE");
  if (!block) return nullptr;
  if (pff_Read(block, size, archive) != size) {
    mem_FreeMem(block);
    archive->failed = 1;
    return nullptr;
  }
  // Bit 0 of the flags marks a scrambled entry. Only the whole-entry loads undo it; pff_Read hands
  // out the bytes as stored.
  if (archive->currentEntry->flags & 1) pff_Unscramble(block, size);
  archive->failed = 0;
  return block;
}

// With a null buffer this only reports the entry's size, and capacity is ignored. -1 means
// failure, so an empty entry's 0 is a success.
int32_t pff_RawLoad(const char* name, void* buffer, PffArchive* archive, int32_t capacity) {
  if (!pff_OpenEntry(name, archive)) return -1;
  const int32_t size = static_cast<int32_t>(archive->currentEntry->size);
  if (buffer) {
    // An entry that does not fit the caller's buffer (sized from another
    // copy of the file) or a short read (the archive changed or failed under
    // us) is no load.
    if (size > capacity || pff_Read(buffer, size, archive) != size) {
      archive->failed = 1;
      return -1;
    }
    if (archive->currentEntry->flags & 1) pff_Unscramble(buffer, size);
  }
  archive->failed = 0;
  return size;
}

// Opens the entry to measure it, so it replaces the current entry and leaves the position at its
// end.
int32_t pff_FileSize(const char* name, PffArchive* archive) {
  if (!pff_OpenEntry(name, archive)) return -1;
  return pff_Seek(0, 2, archive);
}

// Each byte is XORed with the low byte of a state rotated left beforehand, so a second pass
// restores the input. The state restarts on every call: the buffer must begin at the entry's first
// byte, not at a later piece.
void pff_Unscramble(void* buffer, int32_t n) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  uint32_t state = kPffScrambleStart;
  for (int32_t i = 0; i < n; ++i) {
    // The rotation must stay within 1 to 31, as shifting a 32-bit value by 32 is undefined.
    state = (state << kPffScrambleRotation) | (state >> (32 - kPffScrambleRotation));
    bytes[i] ^= static_cast<uint8_t>(state);
  }
}

}  // namespace ks2
