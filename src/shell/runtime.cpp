#include "shell/runtime.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>

namespace tessaly::shell {

// A queue of work served by threads. A fixed pool starts its threads up front; a growing
// pool starts one more whenever work arrives and no thread is idle. Threads live until the
// pool goes; the blocking pool only grows as far as blocking work ever overlapped.
//
// A thread that cannot be started (the process is out of threads or address space) is no
// failure while the pool has others: the pool runs with those it has, and tries again
// when more work arrives. Only a pool left without any thread refuses work.
struct Runtime::Pool {
  explicit Pool(std::size_t fixed) : most(fixed == 0 ? SIZE_MAX : fixed) {
    std::lock_guard lock(mutex);
    while (threads.size() < fixed && start_thread_locked()) {
    }
  }

  ~Pool() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    for (auto& t : threads) t.join();
  }

  // Queues `task`, starting a thread for it when none is idle and the pool may grow. False,
  // with `task` left as it was, when the pool has no thread and none could be started.
  bool push(Task& task) {
    std::lock_guard lock(mutex);
    if (queue.size() >= idle && threads.size() < most && !start_thread_locked() &&
        threads.empty()) {
      return false;
    }
    queue.push_back(std::move(task));
    wake.notify_one();
    return true;
  }

  bool start_thread_locked() {
    try {
      threads.emplace_back([this] { serve(); });
      return true;
    } catch (const std::exception&) {
      return false;  // std::system_error from the thread, std::bad_alloc from the list
    }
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

  const std::size_t most;  // threads at the most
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

bool Runtime::spawn(Task task) {
  Task wrapped = counted(std::move(task));
  return workers_->push(wrapped);
}

void Runtime::spawn_or_run(Task task) {
  Task wrapped = counted(std::move(task));
  if (workers_->push(wrapped)) return;
  try {
    wrapped();
  } catch (...) {
    // As on a worker: a task owns its own answer; what it throws ends only the task.
  }
}

bool Runtime::run_blocking(Task work) {
  Task wrapped = counted(std::move(work));
  return blocking_->push(wrapped);
}

}  // namespace tessaly::shell
