/*
 * Runs queued tasks on threads that share one deque, one flag and one condition variable: Submit
 * appends and wakes a worker, Work pops and runs, and the destructor raises the flag and joins.
 */
#include "util/worker_pool.h"

#include <utility>

namespace lumo {

WorkerPool::WorkerPool(size_t workers) {
  workers_.reserve(workers);
  for (size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void WorkerPool::Submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void WorkerPool::Work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;  // stopping, and nothing left to do
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Run with the mutex released, so other workers keep taking tasks and a task may itself call
    // Submit.
    task();
  }
}

}  // namespace lumo
