/*
 * Serves memory blocks from pools, each cut from a single heap allocation. MemPool records its
 * used blocks twice, in step: as a linked list of headers inside the pool memory and as entries in
 * a MemBlockIndex kept outside it. Alloc asks the index for the lowest gap that fits, and Free
 * asks it to confirm an address before a header is read. Free space has no record of its own: it
 * is what lies between the end of one entry and the header of the next. The mem_ functions act on
 * the pool g_current points at, and a pool serves nothing until its init call has succeeded.
 */
#include "shooter/system/mem.h"

#include <algorithm>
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

// The mask works for powers of two only, which Alloc checks before it calls FindFit.
uintptr_t AlignUp(uintptr_t v, uintptr_t alignment) {
  return (v + alignment - 1) & ~(alignment - 1);
}

}  // namespace

// The pool memory goes back through std::free, so sys_HeapAlloc must return a block that std::free
// accepts.
void MemPool::FreeDeleter::operator()(std::byte* p) const { std::free(p); }

// --- Block index ------------------------------------------------------------

namespace {
constexpr size_t kRunSplit = 256;  // a run this long is split in two
}  // namespace

// The sentinel becomes entry 0 of run 0 and stays there, because Free refuses that position. So no
// run is ever empty after a reset, and InsertAfter has an entry to follow even in a pool without
// user blocks.
void MemBlockIndex::Reset(Entry sentinel, uintptr_t poolEnd) {
  poolEnd_ = poolEnd;
  runs_.assign(1, Run{});
  runs_[0].entries.push_back(sentinel);
  Recompute(0);
}

uintptr_t MemBlockIndex::LimitAfter(size_t run, size_t index) const {
  const std::vector<Entry>& e = runs_[run].entries;
  if (index + 1 < e.size()) return e[index + 1].header;
  if (run + 1 < runs_.size()) return runs_[run + 1].entries.front().header;
  return poolEnd_;
}

// The subtraction is unsigned, so entries must be in address order without overlap; a block ending
// past its limit would count as a huge gap.
void MemBlockIndex::Recompute(size_t run) {
  uintptr_t largest = 0;
  const std::vector<Entry>& e = runs_[run].entries;
  for (size_t i = 0; i < e.size(); ++i) largest = std::max(largest, LimitAfter(run, i) - e[i].end);
  runs_[run].largestGap = largest;
}

bool MemBlockIndex::FindFit(size_t size, uintptr_t alignment, Position* after, uintptr_t* address) const {
  // Nothing fits in a gap smaller than a header and the data.
  const uintptr_t least = kHdr + size;
  for (size_t r = 0; r < runs_.size(); ++r) {
    // The largest gap ignores alignment, so a run may pass this test and still hold no fitting
    // place.
    if (runs_[r].largestGap < least) continue;
    const std::vector<Entry>& e = runs_[r].entries;
    for (size_t i = 0; i < e.size(); ++i) {
      const uintptr_t limit = LimitAfter(r, i);
      if (limit - e[i].end < least) continue;
      // With a block ending at 0x1064 and alignment 16, 0x1064 + 32 = 0x1084 rounds up to 0x1090.
      // The new header then starts at 0x1070, and 12 bytes stay behind as padding.
      const uintptr_t candidate = AlignUp(e[i].end + kHdr, alignment);
      // Rounding up can carry the candidate past the limit, so that is tested before the
      // subtraction, which would wrap.
      if (candidate <= limit && size <= limit - candidate) {
        *after = {r, i};
        *address = candidate;
        return true;
      }
    }
  }
  return false;
}

bool MemBlockIndex::Find(uintptr_t header, Position* at) const {
  // This finds the first run that starts after the address; the run before it is the one that
  // could hold it. Reading front() relies on no run being empty.
  auto run = std::upper_bound(runs_.begin(), runs_.end(), header,
                              [](uintptr_t h, const Run& r) { return h < r.entries.front().header; });
  if (run == runs_.begin()) return false;
  --run;
  auto entry = std::lower_bound(run->entries.begin(), run->entries.end(), header,
                                [](const Entry& e, uintptr_t h) { return e.header < h; });
  if (entry == run->entries.end() || entry->header != header) return false;
  *at = {static_cast<size_t>(run - runs_.begin()), static_cast<size_t>(entry - run->entries.begin())};
  return true;
}

// Not for the sentinel: nothing comes before it, and p.run - 1 would wrap.
MemBlockIndex::Position MemBlockIndex::Before(Position p) const {
  if (p.index > 0) return {p.run, p.index - 1};
  return {p.run - 1, runs_[p.run - 1].entries.size() - 1};
}

// The new entry follows an existing one, so the first header of the run stays the same and the run
// before needs no new largest gap.
void MemBlockIndex::InsertAfter(Position p, Entry e) {
  std::vector<Entry>& entries = runs_[p.run].entries;
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(p.index + 1), e);
  // At 256 entries the first 128 stay and the other 128 move to a new run right behind. Inserting
  // into runs_ may move its storage, so `entries` must not be used after that.
  if (entries.size() >= kRunSplit) {
    Run tail;
    tail.entries.assign(entries.begin() + kRunSplit / 2, entries.end());
    entries.resize(kRunSplit / 2);
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(p.run + 1), std::move(tail));
    Recompute(p.run + 1);
  }
  Recompute(p.run);
}

void MemBlockIndex::Erase(Position p) {
  std::vector<Entry>& entries = runs_[p.run].entries;
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(p.index));
  const bool emptied = entries.empty();
  // An emptied run has to go, since Find and LimitAfter read the first entry of a run without a
  // test.
  if (emptied) {
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(p.run));
  } else {
    Recompute(p.run);
  }
  // The run before ends where this one begins (or the pool ends).
  if (p.run > 0 && (emptied || p.index == 0)) Recompute(p.run - 1);
}

// On failure the pool stays released, so Exists() is false and Alloc returns null.
bool MemPool::Init(uint32_t size) {
  Release();
  if (size == 0) size = kMemDefaultPoolSize;
  // The sentinel's header must fit, and aligned_alloc wants a multiple of
  // its alignment.
  if (size < kHdr) return false;
  // Only the heap request is rounded up; the pool still ends at size_. A size of 100 takes 128
  // bytes and uses 100.
  const size_t bytes = AlignUp(size, kBaseAlignment);
  storage_.reset(static_cast<std::byte*>(sys_HeapAlloc(bytes, kBaseAlignment)));
  if (!storage_) return false;
  base_ = storage_.get();
  size_ = size;
  nextSerial_ = kMemFirstSerial;
  first_ = reinterpret_cast<MemBlockHeader*>(base_);
  *first_ = MemBlockHeader{0, nextSerial_++, "MemMgr Base", nullptr, 0};
  index_.Reset({Addr(first_), Addr(first_) + kHdr}, Addr(base_) + size_);
  return true;
}

// Blocks still in use end with the storage, headers included, so the index must drop their
// addresses too.
void MemPool::Release() {
  storage_.reset();
  base_ = nullptr;
  size_ = 0;
  first_ = nullptr;
  nextSerial_ = kMemFirstSerial;
  index_.Clear();
}

void* MemPool::Alloc(size_t size, size_t alignment, const char* tag) {
  // The header keeps the size in 32 bits, so larger requests are refused.
  if (!base_ || size > std::numeric_limits<uint32_t>::max()) return nullptr;
  if (alignment < kMemMinAlignment) alignment = kMemMinAlignment;
  if ((alignment & (alignment - 1)) != 0 || alignment > size_) return nullptr;
  // First fit in address order: the lowest aligned place after some used
  // block that leaves room for that block's data and the new header, and
  // whose data ends before the next used block (or the end of the pool).
  MemBlockIndex::Position after;
  uintptr_t candidate = 0;
  if (!index_.FindFit(size, alignment, &after, &candidate)) return nullptr;
  auto* node = reinterpret_cast<MemBlockHeader*>(index_.At(after).header);
  // The new header takes over node->next before node is pointed at it; the other way round the
  // rest of the list would be lost.
  auto* header = reinterpret_cast<MemBlockHeader*>(candidate - kHdr);
  *header = MemBlockHeader{static_cast<uint32_t>(size), nextSerial_++, tag, node->next, 0};
  node->next = header;
  index_.InsertAfter(after, {Addr(header), candidate + size});
  return reinterpret_cast<void*>(candidate);
}

int MemPool::Free(void* block) {
  if (!block || !base_) return -1;
  // Looked up by address only: a foreign pointer is never dereferenced.
  MemBlockIndex::Position at;
  // Position 0, 0 is the sentinel, which must stay as the start of the list and of the index.
  if (!index_.Find(Addr(block) - kHdr, &at) || (at.run == 0 && at.index == 0)) return -1;
  auto* freed = reinterpret_cast<MemBlockHeader*>(index_.At(at).header);
  auto* before = reinterpret_cast<MemBlockHeader*>(index_.At(index_.Before(at)).header);
  before->next = freed->next;
  // Dropping the entry joins the gaps on both sides of the block, so no merging step is needed.
  index_.Erase(at);
  return 0;
}

MemStats MemPool::Stats() const {
  MemStats stats;
  // Free space behind the last block is not counted as a gap, because that block has no next one
  // to measure to.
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

// f must return a value, which is held until g_current points at the main pool again.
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

// Owners share the serial field with allocation numbers, which start at 0x1000000. A larger owner
// is ignored so that the two ranges stay apart, and null is accepted so that mem_GetMemOwned can
// pass on a failed allocation.
void mem_SetOwner(void* block, uint32_t owner) {
  if (block && owner < kMemFirstSerial) mem_HeaderOf(block)->serial = owner;
}

// Outside the wrappers this means the main pool: a temporary or system block given here yields -1
// and stays allocated.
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
  // Freed memory is handed out again with its old contents, so the zeroing has to happen here.
  std::memset(block, 0, size);
  return 1;
}

int VMM_FREEMEM(void** slot) {
  if (!*slot) return 0;
  // The result is not looked at: the slot is nulled and 1 returned even when the pool refuses the
  // block.
  mem_FreeMem(*slot);
  *slot = nullptr;
  return 1;
}

void VMM_RESETCOUNTERS() {}

}  // namespace ks2
