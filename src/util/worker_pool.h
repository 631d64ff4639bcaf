// A fixed number of worker threads taking tasks in the order given. Tasks
// beyond the workers wait their turn; none is dropped. A stalled server can
// then hold at most the pool, not an ever-growing number of threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lumo {

class WorkerPool {
 public:
  explicit WorkerPool(size_t workers);
  // Lets the workers finish the tasks given, then joins them.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Submit(std::function<void()> task);

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace lumo
