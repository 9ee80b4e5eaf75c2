#include "shooter/system/mem.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "shooter/system/app.h"
#include "shooter/system/sysmgr.h"

namespace ks2 {

namespace {

constexpr uintptr_t kHdr = kMemHeaderSize;
constexpr size_t kBaseAlignment = 64;

uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

uintptr_t AlignUp(uintptr_t v, uintptr_t alignment) {
  return (v + alignment - 1) & ~(alignment - 1);
}

}  // namespace

void MemPool::FreeDeleter::operator()(std::byte* p) const { std::free(p); }

bool MemPool::Init(uint32_t size) {
  Release();
  if (size == 0) size = kMemDefaultPoolSize;
  // The sentinel's header must fit, and aligned_alloc wants a multiple of
  // its alignment.
  if (size < kHdr) return false;
  const size_t bytes = AlignUp(size, kBaseAlignment);
  storage_.reset(static_cast<std::byte*>(sys_HeapAlloc(bytes, kBaseAlignment)));
  if (!storage_) return false;
  base_ = storage_.get();
  size_ = size;
  nextSerial_ = kMemFirstSerial;
  first_ = reinterpret_cast<MemBlockHeader*>(base_);
  *first_ = MemBlockHeader{0, nextSerial_++, "MemMgr Base", nullptr, 0};
  return true;
}

void MemPool::Release() {
  storage_.reset();
  base_ = nullptr;
  size_ = 0;
  first_ = nullptr;
  nextSerial_ = kMemFirstSerial;
}

void* MemPool::Alloc(size_t size, size_t alignment, const char* tag) {
  if (!base_ || size > std::numeric_limits<uint32_t>::max()) return nullptr;
  if (alignment < kMemMinAlignment) alignment = kMemMinAlignment;
  if ((alignment & (alignment - 1)) != 0 || alignment > size_) return nullptr;
  const uintptr_t end = Addr(base_) + size_;
  // First fit in address order: the lowest aligned place after some used
  // block that leaves room for that block's data and the new header, and
  // whose data ends before the next used block (or the end of the pool).
  for (MemBlockHeader* node = first_;; node = node->next) {
    const uintptr_t candidate = AlignUp(Addr(node) + kHdr + node->size + kHdr, alignment);
    const uintptr_t limit = node->next ? Addr(node->next) : end;
    if (candidate <= limit && size <= limit - candidate) {
      auto* header = reinterpret_cast<MemBlockHeader*>(candidate - kHdr);
      *header = MemBlockHeader{static_cast<uint32_t>(size), nextSerial_++, tag, node->next, 0};
      node->next = header;
      return reinterpret_cast<void*>(candidate);
    }
    if (!node->next) return nullptr;
  }
}

int MemPool::Free(void* block) {
  if (!block || !base_) return -1;
  // Compared as an address only: a foreign pointer is never dereferenced.
  const uintptr_t header = Addr(block) - kHdr;
  for (MemBlockHeader* node = first_; node->next; node = node->next) {
    if (Addr(node->next) == header) {
      node->next = node->next->next;
      return 0;
    }
    if (Addr(node->next) > header) break;  // the list is in address order
  }
  return -1;
}

MemStats MemPool::Stats() const {
  MemStats stats;
  for (const MemBlockHeader* node = first_; node; node = node->next) {
    ++stats.count;
    stats.bytesUsed += node->size;
    if (node->next) {
      stats.bytesInGaps +=
          static_cast<uint32_t>(Addr(node->next) - Addr(node) - kHdr - node->size);
    }
  }
  return stats;
}

// --- The program's three pools ------------------------------------------

namespace {

MemPool g_main;
MemPool g_temp;
MemPool g_sys;
// Points at the main pool except inside the temporary and system wrappers,
// which set it back to the main pool (not to what it was before).
MemPool* g_current = &g_main;

uint32_t PoolSize(int32_t configured) {
  return configured > 0 ? static_cast<uint32_t>(configured) : kMemDefaultPoolSize;
}

uint32_t SizeFor(const MemPool* pool) {
  if (pool == &g_temp) return PoolSize(SysMgr.tempPoolSize);
  if (pool == &g_sys) return PoolSize(SysMgr.sysPoolSize);
  return PoolSize(SysMgr.mainPoolSize);
}

template <class F>
auto WithPool(MemPool& pool, F&& f) {
  g_current = &pool;
  auto result = f();
  g_current = &g_main;
  return result;
}

}  // namespace

MemPool& mem_MainPool() { return g_main; }
MemPool& mem_TempPool() { return g_temp; }
MemPool& mem_SysPool() { return g_sys; }

int mem_Init() { return g_current->Init(SizeFor(g_current)) ? 0 : -1; }
int mem_InitTempPool() { return WithPool(g_temp, [] { return mem_Init(); }); }
int mem_InitSysPool() { return WithPool(g_sys, [] { return mem_Init(); }); }

void mem_ReleaseAll() {
  g_main.Release();
  g_temp.Release();
  g_sys.Release();
  g_current = &g_main;
}

void* mem_GetMemEx(size_t size, size_t alignment, int, const char* tag) {
  return g_current->Alloc(size, alignment, tag);
}

void* mem_GetMem(size_t size, size_t alignment, int unused) {
  return mem_GetMemEx(size, alignment, unused, nullptr);
}

void* mem_GetMemOwned(size_t size, size_t alignment, int unused, const char* tag, uint32_t owner) {
  void* block = mem_GetMemEx(size, alignment, unused, tag);
  mem_SetOwner(block, owner);
  return block;
}

void mem_SetOwner(void* block, uint32_t owner) {
  if (block && owner < kMemFirstSerial) mem_HeaderOf(block)->serial = owner;
}

int mem_FreeMem(void* block) { return g_current->Free(block); }

void* mem_GetTempMem(size_t size) {
  return WithPool(g_temp, [&] { return mem_GetMemEx(size, 32, 0, nullptr); });
}
int mem_FreeTempMem(void* block) {
  return WithPool(g_temp, [&] { return mem_FreeMem(block); });
}
void* mem_GetSysMem(size_t size, const char* tag) {
  return WithPool(g_sys, [&] { return mem_GetMemEx(size, 32, 0, tag); });
}
void* mem_GetSysMemUntagged(size_t size) { return mem_GetSysMem(size, nullptr); }
int mem_FreeSysMem(void* block) {
  return WithPool(g_sys, [&] { return mem_FreeMem(block); });
}

void mem_GetStats(uint32_t* count, uint32_t* bytesUsed, uint32_t* bytesInGaps) {
  const MemStats stats = g_current->Stats();
  if (count) *count = stats.count;
  if (bytesUsed) *bytesUsed = stats.bytesUsed;
  if (bytesInGaps) *bytesInGaps = stats.bytesInGaps;
}

int VMM_GETMEM(void** slot, size_t size, const char* tag) {
  void* block = mem_GetMemEx(size, 4, 0, tag);
  *slot = block;
  if (!block) return 0;
  std::memset(block, 0, size);
  return 1;
}

int VMM_FREEMEM(void** slot) {
  if (!*slot) return 0;
  mem_FreeMem(*slot);
  *slot = nullptr;
  return 1;
}

void VMM_RESETCOUNTERS() {}

}  // namespace ks2
