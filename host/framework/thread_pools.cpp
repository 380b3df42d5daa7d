/*
 * Runs work items on real threads that are started only as items arrive. The factory chooses a
 * thread limit and gives each pool its shared counters and failure points. AddTask queues an item
 * with a reference, and a thread in Work takes it, runs it and releases it. Each pool's mutex
 * guards its queue and threads, while a second one in Shared guards the counters; the code never
 * holds both together.
 */
#include "host/framework/thread_pools.h"

#include <algorithm>
#include <limits>

namespace refhost {
namespace {

constexpr std::uint32_t kMaxParameterThreads = 64;

// Releases the items after the caller's lock is left.
void ReleaseAll(std::deque<yzo::IRunnable*>& items) {
  // Each queued pointer owns the reference AddTask took. Releasing it may destroy the item, whose
  // destructor could call the pool again, hence no lock here.
  for (yzo::IRunnable* item : items) item->Release();
  items.clear();
}

}  // namespace

ThreadPoolFactory::ThreadPoolFactory() : m_shared(std::make_shared<Shared>()) {}

void ThreadPoolFactory::SetMode(Mode mode) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_mode = mode;
}

std::vector<ThreadPoolParameters> ThreadPoolFactory::Created() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_created;
}

ThreadPoolFactory::Counters ThreadPoolFactory::Count() const {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  return m_shared->counters;
}

yzo::result_t ThreadPoolFactory::CreateThreadPool(const ThreadPoolParameters* parameters, void*, IThreadPool** pool) {
  if (!parameters || !pool) return yzo::eInvalidArgument;
  *pool = nullptr;
  // The out pointer is already null here, so an injected failure leaves the caller no stale pool.
  if (const yzo::result_t failure = m_shared->failures[Operation::kCreateThreadPool].Check()) return failure;
  // A word of 0 gives 1 thread, 8 gives 8 and 200 gives 64. The modes below override this, and
  // kAtOnce goes past the cap.
  std::uint32_t threads = std::clamp<std::uint32_t>(parameters->word8, 1, kMaxParameterThreads);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_created.push_back(*parameters);
    if (m_mode == Mode::kInOrder) threads = 1;
    if (m_mode == Mode::kAtOnce) threads = std::numeric_limits<std::uint32_t>::max();
  }
  Ref<ThreadPool> made = Make<ThreadPool>(threads, m_shared);
  *pool = made.detach();
  return yzo::eOk;
}

ThreadPool::ThreadPool(std::uint32_t maxThreads, std::shared_ptr<ThreadPoolFactory::Shared> shared)
    : m_state(std::make_shared<State>()) {
  m_state->maxThreads = maxThreads;
  m_state->shared = std::move(shared);
  // Reached through m_state because the parameter has been moved from.
  std::lock_guard<std::mutex> lock(m_state->shared->mutex);
  ++m_state->shared->counters.livePools;
}

ThreadPool::~ThreadPool() {
  State& s = *m_state;
  std::deque<yzo::IRunnable*> dropped;
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Set under the mutex, so a thread cannot test the flag, miss the change and then sleep
    // through the notification.
    s.stop = true;
    dropped.swap(s.queue);
    // Taken out so that joining needs no lock: a thread finishing its item has to take the mutex
    // before it can see stop and return.
    threads.swap(s.threads);
  }
  s.queued.notify_all();
  s.idle.notify_all();
  {
    std::lock_guard<std::mutex> lock(s.shared->mutex);
    s.shared->counters.itemsCancelled += static_cast<std::uint32_t>(dropped.size());
    --s.shared->counters.livePools;
  }
  ReleaseAll(dropped);
  // The last release may come from an item that this pool runs: that thread cannot join itself.
  for (std::thread& t : threads) {
    // A detached thread still owns State through its captured pointer, so it can finish its loop
    // after the pool object is gone.
    if (t.get_id() == std::this_thread::get_id())
      t.detach();
    else
      t.join();
  }
}

yzo::result_t ThreadPool::AddTask(yzo::IRunnable* task, std::uint32_t) {
  State& s = *m_state;
  if (!task) return yzo::eInvalidArgument;
  if (const yzo::result_t failure = s.shared->failures[ThreadPoolFactory::Operation::kAddTask].Check()) return failure;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.stop) return yzo::eInvalidState;
    task->AddRef();
    s.queue.push_back(task);
    // Comparing with the queue length also counts idle threads that were notified but have not
    // woken yet. With one idle thread, a first item starts no thread (1 < 1 is false); a second
    // one queued before that thread wakes does (1 < 2), if the limit allows.
    if (s.waiting < s.queue.size() && s.threads.size() < s.maxThreads) {
      try {
        s.threads.emplace_back([state = m_state] { Work(state); });
      } catch (...) {
        // The mutex is still held, so the last entry is the item just added.
        s.queue.pop_back();
        task->Release();
        return yzo::eOutOfMemory;
      }
    }
  }
  s.queued.notify_one();
  return yzo::eOk;
}

yzo::result_t ThreadPool::WaitForAllTasks() {
  State& s = *m_state;
  if (const yzo::result_t failure = s.shared->failures[ThreadPoolFactory::Operation::kWaitForAllTasks].Check())
    return failure;
  {
    std::lock_guard<std::mutex> counters(s.shared->mutex);
    ++s.shared->counters.waits;
  }
  std::unique_lock<std::mutex> lock(s.mutex);
  // An item waiting for its own pool would wait for itself.
  for (const std::thread& t : s.threads)
    if (t.get_id() == std::this_thread::get_id()) return yzo::eInvalidState;
  // Both conditions are needed, as an item leaves the queue before it runs. Work pops it and
  // raises running under one lock, so no item is missed in between.
  s.idle.wait(lock, [&] { return s.queue.empty() && s.running == 0; });
  return yzo::eOk;
}

yzo::result_t ThreadPool::CancelAllTasks() {
  State& s = *m_state;
  if (const yzo::result_t failure = s.shared->failures[ThreadPoolFactory::Operation::kCancelAllTasks].Check())
    return failure;
  std::deque<yzo::IRunnable*> dropped;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    dropped.swap(s.queue);
    // With nothing running, no thread would report the emptied queue, so waiters are woken here.
    // Otherwise the last running item does it.
    if (s.running == 0) s.idle.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(s.shared->mutex);
    s.shared->counters.itemsCancelled += static_cast<std::uint32_t>(dropped.size());
  }
  ReleaseAll(dropped);
  return yzo::eOk;
}

void ThreadPool::Work(const std::shared_ptr<State>& state) {
  State& s = *state;
  std::unique_lock<std::mutex> lock(s.mutex);
  for (;;) {
    ++s.waiting;
    s.queued.wait(lock, [&] { return s.stop || !s.queue.empty(); });
    --s.waiting;
    if (s.stop) return;
    yzo::IRunnable* item = s.queue.front();
    s.queue.pop_front();
    // Copied under the pool's mutex, because the peak is updated under the other one.
    const std::uint32_t running = ++s.running;
    lock.unlock();
    {
      std::lock_guard<std::mutex> counters(s.shared->mutex);
      s.shared->counters.peakRunning = std::max(s.shared->counters.peakRunning, running);
    }
    item->Run();
    // Released before running is lowered, so WaitForAllTasks returns only once the pool's
    // reference to each finished item is gone.
    item->Release();
    {
      std::lock_guard<std::mutex> counters(s.shared->mutex);
      ++s.shared->counters.itemsRun;
    }
    lock.lock();
    --s.running;
    if (s.queue.empty() && s.running == 0) s.idle.notify_all();
  }
}

}  // namespace refhost
