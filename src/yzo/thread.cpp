#include "yzo/thread.h"

#include <windows.h>
#include <process.h>

#include "yzo/object.h"
#include "yzo/windows_error.h"

namespace yzo {
namespace {

struct ThreadStart {
  IRunnable* runnable;  // one reference, the thread's
  HMODULE module;       // one loader reference, the thread's
  SRWLOCK started;      // held by the starter until the caller has the thread's handle and id
};

unsigned __stdcall ModuleThreadRoutine(void* parameter) {
  auto* block = static_cast<ThreadStart*>(parameter);
  ::AcquireSRWLockExclusive(&block->started);
  ::ReleaseSRWLockExclusive(&block->started);
  const ThreadStart start = *block;
  ::HeapFree(::GetProcessHeap(), 0, parameter);
  static_cast<void>(start.runnable->Run());
  start.runnable->Release();
  // The module count goes first: from here on the thread runs no code of the module, and the
  // loader reference keeps the module mapped until the thread has left it.
  g_moduleLockCount.fetch_sub(1);
  ::FreeLibraryAndExitThread(start.module, 0);
}

}  // namespace

result_t StartModuleThread(IRunnable* runnable, unique_handle& thread, std::uint32_t* threadId) noexcept {
  if (!runnable) return eInvalidArgument;
  // The reference is taken here, not on the new thread: the module must not go before it holds one.
  unique_hmodule module;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ModuleThreadRoutine),
                            module.put()))
    return windows_helpers::LastErrorFailureResult();
  auto* start = static_cast<ThreadStart*>(::HeapAlloc(::GetProcessHeap(), 0, sizeof(ThreadStart)));
  if (!start) return eOutOfMemory;
  *start = {runnable, module.get(), SRWLOCK_INIT};
  // The thread waits for the lock, so that its id is known before it can ask whether it is itself.
  ::AcquireSRWLockExclusive(&start->started);
  unsigned id = 0;
  const std::uintptr_t handle = ::_beginthreadex(nullptr, 0, &ModuleThreadRoutine, start, 0, &id);
  if (!handle) {
    const result_t r = windows_helpers::LastErrorFailureResult();
    ::ReleaseSRWLockExclusive(&start->started);
    ::HeapFree(::GetProcessHeap(), 0, start);
    return r;
  }
  runnable->AddRef();
  g_moduleLockCount.fetch_add(1);
  // Both are the caller's before the thread runs: it may stop its owner at once.
  thread.reset(reinterpret_cast<HANDLE>(handle));
  if (threadId) *threadId = id;
  ::ReleaseSRWLockExclusive(&start->started);
  static_cast<void>(module.release());
  return eOk;
}

result_t ModuleThread::Start(IRunnable* runnable) noexcept {
  if (m_handle) return eInvalidState;
  return StartModuleThread(runnable, m_handle, &m_id);
}

void ModuleThread::Join() noexcept {
  if (!m_handle) return;
  if (!IsCurrent()) ::WaitForSingleObject(m_handle.get(), INFINITE);
  m_handle.reset();
}

bool ModuleThread::IsCurrent() const noexcept { return m_id != 0 && m_id == ::GetCurrentThreadId(); }

}  // namespace yzo
