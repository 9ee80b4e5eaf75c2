/*
 * Exercises the block allocator in two layers: a single pool, then the program-wide pools behind
 * the free functions. A pool is a list of headers in address order that starts with an empty
 * sentinel, and an allocation goes into the lowest gap that fits. Most checks therefore read
 * headers, addresses and statistics directly, and failed calls must leave all three as they were.
 * The churn test compares the pool with a plain walk of its own list. The program-wide pools are
 * shared state, so their fixture clears them around each test, and a pool has to be initialised
 * before its wrappers can serve memory.
 */
#include "shooter/system/mem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "shooter/system/sysmgr.h"

namespace {

using ks2::MemBlockHeader;
using ks2::MemPool;

uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Lists headers from the sentinel on, so the result holds one entry more than there are live
// blocks. Comparing two such lists compares header addresses only, not sizes or serials.
std::vector<const MemBlockHeader*> Blocks(const MemPool& pool) {
  std::vector<const MemBlockHeader*> out;
  for (const MemBlockHeader* h = pool.first(); h; h = h->next) out.push_back(h);
  return out;
}

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pool.Init(64 * 1024)); }
  MemPool pool;
};

TEST_F(PoolTest, FirstBlockFollowsTheSentinelWithTheNextSerial) {
  const MemBlockHeader* sentinel = pool.first();
  EXPECT_EQ(static_cast<const void*>(sentinel), pool.base());
  EXPECT_EQ(sentinel->size, 0u);
  EXPECT_EQ(sentinel->serial, 0x1000000u);
  EXPECT_STREQ(sentinel->tag, "MemMgr Base");

  void* p = pool.Alloc(100, 4, "LOADED FILE");
  // Sentinel header, then the new block's header.
  EXPECT_EQ(Addr(p), Addr(pool.base()) + 2 * ks2::kMemHeaderSize);
  const MemBlockHeader* h = ks2::mem_HeaderOf(p);
  EXPECT_EQ(h->size, 100u);
  EXPECT_EQ(h->serial, 0x1000001u);
  EXPECT_STREQ(h->tag, "LOADED FILE");
  EXPECT_EQ(sentinel->next, h);
  EXPECT_EQ(pool.Alloc(1, 4, nullptr) != nullptr, true);
  // Serials count up from the sentinel's 0x1000000: the first block took 0x1000001 and the
  // one-byte block 0x1000002, so 0x1000003 comes next.
  EXPECT_EQ(pool.nextSerial(), 0x1000003u);
}

TEST_F(PoolTest, AlignedBlocksKeepTheirHeaderJustBeforeAndCountPaddingAsGap) {
  void* a = pool.Alloc(100, 16, "a");
  void* b = pool.Alloc(8, 256, "b");
  EXPECT_EQ(Addr(b) % 256, 0u);
  EXPECT_EQ(Addr(ks2::mem_HeaderOf(b)) + ks2::kMemHeaderSize, Addr(b));
  EXPECT_EQ(static_cast<const void*>(ks2::mem_HeaderOf(a)->next), ks2::mem_HeaderOf(b));

  const ks2::MemStats stats = pool.Stats();
  // The sentinel counts as a block but adds no bytes: 3 blocks, 100 + 0 + 8 = 108 bytes used.
  EXPECT_EQ(stats.count, 3u);
  EXPECT_EQ(stats.bytesUsed, 108u);
  const uintptr_t aEnd = Addr(a) + 100;
  // The gap total is exactly the stretch from the end of a to b's header, so the free space after
  // the last block is not part of it.
  EXPECT_EQ(stats.bytesInGaps, Addr(ks2::mem_HeaderOf(b)) - aEnd);
  EXPECT_GT(stats.bytesInGaps, 0u);
}

TEST_F(PoolTest, FreedGapIsReusedForTheSameRequest) {
  void* a = pool.Alloc(200, 32, "a");
  void* b = pool.Alloc(300, 32, "b");
  void* c = pool.Alloc(400, 32, "c");
  ASSERT_TRUE(a && b && c);
  const uint32_t gapsBefore = pool.Stats().bytesInGaps;
  EXPECT_EQ(pool.Free(b), 0);
  EXPECT_EQ(pool.Stats().count, 3u);
  // Freeing b opens its 300 bytes and its header. The padding around it was already counted in
  // gapsBefore.
  EXPECT_EQ(pool.Stats().bytesInGaps, gapsBefore + 300 + ks2::kMemHeaderSize);
  EXPECT_EQ(pool.Alloc(300, 32, "b again"), b);
  EXPECT_EQ(pool.Stats().bytesInGaps, gapsBefore);
}

TEST_F(PoolTest, RequestTooLargeForEveryGapFailsWithoutChange) {
  void* a = pool.Alloc(1000, 16, "a");
  void* b = pool.Alloc(1000, 16, "b");
  pool.Alloc(1000, 16, "c");
  pool.Free(b);
  const auto before = Blocks(pool);
  const ks2::MemStats stats = pool.Stats();
  EXPECT_EQ(pool.Alloc(64 * 1024, 16, "huge"), nullptr);
  EXPECT_EQ(pool.Alloc(1, 1 << 20, "aligned past the end"), nullptr);
  // Cut to 32 bits, this size would become 0 and fit easily, so the check has to happen on the
  // full size.
  EXPECT_EQ(pool.Alloc(size_t{1} << 40, 16, "beyond 32 bits"), nullptr);
  EXPECT_EQ(pool.Alloc(16, 24, "not a power of two"), nullptr);
  EXPECT_EQ(Blocks(pool), before);
  EXPECT_EQ(pool.Stats().count, stats.count);
  EXPECT_EQ(pool.Stats().bytesInGaps, stats.bytesInGaps);
  // The sentinel and three blocks used 0x1000000 to 0x1000003. The four refused requests must not
  // use up a serial.
  EXPECT_EQ(pool.nextSerial(), 0x1000004u);
  EXPECT_NE(a, nullptr);
}

TEST_F(PoolTest, FreeingWhatIsNotALiveBlockReturnsMinusOne) {
  void* a = pool.Alloc(64, 16, "a");
  void* b = pool.Alloc(64, 16, "b");
  int local = 0;
  MemPool other;
  ASSERT_TRUE(other.Init(4096));
  void* foreign = other.Alloc(64, 16, "elsewhere");
  // The snapshot must be taken before any valid free, so that it shows the rejected pointers left
  // the list alone.
  const auto before = Blocks(pool);

  EXPECT_EQ(pool.Free(nullptr), -1);
  EXPECT_EQ(pool.Free(&local), -1);
  EXPECT_EQ(pool.Free(foreign), -1);
  EXPECT_EQ(pool.Free(pool.base() + ks2::kMemHeaderSize), -1);  // the sentinel
  EXPECT_EQ(pool.Free(static_cast<char*>(a) + 16), -1);         // inside a block
  EXPECT_EQ(Blocks(pool), before);

  EXPECT_EQ(pool.Free(a), 0);
  EXPECT_EQ(pool.Free(a), -1);
  EXPECT_EQ(pool.Free(b), 0);
  EXPECT_EQ(Blocks(pool).size(), 1u);
  EXPECT_EQ(other.Free(foreign), 0);
}

TEST(PoolChurn, AlwaysPlacesAtTheLowestFittingAddress) {
  // Mission-like mixes of sizes and alignments, freed out of order. After
  // every step the list must be sorted, disjoint and inside the pool, and
  // every block must sit at the lowest place a first-fit walk of the list
  // allows. The second mix keeps thousands of blocks live, so the pool's
  // index splits and drops its runs many times over.
  struct Mix {
    uint32_t poolSize;
    int steps;
    size_t maxSize;
    uint32_t freeOneIn;  // a step frees a block with this odds
    size_t leastPeak;    // live blocks the mix reaches at its peak
  } mixes[] = {{64 * 1024, 3000, 700, 3, 40}, {1024 * 1024, 9000, 48, 4, 1500}};
  for (const Mix& mix : mixes) {
    MemPool pool;
    ASSERT_TRUE(pool.Init(mix.poolSize));
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      // The low bits of a generator that wraps at a power of two repeat after short periods, and
      // the modulo below would expose them, so they are dropped.
      return seed >> 8;
    };
    std::vector<void*> live;
    size_t peak = 0;
    const size_t aligns[] = {4, 16, 32, 64};
    for (int step = 0; step < mix.steps; ++step) {
      // Past the middle, frees win, so the runs empty out again.
      const uint32_t odds = step < mix.steps / 2 ? mix.freeOneIn : 2;
      // From three quarters of the steps on, every step that finds a live block frees one. With
      // none live, the first test stops the condition and the step allocates instead.
      if (!live.empty() && (next() % odds == 0 || step >= mix.steps * 3 / 4)) {
        const size_t i = next() % live.size();
        ASSERT_EQ(pool.Free(live[i]), 0);
        // Nothing was allocated since the free above, so the address cannot belong to a new block
        // and must be refused.
        ASSERT_EQ(pool.Free(live[i]), -1);
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      const size_t size = next() % mix.maxSize;
      const size_t align = aligns[next() % 4];
      // A request for less than the pool's minimum alignment is raised to it, so the model has to
      // do the same.
      const size_t effective = std::max(align, ks2::kMemMinAlignment);
      // Where a first-fit walk over the current list must put it.
      uintptr_t expected = 0;
      const auto blocks = Blocks(pool);
      for (size_t i = 0; i < blocks.size(); ++i) {
        // One header belongs to block i and the other to the new block, which makes c the first
        // possible data address after block i. Rounding up follows: with an alignment of 32,
        // 0x1234 becomes 0x1240.
        uintptr_t c = Addr(blocks[i]) + 2 * ks2::kMemHeaderSize + blocks[i]->size;
        c = (c + effective - 1) & ~(effective - 1);
        const uintptr_t limit =
            i + 1 < blocks.size() ? Addr(blocks[i + 1]) : Addr(pool.base()) + pool.size();
        // An exact fit counts, since a block may end right where the next header starts. If no gap
        // fits, expected stays 0 and the pool must return null.
        if (c + size <= limit) {
          expected = c;
          break;
        }
      }
      void* p = pool.Alloc(size, align, "churn");
      ASSERT_EQ(Addr(p), expected) << "step " << step;
      if (p) {
        std::memset(p, 0xAB, size);  // ASan would catch a block outside the pool
        live.push_back(p);
        peak = std::max(peak, live.size());
      }
      // Steps that free leave the loop body early, so this check runs only on allocating steps
      // whose number divides by 64.
      if (step % 64 == 0) {
        const auto after = Blocks(pool);
        ASSERT_EQ(after.size(), live.size() + 1);
        for (size_t i = 0; i + 1 < after.size(); ++i) {
          ASSERT_LE(Addr(after[i]) + ks2::kMemHeaderSize + after[i]->size, Addr(after[i + 1]));
        }
        ASSERT_LE(Addr(after.back()) + ks2::kMemHeaderSize + after.back()->size,
                  Addr(pool.base()) + pool.size());
      }
    }
    EXPECT_EQ(Blocks(pool).size(), live.size() + 1) << mix.poolSize;
    // Guards the test itself. In the second mix three of four steps allocate during the first
    // 4500, a net gain of about 2250 blocks, well above the required 1500.
    EXPECT_GE(peak, mix.leastPeak) << mix.poolSize;
  }
}

class ProgramPoolsTest : public ::testing::Test {
 protected:
  // The pools and their settings outlive a test, so both are cleared here. A test changes SysMgr
  // before the init calls, which read the sizes from it.
  void SetUp() override {
    ks2::SysMgr_Reset();
    ks2::mem_ReleaseAll();
  }
  void TearDown() override { ks2::mem_ReleaseAll(); }
};

TEST_F(ProgramPoolsTest, PoolsTakeTheirSizesFromSysMgr) {
  ks2::SysMgr.mainPoolSize = 0;  // the default
  ks2::SysMgr.tempPoolSize = 0x200000;
  ks2::SysMgr.sysPoolSize = 0x100000;
  EXPECT_EQ(ks2::mem_Init(), 0);
  EXPECT_EQ(ks2::mem_InitTempPool(), 0);
  EXPECT_EQ(ks2::mem_InitSysPool(), 0);
  // A size of 0 selects the built-in 0xF00000 bytes, which is 15 MiB.
  EXPECT_EQ(ks2::mem_MainPool().size(), 0xF00000u);
  EXPECT_EQ(ks2::mem_TempPool().size(), 0x200000u);
  EXPECT_EQ(ks2::mem_SysPool().size(), 0x100000u);
}

TEST_F(ProgramPoolsTest, WrappersServeTheirOwnPoolsAndReturnToTheMainPool) {
  // Before the temporary and system pools exist their wrappers give null.
  ASSERT_EQ(ks2::mem_Init(), 0);
  EXPECT_EQ(ks2::mem_GetTempMem(16), nullptr);
  EXPECT_EQ(ks2::mem_GetSysMem(16, "Temp pal"), nullptr);
  EXPECT_EQ(ks2::mem_FreeSysMem(nullptr), -1);

  ASSERT_EQ(ks2::mem_InitTempPool(), 0);
  ASSERT_EQ(ks2::mem_InitSysPool(), 0);
  void* t = ks2::mem_GetTempMem(10);
  void* s = ks2::mem_GetSysMem(2048, "Temp pal");
  void* u = ks2::mem_GetSysMemUntagged(5);
  ASSERT_TRUE(t && s && u);
  EXPECT_EQ(Addr(t) % 32, 0u);
  EXPECT_EQ(Addr(s) % 32, 0u);
  EXPECT_STREQ(ks2::mem_HeaderOf(s)->tag, "Temp pal");
  EXPECT_EQ(ks2::mem_HeaderOf(u)->tag, nullptr);
  EXPECT_EQ(ks2::mem_HeaderOf(t)->tag, nullptr);

  // The current pool is the main pool again: a system block is foreign here.
  EXPECT_EQ(ks2::mem_FreeMem(s), -1);
  void* m = ks2::mem_GetMemEx(8, 16, 0, "main");
  EXPECT_GE(Addr(m), Addr(ks2::mem_MainPool().base()));
  EXPECT_LT(Addr(m), Addr(ks2::mem_MainPool().base()) + ks2::mem_MainPool().size());
  uint32_t count = 0, used = 0, gaps = 0;
  ks2::mem_GetStats(&count, &used, &gaps);
  // Only the main pool's sentinel and m are counted. The blocks in the temporary and system pools
  // do not show up.
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(used, 8u);

  EXPECT_EQ(ks2::mem_FreeSysMem(s), 0);
  EXPECT_EQ(ks2::mem_FreeSysMem(s), -1);
  EXPECT_EQ(ks2::mem_FreeTempMem(t), 0);
  EXPECT_EQ(ks2::mem_FreeMem(m), 0);
}

TEST_F(ProgramPoolsTest, OwnerNumbersReplaceSerialsOnlyBelowTheSerialRange) {
  ASSERT_EQ(ks2::mem_Init(), 0);
  struct Case {
    // The cases sit on both sides of the limit: 0xFFFFFF is the last owner number accepted, and
    // 0x1000000 is already the first serial.
    uint32_t owner;
    bool replaces;
  } cases[] = {{0, true}, {7, true}, {0xFFFFFF, true}, {0x1000000, false}, {0xFFFFFFFF, false}};
  for (const Case& c : cases) {
    void* p = ks2::mem_GetMemOwned(32, 16, 0, "bank", c.owner);
    ASSERT_NE(p, nullptr);
    // Read right after p was allocated, so this is the serial p got if its owner number was
    // refused. The next block, q, then gets serial + 1.
    const uint32_t serial = ks2::mem_MainPool().nextSerial() - 1;
    EXPECT_EQ(ks2::mem_HeaderOf(p)->serial, c.replaces ? c.owner : serial) << c.owner;
    void* q = ks2::mem_GetMem(32, 16, 0);
    ks2::mem_SetOwner(q, c.owner);
    EXPECT_EQ(ks2::mem_HeaderOf(q)->serial, c.replaces ? c.owner : serial + 1) << c.owner;
  }
  ks2::mem_SetOwner(nullptr, 3);  // nothing happens
}

TEST_F(ProgramPoolsTest, SlotHelpersZeroFillAndNullTheSlot) {
  ASSERT_EQ(ks2::mem_Init(), 0);
  // Dirty the place the block will take so zero-filling is seen.
  void* dirty = ks2::mem_GetMem(64, 16, 0);
  std::memset(dirty, 0xFF, 64);
  ks2::mem_FreeMem(dirty);

  int32_t* table = nullptr;
  EXPECT_EQ(ks2::VMM_GETMEM(&table, 64, "menu table"), 1);
  ASSERT_NE(table, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(table[i], 0);
  EXPECT_STREQ(ks2::mem_HeaderOf(table)->tag, "menu table");
  EXPECT_EQ(ks2::VMM_FREEMEM(&table), 1);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(ks2::VMM_FREEMEM(&table), 0);

  // The slot gets a stale non-null value, never read through, so that the null after the failed
  // request must come from the helper.
  table = reinterpret_cast<int32_t*>(dirty);
  EXPECT_EQ(ks2::VMM_GETMEM(&table, 0x7FFFFFFF, "too big"), 0);
  EXPECT_EQ(table, nullptr);
}

}  // namespace
