// The async runtime: a fixed pool of worker threads for tasks and a pool of blocking
// threads for work that sleeps or waits (the vibration sequence).
//
// Tasks must not block for long: a task that needs blocking work hands it to
// spawn_blocking(), whose continuation runs as a new task, so no worker waits.
// Nothing that a task or a blocking work throws escapes its thread.
//
// Thread-safety: every member may be called from any thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tessaly::shell {

class Runtime {
 public:
  using Task = std::function<void()>;

  // The program's runtime, created on first use and never torn down: tasks still in
  // flight when the process exits simply end with it.
  static Runtime& shared();

  // REQUIRES: workers > 0.
  explicit Runtime(std::size_t workers);
  // Finishes every queued task and blocking work, and whatever they hand on to each other,
  // then joins all threads. REQUIRES: not called from one of its own threads.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs `task` on a worker thread. The caller does not wait. False when no worker thread
  // runs or could be started: `task` is then gone without having run, and the caller
  // answers for it.
  [[nodiscard]] bool spawn(Task task);

  // Runs `task` on a worker thread, or on the calling thread when no worker can take it;
  // either way it runs exactly once, and nothing it throws escapes.
  void spawn_or_run(Task task);

  // Runs `work` on a blocking thread, then `done` as a task with its result, or with
  // nullopt when `work` ended without one (it threw, or no thread could be started for
  // it). `done` is called exactly once: on the thread at hand when no worker can take it.
  template <class T>
  void spawn_blocking(std::function<T()> work, std::function<void(std::optional<T>)> done) {
    auto shared_done = std::make_shared<std::function<void(std::optional<T>)>>(std::move(done));
    auto hand_back = [this, shared_done](std::optional<T> result) {
      spawn_or_run([shared_done, result = std::move(result)]() mutable {
        (*shared_done)(std::move(result));
      });
    };
    const bool started = run_blocking([work = std::move(work), hand_back] {
      std::optional<T> result;
      try {
        result.emplace(work());
      } catch (...) {
        result.reset();
      }
      hand_back(std::move(result));
    });
    if (!started) hand_back(std::nullopt);
  }

 private:
  struct Pool;
  bool run_blocking(Task work);
  // Wraps `work` so that the runtime counts it from now until it has run.
  Task counted(Task work);
  void finished();

  // Work queued or running in either pool: a task may hand work to the other pool, so
  // neither pool may stop before both are idle.
  std::mutex outstanding_mutex_;
  std::condition_variable outstanding_changed_;
  std::size_t outstanding_ = 0;

  std::unique_ptr<Pool> workers_;
  std::unique_ptr<Pool> blocking_;
};

}  // namespace tessaly::shell
