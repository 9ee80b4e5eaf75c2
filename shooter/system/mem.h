// The shooter's memory pools: three large blocks taken from the heap at
// start-up (main, temporary, system) from which every allocation of the
// program is served, first fit, each block carrying a header with its size,
// serial number and a tag naming its use, so the pools can be walked and
// every block told apart.
//
// Layout on this 64-bit build: a block header is four pointer-sized words
// (32 bytes) directly in front of the user pointer; user pointers are at
// least 16-byte aligned so that the header's pointers are aligned too. The
// sentinel "MemMgr Base" sits at the pool's base, so the first block of a
// fresh pool lands at base + 64 (two headers) with serial 0x1000001.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ks2 {

inline constexpr uint32_t kMemFirstSerial = 0x1000000;
// Default pool size when SysMgr gives 0 for it.
inline constexpr uint32_t kMemDefaultPoolSize = 0xF00000;
// Requests below this alignment are served at it.
inline constexpr size_t kMemMinAlignment = 16;

struct MemBlockHeader {
  uint32_t size;    // user size as requested
  uint32_t serial;  // allocation order from 0x1000000, or an owner below it
  const char* tag;  // static text naming the use, or null
  MemBlockHeader* next;  // next used block in address order, null for the last
  uint64_t reserved;
};
static_assert(sizeof(MemBlockHeader) == 32);
inline constexpr size_t kMemHeaderSize = sizeof(MemBlockHeader);

struct MemStats {
  uint32_t count = 0;      // blocks, sentinel included
  uint32_t bytesUsed = 0;  // sum of user sizes
  uint32_t bytesInGaps = 0;  // padding and freed space between blocks
};

// The used blocks of a pool in address order, kept beside the block
// headers in runs of at most a few hundred, each run knowing the largest
// gap after any of its blocks: the first-fit walk skips whole runs that
// cannot hold a request, and a free finds its block (and the one before it)
// without walking the list or touching memory that may not be a block.
class MemBlockIndex {
 public:
  struct Entry {
    uintptr_t header;  // address of the block's header
    uintptr_t end;     // end of its data
  };
  struct Position {
    size_t run = 0;
    size_t index = 0;
  };

  void Reset(Entry sentinel, uintptr_t poolEnd);
  void Clear() { runs_.clear(); }
  // The first block after which `size` bytes at `alignment` fit, with the
  // user address they would get.
  bool FindFit(size_t size, uintptr_t alignment, Position* after, uintptr_t* address) const;
  bool Find(uintptr_t header, Position* at) const;
  const Entry& At(Position p) const { return runs_[p.run].entries[p.index]; }
  Position Before(Position p) const;
  void InsertAfter(Position p, Entry e);
  void Erase(Position p);

 private:
  struct Run {
    std::vector<Entry> entries;
    uintptr_t largestGap = 0;
  };
  uintptr_t LimitAfter(size_t run, size_t index) const;
  void Recompute(size_t run);

  std::vector<Run> runs_;
  uintptr_t poolEnd_ = 0;
};

// One pool. The program's three live in this module; tests and benchmarks
// may make their own.
class MemPool {
 public:
  MemPool() = default;
  MemPool(const MemPool&) = delete;
  MemPool& operator=(const MemPool&) = delete;

  // Takes a block of `size` bytes (0: the default size); false when the heap
  // cannot supply it. Any earlier block of this pool is released first.
  bool Init(uint32_t size);
  void Release();
  bool Exists() const { return base_ != nullptr; }

  void* Alloc(size_t size, size_t alignment, const char* tag);
  // 0, or -1 for null or a pointer that is not a block of this pool.
  int Free(void* block);
  MemStats Stats() const;

  std::byte* base() const { return base_; }
  uint32_t size() const { return size_; }
  const MemBlockHeader* first() const { return first_; }
  uint32_t nextSerial() const { return nextSerial_; }

 private:
  struct FreeDeleter {
    void operator()(std::byte* p) const;
  };
  std::unique_ptr<std::byte, FreeDeleter> storage_;
  std::byte* base_ = nullptr;
  uint32_t size_ = 0;
  MemBlockHeader* first_ = nullptr;
  uint32_t nextSerial_ = kMemFirstSerial;
  MemBlockIndex index_;
};

// The header in front of a block this module handed out.
inline MemBlockHeader* mem_HeaderOf(void* block) {
  return reinterpret_cast<MemBlockHeader*>(static_cast<std::byte*>(block) - kMemHeaderSize);
}

// Pool creation from the sizes in SysMgr: mem_Init for the pool the
// current-pool pointer selects (the main pool), the other two through their
// wrappers. 0, or -1 when the heap cannot supply the block.
int mem_Init();
int mem_InitTempPool();
int mem_InitSysPool();
// Releases all three pools. The program keeps them for the whole run; tests
// use this to start from nothing.
void mem_ReleaseAll();

// The program's pools (for reports and tests).
MemPool& mem_MainPool();
MemPool& mem_TempPool();
MemPool& mem_SysPool();

void* mem_GetMemEx(size_t size, size_t alignment, int unused, const char* tag);
void* mem_GetMem(size_t size, size_t alignment, int unused);
void* mem_GetMemOwned(size_t size, size_t alignment, int unused, const char* tag, uint32_t owner);
void mem_SetOwner(void* block, uint32_t owner);
int mem_FreeMem(void* block);

void* mem_GetTempMem(size_t size);
int mem_FreeTempMem(void* block);
void* mem_GetSysMem(size_t size, const char* tag);
void* mem_GetSysMemUntagged(size_t size);
int mem_FreeSysMem(void* block);

void mem_GetStats(uint32_t* count, uint32_t* bytesUsed, uint32_t* bytesInGaps);

// Allocates `size` zero-filled bytes (alignment 4, the tag) from the current
// pool into the slot: 1, or 0 with a null slot when out of memory. A slot
// that holds a block is overwritten without freeing it.
int VMM_GETMEM(void** slot, size_t size, const char* tag);
// Frees the slot's block and nulls the slot: 1, or 0 when it was null.
int VMM_FREEMEM(void** slot);
template <class T>
int VMM_GETMEM(T** slot, size_t size, const char* tag) {
  void* p = nullptr;
  const int ok = VMM_GETMEM(&p, size, tag);
  *slot = static_cast<T*>(p);
  return ok;
}
template <class T>
int VMM_FREEMEM(T** slot) {
  void* p = *slot;
  const int ok = VMM_FREEMEM(&p);
  *slot = static_cast<T*>(p);
  return ok;
}
// Allocation counters of the memory report; the report is never shown.
void VMM_RESETCOUNTERS();

}  // namespace ks2
