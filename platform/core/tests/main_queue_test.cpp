/*
 * Checks that work posted to MainQueue runs inside RunPending on the owner's thread, in posting
 * order, and that work posted during a run is left for the next one. The last test checks the wake
 * callback given to the constructor.
 */
#include "platform/core/main_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(MainQueue, RunsWorkFromOtherThreadsOnTheOwningThreadInPostingOrder) {
  constexpr int kThreads = 4, kEach = 2000;
  plat::MainQueue queue;
  const auto owner = std::this_thread::get_id();
  std::vector<int> lastSeen(kThreads, -1);  // touched only by the owner
  int ran = 0;
  bool orderKept = true, onOwner = true;
  std::atomic<int> finished{0};

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        queue.Post([&, t, i] {
          // Order is checked per posting thread: its item i must follow i - 1, starting from -1.
          // Items of different threads may mix freely.
          orderKept = orderKept && lastSeen[t] == i - 1;
          onOwner = onOwner && std::this_thread::get_id() == owner;
          lastSeen[t] = i;
          ++ran;
        });
      }
      // Counted after the thread's last Post, so once all four have finished, an empty queue means
      // no more work can come.
      finished.fetch_add(1);
    });
  }
  while (finished.load() < kThreads || queue.HasPending()) queue.RunPending();
  for (auto& th : threads) th.join();

  EXPECT_EQ(ran, kThreads * kEach);
  EXPECT_TRUE(orderKept);
  EXPECT_TRUE(onOwner);
}

TEST(MainQueue, WorkPostedWhileRunningWaitsForTheNextTick) {
  plat::MainQueue queue;
  int step = 0;
  queue.Post([&] {
    step = 1;
    queue.Post([&] { step = 2; });
  });
  EXPECT_EQ(queue.RunPending(), 1u);
  EXPECT_EQ(step, 1);
  EXPECT_TRUE(queue.HasPending());
  EXPECT_EQ(queue.RunPending(), 1u);
  EXPECT_EQ(step, 2);
  EXPECT_EQ(queue.RunPending(), 0u);
}

TEST(MainQueue, EachPostWakesTheOwnerOnceItsWorkIsThere) {
  std::vector<bool> pendingAtWake;
  // The callback needs the queue it is handed to, so it goes through a pointer that is set before
  // anything is posted.
  plat::MainQueue* self = nullptr;
  plat::MainQueue queue([&] { pendingAtWake.push_back(self->HasPending()); });
  self = &queue;
  std::thread poster([&] {
    queue.Post([] {});
    queue.Post([] {});
  });
  poster.join();
  EXPECT_EQ(pendingAtWake, (std::vector<bool>{true, true}));
  EXPECT_EQ(queue.RunPending(), 2u);
}

}  // namespace
