#include "util/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace lumo {
namespace {

// Tasks that block until released: at most the pool's size run at once, the
// others wait their turn, and every one runs.
TEST(WorkerPool, RunsAtMostItsSizeAtOnceAndDropsNothing) {
  constexpr int kTasks = 12;
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  int running = 0;
  int mostAtOnce = 0;
  std::atomic<int> done = 0;
  {
    WorkerPool pool(3);
    for (int i = 0; i < kTasks; ++i) {
      pool.Submit([&] {
        std::unique_lock lock(mutex);
        mostAtOnce = std::max(mostAtOnce, ++running);
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        --running;
        ++done;
      });
    }
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return running == 3; });
      EXPECT_EQ(done.load(), 0);
      released = true;
    }
    changed.notify_all();
  }  // the pool finishes what it was given before it goes
  EXPECT_EQ(done.load(), kTasks);
  EXPECT_EQ(mostAtOnce, 3);
}

}  // namespace
}  // namespace lumo
