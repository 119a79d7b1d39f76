#include "shell/runtime.hpp"

#include <algorithm>

namespace tessaly::shell {

// A queue of work served by threads. A fixed pool starts its threads up front; a growing
// pool starts one more whenever work arrives and no thread is idle. Threads live until the
// pool goes; the blocking pool only grows as far as blocking work ever overlapped.
struct Runtime::Pool {
  explicit Pool(std::size_t fixed) : growing(fixed == 0) {
    for (std::size_t i = 0; i < fixed; ++i) start_thread();
  }

  ~Pool() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    for (auto& t : threads) t.join();
  }

  void push(Task task) {
    std::lock_guard lock(mutex);
    queue.push_back(std::move(task));
    if (growing && queue.size() > idle) {
      start_thread_locked();
    } else {
      wake.notify_one();
    }
  }

  void start_thread() {
    std::lock_guard lock(mutex);
    start_thread_locked();
  }

  void start_thread_locked() {
    threads.emplace_back([this] { serve(); });
  }

  void serve() {
    std::unique_lock lock(mutex);
    for (;;) {
      ++idle;
      wake.wait(lock, [this] { return stopping || !queue.empty(); });
      --idle;
      if (queue.empty()) break;
      Task task = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      try {
        task();
      } catch (...) {
        // A task owns its own answer; what it throws ends only the task.
      }
      task = nullptr;
      lock.lock();
    }
  }

  const bool growing;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Task> queue;
  std::vector<std::thread> threads;
  std::size_t idle = 0;
  bool stopping = false;
};

Runtime& Runtime::shared() {
  static Runtime* runtime =
      new Runtime(std::max<std::size_t>(2, std::thread::hardware_concurrency()));
  return *runtime;
}

Runtime::Runtime(std::size_t workers)
    : workers_(std::make_unique<Pool>(std::max<std::size_t>(1, workers))),
      blocking_(std::make_unique<Pool>(0)) {}

Runtime::~Runtime() {
  {
    std::unique_lock lock(outstanding_mutex_);
    outstanding_changed_.wait(lock, [this] { return outstanding_ == 0; });
  }
  blocking_.reset();
  workers_.reset();
}

Runtime::Task Runtime::counted(Task work) {
  {
    std::lock_guard lock(outstanding_mutex_);
    ++outstanding_;
  }
  struct Done {
    Runtime* runtime;
    ~Done() { runtime->finished(); }
  };
  // The count drops once the work and everything it captured are gone, thrown or not.
  auto done = std::make_shared<Done>(this);
  return [work = std::move(work), done = std::move(done)]() mutable {
    auto keep = std::move(done);
    auto run = std::move(work);
    run();
  };
}

void Runtime::finished() {
  std::lock_guard lock(outstanding_mutex_);
  if (--outstanding_ == 0) outstanding_changed_.notify_all();
}

void Runtime::spawn(Task task) { workers_->push(counted(std::move(task))); }

void Runtime::run_blocking(Task work) { blocking_->push(counted(std::move(work))); }

}  // namespace tessaly::shell
