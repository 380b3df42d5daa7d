#pragma once
// The host's thread pool factory: real pools whose threads run the work items handed to them.
// A pool runs as many items at once as its parameter record's word at offset 8 says (at least
// one), unless the factory is told to make pools that run their items in order (one thread) or
// each at once (a thread for every item that finds no idle one). Releasing a pool's last
// reference drops its queued items and joins its threads, so no item runs after that.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "contracts/thread_pool.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class ThreadPoolFactory final : public HostObject<IThreadPoolFactory> {
 public:
  enum class Operation { kCreateThreadPool, kAddTask, kWaitForAllTasks, kCancelAllTasks };
  enum class Mode { kAsParameters, kInOrder, kAtOnce };

  // What all pools of the factory count together.
  struct Counters {
    std::uint32_t livePools = 0;
    std::uint32_t itemsRun = 0;
    std::uint32_t itemsCancelled = 0;
    std::uint32_t peakRunning = 0;  // the most items that ran at once in one pool
    std::uint32_t waits = 0;        // WaitForAllTasks calls begun
  };

  ThreadPoolFactory();

  // For the pools made from now on.
  void SetMode(Mode mode);
  // One point per operation, shared by every pool of the factory.
  FailurePoints<Operation>& failures() noexcept { return m_shared->failures; }
  // The parameter records of the pools made so far, in order.
  std::vector<ThreadPoolParameters> Created() const;
  Counters Count() const;

  yzo::result_t CreateThreadPool(const ThreadPoolParameters* parameters, void* reserved, IThreadPool** pool) override;

  struct Shared {
    FailurePoints<Operation> failures;
    mutable std::mutex mutex;
    Counters counters;
  };

 private:
  std::shared_ptr<Shared> m_shared;
  mutable std::mutex m_mutex;
  Mode m_mode = Mode::kAsParameters;
  std::vector<ThreadPoolParameters> m_created;
};

class ThreadPool final : public HostObject<IThreadPool> {
 public:
  ThreadPool(std::uint32_t maxThreads, std::shared_ptr<ThreadPoolFactory::Shared> shared);
  ~ThreadPool() override;

  yzo::result_t AddTask(yzo::IRunnable* task, std::uint32_t reserved) override;
  yzo::result_t WaitForAllTasks() override;
  yzo::result_t CancelAllTasks() override;

 private:
  // Shared with the pool's threads: a thread that releases the pool's last reference from inside
  // an item outlives the pool object.
  struct State {
    std::uint32_t maxThreads;
    std::shared_ptr<ThreadPoolFactory::Shared> shared;
    std::mutex mutex;
    std::condition_variable queued;
    std::condition_variable idle;
    std::deque<yzo::IRunnable*> queue;
    std::vector<std::thread> threads;
    std::uint32_t waiting = 0;  // threads waiting for an item
    std::uint32_t running = 0;
    bool stop = false;
  };
  static void Work(const std::shared_ptr<State>& state);

  std::shared_ptr<State> m_state;
};

}  // namespace refhost
