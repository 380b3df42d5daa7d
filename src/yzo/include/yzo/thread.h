#pragma once
// The module's worker threads. A worker runs code of the module after the objects that started
// it may be gone, so the module count alone cannot keep the module mapped: a host that sees the
// count at 0 unloads at once. Every worker therefore holds a loader reference on the module and
// one count of g_moduleLockCount from before it starts to its last instruction,
// FreeLibraryAndExitThread: yzoCanUnloadModule answers 0 only once no worker is left.
//
// A component's worker may deliver the component's own notifications, and a client may drop its
// last reference inside one: the component's destructor then runs on the worker. The rule for
// every component thread and pool: what the worker touches lives in an object of its own that the
// worker holds (a work item holds a strong reference to its owner); the destructor tells the
// worker to stop and then joins it, or detaches when it runs on the worker itself, which ends
// after the notification and lets that object go.
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/unique_any.h"

namespace yzo {

// Starts a thread (_beginthreadex) that calls runnable->Run() once, releases runnable and ends
// by giving the module back. The thread takes its own reference on runnable. On success thread
// holds the thread's handle (its owner waits for it and closes it) and threadId, when given, its
// id, written before the thread runs. On failure the Windows error as a result code (never 0),
// nothing started and nothing kept.
result_t StartModuleThread(IRunnable* runnable, unique_handle& thread, std::uint32_t* threadId = nullptr) noexcept;

// The worker thread of a component: it knows its own thread, so that a stop from that thread
// detaches instead of waiting for itself.
class ModuleThread {
 public:
  ModuleThread() noexcept = default;
  ModuleThread(const ModuleThread&) = delete;
  ModuleThread& operator=(const ModuleThread&) = delete;
  // Join.
  ~ModuleThread() { Join(); }

  // StartModuleThread; 0x8000006a when a thread was started already.
  result_t Start(IRunnable* runnable) noexcept;
  // Waits for the thread to end and closes its handle; called on the thread itself it only
  // closes the handle (the thread runs on with what its runnable holds). The caller has told the
  // thread to stop. Nothing when no thread was started.
  void Join() noexcept;
  // Closes the handle without waiting: the thread runs on with what its runnable holds, and
  // keeps the module loaded until it ends. For a thread that cannot be told to stop.
  void Detach() noexcept { m_handle.reset(); }

  bool Started() const noexcept { return m_handle.is_valid(); }
  // Whether the calling thread is this thread (also after it was detached).
  bool IsCurrent() const noexcept;
  std::uint32_t Id() const noexcept { return m_id; }
  // The thread's handle while it is held (null once joined or detached), for waits that also end
  // when the thread ends.
  void* Handle() const noexcept { return m_handle.get(); }

 private:
  unique_handle m_handle;
  std::uint32_t m_id = 0;
};

}  // namespace yzo
